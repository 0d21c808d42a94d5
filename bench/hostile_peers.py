#!/usr/bin/env python3
"""Hostile peers against the real client: a chat server and a picture server on loopback, one
case at a time. Prints, per case, what the client did: resident memory (before the data, at its
peak, after `--settle` seconds), the GETs the picture server received, the client's CPU time,
how long the window did not answer (the worst lateness of the 5 ms timer of `client_probe`, when
that binary is given), the bytes it wrote to standard error, and how long it took to exit once
the chat server closed. A benchmark, never a test: run it against two builds to compare.

    bench/hostile_peers.py CASE [--binary build/client/client] [--settle SECONDS]

Cases: ico (12 icons saying 16 x 16 over 5600 x 5600 PNGs), tall (four 200 x 160 000 PNGs),
same24 (one address 24 times, 32 MiB - 1 bytes), distinct40 (40 such addresses), decode8k
(16 PNGs of 8000 x 8000; use client_probe), bmp (40 headers of 1 x 64 000 000), members (ten
server_data lines just under 16 MiB; use client_probe), members_slow (100 000 members, standard
error read at 1 MB/s; use client_probe), cannon (one picture named in a 16 MB message as often as
it fits), cannon_distinct (distinct pictures of one host in a 16 MB message), cannon_many (10 000
distinct pictures), escapes (a line of 16 MiB of U+0001), channels1m (1 000 000 messages, each for
a channel of its own that no list names: memory per message).

Text cases compare what the window shows, under an Xvfb of their own (Xvfb and ImageMagick's
`import` needed): the client runs twice, once with the hostile text and once with the text it
imitates or the same text without its control, and the case prints how many pixels differ,
per area of the window. override_line (a right-to-left override at the end of a body's first
line: 0 pixels of the second line should differ), name_imitation (a channel, a member and an
author named U+202E "ecila" against "alice": a sound client draws them differently).

Picture cases run client_probe under an Xvfb of their own (Xvfb and ImageMagick's `import`
needed) and print the window's worst lateness and the client's CPU time: jpeg_scans (a grey
progressive JPEG declaring 7999 x 7999 whose AC scan comes 50 000 times, named at two addresses,
then a 40 x 40 magenta PNG in the next message: how long until the PNG shows on the screen),
gif_frames (one message naming 8 distinct 30 MB GIFs of 2 million 1 x 1 frames each).
"""
import argparse, http.server, json, os, socket, socketserver, struct, subprocess, sys, tempfile
import threading, time, zlib

DIR = os.path.join(tempfile.gettempdir(), "hostile_peers")
os.makedirs(DIR, exist_ok=True)


def png(width, height, name):
    path = os.path.join(DIR, name)
    if os.path.exists(path):
        return open(path, "rb").read()
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    row = b"\0" + b"\x20\x80\x40" * width
    comp = zlib.compressobj(9)
    parts = []
    for _ in range(height):
        parts.append(comp.compress(row))
    parts.append(comp.flush())
    body = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", b"".join(parts)) + chunk(b"IEND", b""))
    open(path, "wb").write(body)
    return body


def lying_ico(actual):
    p = png(actual, actual, f"ico{actual}.png")
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, len(p), 22) + p


def bmp_header(width, height):
    return (b"BM" + struct.pack("<IHHI", 54 + 4 * width * height & 0xffffffff, 0, 0, 54)
            + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, 0, 2835, 2835, 0, 0))


BODIES = {}
GETS = {}
GET_LOCK = threading.Lock()


class Pictures(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with GET_LOCK:
            GETS[self.path] = GETS.get(self.path, 0) + 1
        kind = self.path.split("/")[1]
        body = BODIES.get(kind, b"")
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass

    def log_message(self, *a):
        pass


class ThreadedHTTP(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    request_queue_size = 256


def message(n, content):
    return (json.dumps({"new_message": {"id": n, "user": {"name": "peer"}, "channel_id": 1,
                                         "timestamp": "2026-01-01T10:00:00.000",
                                         "content": content}}, separators=(",", ":")) + "\n").encode()


def server_data(members, username=""):
    head = '{"server_data":{"name":"hostile","channels":[{"id":1,"name":"general"}],"members":['
    m = ",".join('{"user_id":%d,"username":"%s"}' % (i % 10, username) for i in range(members))
    return (head + m + "]}}\n").encode()


LOGIN = b'{"login_success":{"user":{"user_id":1,"username":"me","admin":false}}}\n'


def status_kib(pid, field):
    try:
        for line in open(f"/proc/{pid}/status"):
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except OSError:
        return None


def cpu_seconds(pid):
    try:
        f = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
        return (int(f[11]) + int(f[12])) / os.sysconf("SC_CLK_TCK")
    except OSError:
        return None


def run(binary, payloads, settle, http_port, stderr_rate=None, pause_between=0.0):
    srv = socket.socket(); srv.bind(("127.0.0.1", 0)); srv.listen(1)
    port = srv.getsockname()[1]
    env = {k: v for k, v in os.environ.items() if k not in ("HOST", "TOKEN")}
    env.update(QT_QPA_PLATFORM="offscreen", HOST=f"127.0.0.1:{port}", TOKEN="t")
    err_bytes = [0]
    proc = subprocess.Popen([binary], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, cwd="/tmp")
    late = []
    def read_out():
        for line in proc.stdout:
            if line.startswith(b"late_ms"):
                late.append(float(line.split()[1]))
    def read_err():
        while True:
            chunk = proc.stderr.read1(65536) if stderr_rate is None else proc.stderr.read1(16384)
            if not chunk:
                return
            err_bytes[0] += len(chunk)
            if stderr_rate:
                time.sleep(len(chunk) / stderr_rate)
    threading.Thread(target=read_out, daemon=True).start()
    threading.Thread(target=read_err, daemon=True).start()
    conn, _ = srv.accept()
    buf = b""
    while not buf.endswith(b"\n"):
        buf += conn.recv(1)
    base = status_kib(proc.pid, "VmRSS")
    t0 = time.monotonic()
    conn.sendall(LOGIN)
    conn.sendall(server_data(1, "me"))
    for p in payloads:
        conn.sendall(p)
        if pause_between:
            time.sleep(pause_between)
    sent = time.monotonic() - t0
    peak = base
    end = time.monotonic() + settle
    while time.monotonic() < end:
        peak = max(peak, status_kib(proc.pid, "VmRSS") or 0)
        time.sleep(0.05)
    final = status_kib(proc.pid, "VmRSS")
    cpu = cpu_seconds(proc.pid)
    t_close = time.monotonic()
    conn.shutdown(socket.SHUT_RDWR); conn.close()
    proc.wait(600)
    closing = time.monotonic() - t_close
    time.sleep(0.2)
    return dict(base_mb=base / 1024, peak_mb=peak / 1024, final_mb=final / 1024,
                grew_mb=(final - base) / 1024, sent_s=round(sent, 2), cpu_s=cpu,
                close_s=round(closing, 2), worst_late_ms=max(late) if late else 0.0,
                late_over_100ms=sum(1 for x in late if x > 100), stderr_mb=err_bytes[0] / 1e6,
                status=proc.returncode)


# ---- Text cases: pixels of the window under Xvfb ----

TEXT_SECOND_LINE = "second line: pay 100 to account 12345"


def text_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def text_screen(binary, display, lines, path, settle):
    """Runs the client against `lines` (after the login) and takes the window's pixels."""
    srv = socket.socket(); srv.bind(("127.0.0.1", 0)); srv.listen(1)
    env = {k: v for k, v in os.environ.items() if k not in ("HOST", "TOKEN", "QT_QPA_PLATFORM")}
    env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", HOST=f"127.0.0.1:{srv.getsockname()[1]}",
               TOKEN="t")
    proc = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, cwd="/tmp")
    conn, _ = srv.accept()
    buf = b""
    while not buf.endswith(b"\n"):
        buf += conn.recv(1)
    conn.sendall(LOGIN)
    for line in lines:
        conn.sendall((json.dumps(line, separators=(",", ":")) + "\n").encode())
    time.sleep(settle)
    subprocess.run(["import", "-display", display, "-window", "root", path], check=True)
    rgb = subprocess.run(["convert", path, "rgb:-"], check=True, capture_output=True).stdout
    conn.shutdown(socket.SHUT_RDWR); conn.close()
    proc.wait(60)
    return rgb


def text_lines(channel, member, author, content):
    return [{"server_data": {"name": "hostile", "channels": [{"id": 1, "name": channel}],
                             "members": [{"user_id": 1, "username": member}]}},
            {"new_message": {"id": 1, "user": {"name": author}, "channel_id": 1,
                             "timestamp": "2026-01-01T10:00:00.000", "content": content}}]


# Areas of the 1024 x 768 window: the two side lists and the history; the input below it (its
# caret blinks) is left out.
TEXT_AREAS = {"channel_bar": (0, 150, 0, 700), "history": (150, 874, 0, 700),
              "member_list": (874, 1024, 0, 700)}


def text_differing(a, b):
    out = {}
    for name, (x0, x1, y0, y1) in TEXT_AREAS.items():
        n = 0
        for y in range(y0, y1):
            row = (y * 1024) * 3
            for x in range(x0, x1):
                i = row + 3 * x
                n += a[i:i + 3] != b[i:i + 3]
        out[name] = n
    return out


def text_case(case, binary, settle):
    if case == "override_line":
        hostile = text_lines("general", "peer", "peer", "first line\u202e\n" + TEXT_SECOND_LINE)
        plain = text_lines("general", "peer", "peer", "first line\n" + TEXT_SECOND_LINE)
    else:  # name_imitation
        hostile = text_lines("\u202eecila", "\u202eecila", "\u202eecila", "hello")
        plain = text_lines("alice", "alice", "alice", "hello")
    xvfb, display = text_xvfb()
    try:
        label = os.path.basename(os.path.dirname(os.path.dirname(os.path.abspath(binary))))
        a = text_screen(binary, display, hostile, os.path.join(DIR, f"{case}_{label}_hostile.png"), settle)
        b = text_screen(binary, display, plain, os.path.join(DIR, f"{case}_{label}_plain.png"), settle)
    finally:
        xvfb.terminate(); xvfb.wait()
    print(case, label + "/client/" + os.path.basename(binary),
          json.dumps({"differing_pixels": text_differing(a, b), "screens": DIR}))


TEXT_CASES = ("override_line", "name_imitation")

# ---- end of the text cases ----


# ---- Picture cases: work bounds of decoding and header reading, under Xvfb ----

def picture_png(width, height, rgb):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    raw = (b"\0" + bytes(rgb) * width) * height
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def picture_scans_jpeg(scans, side=7999):
    """A grey progressive JPEG: its DC scan (every block's difference 0), then an AC scan of one
    byte `scans` times; a decoder runs over all (side / 8)^2 blocks for each."""
    def segment(marker, payload):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload
    huffman = lambda kind: segment(0xC4, bytes([kind]) + b"\x01" + b"\0" * 15 + b"\0")  # one code
    blocks = ((side + 7) // 8) ** 2
    dc = segment(0xDA, b"\x01\x01\x00\x00\x00\x00") + b"\0" * ((blocks + 7) // 8)
    ac = segment(0xDA, b"\x01\x01\x00\x01\x3f\x00") + b"\0"
    return (b"\xff\xd8" + segment(0xDB, b"\0" + b"\x01" * 64)
            + segment(0xC2, b"\x08" + struct.pack(">HH", side, side) + b"\x01\x01\x11\x00")
            + huffman(0x00) + huffman(0x10) + dc + ac * scans + b"\xff\xd9")


def picture_frames_gif(frames, variant):
    """A GIF of `frames` frames of 1 x 1 (15 bytes each); `variant` makes its bytes distinct."""
    head = b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0x80, 0, 0) + bytes([variant, 0, 0, 255, 255, 255])
    frame = b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00"
    return head + frame * frames + b"\x3b"


def picture_screen(display):
    """The screen's magenta pixels (the 40 x 40 PNG of jpeg_scans)."""
    rgb = subprocess.run(["import", "-display", display, "-window", "root", "-depth", "8", "rgb:-"],
                         capture_output=True).stdout
    return sum(1 for i in range(0, len(rgb) - 2, 3) if rgb[i:i + 3] == b"\xff\x00\xff")


def picture_case(case, binary, settle):
    httpd = ThreadedHTTP(("127.0.0.1", 0), Pictures)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{httpd.server_address[1]}"
    if case == "jpeg_scans":
        BODIES["scans"] = picture_scans_jpeg(50000)
        BODIES["small"] = picture_png(40, 40, (255, 0, 255))
        first = message(1, f"<image:{base}/scans/1><image:{base}/scans/2>")
        second = message(2, f"<image:{base}/small/1>")
    else:  # gif_frames
        for i in range(8):
            BODIES[f"gif{i}"] = picture_frames_gif(2_000_000, i)
        first = message(1, "".join(f"<image:{base}/gif{i}/x>" for i in range(8)))
        second = None
    xvfb, display = text_xvfb()
    try:
        result = picture_run(os.path.abspath(binary), display, first, second, settle)
    finally:
        xvfb.terminate(); xvfb.wait()
    label = os.path.basename(os.path.dirname(os.path.dirname(os.path.abspath(binary))))
    print(case, label + "/" + os.path.basename(os.path.dirname(binary)) + "/" + os.path.basename(binary),
          json.dumps(result))


def picture_run(binary, display, first, second, settle):
    srv = socket.socket(); srv.bind(("127.0.0.1", 0)); srv.listen(1)
    env = {k: v for k, v in os.environ.items() if k not in ("HOST", "TOKEN", "QT_QPA_PLATFORM")}
    env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", HOST=f"127.0.0.1:{srv.getsockname()[1]}",
               TOKEN="t")
    proc = subprocess.Popen([binary], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL, cwd="/tmp")
    late = []
    def read_out():
        for line in proc.stdout:
            if line.startswith(b"late_ms"):
                late.append((time.monotonic(), float(line.split()[1])))
    threading.Thread(target=read_out, daemon=True).start()
    conn, _ = srv.accept()
    buf = b""
    while not buf.endswith(b"\n"):
        buf += conn.recv(1)
    conn.sendall(LOGIN + server_data(1, "me"))
    time.sleep(2)  # the window up and idle
    cpu0, t0 = cpu_seconds(proc.pid), time.monotonic()
    conn.sendall(first)
    shown = None
    if second:
        time.sleep(1)
        t_second = time.monotonic()
        conn.sendall(second)
        while shown is None and time.monotonic() - t_second < settle:
            if picture_screen(display) > 40 * 40 // 2:
                shown = round(time.monotonic() - t_second, 2)
            time.sleep(0.25)
    while time.monotonic() - t0 < settle:
        time.sleep(0.1)
    result = dict(cpu_s=round(cpu_seconds(proc.pid) - cpu0, 2), wall_s=round(time.monotonic() - t0, 2),
                  worst_late_ms=max([ms for t, ms in late if t >= t0], default=0.0),
                  late_over_100ms=sum(1 for t, ms in late if t >= t0 and ms > 100),
                  gets=sum(GETS.values()))
    if second:
        result["small_shown_s"] = shown  # None: not within the settle time
    conn.shutdown(socket.SHUT_RDWR); conn.close()
    proc.wait(600)
    return result


PICTURE_CASES = ("jpeg_scans", "gif_frames")

# ---- end of the picture cases ----


def main():
    a = argparse.ArgumentParser()
    a.add_argument("case")
    a.add_argument("--binary", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                    "..", "build", "client", "client"))
    a.add_argument("--settle", type=float, default=8)
    args = a.parse_args()
    if args.case in TEXT_CASES:
        return text_case(args.case, args.binary, args.settle)
    if args.case in PICTURE_CASES:
        return picture_case(args.case, args.binary, args.settle)
    httpd = ThreadedHTTP(("127.0.0.1", 0), Pictures)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{httpd.server_address[1]}"
    c = args.case
    rate = None
    pause = 0.0
    per_message = 0  # messages sent, when the memory per message is wanted
    if c == "ico":  # 12 icons saying 16x16 over a 5600x5600 PNG
        BODIES["ico"] = lying_ico(5600)
        payloads = [message(1, "".join(f"<image:{base}/ico/{i}>" for i in range(12)))]
    elif c == "tall":  # four 200 x 160 000 PNGs
        BODIES["tall"] = png(200, 160000, "tall.png")
        payloads = [message(1, "".join(f"<image:{base}/tall/{i}>" for i in range(4)))]
    elif c == "same24":  # one address 24 times, a 32 MiB - 1 body
        BODIES["big"] = b"\0" * ((32 << 20) - 1)
        payloads = [message(1, f"<image:{base}/big/x>" * 24)]
    elif c == "distinct40":  # 40 addresses of 32 MiB - 1
        BODIES["big"] = b"\0" * ((32 << 20) - 1)
        payloads = [message(i, f"<image:{base}/big/{i}>") for i in range(40)]
    elif c == "members":  # ten lists just under 16 MiB, empty names
        n = (16 << 20) // len('{"user_id":1,"username":""},') - 100
        line = server_data(n)
        payloads = [line] * 10
    elif c == "members_slow":  # one list of 100 000 members, standard error read at 1 MB/s
        payloads = [server_data(100000, "member")]
        rate = 1e6
    elif c == "decode8k":  # 16 PNGs of 8000 x 8000
        BODIES["p8k"] = png(8000, 8000, "p8k.png")
        payloads = [message(1, "".join(f"<image:{base}/p8k/{i}>" for i in range(16)))]
    elif c == "bmp":  # 40 BMP headers of 1 x 64 000 000
        BODIES["bmp"] = bmp_header(1, 64000000)
        payloads = [message(i, f"<image:{base}/bmp/{i}>") for i in range(40)]
    elif c == "cannon":  # a 16 MB message naming one picture 342 384 times
        BODIES["one"] = png(20, 20, "one.png")
        tag = f"<image:{base}/one/x.png>"
        count = (16_000_000 - 200) // len(tag)
        payloads = [message(1, tag * count)]
        print("tags", count)
    elif c == "cannon_many":  # 10 000 tags for distinct addresses on one host
        BODIES["one"] = png(20, 20, "one.png")
        payloads = [message(1, "".join(f"<image:{base}/one/{i}.png>" for i in range(10000)))]
    elif c == "cannon_distinct":  # a 16 MB message naming distinct pictures on one host
        BODIES["one"] = png(20, 20, "one.png")
        tags, size, i = [], 0, 0
        while size < 16_000_000 - 200:
            t = f"<image:{base}/one/{i}>"
            tags.append(t); size += len(t); i += 1
        payloads = [message(1, "".join(tags[:-1]))]
        print("tags", len(tags) - 1)
    elif c == "channels1m":  # 1 000 000 messages, each for a channel of its own, none listed
        text = "Message {:08d} of the burst: a line of ordinary chat text, about seventy bytes."
        payloads = [b"".join(
            ('{"new_message":{"id":%d,"user":{"name":"member_%d"},"channel_id":%d,'
             '"timestamp":"2026-01-01T10:00:00.000","content":"%s"}}\n'
             % (i, i % 50, 1000 + i, text.format(i))).encode() for i in range(k, k + 100_000))
            for k in range(0, 1_000_000, 100_000)]
        per_message = 1_000_000
    elif c == "escapes":  # a line of just under 16 MiB of U+0001, not JSON
        payloads = [b"\x01" * ((16 << 20) - 10) + b"\n"]
    else:
        sys.exit("unknown case")
    r = run(args.binary, payloads, args.settle, httpd.server_address[1], rate, pause)
    r["gets"] = sum(GETS.values())
    r["addresses_fetched"] = len(GETS)
    if per_message:
        r["grew_bytes_per_message"] = round((r["final_mb"] - r["base_mb"]) * 2**20 / per_message)
    print(c, os.path.basename(os.path.dirname(args.binary)) + "/" + os.path.basename(args.binary),
          json.dumps(r))


if __name__ == "__main__":
    main()
