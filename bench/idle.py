#!/usr/bin/env python3
"""CPU time and resident memory of an idle window with one tab, beside the web-view floor and xterm.

Starts the program under Xvfb with a profile that skips the first-run dialog, the splash and the
tour, waits until the first tab's shell has read its rc file, then 15 s more, then counts the CPU time (utime + stime from /proc, so the figure does not depend on the machine's
load) of the host and of its web processes over the window, and their resident memory at its end.
The web-view floor (a GTK window whose WebKitGTK view draws xterm.js, then `bash -i` on a pty,
compositing off; its UI process counts as the host) and xterm with the same shell are counted the
same way in the same turn; the figures that count are the program's over the floor's.

Usage: bench/idle.py [seconds=30] [runs=1]   (needs Xvfb, gcc and GTK/WebKitGTK headers for the
floor, built by bench/webview_floor when missing; uses build/release/marrowlark; xterm if installed)
MARROWLARK_BASELINE=<another build's binary> counts that one too, in the same turns, to compare a
change with its baseline. Set IDLE_CONFIG to a JSON text to merge into the profile's configuration (e.g. '{"features":
{"gpuAcceleration": false}}').
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

from bench_profile import BASE_CONFIG, children, comm, floor_argv, home_with_rc, merged, ready, rss_mib, start_xvfb, wait_for
from inspector import inspected

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
binary = os.environ.get("MARROWLARK_BINARY", os.path.join(root, "build/release/marrowlark"))
seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 30.0
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1
# The window opens this long after the shell has started (its rc file read): the page has finished
# its start-up work (fits, snapshots, font loads) and the cursor, which rests 10 s after the last
# output, has come to rest. Counted from the shell, not the exec, so a slow start on a loaded
# machine does not pull the start-up itself into the window.
SETTLE_S = 15.0
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def measure(argv, display, config, groups, program=True):
    """CPU % per group (a function from process name to group name or None) and RSS in MiB; a
    program (not the floor) is measured once its contact question is answered."""
    home, marker = home_with_rc(config)
    env, port = inspected(dict(os.environ, DISPLAY=display, HOME=home, SHELL="/bin/bash"))
    process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if program:
            ready(home, marker, process, port)
        else:
            wait_for(marker, process)
        time.sleep(SETTLE_S)
        pids = [process.pid] + children(process.pid)
        named = {pid: groups(comm(pid), pid == process.pid) for pid in pids}
        before = {pid: cpu_ticks(pid) for pid in pids}
        time.sleep(seconds)
        cpu, rss = {}, {}
        for pid, group in named.items():
            if group is None:
                continue
            try:
                used = cpu_ticks(pid) - before[pid]
                memory = rss_mib(pid)
            except OSError:
                continue
            cpu[group] = cpu.get(group, 0.0) + 100.0 * used / TICKS / seconds
            rss[group] = rss.get(group, 0.0) + memory
        return cpu, rss
    finally:
        process.terminate()
        process.wait()
        subprocess.run(["rm", "-rf", home])


def marrowlark_group(name, is_root):
    if is_root:
        return "host"
    if name.startswith("WebKitWebProces"):
        return "web"
    return None


def xterm_group(name, is_root):
    return "xterm" if is_root else None


config = merged(BASE_CONFIG, json.loads(os.environ.get("IDLE_CONFIG", "{}")))
xvfb, display = start_xvfb()
results = {"web": [], "host": [], "xterm": [], "webRss": [], "hostRss": []}
floor = {"web": [], "host": [], "webRss": [], "hostRss": []}
baseline = {"web": [], "host": [], "webRss": [], "hostRss": []}
baseline_binary = os.environ.get("MARROWLARK_BASELINE")
floor_command = floor_argv()


def record(into, name, cpu, rss):
    into["web"].append(cpu.get("web", 0.0))
    into["host"].append(cpu.get("host", 0.0))
    into["webRss"].append(rss.get("web", 0.0))
    into["hostRss"].append(rss.get("host", 0.0))
    print(f"run, {name}: web {into['web'][-1]:.2f} %, host {into['host'][-1]:.2f} %, "
          f"web RSS {into['webRss'][-1]:.0f} MiB, host RSS {into['hostRss'][-1]:.0f} MiB", flush=True)


try:
    for _ in range(runs):
        record(results, "marrowlark", *measure([binary], display, config, marrowlark_group))
        if baseline_binary:
            record(baseline, "baseline", *measure([baseline_binary], display, config, marrowlark_group))
        # The floor has no profile to read; its home holds the same rc file.
        record(floor, "floor", *measure(floor_command, display, config, marrowlark_group, program=False))
        if shutil.which("xterm"):
            cpu, _ = measure(["xterm", "-geometry", "167x47"], display, config, xterm_group, program=False)
            results["xterm"].append(cpu.get("xterm", 0.0))
finally:
    xvfb.terminate()

med = {key: statistics.median(values) if values else float("nan") for key, values in results.items()}
print(f"idle, one tab, {seconds:.0f} s (median of {runs}, load {os.getloadavg()[0]:.1f}): "
      f"web process CPU {med['web']:.2f} %, host CPU {med['host']:.2f} %; "
      + (f"xterm CPU {med['xterm']:.2f} %" if results["xterm"] else "xterm not installed"))
print(f"idle resident memory: web process {med['webRss']:.0f} MiB, host {med['hostRss']:.0f} MiB")
low = {key: statistics.median(values) for key, values in floor.items()}


def ratio(key, of=med):
    return f"{of[key] / low[key]:.2f}" if low[key] > 0 else "—"


print(f"floor: web process CPU {low['web']:.2f} %, host CPU {low['host']:.2f} %, "
      f"web process {low['webRss']:.0f} MiB, UI process {low['hostRss']:.0f} MiB")
print(f"marrowlark / floor: web process CPU {ratio('web')}, web process resident {ratio('webRss')}, "
      f"host resident {ratio('hostRss')}")
if baseline_binary:
    base = {key: statistics.median(values) for key, values in baseline.items()}
    print(f"baseline: web process CPU {base['web']:.2f} %, host CPU {base['host']:.2f} %, "
          f"web process {base['webRss']:.0f} MiB, host {base['hostRss']:.0f} MiB")
    print(f"baseline / floor: web process CPU {ratio('web', base)}, web process resident {ratio('webRss', base)}, "
          f"host resident {ratio('hostRss', base)}")
