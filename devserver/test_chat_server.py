"""Drives the dev chat server as a subprocess over real sockets."""

import http.client
import json
import queue
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.error
import urllib.request
from pathlib import Path

SERVER = Path(__file__).resolve().parent / "chat_server.py"
TIMEOUT = 5.0
TIMESTAMP = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$")
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def start_server():
    """Returns (process, chat (host, port), auth base URL, stderr file)."""
    stderr = tempfile.TemporaryFile()
    process = subprocess.Popen(
        [sys.executable, str(SERVER), "--host", "127.0.0.1", "--port", "0", "--auth-port", "0"],
        stdout=subprocess.PIPE, stderr=stderr, text=True)
    lines = queue.Queue()
    threading.Thread(target=lambda: lines.put(process.stdout.readline()), daemon=True).start()
    try:
        ready = lines.get(timeout=TIMEOUT)
    except queue.Empty:
        process.kill()
        raise RuntimeError("server did not report ready")
    match = re.fullmatch(r"ready chat=([\d.]+):(\d+) auth=(http://[\d.]+:\d+)\n", ready)
    if not match:
        process.kill()
        raise RuntimeError(f"unexpected first line {ready!r}")
    return process, (match[1], int(match[2])), match[3], stderr


def stop_server(process, signum):
    process.send_signal(signum)
    try:
        return process.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None


class Connection:
    """One chat connection; every read gives up after TIMEOUT."""

    def __init__(self, address):
        self.sock = socket.create_connection(address, timeout=TIMEOUT)
        self.file = self.sock.makefile("rb")

    def send(self, packet):
        self.send_raw(json.dumps(packet).encode() + b"\n")

    def send_raw(self, data):
        self.sock.sendall(data)

    def read_raw(self):
        line = self.file.readline()
        if not line.endswith(b"\n"):
            raise AssertionError(f"connection ended or line unfinished: {line!r}")
        return line

    def read(self):
        return json.loads(self.read_raw())

    def read_until_closed(self):
        """After our end of input the server hangs up; everything it sent comes back."""
        self.sock.shutdown(socket.SHUT_WR)
        return [json.loads(line) for line in self.file.read().splitlines()]

    def close(self):
        self.file.close()
        self.sock.close()


class ChatServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.process, cls.chat, cls.auth, cls.stderr = start_server()

    @classmethod
    def tearDownClass(cls):
        status = stop_server(cls.process, signal.SIGTERM)
        cls.process.stdout.close()
        cls.stderr.close()
        if status != 0:
            raise AssertionError(f"server did not stop cleanly on SIGTERM: {status}")

    def connect(self, token=None):
        conn = Connection(self.chat)
        self.addCleanup(conn.close)
        if token is not None:
            conn.send({"auth_token": token})
        return conn

    def signed_in(self, token="dev-token"):
        conn = self.connect(token)
        self.assertIn("login_success", conn.read())
        self.assertIn("server_data", conn.read())
        return conn

    def history(self, conn, channel_id):
        """The history answer ends where the reply to a following bad line begins."""
        conn.send({"get_channel_messages": {"channel_id": channel_id, "before": None}})
        conn.send_raw(b"end\n")
        messages = []
        while "new_message" in (packet := conn.read()):
            messages.append(packet["new_message"])
        self.assertEqual(packet, {"error": {"code": "connection_error", "reason": "bad packet"}})
        return messages

    def post_login(self, body):
        request = urllib.request.Request(self.auth + "/login", data=body, method="POST",
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=TIMEOUT) as response:
                return response.status, response.read()
        except urllib.error.HTTPError as e:
            with e:
                return e.code, e.read()

    def test_token_gives_login_success_then_server_data(self):
        conn = self.connect("dev-token")
        first = conn.read_raw()
        self.assertEqual(json.loads(first)["login_success"]["user"],
                         {"user_id": 3, "username": "dev", "admin": False})
        self.assertIn(b'"user":{"user_id":3,"username":"dev","admin":false}', first)
        data = conn.read()["server_data"]
        self.assertEqual(list(data), ["name", "channels", "members"])
        self.assertEqual([c["name"] for c in data["channels"][:3]], ["general", "random", "pictures"])
        self.assertTrue(all(list(c) == ["id", "name"] for c in data["channels"]))
        self.assertEqual(data["members"][:3], [{"user_id": 1, "username": "alice"},
                                               {"user_id": 2, "username": "bob"},
                                               {"user_id": 3, "username": "dev"}])

    def test_refused_first_lines_get_an_error_and_the_rest_is_ignored(self):
        cases = [
            (b'{"auth_token":"wrong"}\n', "auth_fail"),
            (b'{"message":{"channel_id":1,"content":"hi"}}\n', "unauthorized"),
            (b"not json\n", "connection_error"),
        ]
        for first, code in cases:
            with self.subTest(first=first):
                conn = self.connect()
                conn.send_raw(first)
                conn.send({"message": {"channel_id": 1, "content": "from a stranger"}})
                replies = conn.read_until_closed()
                self.assertEqual(len(replies), 1, replies)
                self.assertEqual(replies[0]["error"]["code"], code)
        self.assertNotIn("from a stranger", [m["content"] for m in self.history(self.signed_in(), 1)])

    def test_message_reaches_every_signed_in_connection(self):
        sender, other = self.signed_in(), self.signed_in()
        content = 'quote " backslash \\ line\nfeed ö 你好'
        sender.send({"message": {"channel_id": 2, "content": content}})
        for conn in (sender, other):
            raw = conn.read_raw()
            self.assertIn("ö 你好".encode(), raw)  # written as UTF-8, not escaped
            self.assertNotIn(b": ", raw)
            message = json.loads(raw)["new_message"]
            self.assertEqual(list(message), ["id", "user", "channel_id", "timestamp", "content"])
            self.assertEqual(message["user"], {"name": "dev"})
            self.assertEqual(message["channel_id"], 2)
            self.assertEqual(message["content"], content)
            self.assertRegex(message["timestamp"], TIMESTAMP)
        self.assertEqual(self.history(sender, 2)[0]["content"], content)

    def test_history_comes_newest_first(self):
        conn = self.signed_in()
        conn.send({"message": {"channel_id": 1, "content": "latest"}})
        self.assertEqual(conn.read()["new_message"]["content"], "latest")
        messages = self.history(conn, 1)
        self.assertGreaterEqual(len(messages), 4)
        self.assertEqual(messages[0]["content"], "latest")
        self.assertTrue(all(m["channel_id"] == 1 for m in messages))
        stamps = [m["timestamp"] for m in messages]
        self.assertEqual(stamps, sorted(stamps, reverse=True))

    def test_seeded_picture_is_served(self):
        contents = " ".join(m["content"] for m in self.history(self.signed_in(), 3))
        url = re.search(r"<image:([^>]+gradient\.png)>", contents)[1]
        self.assertTrue(url.startswith(self.auth + "/images/"))
        with urllib.request.urlopen(url, timeout=TIMEOUT) as response:
            self.assertTrue(response.read().startswith(PNG_SIGNATURE))
        with self.assertRaises(urllib.error.HTTPError) as missing:
            urllib.request.urlopen(self.auth + "/images/missing.png", timeout=TIMEOUT)
        missing.exception.close()
        self.assertEqual(missing.exception.code, 404)

    def test_create_channel_sends_server_data_to_everyone(self):
        creator, other = self.signed_in(), self.signed_in()
        creator.send({"create_channel": {"name": "fresh", "private": False}})
        for conn in (creator, other):
            channels = conn.read()["server_data"]["channels"]
            self.assertEqual(channels[-1]["name"], "fresh")
            self.assertEqual(channels[-1]["id"], len(channels))
        self.assertEqual(self.history(creator, len(channels)), [])

    def test_bad_lines_get_an_error_and_the_connection_goes_on(self):
        cases = {
            "not json": b"{nope\n",
            "bare variant name": b'"server_data"\n',
            "two variants": b'{"message":{"channel_id":1,"content":"a"},"auth_token":"x"}\n',
            "unknown variant": b'{"shout":{"content":"a"}}\n',
            "missing field": b'{"message":{"channel_id":1}}\n',
            "wrong type": b'{"message":{"channel_id":"1","content":"a"}}\n',
            "integer beyond 64 bits": b'{"message":{"channel_id":9223372036854775808,"content":"a"}}\n',
            "lone surrogate": b'{"message":{"channel_id":1,"content":"\\ud800"}}\n',
            "invalid UTF-8": b'{"message":{"channel_id":1,"content":"\xff"}}\n',
            "deep nesting": b"[" * 100000 + b"\n",
            "line too long": b'{"message":{"channel_id":1,"content":"' + b"x" * (2 << 20) + b'"}}\n',
            "empty channel name": b'{"create_channel":{"name":" ","private":false}}\n',
            "unknown channel": b'{"message":{"channel_id":999,"content":"a"}}\n',
        }
        conn = self.signed_in()
        for name, line in cases.items():
            with self.subTest(name):
                conn.send_raw(line)
                self.assertEqual(conn.read()["error"]["code"], "connection_error")
        conn.send({"message": {"channel_id": 1, "content": "still here"}})
        self.assertEqual(conn.read()["new_message"]["content"], "still here")

    def test_login(self):
        cases = [
            (b'{"username":"alice","hashword":"alice"}', 200, "alice"),
            (b'{"username":"newcomer","hashword":"dev"}', 200, "newcomer"),
            (b'{"username":"alice","hashword":"bob"}', 401, None),
            (b'{"username":"nobody","hashword":"nobody"}', 401, None),
            (b'{"username":"alice"', 400, None),
            (b'{"username":"alice"}', 400, None),
            (b'["alice","alice"]', 400, None),
        ]
        for body, status, user in cases:
            with self.subTest(body=body):
                got_status, reply = self.post_login(body)
                self.assertEqual(got_status, status)
                if user is None:
                    continue
                token = json.loads(reply)
                self.assertIsInstance(token, str)
                conn = self.connect(token)
                self.assertEqual(conn.read()["login_success"]["user"]["username"], user)
                members = conn.read()["server_data"]["members"]
                self.assertIn(user, [m["username"] for m in members])


    def test_http_requests_it_refuses(self):
        host, port = self.auth[len("http://"):].rsplit(":", 1)
        cases = [
            ("GET", "/login", {}, b"", 405),
            ("POST", "/images/gradient.png", {}, b"", 405),
            ("GET", "/elsewhere", {}, b"", 404),
            ("PUT", "/login", {}, b"", 501),
            ("POST", "/login", {"Transfer-Encoding": "chunked"}, b"0\r\n\r\n", 411),
            ("POST", "/login", {"Content-Length": str(65 << 10)}, b"", 413),
            ("POST", "/login", {"Content-Length": "many"}, b"", 400),
        ]
        for method, path, headers, body, status in cases:
            with self.subTest(method=method, path=path, headers=headers):
                conn = http.client.HTTPConnection(host, int(port), timeout=TIMEOUT)
                self.addCleanup(conn.close)
                conn.putrequest(method, path)
                for name, value in headers.items():
                    conn.putheader(name, value)
                conn.endheaders(body)
                self.assertEqual(conn.getresponse().status, status)


class ShutdownTest(unittest.TestCase):
    def test_a_signal_stops_it_cleanly_while_a_client_is_connected(self):
        for signum in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=signum.name):
                process, chat, _, stderr = start_server()
                with stderr, process.stdout, socket.create_connection(chat, timeout=TIMEOUT) as sock:
                    sock.sendall(b'{"auth_token":"dev-token"}\n')
                    replies = sock.makefile("rb")
                    self.assertIn(b"login_success", replies.readline())
                    self.assertEqual(stop_server(process, signum), 0)
                    self.assertIn(b"server_data", replies.readline())
                    self.assertEqual(replies.read(), b"")  # then the server hung up
                    stderr.seek(0)
                    log = stderr.read()
                    self.assertNotIn(b"Traceback", log)
                    self.assertNotIn(b"CancelledError", log)

if __name__ == "__main__":
    unittest.main()
