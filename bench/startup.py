#!/usr/bin/env python3
"""Time from process start to the page's first host command answered, over several runs.

Usage: bench/startup.py [runs]   (needs Xvfb; uses build/release/marrowlark)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
binary = os.environ.get("MARROWLARK_BINARY", os.path.join(root, "build/release/marrowlark"))
runs = int(sys.argv[1]) if len(sys.argv) > 1 else 10

xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
display = ":" + xvfb.stdout.readline().decode().strip()
times = []
try:
    for _ in range(runs):
        with tempfile.TemporaryDirectory() as home:
            env = dict(os.environ, DISPLAY=display, HOME=home, MARROWLARK_LOG="info", MARROWLARK_LOG_STYLE="plain")
            start = time.monotonic()
            app = subprocess.Popen([binary], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
            for line in app.stderr:
                if b"first host command answered" in line:
                    times.append((time.monotonic() - start) * 1000)
                    break
            app.terminate()
            app.wait()
finally:
    xvfb.terminate()

if not times:
    sys.exit("the program never answered a host command")
print(f"start → first host command answered: median {statistics.median(times):.0f} ms, "
      f"min {min(times):.0f} ms, max {max(times):.0f} ms over {len(times)} runs")
