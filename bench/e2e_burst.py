#!/usr/bin/env python3
"""End-to-end receive benchmark: the real client binary against a loopback chat server that pours
N new_message lines into the shown channel, beside a plain simdjson line reader on the same
bytes. Prints, for each N, the seconds of both and the ratio reader/client, the client's resident
memory per message against the bytes of text per message, and the worst GUI latency (a 5 ms timer
on the GUI thread of the same client code, built with a probe). Each figure is taken over a few
runs (the fastest time, the worst latency), since the machines are shared. Then server_data with 20 000
channels and 20 000 members: how long the window does not answer.

A benchmark, never a test: it prints figures and fails only when a program misbehaves.

    bench/e2e_burst.py [--build build] [--counts 10000,100000,1000000]
"""

import argparse
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

CONTENT = "Message {:08d} of the burst: a line of ordinary chat text, about seventy bytes."
TIMEOUT = 900


def new_message(n):
    """One second after message n - 1, so that every message goes to the end (months of 28
    days: 29 million messages a year)."""
    seconds = n % 60
    minutes = n // 60 % 60
    hours = n // 3600 % 24
    days = n // 86400
    year, month, day = 2026 + days // 336, 1 + days // 28 % 12, 1 + days % 28
    return ('{"new_message":{"id":%d,"user":{"name":"member_%d"},"channel_id":1,'
            '"timestamp":"%04d-%02d-%02dT%02d:%02d:%02d.000","content":"%s"}}\n'
            % (n, n % 50, year, month, day, hours, minutes, seconds, CONTENT.format(n))).encode()


def server_data(channels, members):
    chans = ",".join('{"id":%d,"name":"channel-%d"}' % (i + 1, i) for i in range(channels))
    mems = ",".join('{"user_id":%d,"username":"member_%d"}' % (i + 1, i) for i in range(members))
    return ('{"server_data":{"name":"bench","channels":[%s],"members":[%s]}}\n'
            % (chans, mems)).encode()


LOGIN = b'{"login_success":{"user":{"user_id":1,"username":"bench","admin":false}}}\n'


class Server:
    """Accepts one connection, reads the token line, notes the time, sends `payload`; then ends its
    side at once, or when `release` is set."""

    def __init__(self, payload, release=None):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.sock.settimeout(TIMEOUT)
        self.port = self.sock.getsockname()[1]
        self.payload = payload
        self.release = release
        self.started = None
        self.sent = None
        self.connected = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        conn, _ = self.sock.accept()
        with conn:
            data = b""
            while not data.endswith(b"\n"):
                chunk = conn.recv(1)
                if not chunk:
                    return
                data += chunk
            self.connected.set()
            self.started = time.monotonic()
            view = memoryview(self.payload)
            for i in range(0, len(view), 1 << 20):
                conn.sendall(view[i:i + (1 << 20)])
            self.sent = time.monotonic()
            if self.release is not None:
                self.release.wait(TIMEOUT)
            conn.shutdown(socket.SHUT_WR)
            try:
                while conn.recv(1 << 16):
                    pass
            except OSError:
                pass

    def close(self):
        self.sock.close()
        self.thread.join(TIMEOUT)


def status_kib(pid, field):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


def client_env(port):
    env = {k: v for k, v in os.environ.items() if k not in ("HOST", "TOKEN")}
    env.update({"QT_QPA_PLATFORM": "offscreen", "HOST": f"127.0.0.1:{port}", "TOKEN": "bench"})
    return env


def killed_after_timeout(process):
    """A timer that kills `process` after TIMEOUT: the waits below block in waitpid, which ends
    the moment the process does (a wait with a time-out polls, up to 50 ms apart)."""
    timer = threading.Timer(TIMEOUT, process.kill)
    timer.daemon = True
    timer.start()
    return timer


def run_client(binary, payload):
    """Seconds from the first byte sent to the client's exit, its resident memory when the data
    began and at its peak (KiB), and its exit status."""
    server = Server(payload)
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen([binary], env=client_env(server.port), stdout=out, stderr=err,
                                   stdin=subprocess.DEVNULL, cwd=tempfile.gettempdir())
        server.connected.wait(TIMEOUT)
        baseline = status_kib(process.pid, "VmRSS")
        # The kernel's high-water mark, read by a second thread until the exit (the child's own
        # rusage would count the copy of this script it was before exec); a short run may end
        # between two reads. The end itself is taken by waiting, not by polling, so that it is
        # as exact as the reader's.
        peak = [baseline]

        def watch():
            while process.poll() is None:
                hwm = status_kib(process.pid, "VmHWM")
                if hwm:
                    peak[0] = hwm
                time.sleep(0.005)

        watcher = threading.Thread(target=watch, daemon=True)
        watcher.start()
        timer = killed_after_timeout(process)
        process.wait()
        ended = time.monotonic()
        timer.cancel()
        watcher.join(TIMEOUT)
        peak = peak[0]
        out.seek(0)
        tail = out.read()[-200:]
    server.close()
    if process.returncode != 0 or not tail.endswith(b"exiting with reason: SocketClosed\n"):
        sys.exit(f"client ended badly: status {process.returncode}, output {tail!r}")
    return ended - server.started, baseline, peak


def run_reader(binary, payload, lines):
    server = Server(payload)
    process = subprocess.Popen([binary, "127.0.0.1", str(server.port)], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    timer = killed_after_timeout(process)
    stdout, _ = process.communicate()
    ended = time.monotonic()
    timer.cancel()
    server.close()
    match = re.match(rb"lines (\d+) bad (\d+)", stdout)
    good = match and int(match.group(1)) == lines and int(match.group(2)) == 0
    if process.returncode != 0 or not good:
        sys.exit(f"reader saw {stdout!r}, expected {lines} good lines")
    return ended - server.started


def run_probe(binary, payload, expect):
    """The worst GUI latency (ms) while the payload is applied, and whether all `expect`
    messages were stored. The server keeps the connection open until the probe says so (or the
    data has been sent and a quiet second passed, when nothing is expected)."""
    release = threading.Event()
    server = Server(payload, release)
    env = client_env(server.port)
    env["PROBE_EXPECT"] = str(expect)
    process = subprocess.Popen([binary], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                               cwd=tempfile.gettempdir())
    if expect == 0:
        def quiet_second():
            while server.sent is None and not release.is_set():
                time.sleep(0.01)
            time.sleep(1.0)
            release.set()
        threading.Thread(target=quiet_second, daemon=True).start()
    worst = 0.0
    stored = None
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        line = process.stdout.readline()
        if not line:
            break
        if m := re.match(rb"late_ms ([\d.]+)", line):
            # Start-up may be slow; only what happens once the data flows counts.
            if server.started is not None:
                worst = max(worst, float(m.group(1)))
        elif m := re.match(rb"stored (\d+) messages", line):
            stored = int(m.group(1))
            release.set()
    release.set()
    process.wait(TIMEOUT)
    server.close()
    return worst, stored


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--counts", default="10000,100000,1000000")
    parser.add_argument("--repeat", type=int, default=3,
                        help="runs per figure: the fastest time, the worst latency are kept")
    args = parser.parse_args()
    client = os.path.abspath(os.path.join(args.build, "client/client"))
    probe = os.path.abspath(os.path.join(args.build, "bench/client_probe"))
    reader = os.path.abspath(os.path.join(args.build, "bench/line_reader"))
    text_bytes = len(CONTENT.format(0))

    print(f"{'N':>9} {'reader s':>9} {'client s':>9} {'ratio':>7} {'RSS B/msg':>10} "
          f"{'text B/msg':>10} {'worst GUI ms':>12} {'stored':>9}")
    for n in (int(c) for c in args.counts.split(",")):
        payload = bytearray(LOGIN + server_data(1, 1))
        for i in range(n):
            payload += new_message(i)
        # The machine is shared: the fastest of a few runs is the program's own speed, while
        # the worst latency of all runs is kept.
        reader_s = min(run_reader(reader, payload, n + 2) for _ in range(args.repeat))
        runs = [run_client(client, payload) for _ in range(args.repeat)]
        client_s = min(r[0] for r in runs)
        baseline, peak = min(((r[1], r[2]) for r in runs), key=lambda r: r[1] - r[0])
        probes = [run_probe(probe, payload, n) for _ in range(args.repeat)]
        worst = max(p[0] for p in probes)
        stored = min(p[1] or 0 for p in probes)
        per_message = (peak - baseline) * 1024 / n
        print(f"{n:>9} {reader_s:>9.3f} {client_s:>9.3f} {reader_s / client_s:>7.3f} "
              f"{per_message:>10.0f} {text_bytes:>10} {worst:>12.1f} {stored or 0:>9}",
              flush=True)

    payload = LOGIN + server_data(20000, 20000)
    client_s = min(run_client(client, payload)[0] for _ in range(args.repeat))
    worst = max(run_probe(probe, payload, 0)[0] for _ in range(args.repeat))
    print(f"\nserver_data with 20 000 channels and 20 000 members: client done in {client_s:.3f} s "
          f"(console lines included), window unanswered for at most {worst:.1f} ms")

if __name__ == "__main__":
    main()
