"""The real client binary, started as a user would, against scripted loopback servers."""

import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

BINARY = os.environ.get("CLIENT_BINARY", "build/client/client")
# What runs a cross-built client here (wine for the Windows build): CMake's emulator, if any.
EMULATOR = [part for part in os.environ.get("CLIENT_EMULATOR", "").split(";") if part]


def client_command(env=None):
    binary = os.path.abspath(BINARY)
    # Wine does not hand variables named QT_* on to the program it runs: they are set by the
    # Windows shell that starts it instead.
    qt_settings = {k: v for k, v in (env or {}).items() if k.startswith("QT_")}
    if EMULATOR and qt_settings:
        sets = "".join(f"set {k}={v}&& " for k, v in qt_settings.items())
        return EMULATOR + ["cmd", "/c", sets + "Z:" + binary.replace("/", "\\")]
    return EMULATOR + [binary]

TIMEOUT = 20


class ScriptedServer:
    """Accepts one connection, records what the client sends, and plays a script."""

    def __init__(self, script=()):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.sock.settimeout(TIMEOUT)
        self.port = self.sock.getsockname()[1]
        self.script = script
        self.received = b""
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    @property
    def address(self):
        return f"127.0.0.1:{self.port}"

    def _serve(self):
        try:
            conn, _ = self.sock.accept()
        except OSError:
            return
        conn.settimeout(TIMEOUT)
        with conn:
            self.received += self._read_line(conn)
            for line in self.script:
                conn.sendall(line)
            # End our side only, then read whatever the client still sends until it hangs up:
            # closing with unread input would reset the connection instead of ending it.
            conn.shutdown(socket.SHUT_WR)
            try:
                while chunk := conn.recv(4096):
                    self.received += chunk
            except OSError:
                pass

    @staticmethod
    def _read_line(conn):
        data = b""
        while not data.endswith(b"\n"):
            chunk = conn.recv(1)
            if not chunk:
                break
            data += chunk
        return data

    def close(self):
        self.sock.close()
        self.thread.join(TIMEOUT)


def run_captured(command, env, cwd=None):
    """Runs `command` to its end and returns what it wrote. The output goes through files, not
    pipes: a helper the emulator starts for the program (wine's desktop process) inherits them
    and outlives it for a while, and a pipe would stay open after the program had ended."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run(command, env=env, cwd=cwd or tempfile.gettempdir(), stdout=out,
                              stderr=err, stdin=subprocess.DEVNULL, timeout=TIMEOUT)
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(done.args, done.returncode, out.read(), err.read())


def run_client(env_extra, cwd=None, unset=()):
    env = {k: v for k, v in os.environ.items() if k not in ("HOST", "TOKEN", *unset)}
    env["QT_QPA_PLATFORM"] = "offscreen"
    env.update(env_extra)
    return run_captured(client_command(env), env, cwd)


class ClientProcess(unittest.TestCase):
    def test_missing_host_stops_with_the_message_and_a_failure_status(self):
        result = run_client({"TOKEN": "t"})
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(
            b"The environment variable 'HOST' must be set to an correct ip or url to connect "
            b"to the chatserver\n",
            result.stderr,
        )

    def test_server_closing_the_stream_ends_the_program_with_zero(self):
        server = ScriptedServer()
        try:
            result = run_client({"TOKEN": "secret", "HOST": server.address})
        finally:
            server.close()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(server.received, b'{"auth_token":"secret"}\n')
        self.assertEqual(
            result.stdout,
            f"Establishing connection to {server.address}...\n".encode()
            + b"exiting with reason: SocketClosed\n",
        )

    def test_outside_a_desktop_session_the_console_stays_quiet(self):
        # No runtime folder (a console, ssh, su): the toolkit makes a private one by itself, which
        # is no news for a console program.
        server = ScriptedServer()
        try:
            result = run_client({"TOKEN": "secret", "HOST": server.address},
                                unset=("XDG_RUNTIME_DIR",))
        finally:
            server.close()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(b"XDG_RUNTIME_DIR", result.stderr)

    def test_server_lines_reach_the_console(self):
        server = ScriptedServer(
            [
                b"not json\n",
                b'{"server_data":{"name":"srv","channels":[{"id":1,"name":"a"}],'
                b'"members":[{"user_id":7,"username":"ann"}]}}\r\n',
                b'{"error":{"code":"auth_fail","reason":"r"}}',  # last line, no line feed
            ]
        )
        try:
            result = run_client({"TOKEN": "t", "HOST": server.address})
        finally:
            server.close()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"Server name is srv\n", result.stdout)
        self.assertIn(b"Bad JSON: not json\n", result.stderr)
        self.assertIn(
            b'[client/src/state:117:21] member = Member {\n    user_id: 7,\n'
            b'    username: "ann",\n}\n',
            result.stderr,
        )
        self.assertIn(b"Invalid token. Restart with a working one.\n", result.stderr)
        self.assertTrue(result.stdout.endswith(b"exiting with reason: SocketClosed\n"))

    def test_a_failed_connection_ends_with_an_undefined_error_and_status_three(self):
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()  # nothing listens there now
        bad_bytes = ScriptedServer([b"\xff\xfe\n"])
        cases = [
            ("refused", f"127.0.0.1:{port}", None),
            ("no port", "localhost", None),
            ("a port that is no number", "localhost:http", None),
            ("bytes that are not UTF-8", bad_bytes.address, bad_bytes),
        ]
        for name, host, server in cases:
            with self.subTest(name):
                try:
                    result = run_client({"TOKEN": "t", "HOST": host})
                finally:
                    if server:
                        server.close()
                self.assertEqual(result.returncode, 3, result.stderr)
                self.assertRegex(result.stdout, rb"exiting with reason: UndefinedError\(\".+\"\)\n$")

    def test_peer_texts_reach_the_console_with_controls_escaped(self):
        # Escape sequences that would retitle the terminal, write the clipboard, clear the
        # screen or move the cursor (also through the 8-bit introducer U+009B).
        attack = "\x1b]0;owned\x07\x1b]52;c;ZXZpbA==\x07\x1b[2J\u009b1A"
        escaped = rb"\u{1b}]0;owned\u{7}\u{1b}]52;c;ZXZpbA==\u{7}\u{1b}[2J\u{9b}1A"
        quoted = json.dumps(attack).encode()
        server = ScriptedServer(
            [
                b'{"server_data":{"name":' + quoted + b',"channels":[],'
                b'"members":[{"user_id":7,"username":' + quoted + b"}]}}\n",
                b'{"error":{"code":"connection_error","reason":' + quoted + b"}}\n",
                b"not json " + attack.encode() + b"\n",
            ]
        )
        try:
            result = run_client({"TOKEN": "t", "HOST": server.address})
        finally:
            server.close()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"Server name is " + escaped + b"\n", result.stdout)
        self.assertIn(b'    username: "' + escaped + b'",\n', result.stderr)
        self.assertIn(b"Error: ConnectionError: " + escaped + b"\n", result.stderr)
        self.assertIn(b"Bad JSON: not json " + escaped + b"\n", result.stderr)
        for output in (result.stdout, result.stderr):
            self.assertNotIn(b"\x1b", output)
            self.assertNotIn(b"\xc2\x9b", output)

    def test_dotenv_in_a_parent_directory_is_applied(self):
        server = ScriptedServer()
        with tempfile.TemporaryDirectory() as top:
            nested = os.path.join(top, "a", "b")
            os.makedirs(nested)
            with open(os.path.join(top, ".env"), "w") as env_file:
                env_file.write(f"export HOST={server.address}\nTOKEN='from env file' # kept\n")
            try:
                result = run_client({}, cwd=nested)
            finally:
                server.close()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(server.received, b'{"auth_token":"from env file"}\n')

    def test_a_toolkit_that_cannot_start_gives_status_one(self):
        result = run_client({"QT_QPA_PLATFORM": "no-such-platform"})
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.splitlines()[-1].startswith(b"Error: "), result.stderr)


class AgainstTheReferenceServer(unittest.TestCase):
    """The client with a token against devserver/, stopped from the server's side."""

    def test_signs_in_receives_the_server_and_ends_with_it(self):
        root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
        server = subprocess.Popen(
            [sys.executable, os.path.join(root, "devserver", "chat_server.py"),
             "--port", "0", "--auth-port", "0"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            ready = server.stdout.readline().split()
            self.assertEqual(ready[0], "ready")
            host = ready[1].removeprefix("chat=")
            env = {k: v for k, v in os.environ.items() if k not in ("HOST", "TOKEN")}
            env.update(QT_QPA_PLATFORM="offscreen", HOST=host, TOKEN="dev-token")
            # The history of the first channel arrives once the server's data did; give it a
            # moment, then end the server: the client must report it and exit with 0.
            threading.Timer(2.0, server.terminate).start()
            client = run_captured(client_command(env), env)
            out, err = client.stdout, client.stderr
        finally:
            server.kill()
            server.wait(TIMEOUT)
        self.assertEqual(client.returncode, 0, err)
        self.assertIn(b"Server name is Dev Server\n", out)
        self.assertIn(b'username: "alice",', err)
        self.assertNotIn(b"Bad JSON", err)
        self.assertTrue(out.endswith(b"exiting with reason: SocketClosed\n"), out)


if __name__ == "__main__":
    unittest.main()
