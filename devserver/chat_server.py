#!/usr/bin/env python3
"""Local chat server and login service for development and end-to-end tests.

Chat: TCP, one compact JSON packet per line. Login and pictures: plain HTTP (http.server),
POST /login and GET /images/<name>.
Everything lives in memory and is lost when the process ends.
"""

import argparse
import asyncio
import datetime
import http.server
import json
import secrets
import signal
import socket
import struct
import sys
import threading
import zlib
from pathlib import Path

MAX_LINE = 1 << 20  # longer chat lines are dropped whole
MAX_BODY = 64 << 10  # login bodies are tiny
MAX_BACKLOG = 8 << 20  # a client that stops reading is dropped, not buffered forever
HISTORY_LIMIT = 100  # messages per history answer
HTTP_TIMEOUT = 10.0
MAX_HTTP_CONNECTIONS = 32
INT64 = range(-(1 << 63), 1 << 63)

BUILTIN_USERS = [("alice", "alice"), ("bob", "bob"), ("dev", "dev")]
ANY_USER_PASSWORD = "dev"
SEED_CHANNELS = ["general", "random", "pictures"]
LOADING_IMAGE = Path(__file__).resolve().parent.parent / "client" / "assets" / "loading_image.png"


def log(text):
    print(text, file=sys.stderr, flush=True)


def encode(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode() + b"\n"


def error_packet(code, reason):
    return {"error": {"code": code, "reason": reason}}


def timestamp(moment):
    """Naive UTC text with milliseconds, the form the client reads."""
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{moment.microsecond // 1000:03d}"


def make_png(width, height):
    """A small RGB gradient, distinct from the client's loading picture."""
    rows = b"".join(
        b"\x00" + bytes(c for x in range(width) for c in (x * 255 // width, y * 255 // height, 160))
        for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


# --- Reading client packets -------------------------------------------------------------------

class BadPacket(Exception):
    pass


def is_int(v):
    return type(v) is int and v in INT64


def is_text(v):
    if type(v) is not str:
        return False
    try:
        v.encode()  # rejects lone surrogates, which JSON escapes can smuggle in
        return True
    except UnicodeEncodeError:
        return False


# Field names and checks per packet, in wire order (the array form follows the same order).
PACKET_FIELDS = {
    "get_channel_messages": (("channel_id", is_int), ("before", lambda v: v is None or is_int(v))),
    "create_channel": (("name", is_text), ("private", lambda v: type(v) is bool)),
    "message": (("channel_id", is_int), ("content", is_text)),
}


def unique_members(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise BadPacket("repeated member")
    return dict(pairs)


def reject_constant(name):
    raise BadPacket(f"not JSON: {name}")


def decode_packet(line):
    """Returns (variant name, field tuple) or raises BadPacket."""
    try:
        value = json.loads(line.decode(), object_pairs_hook=unique_members,
                           parse_constant=reject_constant)
    except (ValueError, RecursionError) as e:  # UnicodeDecodeError is a ValueError
        raise BadPacket(str(e)) from None
    if type(value) is not dict or len(value) != 1:
        raise BadPacket("not a packet object")
    (name, content), = value.items()
    if name == "auth_token":
        if not is_text(content):
            raise BadPacket("token is not text")
        return name, (content,)
    fields = PACKET_FIELDS.get(name)
    if fields is None:
        raise BadPacket(f"unknown packet {name!r}")
    if type(content) is list:
        if len(content) != len(fields):
            raise BadPacket("wrong number of fields")
        values = content
    elif type(content) is dict:
        if any(f not in content for f, _ in fields):
            raise BadPacket("missing field")
        values = [content[f] for f, _ in fields]
    else:
        raise BadPacket("content is not an object")
    for (field, check), v in zip(fields, values):
        if not check(v):
            raise BadPacket(f"bad {field}")
    return name, tuple(values)


class LineReader:
    """Splits a stream into lines; a line longer than MAX_LINE comes back as TOO_LONG."""
    TOO_LONG = object()

    def __init__(self, reader):
        self.reader, self.buffer, self.scanned, self.skipping = reader, bytearray(), 0, False

    async def next(self):
        while True:
            end = self.buffer.find(b"\n", self.scanned)
            if end >= 0:
                line = bytes(self.buffer[:end]).rstrip(b"\r")
                del self.buffer[:end + 1]
                self.scanned = 0
                if self.skipping:
                    self.skipping = False
                    return self.TOO_LONG
                return line
            if len(self.buffer) > MAX_LINE:
                self.buffer.clear()
                self.skipping = True
            self.scanned = len(self.buffer)
            chunk = await self.reader.read(65536)
            if not chunk:
                return None  # a partial last line without its line feed is dropped
            self.buffer += chunk


# --- The chat server ----------------------------------------------------------------------------

class Client:
    def __init__(self, writer, user):
        self.writer, self.user = writer, user

    def send(self, packet):
        if self.writer.is_closing():
            return
        if self.writer.transport.get_write_buffer_size() > MAX_BACKLOG:
            log(f"chat: {self.user['name']} stopped reading; dropping the connection")
            self.writer.close()
            return
        self.writer.write(encode(packet))


class ChatServer:
    def __init__(self, name, tokens, image_base):
        self.name = name
        self.users = {}  # name -> {"id", "name", "password"}
        self.tokens = {}  # token -> user name
        self.channels = []  # {"id", "name", "private"}
        self.history = {}  # channel id -> list of new_message contents, oldest first
        self.clients = set()
        self.next_message_id = 1
        for user, password in BUILTIN_USERS:
            self.add_user(user, password)
        for token, user in tokens:
            self.tokens[token] = user
            self.add_user(user, None)
        for channel in SEED_CHANNELS:
            self.add_channel(channel, False)
        self.seed(image_base)

    def add_user(self, name, password):
        if name not in self.users:
            self.users[name] = {"id": len(self.users) + 1, "name": name, "password": password}
        return self.users[name]

    def add_channel(self, name, private):
        channel = {"id": len(self.channels) + 1, "name": name, "private": private}
        self.channels.append(channel)
        self.history[channel["id"]] = []
        return channel

    def add_message(self, user, channel_id, content, moment):
        message = {"id": self.next_message_id, "user": {"name": user}, "channel_id": channel_id,
                   "timestamp": timestamp(moment), "content": content}
        self.next_message_id += 1
        self.history[channel_id].append(message)
        return message

    def seed(self, image_base):
        start = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(hours=1)
        seeded = [
            ("alice", 1, "Welcome to the dev server! Everything here lives in memory."),
            ("bob", 1, "Hej alice! Smörgåsbord, naïve café, 你好 — non-ASCII text survives."),
            ("alice", 1, "Create a channel and it shows up for everyone."),
            ("bob", 2, "Nothing to see here."),
            ("alice", 3, f"A gradient: <image:{image_base}/images/gradient.png>"),
            ("bob", 3, f"This one is missing: <image:{image_base}/images/missing.png>"),
        ]
        for minute, (user, channel_id, content) in enumerate(seeded):
            moment = start + datetime.timedelta(minutes=minute, milliseconds=125 * minute)
            self.add_message(user, channel_id, content, moment)

    def issue_token(self, user):
        token = "tok-" + secrets.token_hex(16)
        self.tokens[token] = user
        return token

    def server_data(self):
        return {"server_data": {
            "name": self.name,
            "channels": [{"id": c["id"], "name": c["name"]} for c in self.channels],
            "members": [{"user_id": u["id"], "username": u["name"]} for u in self.users.values()],
        }}

    def broadcast(self, packet):
        for client in list(self.clients):
            client.send(packet)

    async def handle(self, reader, writer):
        peer = writer.get_extra_info("peername")
        lines = LineReader(reader)
        client = None
        try:
            client = await self.authenticate(lines, writer)
            if client is None:
                while await lines.next() is not None:
                    pass  # refused: read and ignore until the peer hangs up
                return
            self.clients.add(client)
            log(f"chat: {peer} signed in as {client.user['name']}")
            while (line := await lines.next()) is not None:
                self.handle_line(client, line)
                await writer.drain()
        except asyncio.CancelledError:
            raise
        except Exception as e:
            log(f"chat: {peer}: {type(e).__name__}: {e}")
        finally:
            self.clients.discard(client)
            writer.close()

    async def authenticate(self, lines, writer):
        line = await lines.next()
        if line is None:
            return None
        try:
            name, fields = decode_packet(line) if line is not LineReader.TOO_LONG else (None, None)
        except BadPacket:
            name = None
        if name == "auth_token" and fields[0] in self.tokens:
            client = Client(writer, self.users[self.tokens[fields[0]]])
            user = client.user
            client.send({"login_success": {"user": {"user_id": user["id"], "username": user["name"],
                                                    "admin": False}}})
            client.send(self.server_data())
            return client
        if name == "auth_token":
            reply = error_packet("auth_fail", "unknown token")
        elif name is not None:
            reply = error_packet("unauthorized", "the first line must be the auth token")
        else:
            reply = error_packet("connection_error", "bad packet")
        writer.write(encode(reply))
        return None

    def handle_line(self, client, line):
        try:
            if line is LineReader.TOO_LONG:
                raise BadPacket("line too long")
            name, fields = decode_packet(line)
        except BadPacket as e:
            log(f"chat: bad packet from {client.user['name']}: {e}")
            client.send(error_packet("connection_error", "bad packet"))
            return
        if name == "auth_token":
            client.send(error_packet("connection_error", "already signed in"))
        elif name == "create_channel":
            channel_name, private = fields
            if not channel_name.strip():
                client.send(error_packet("connection_error", "empty channel name"))
                return
            self.add_channel(channel_name, private)
            self.broadcast(self.server_data())
        elif fields[0] not in self.history:
            client.send(error_packet("connection_error", f"no channel {fields[0]}"))
        elif name == "get_channel_messages":
            channel_id, before = fields
            older = [m for m in self.history[channel_id] if before is None or m["id"] < before]
            for message in reversed(older[-HISTORY_LIMIT:]):  # newest first, on purpose
                client.send({"new_message": message})
        else:  # message
            channel_id, content = fields
            moment = datetime.datetime.now(datetime.timezone.utc)
            message = self.add_message(client.user["name"], channel_id, content, moment)
            self.broadcast({"new_message": message})


# --- The login service and picture host ---------------------------------------------------------

class HttpService:
    """What the HTTP side answers. Runs on the event loop's thread, like everything else that
    touches the chat server's data."""

    def __init__(self, chat):
        self.chat = chat
        self.images = {"gradient.png": make_png(96, 64)}
        if LOADING_IMAGE.is_file():
            self.images["loading_image.png"] = LOADING_IMAGE.read_bytes()

    def image(self, name):
        image = self.images.get(name)
        if image is None:
            return 404, "text/plain", b"no such picture\n"
        return 200, "image/png", image

    def login(self, body):
        try:
            details = json.loads(body.decode())
        except (ValueError, RecursionError):
            return 400, "text/plain", b"body is not JSON\n"
        if (type(details) is not dict or not is_text(details.get("username"))
                or not is_text(details.get("hashword"))):
            return 400, "text/plain", b"expected {\"username\":...,\"hashword\":...}\n"
        name, password = details["username"], details["hashword"]
        known = self.chat.users.get(name)
        if not name or (password != ANY_USER_PASSWORD
                        and (known is None or known["password"] != password)):
            log(f"http: refused login for {name!r}")
            return 401, "text/plain", b"wrong user name or password\n"
        self.chat.add_user(name, None)
        log(f"http: {name} logged in")
        return 200, "application/json", encode(self.chat.issue_token(name)).rstrip(b"\n")


class HttpHandler(http.server.BaseHTTPRequestHandler):
    """One request per connection, parsed by the standard library; the answer comes from the
    HttpService on the event loop."""
    protocol_version = "HTTP/1.1"  # so that "Expect: 100-continue" is answered
    timeout = HTTP_TIMEOUT  # per socket operation: a silent peer cannot hold a thread
    service = None  # HttpService
    loop = None  # the event loop that owns the chat server's data

    def on_loop(self, function, *args):
        async def call():
            return function(*args)
        return asyncio.run_coroutine_threadsafe(call(), self.loop).result(HTTP_TIMEOUT)

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path.startswith("/images/"):
            self.answer(*self.on_loop(self.service.image, path[len("/images/"):]))
        elif path == "/login":
            self.answer(405, "text/plain", b"use POST\n")
        else:
            self.answer(404, "text/plain", b"not found\n")

    def do_POST(self):
        path = self.path.split("?", 1)[0]
        if path.startswith("/images/"):
            self.answer(405, "text/plain", b"use GET\n")
        elif path != "/login":
            self.answer(404, "text/plain", b"not found\n")
        elif "Transfer-Encoding" in self.headers:
            self.answer(411, "text/plain", b"send a Content-Length\n")
        else:
            try:
                length = int(self.headers.get("Content-Length", "0"))
            except ValueError:
                length = -1
            if not 0 <= length <= MAX_BODY:
                self.answer(413 if length > MAX_BODY else 400, "text/plain", b"bad Content-Length\n")
                return
            self.answer(*self.on_loop(self.service.login, self.rfile.read(length)))

    def answer(self, status, kind, body):
        self.close_connection = True
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def log_request(self, code="-", size="-"):
        pass  # successes are not news; refusals and errors are logged where they happen

    def log_message(self, format, *args):
        log(f"http: {self.client_address[0]}: {format % args}")


class HttpServer(http.server.ThreadingHTTPServer):
    """A thread per connection, at most MAX_HTTP_CONNECTIONS at once; more are closed at once."""
    daemon_threads = True

    def __init__(self, address, handler):
        self.address_family = socket.AF_INET6 if ":" in address[0] else socket.AF_INET
        self.slots = threading.BoundedSemaphore(MAX_HTTP_CONNECTIONS)
        super().__init__(address, handler)

    def process_request(self, request, client_address):
        if not self.slots.acquire(blocking=False):
            log(f"http: {client_address[0]}: too many connections; closing this one")
            self.shutdown_request(request)
            return
        super().process_request(request, client_address)

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()


# --- Start-up -----------------------------------------------------------------------------------

def parse_tokens(text):
    """"a,b=alice" -> [("a", "dev"), ("b", "alice")]"""
    pairs = []
    for item in filter(None, (part.strip() for part in text.split(","))):
        token, _, user = item.partition("=")
        pairs.append((token, user or "dev"))
    return pairs


def host_port(host, port):
    return f"[{host}]:{port}" if ":" in host else f"{host}:{port}"


async def serve(args):
    tasks = set()

    def tracked(handler):
        async def run(reader, writer):
            task = asyncio.current_task()
            tasks.add(task)
            try:
                await handler(reader, writer)
            except asyncio.CancelledError:
                # Cancelled by the stop below. Ending normally, not cancelled, keeps the streams
                # layer of some Python versions from printing a traceback for it.
                pass
            finally:
                tasks.discard(task)
        return run

    # The seeded picture address needs the login port, known only once that side listens.
    service = HttpService(None)
    handler = type("Handler", (HttpHandler,), {"service": service,
                                               "loop": asyncio.get_running_loop()})
    auth_server = HttpServer((args.host, args.auth_port), handler)
    auth_thread = threading.Thread(target=auth_server.serve_forever, args=(0.2,), daemon=True)
    auth_thread.start()
    auth_url = "http://" + host_port(args.host, auth_server.server_address[1])
    chat = ChatServer(args.name, parse_tokens(args.tokens), auth_url)
    service.chat = chat
    chat_server = await asyncio.start_server(tracked(chat.handle), args.host, args.port)
    chat_address = host_port(args.host, chat_server.sockets[0].getsockname()[1])

    stop = asyncio.Event()
    for signum in (signal.SIGINT, signal.SIGTERM):
        try:
            asyncio.get_running_loop().add_signal_handler(signum, stop.set)
        except (NotImplementedError, AttributeError):
            pass  # Windows: Ctrl+C arrives as KeyboardInterrupt instead
    print(f"ready chat={chat_address} auth={auth_url}", flush=True)
    await stop.wait()

    log("stopping")
    chat_server.close()
    await asyncio.get_running_loop().run_in_executor(None, auth_server.shutdown)
    auth_server.server_close()
    for task in list(tasks):
        task.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1", help="address both sides listen on")
    parser.add_argument("--port", type=int, default=4747, help="chat port (0: any free port)")
    parser.add_argument("--auth-port", type=int, default=4748,
                        help="login and picture port (0: any free port)")
    parser.add_argument("--tokens", default="dev-token",
                        help="comma-separated tokens accepted without login; TOKEN=USER picks "
                             "the user (default user: dev)")
    parser.add_argument("--name", default="Dev Server", help="server name sent to clients")
    args = parser.parse_args()
    try:
        asyncio.run(serve(args))
    except KeyboardInterrupt:
        pass
    except OSError as e:
        log(f"cannot listen: {e}")
        sys.exit(1)


if __name__ == "__main__":
    main()
