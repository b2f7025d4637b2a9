#!/usr/bin/env python3
"""Resident memory of the web process with one idle tab, during ~100 MB of output through that tab
and in the seconds after it, against the idle figure.

The tab's bash reads an rc file that marks the moment it is ready, waits, prints `seq 1 N` (about
8 bytes a line; 12,500,000 lines are ~100 MB, ~112 MB once the pty has turned each line feed into
CR LF) and marks its end. The host stops reading while the page is behind, so the end of `seq` is
within a frame of the page having written the last line.

Usage: bench/memory_after_output.py [lines=12500000]   (needs Xvfb; uses build/release/marrowlark)
"""
import json
import os
import subprocess
import sys
import time

from bench_profile import BASE_CONFIG, children, comm, home_with_rc, merged, ready, rss_mib, start_xvfb
from inspector import inspected

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
binary = os.environ.get("MARROWLARK_BINARY", os.path.join(root, "build/release/marrowlark"))
lines = int(sys.argv[1]) if len(sys.argv) > 1 else 12_500_000
# Time for the page to finish its start-up work before the idle figure is taken.
SETTLE_S = 8.0
# The bash waits this long after its rc file is read before it floods, so the idle figure comes first.
FLOOD_DELAY_S = 12
# How often the web process's memory is sampled during the flood.
SAMPLE_S = 0.2
# The moments after the flood at which the memory is read.
AFTER_S = (1, 5, 10)


def web_rss(process):
    total = 0.0
    for pid in children(process.pid):
        try:
            if comm(pid).startswith("WebKitWebProces"):
                total += rss_mib(pid)
        except OSError:
            pass
    return total


config = merged(BASE_CONFIG, json.loads(os.environ.get("IDLE_CONFIG", "{}")))
xvfb, display = start_xvfb()
home, marker = home_with_rc(config)
done = marker + "-flood-done"
with open(os.path.join(home, ".bashrc"), "a") as f:
    f.write(f"sleep {FLOOD_DELAY_S}; seq 1 {lines}; touch {done}\n")
env, port = inspected(dict(os.environ, DISPLAY=display, HOME=home, SHELL="/bin/bash"))
process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    ready(home, marker, process, port)
    time.sleep(SETTLE_S)
    idle = web_rss(process)
    started = time.monotonic()
    peak = idle
    while not os.path.exists(done):
        if process.poll() is not None:
            raise SystemExit("the program ended during the flood")
        peak = max(peak, web_rss(process))
        time.sleep(SAMPLE_S)
    ended = time.monotonic()
    after = []
    for moment in AFTER_S:
        time.sleep(max(0.0, ended + moment - time.monotonic()))
        after.append(web_rss(process))
finally:
    process.terminate()
    process.wait()
    xvfb.terminate()
    subprocess.run(["rm", "-rf", home])

print(f"memory after output (load {os.getloadavg()[0]:.1f}): web process idle {idle:.0f} MiB; "
      f"`seq 1 {lines}` through the tab took {ended - started:.1f} s, peak {peak:.0f} MiB; after it "
      + ", ".join(f"{moment} s: {value:.0f} MiB ({100 * (value - idle) / idle:+.0f} %)" for moment, value in zip(AFTER_S, after)))
