#!/usr/bin/env python3
"""`seq 1 N` through a tab, timed through the control API's run route until its end marker, in
turns with the web-view floor's xterm.js alone fed the same bytes (the floor's `throughput.sh`,
with FLOOR_RENDERER: by default the DOM renderer, which the program's panes draw with where the
window does not composite, as under Xvfb; "webgl" for the other), and with other builds of the
program when given.

Each turn starts a program under Xvfb with the seeded profile (past the first-run dialog, the
splash and the tour), waits for its first tab's shell, then times `seq 1 N` RUNS_PER_START times
(default 2) in that tab (the first with the page's code still cold) and ends the program; the
floor runs once between two programs. Prints each time and, per build and run number, the
medians and their ratio to the floor's median.

Usage: bench/run_throughput.py [N=2000000] [rounds=3] [binary...]   (needs Xvfb; the floor is built
by bench/webview_floor when missing; default binary build/release/marrowlark)
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_profile import BASE_CONFIG, home_with_rc, ready, start_xvfb, stop_program, webview_floor  # noqa: E402
from inspector import inspected  # noqa: E402
from flood_memory import Api  # noqa: E402

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
count = int(sys.argv[1]) if len(sys.argv) > 1 else 2_000_000
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
binaries = sys.argv[3:] or [os.path.join(root, "build/release/marrowlark")]
# The page has finished its start-up work before the first run.
SETTLE_S = 5.0
# Runs per program start: later runs meet what the earlier ones left behind in both processes.
RUNS_PER_START = int(os.environ.get("RUNS_PER_START", "2"))


def tab_runs(binary, display):
    home, marker = home_with_rc(BASE_CONFIG)
    env, port = inspected(dict(os.environ, DISPLAY=display, HOME=home, SHELL="/bin/bash"))
    process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        api = Api(ready(home, marker, process, port))
        time.sleep(SETTLE_S)
        times = []
        for number in range(1, RUNS_PER_START + 1):
            started = time.monotonic()
            answer = api.call("POST", "/v1/tabs/active/run",
                              {"text": f"seq 1 {count}; printf '%s-%s\\n' seq-done {number}",
                               "waitForText": f"seq-done-{number}", "maxWaitMs": 300_000, "quietMs": 300_000,
                               "intervalMs": 10}, timeout=330)
            times.append((time.monotonic() - started) * 1000)
            if answer.get("completionReason") != "matched-text":
                raise SystemExit(f"{binary}: run {number} ended without its marker: {answer}")
        return times
    finally:
        stop_program(process)
        subprocess.run(["rm", "-rf", home])


# The widget alone draws as the program's panes do here.
FLOOR_RENDERER = os.environ.get("FLOOR_RENDERER", "dom")


def floor_ms(display, folder):
    out = subprocess.run([os.path.join(folder, "throughput.sh"), str(count), FLOOR_RENDERER], env=dict(os.environ, DISPLAY=display),
                         capture_output=True, text=True, timeout=300)
    return float(out.stdout.strip().splitlines()[-1])


def main():
    folder = webview_floor()
    xvfb, display = start_xvfb()
    results = {binary: [] for binary in binaries}
    floor = []
    try:
        for turn in range(rounds):
            for binary in binaries:
                floor.append(floor_ms(display, folder))
                print(f"round {turn + 1}: floor {floor[-1]:.0f} ms", flush=True)
                results[binary].append(tab_runs(binary, display))
                times = ", ".join(f"{ms:.0f} ms" for ms in results[binary][-1])
                print(f"round {turn + 1}: {binary}: {times} (load {os.getloadavg()[0]:.1f})", flush=True)
    finally:
        xvfb.terminate()
    base = statistics.median(floor)
    print(f"\n`seq 1 {count}`: floor (xterm.js alone, {FLOOR_RENDERER}) {min(floor):.0f}–{max(floor):.0f} ms, median {base:.0f} ms")
    for binary, runs in results.items():
        for index in range(RUNS_PER_START):
            name = f"run {index + 1}"
            values = [run[index] for run in runs]
            median = statistics.median(values)
            print(f"  {binary} {name}: {min(values):.0f}–{max(values):.0f} ms, median {median:.0f} ms, "
                  f"{median / base:.2f} × the floor")


if __name__ == "__main__":
    main()
