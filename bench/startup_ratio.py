#!/usr/bin/env python3
"""Start-up benchmark: the client against a bare Qt window (bench/bare_window.cpp), each timed
from the moment it is started to its first painted frame (the first image it puts on the X
server, caught by bench/first_paint_probe.cpp, which then ends the program). Runs alternate
between the programs, in a shuffled order each round, so that the machine's load falls on both
alike. Prints each program's median and quartiles and the ratio of the medians, client / bare.

With --also, a second client (an older build, say) is timed in the same rounds and compared too.

A benchmark, never a test: it prints figures and fails only when a program does not paint.

    bench/startup_ratio.py [--build build] [--runs 40] [--also path/to/other/client]

Needs an X display; without DISPLAY it runs itself under xvfb-run.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def first_paint_seconds(program, probe, env, cwd):
    started = time.monotonic_ns()
    done = subprocess.run([program], env=dict(env, LD_PRELOAD=probe), cwd=cwd,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
    for line in done.stderr.decode(errors="replace").splitlines():
        if line.startswith("first-paint "):
            return (int(line.split()[1]) - started) / 1e9
    sys.exit(f"{program} ended (status {done.returncode}) without painting:\n"
             + done.stderr.decode(errors="replace"))


def quartiles(values):
    q = statistics.quantiles(values, n=4)
    return q[0], statistics.median(values), q[2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="the build folder (default: build)")
    parser.add_argument("--runs", type=int, default=40, help="starts of each program")
    parser.add_argument("--also", help="another client binary to time in the same rounds")
    args = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        if not shutil.which("xvfb-run"):
            sys.exit("startup_ratio: no DISPLAY and no xvfb-run")
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24",
                               sys.executable, *sys.argv])

    build = os.path.abspath(args.build)
    probe = os.path.join(build, "bench", "libfirst_paint_probe.so")
    programs = {"bare": os.path.join(build, "bench", "bare_window"),
                "client": os.path.join(build, "client", "client")}
    if args.also:
        programs["also"] = os.path.abspath(args.also)
    for path in [probe, *programs.values()]:
        if not os.path.exists(path):
            sys.exit(f"startup_ratio: {path} is missing (build the default preset first)")

    with tempfile.TemporaryDirectory() as cwd:
        # No .env in the folder or above it, no settings: the client opens its login form.
        env = {k: v for k, v in os.environ.items() if k not in ("TOKEN", "HOST", "LD_PRELOAD")}
        env["XDG_RUNTIME_DIR"] = cwd
        os.chmod(cwd, 0o700)
        for name, path in programs.items():  # warm the page cache and the font caches
            first_paint_seconds(path, probe, env, cwd)
        times = {name: [] for name in programs}
        for _ in range(args.runs):
            order = list(programs)
            random.shuffle(order)
            for name in order:
                times[name].append(first_paint_seconds(programs[name], probe, env, cwd))

    print(f"start to first painted frame, {args.runs} starts each (seconds: quartile, median, quartile)")
    for name, path in programs.items():
        low, mid, high = quartiles(times[name])
        print(f"  {name:7} {low:.4f} {mid:.4f} {high:.4f}  {path}")
    bare = statistics.median(times["bare"])
    print(f"ratio client / bare: {statistics.median(times['client']) / bare:.3f}")
    if "also" in times:
        print(f"ratio also / bare:   {statistics.median(times['also']) / bare:.3f}")
    print(f"load average: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    main()
