#!/usr/bin/env python3
"""Soak: the real client (client_probe: the client's own Shell plus a 5 ms GUI timer) fed many
messages across a few channels and a steady trickle of distinct pictures for several minutes,
against a loopback chat server and a loopback picture server started here. Prints the resident
memory per message, the resident memory once the pictures have left the view, and the window's
worst lateness. A benchmark, never a test: run it against two builds to compare.

Three phases, all in one connection:
  1. the shown channel (the first one, opened at start) receives --shown messages as fast as the
     client takes them: memory per message of the shown channel (store and history view);
  2. for --minutes, the rest of --messages go evenly to the other channels, while the shown
     channel gets a text every 0.2 s and, every --picture-every seconds, a message naming three
     distinct 200 x 600 PNGs, so each picture comes into sight and scrolls out a few seconds later;
  3. 100 texts in the shown channel push the last pictures out of sight; after --settle seconds
     the resident memory is read again.

    bench/soak.py [--build build] [--messages 10000000] [--minutes 5]
    bench/soak.py --build /work/baseline-build --messages 1000000 --minutes 1   # a quick one

The texts are those of bench/e2e_burst.py (81 bytes, 50 authors). Needs the client_probe target
(`cmake --build build --target client_probe`). Memory is VmRSS from /proc (Linux).
"""

import argparse
import http.server
import os
import re
import socket
import socketserver
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

# The sibling benchmarks' helpers: the threaded picture server and /proc/<pid>/status reads.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_burst import status_kib  # noqa: E402
from hostile_peers import ThreadedHTTP  # noqa: E402

CONTENT = "Message {:08d} of the burst: a line of ordinary chat text, about seventy bytes."
LOGIN = b'{"login_success":{"user":{"user_id":1,"username":"soak","admin":false}}}\n'
SCROLL_OUT = 100  # texts that push the last pictures out of sight
FRAME_MS = 1000 / 60


def timestamp(n):
    """Strictly increasing with n: one millisecond apart, from 2026-01-01 on."""
    seconds, ms = divmod(n, 1000)
    minutes, seconds = divmod(seconds, 60)
    hours, minutes = divmod(minutes, 60)
    days, hours = divmod(hours, 24)
    return "2026-01-%02dT%02d:%02d:%02d.%03d" % (1 + days % 28, hours, minutes, seconds, ms)


def new_message(n, channel, content):
    return ('{"new_message":{"id":%d,"user":{"name":"member_%d"},"channel_id":%d,'
            '"timestamp":"%s","content":"%s"}}\n'
            % (n, n % 50, channel, timestamp(n), content)).encode()


def server_data(channels):
    chans = ",".join('{"id":%d,"name":"channel-%d"}' % (i, i) for i in range(1, channels + 1))
    return ('{"server_data":{"name":"soak","channels":[%s],'
            '"members":[{"user_id":1,"username":"soak"}]}}\n' % chans).encode()


def png(width, height, index):
    """A flat picture whose colour follows `index`, so no two are the same bytes."""
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    colour = bytes(((index * 37) % 256, (index * 101) % 256, (index >> 8) % 256))
    raw = (b"\0" + colour * width) * height
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


class Pictures(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    gets = 0
    lock = threading.Lock()

    def do_GET(self):
        match = re.match(r"/p/(\d+)\.png$", self.path)
        body = png(200, 600, int(match.group(1))) if match else b""
        with Pictures.lock:
            Pictures.gets += 1
        self.send_response(200 if match else 404)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass

    def log_message(self, *args):
        pass


class Probe:
    """Reads client_probe's lines: lateness per phase, and the shown channel's count."""

    def __init__(self, process):
        self.process = process
        self.phase = "start"
        self.late = {}
        self.shown = 0
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            if m := re.match(rb"late_ms ([\d.]+)", line):
                self.late.setdefault(self.phase, []).append(float(m.group(1)))
            elif m := re.match(rb"shown (\d+)", line):
                with self.changed:
                    self.shown = int(m.group(1))
                    self.changed.notify_all()
        with self.changed:
            self.shown = -1
            self.changed.notify_all()

    def wait_shown(self, count, timeout):
        deadline = time.monotonic() + timeout
        with self.changed:
            while 0 <= self.shown < count and time.monotonic() < deadline:
                self.changed.wait(1.0)
            return self.shown >= count

    def worst(self, phase):
        late = self.late.get(phase, [])
        return (max(late) if late else 0.0), sum(1 for x in late if x > FRAME_MS)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder (default: build)")
    parser.add_argument("--messages", type=int, default=10_000_000, help="in all channels")
    parser.add_argument("--shown", type=int, default=None,
                        help="of them, first into the shown channel (default: a quarter)")
    parser.add_argument("--channels", type=int, default=4, help="the shown one included")
    parser.add_argument("--minutes", type=float, default=5, help="of the steady phase")
    parser.add_argument("--picture-every", type=float, default=1.0,
                        help="seconds between two messages naming 3 new pictures")
    parser.add_argument("--settle", type=float, default=10,
                        help="seconds after the pictures left the view, before reading memory")
    args = parser.parse_args()
    shown = args.messages // 4 if args.shown is None else args.shown
    if args.channels < 2 or not 0 <= shown <= args.messages:
        sys.exit("needs 2 channels or more, and --shown within --messages")
    probe_binary = os.path.abspath(os.path.join(args.build, "bench/client_probe"))
    if not os.access(probe_binary, os.X_OK):
        sys.exit(f"no {probe_binary}: build the client_probe target first")

    httpd = ThreadedHTTP(("127.0.0.1", 0), Pictures)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    picture_base = f"http://127.0.0.1:{httpd.server_address[1]}/p/"

    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    env = {k: v for k, v in os.environ.items() if k not in ("HOST", "TOKEN")}
    env.update(QT_QPA_PLATFORM="offscreen", HOST=f"127.0.0.1:{listener.getsockname()[1]}",
               TOKEN="soak", PROBE_PROGRESS="1")
    process = subprocess.Popen([probe_binary], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                               cwd=tempfile.gettempdir())
    probe = Probe(process)
    listener.settimeout(60)
    conn, _ = listener.accept()
    while not conn.recv(1 << 16).endswith(b"\n"):
        pass
    rss = {"before": status_kib(process.pid, "VmRSS")}
    conn.sendall(LOGIN + server_data(args.channels))

    n = 0  # the next message's id; also its timestamp's order
    in_shown = 0

    def send(lines):
        conn.sendall(b"".join(lines))

    # 1. The shown channel's history, as fast as the client takes it.
    probe.phase = "shown"
    started = time.monotonic()
    while in_shown < shown:
        batch = min(10_000, shown - in_shown)
        send(new_message(n + i, 1, CONTENT.format(n + i)) for i in range(batch))
        n += batch
        in_shown += batch
    if not probe.wait_shown(in_shown, 1800):
        sys.exit("the client did not take the shown channel's messages")
    shown_s = time.monotonic() - started
    rss["shown"] = status_kib(process.pid, "VmRSS")

    # 2. Steady: the rest to the other channels, texts and pictures to the shown one.
    probe.phase = "steady"
    rest = args.messages - shown
    duration = args.minutes * 60
    tick = 0.1
    ticks = max(1, int(duration / tick))
    pictures = 0
    next_picture = 0.0
    next_text = 0.0
    sent_rest = 0
    started = time.monotonic()
    for t in range(ticks):
        due = started + t * tick
        if (wait := due - time.monotonic()) > 0:
            time.sleep(wait)
        elapsed = time.monotonic() - started
        lines = []
        goal = rest * (t + 1) // ticks
        while sent_rest < goal:
            lines.append(new_message(n, 2 + sent_rest % (args.channels - 1), CONTENT.format(n)))
            n += 1
            sent_rest += 1
        if elapsed >= next_text:
            next_text += 0.2
            lines.append(new_message(n, 1, CONTENT.format(n)))
            n += 1
            in_shown += 1
        if elapsed >= next_picture:
            next_picture += args.picture_every
            tags = "".join(f"<image:{picture_base}{pictures + k}.png>" for k in range(3))
            lines.append(new_message(n, 1, "Three pictures: " + tags))
            pictures += 3
            n += 1
            in_shown += 1
        send(lines)
    steady_s = time.monotonic() - started
    if not probe.wait_shown(in_shown, 1800):
        sys.exit("the client did not take the steady phase's messages")
    rss["steady"] = status_kib(process.pid, "VmRSS")

    # 3. The last pictures leave the view.
    probe.phase = "after"
    send(new_message(n + i, 1, CONTENT.format(n + i)) for i in range(SCROLL_OUT))
    n += SCROLL_OUT
    in_shown += SCROLL_OUT
    if not probe.wait_shown(in_shown, 600):
        sys.exit("the client did not take the last texts")
    time.sleep(args.settle)
    rss["after"] = status_kib(process.pid, "VmRSS")
    rss["peak"] = status_kib(process.pid, "VmHWM")
    conn.shutdown(socket.SHUT_RDWR)
    conn.close()
    process.wait(120)
    httpd.shutdown()

    mib = {k: (v or 0) / 1024 for k, v in rss.items()}
    per_shown = (rss["shown"] - rss["before"]) * 1024 / shown if shown else 0
    per_message = (rss["after"] - rss["before"]) * 1024 / n
    print(f"{n} messages in {args.channels} channels ({in_shown} in the shown one), "
          f"{pictures} distinct pictures ({Pictures.gets} GETs)")
    print(f"shown channel: {shown} messages in {shown_s:.1f} s; steady phase {steady_s:.0f} s")
    print(f"RSS MiB: before {mib['before']:.0f}, after the shown channel's messages "
          f"{mib['shown']:.0f}, end of the steady phase {mib['steady']:.0f}, "
          f"{args.settle:.0f} s after the pictures left the view {mib['after']:.0f} "
          f"(peak {mib['peak']:.0f})")
    print(f"RSS per message: shown channel {per_shown:.0f} B; all messages at the end "
          f"{per_message:.0f} B (text {len(CONTENT.format(0))} B)")
    for phase, name in (("shown", "shown channel's burst"), ("steady", "steady phase"),
                        ("after", "after")):
        worst, over = probe.worst(phase)
        print(f"worst lateness, {name}: {worst:.1f} ms ({over} ticks later than a frame)")
    if process.returncode != 0:
        sys.exit(f"client ended with status {process.returncode}")


if __name__ == "__main__":
    main()
