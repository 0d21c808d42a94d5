#!/usr/bin/env python3
"""The real client.exe under wine, in a real window on Xvfb, against the reference server.

Checks what a user sees on Windows: a start without HOST (status 2), a refused connection
(status 3), then a sign-in through the login form, the server's name on the console in UTF-8, a
message typed in the window that the server sends back to everyone, and the exit with status 0
when the server ends the connection. Text typed into the user name and the chat input must be
drawn: the window's pixels are compared before and after the rest of a word is typed. Run by scripts/windows with WINEPREFIX and WINEPATH set.
"""

import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
SERVER_NAME = "Café ☕"
MESSAGE = "hello from wine"
TIMEOUT = 90  # wine starts slowly on a busy machine


def fail(text):
    print(f"windows-e2e: FAILED: {text}", file=sys.stderr)
    sys.exit(1)


def note(text):
    print(f"windows-e2e: {text}", file=sys.stderr, flush=True)


def wait_for(what, predicate, timeout=TIMEOUT, client=None):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    seen = f"; stdout {client.out()!r}, stderr {client.err()!r}" if client else ""
    fail(f"timed out waiting for {what}{seen}")


class Xvfb:
    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()

    def close(self):
        self.process.terminate()
        self.process.wait()


class ReferenceServer:
    def __init__(self):
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(ROOT, "devserver", "chat_server.py"), "--host",
             "127.0.0.1", "--port", "0", "--auth-port", "0", "--name", SERVER_NAME],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ready = self.process.stdout.readline().split()
        if not ready or ready[0] != "ready":
            fail(f"the reference server did not start: {ready}")
        self.chat = ready[1].removeprefix("chat=")
        self.auth = ready[2].removeprefix("auth=")

    def close(self):
        self.process.terminate()
        self.process.wait()


class Client:
    """client.exe under wine, its standard streams in files (redirected: UTF-8 bytes)."""

    def __init__(self, wine, exe, env, cwd):
        self.out_path = os.path.join(cwd, "stdout.txt")
        self.err_path = os.path.join(cwd, "stderr.txt")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen([wine, exe], env=env, cwd=cwd, stdout=out, stderr=err,
                                            stdin=subprocess.DEVNULL)

    def out(self):
        with open(self.out_path, "rb") as f:
            return f.read()

    def err(self):
        with open(self.err_path, "rb") as f:
            return f.read()

    def wait(self):
        try:
            return self.process.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            fail(f"client.exe did not exit; stdout {self.out()!r}, stderr {self.err()!r}")


def base_env():
    env = {k: v for k, v in os.environ.items() if k not in ("HOST", "TOKEN", "AUTH_URL")}
    env.pop("DISPLAY", None)
    return env


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": display},
                          capture_output=True, text=True, timeout=30)


def type_text(display, text):
    # Slowly: wine turns X key events into Windows messages one by one.
    xdotool(display, "type", "--delay", "60", text)


def key(display, name):
    xdotool(display, "key", "--delay", "60", name)


def window_pixels(display, window):
    """The window as (width, RGB bytes), read from X."""
    ppm = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"],
                         env={**os.environ, "DISPLAY": display}, capture_output=True, check=True,
                         timeout=60).stdout
    # "P6\n<width> <height>\n255\n" then the pixels.
    fields = ppm.split(maxsplit=4)
    return int(fields[1]), fields[4]


def type_drawn(display, window, first, rest, where):
    """Types `first`, then `rest`, and fails unless the second typing changed the pixels of more
    than a caret's few columns (the first hides the placeholder, which is drawn in any case)."""
    type_text(display, first)
    time.sleep(1)
    width, before = window_pixels(display, window)
    type_text(display, rest)
    time.sleep(1)
    _, after = window_pixels(display, window)
    columns = {(i // 3) % width for i in range(0, min(len(before), len(after)), 3)
               if before[i:i + 3] != after[i:i + 3]}
    if len(columns) < 10:
        fail(f"typing {rest!r} into {where} changed {len(columns)} columns of pixels: the typed "
             "text is not drawn")
    note(f"typed text is drawn in {where} ({len(columns)} columns of pixels changed)")


class Observer:
    """A second user on the chat server, who sees what the server sends to everyone."""

    def __init__(self, address):
        host, port = address.rsplit(":", 1)
        self.sock = socket.create_connection((host, int(port)), timeout=TIMEOUT)
        self.sock.sendall(b'{"auth_token":"dev-token"}\n')
        self.buffer = b""

    def wait_for_message(self, text):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                packet = json.loads(line)
                message = packet.get("new_message")
                if message and message.get("content") == text:
                    return message
            chunk = self.sock.recv(65536)
            if not chunk:
                break
            self.buffer += chunk
        fail(f"the server never sent the message {text!r} to its users")

    def close(self):
        self.sock.close()


def check_exit_statuses(wine, exe, work, display):
    # Without HOST once a connection is wanted (a token asks for one at once): status 2.
    client = Client(wine, exe, {**base_env(), "TOKEN": "t", "QT_QPA_PLATFORM": "offscreen",
                                "DISPLAY": display}, work)
    status = client.wait()
    if status != 2 or b"'HOST' must be set" not in client.err():
        fail(f"without HOST: status {status}, stderr {client.err()!r}")
    note("without HOST: status 2 and the message, as listed")
    # A refused connection: status 3.
    closed = socket.socket()
    closed.bind(("127.0.0.1", 0))
    port = closed.getsockname()[1]
    closed.close()
    client = Client(wine, exe, {**base_env(), "TOKEN": "t", "HOST": f"127.0.0.1:{port}",
                                "QT_QPA_PLATFORM": "offscreen", "DISPLAY": display}, work)
    status = client.wait()
    if status != 3 or b"exiting with reason: UndefinedError(" not in client.out():
        fail(f"refused: status {status}, stdout {client.out()!r}")
    note("a refused connection: status 3 and the reason, as listed")


def sign_in_and_chat(wine, exe, work, screenshot, xvfb):
    server = ReferenceServer()
    observer = None
    try:
        env = {**base_env(), "HOST": server.chat, "AUTH_URL": server.auth, "DISPLAY": xvfb.display}
        client = Client(wine, exe, env, work)
        window = wait_for("the window", lambda: xdotool(
            xvfb.display, "search", "--onlyvisible", "--name", "^Client - ").stdout.split(),
            client=client)[0]
        note(f"window {window} is up on {xvfb.display}")
        # No window manager under Xvfb: the pointer in the window gives it the keyboard.
        xdotool(xvfb.display, "mousemove", "--window", window, "5", "5")
        xdotool(xvfb.display, "windowfocus", window)
        time.sleep(2)
        # The form starts with the user name focused.
        type_drawn(xvfb.display, window, "a", "lice", "the user name")
        key(xvfb.display, "Tab")
        type_text(xvfb.display, "alice")
        if screenshot:
            time.sleep(1)
            shot(xvfb.display, screenshot.replace(".png", "-login.png"))
        key(xvfb.display, "Return")
        expected = f"Server name is {SERVER_NAME}\n".encode()
        wait_for("the server's name on the console", lambda: expected in client.out())
        note(f"signed in; the console shows {expected!r}")
        observer = Observer(server.chat)
        time.sleep(2)
        # The chat input has the focus once signed in.
        type_drawn(xvfb.display, window, MESSAGE[0], MESSAGE[1:], "the chat input")
        key(xvfb.display, "Return")
        message = observer.wait_for_message(MESSAGE)
        if message.get("username") not in ("alice", None) and "alice" not in json.dumps(message):
            fail(f"the message came back from someone else: {message}")
        note("the typed message came back from the server")
        if screenshot:
            time.sleep(3)
            shot(xvfb.display, screenshot)
        server.close()
        status = client.wait()
        out = client.out()
        if status != 0 or not out.endswith(b"exiting with reason: SocketClosed\n"):
            fail(f"server gone: status {status}, stdout {out!r}, stderr {client.err()!r}")
        if b"\r\n" in out:
            fail(f"the console's lines end in CRLF: {out!r}")
        note("the server ended the connection: status 0 and the reason, as listed")
    finally:
        if observer:
            observer.close()
        server.close()


def shot(display, path):
    subprocess.run(["import", "-window", "root", path], env={**os.environ, "DISPLAY": display},
                   check=True, timeout=60)
    note(f"screenshot: {path}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    exe = os.path.abspath(args.client)
    work = tempfile.mkdtemp(prefix="windows-e2e-")
    try:
        # Every run on the one display: the first wine program starts the desktop process that
        # the prefix's later windows go through, and it keeps the display it was started with.
        xvfb = Xvfb()
        try:
            check_exit_statuses(args.wine, exe, work, xvfb.display)
            sign_in_and_chat(args.wine, exe, work, args.screenshot, xvfb)
        finally:
            xvfb.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    note("passed")


if __name__ == "__main__":
    main()
