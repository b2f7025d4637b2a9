#!/usr/bin/env python3
"""Time from exec to the first tab's interactive bash reading its rc file, over several runs, with
the web-view floor (a GTK window whose WebKitGTK view draws xterm.js, then `bash -i` on a pty,
compositing off) and xterm running the same rc file in turns with it as the peers; the figure that
counts is the program's median over the floor's. The floor with compositing left on runs too: the
program's web context, which can composite, sets up WebKit's GL display before its web process
starts, as that floor's does. The rc file touches a marker; its modification
time is the moment, so polling does not blur the figure. Each program keeps one home across its
runs, started once before the counted runs, as on a machine where it has run before.

Usage: bench/startup.py [runs=10]   (needs Xvfb, gcc and GTK/WebKitGTK headers for the floor, built
by bench/webview_floor when missing; uses build/release/marrowlark; xterm if installed)
MARROWLARK_BASELINE=<another build's binary> times that one in the same turns, to compare a change
with its baseline. With MARROWLARK_LOG=debug the program's stage log goes to stderr.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

from bench_profile import BASE_CONFIG, composited_floor_argv, floor_argv, home_with_rc, start_xvfb, wait_for

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
binary = os.environ.get("MARROWLARK_BINARY", os.path.join(root, "build/release/marrowlark"))
runs = int(sys.argv[1]) if len(sys.argv) > 1 else 10


class Program:
    def __init__(self, name, argv):
        self.name, self.argv = name, argv
        self.home, self.marker = home_with_rc(BASE_CONFIG)
        self.times = []

    def start_once(self, display):
        """Milliseconds from exec until bash has read the rc file."""
        if os.path.exists(self.marker):
            os.remove(self.marker)
        env = dict(os.environ, DISPLAY=display, HOME=self.home, SHELL="/bin/bash")
        stderr = None if "MARROWLARK_LOG" in os.environ else subprocess.DEVNULL
        start = time.time_ns()
        process = subprocess.Popen(self.argv, env=env, stdout=subprocess.DEVNULL, stderr=stderr)
        try:
            wait_for(self.marker, process)
            return (os.stat(self.marker).st_mtime_ns - start) / 1e6
        finally:
            process.terminate()
            process.wait()


programs = [Program("marrowlark", [binary])]
if os.environ.get("MARROWLARK_BASELINE"):
    programs.append(Program("baseline", [os.environ["MARROWLARK_BASELINE"]]))
floor = Program("floor", floor_argv())
programs.append(floor)
composited_floor = Program("floor with compositing", composited_floor_argv())
programs.append(composited_floor)
if shutil.which("xterm"):
    programs.append(Program("xterm", ["xterm", "-e", "bash", "-i"]))

xvfb, display = start_xvfb()
try:
    for program in programs:
        program.start_once(display)  # the first start of a profile writes its files
    for _ in range(runs):
        for program in programs:
            program.times.append(program.start_once(display))
finally:
    xvfb.terminate()
    for program in programs:
        shutil.rmtree(program.home, ignore_errors=True)


def summary(values):
    return f"median {statistics.median(values):.0f} ms (min {min(values):.0f}, max {max(values):.0f})"


print(f"exec → first tab's bash read its rc file, {runs} runs, load {os.getloadavg()[0]:.1f}: "
      + "; ".join(f"{p.name} {summary(p.times)}" for p in programs)
      + ("" if shutil.which("xterm") else "; xterm not installed"))
for program in programs:
    if program is not floor:
        print(f"{program.name} / floor: {statistics.median(program.times) / statistics.median(floor.times):.2f}")
for program in programs:
    if program not in (floor, composited_floor):
        print(f"{program.name} / floor with compositing: "
              f"{statistics.median(program.times) / statistics.median(composited_floor.times):.2f}")
