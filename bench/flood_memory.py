#!/usr/bin/env python3
"""Does memory follow what a tab has printed? The host's and the web process's resident memory
idle, after each of several floods through one tab, and after that tab is closed.

Starts the program under Xvfb with the seeded profile (past the first-run dialog, the splash and
the tour) and one idle tab, takes the idle figures, opens a second tab through the control API
(`POST /v1/tabs`) and runs in it, through `POST /v1/tabs/<pty>/run` until each run's end marker:
`yes | head -c 30M` three times (30, 60, 90 MB in all), then 1 GB (FLOOD_BIG, by default 1 GiB of
1,000-character lines). Each figure is taken SETTLE_S after its run has ended. Then the flooded tab is
closed with the close-tab shortcut (Ctrl+Alt+W, typed with xdotool) and the figures are taken
again once the host has closed its session (the interface does that 10 s after the tab goes) and
AFTER_CLOSE_S more.

Verdicts (the goal, not a test): after the first 30 MB neither process grows by more than
GROWTH_LIMIT_MIB, whatever is printed; after the close both are within CLOSE_LIMIT of idle.
Exits 1 when one fails.

Usage: bench/flood_memory.py      (needs Xvfb and xdotool; uses build/release/marrowlark, or MARROWLARK_BINARY)
FLOOD_BIG changes the last flood (a shell command), FLOOD_SMALL the three first ones; FLOOD_BIG_MB
and FLOOD_SMALL_MB name their sizes in the figures.
"""
import http.client
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_profile import BASE_CONFIG, children, comm, home_with_rc, merged, ready, rss_mib, start_xvfb, stop_program  # noqa: E402
from inspector import inspected  # noqa: E402

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
binary = os.environ.get("MARROWLARK_BINARY", os.path.join(root, "build/release/marrowlark"))
SMALL = os.environ.get("FLOOD_SMALL", "yes | head -c 30M")
# Lines of 1,000 characters: the widget's work per line sets the pace, and 1 GB of `yes` (2 bytes a
# line) would take half an hour; the host's work per byte is the same.
BIG = os.environ.get("FLOOD_BIG", 'yes "$(printf %0999d 0)" | head -c 1G')
# What the floods print, in MB, for the figures' names.
SIZES = [int(os.environ.get("FLOOD_SMALL_MB", "30"))] * 3 + [int(os.environ.get("FLOOD_BIG_MB", "1024"))]
# The page has finished its start-up work before the idle figures are taken.
IDLE_SETTLE_S = 10.0
# Time after each flood's end before its figures are taken: the page's collector has run.
SETTLE_S = 5.0
# The interface closes a removed tab's session this long after the tab goes; then this much more.
CLOSE_PTY_DELAY_S = 10.0
AFTER_CLOSE_S = 10.0
# A figure is the median of this many samples, one a second.
SAMPLES = 3
GROWTH_LIMIT_MIB = 40.0
CLOSE_LIMIT = 0.10
# A run of 1 GB may take minutes: the widget's work per line sets the pace.
RUN_LIMIT_S = 1800
CONFIG = merged(BASE_CONFIG, {"keyboard": {"customShortcutsEnabled": True}})


class Api:
    def __init__(self, info):
        self.host, port = info["baseUrl"].split("//", 1)[1].rstrip("/").rsplit(":", 1)
        self.port = int(port)
        self.token = info["authToken"]

    def call(self, method, path, body=None, timeout=15.0):
        connection = http.client.HTTPConnection(self.host, self.port, timeout=timeout)
        headers = {"authorization": f"Bearer {self.token}"}
        data = None
        if body is not None:
            data = json.dumps(body)
            headers["content-type"] = "application/json"
        try:
            connection.request(method, path, body=data, headers=headers)
            response = connection.getresponse()
            payload = response.read()
        finally:
            connection.close()
        answer = json.loads(payload) if payload else None
        if response.status != 200:
            raise SystemExit(f"{method} {path}: {response.status} {answer}")
        return answer


def figures(process):
    """(host, web process) resident MiB, each the median of SAMPLES samples a second apart."""
    host, web = [], []
    for i in range(SAMPLES):
        if i:
            time.sleep(1)
        host.append(rss_mib(process.pid))
        total = 0.0
        for pid in children(process.pid):
            try:
                if comm(pid).startswith("WebKitWebProces"):
                    total += rss_mib(pid)
            except OSError:
                pass
        web.append(total)
    return statistics.median(host), statistics.median(web)


def run_until_done(api, pty, command, number):
    # The marker is printed from two pieces, so the typed command line never matches it.
    marker = f"flood-done-{number}"
    started = time.monotonic()
    answer = api.call("POST", f"/v1/tabs/{pty}/run",
                      {"text": f"{command}; printf '%s-%s\\n' flood-done {number}", "waitForText": marker,
                       "maxWaitMs": RUN_LIMIT_S * 1000, "quietMs": RUN_LIMIT_S * 1000, "intervalMs": 20},
                      timeout=RUN_LIMIT_S + 30)
    if answer.get("completionReason", answer.get("reason")) not in (None, "matched-text") or answer.get("timedOut"):
        raise SystemExit(f"run {number} did not end with its marker: {answer}")
    return time.monotonic() - started


def tabs(api):
    return api.call("GET", "/v1/tabs")["tabs"]


def close_active_tab(display, process):
    env = dict(os.environ, DISPLAY=display)
    windows = subprocess.run(["xdotool", "search", "--pid", str(process.pid)], env=env, capture_output=True, text=True)
    for window in windows.stdout.split():
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, capture_output=True)
    subprocess.run(["xdotool", "key", "ctrl+alt+w"], env=env, check=True)


def main():
    xvfb, display = start_xvfb()
    home, marker = home_with_rc(CONFIG)
    env, port = inspected(dict(os.environ, DISPLAY=display, HOME=home, SHELL="/bin/bash"))
    process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rows = []
    try:
        api = Api(ready(home, marker, process, port))
        time.sleep(IDLE_SETTLE_S)
        idle = figures(process)
        rows.append(("idle, one tab", None, idle))
        created = api.call("POST", "/v1/tabs", {"name": "flood"}, timeout=30)
        pty = (created.get("tab") or created)["ptyId"]
        deadline = time.monotonic() + 30
        while not any(tab["ptyId"] == pty and tab.get("storedOutputChars", 0) > 0 for tab in tabs(api)):
            if time.monotonic() > deadline:
                raise SystemExit("the flood tab's shell never started")
            time.sleep(0.2)
        printed = 0
        for number, (command, size) in enumerate(zip([SMALL] * 3 + [BIG], SIZES), start=1):
            took = run_until_done(api, pty, command, number)
            printed += size
            time.sleep(SETTLE_S)
            rows.append((f"after {printed} MB", took, figures(process)))
            print(f"{rows[-1][0]}: {took:.1f} s, host {rows[-1][2][0]:.0f} MiB, web {rows[-1][2][1]:.0f} MiB", flush=True)
        close_active_tab(display, process)
        deadline = time.monotonic() + 30
        while any(tab["ptyId"] == pty for tab in tabs(api)):
            if time.monotonic() > deadline:
                raise SystemExit("the flood tab did not close (xdotool's Ctrl+Alt+W)")
            time.sleep(0.2)
        time.sleep(CLOSE_PTY_DELAY_S + AFTER_CLOSE_S)
        rows.append((f"tab closed, {CLOSE_PTY_DELAY_S + AFTER_CLOSE_S:.0f} s after", None, figures(process)))
    finally:
        stop_program(process)
        xvfb.terminate()
        subprocess.run(["rm", "-rf", home])

    print(f"\nflood memory ({os.path.basename(binary)}, load {os.getloadavg()[0]:.1f}), resident MiB:")
    host0, web0 = idle
    for name, took, (host, web) in rows:
        time_text = f"{took:7.1f} s" if took is not None else " " * 9
        print(f"  {name:<44} {time_text}  host {host:6.0f} ({100 * (host - host0) / host0:+4.0f} %)"
              f"  web {web:6.0f} ({100 * (web - web0) / web0:+4.0f} %)")
    failures = []
    first = rows[1][2]
    for label, index in (("host", 0), ("web process", 1)):
        growth = max(row[2][index] for row in rows[1:-1]) - first[index]
        if growth > GROWTH_LIMIT_MIB:
            failures.append(f"{label} grew {growth:.0f} MiB after the first 30 MB")
        closed = rows[-1][2][index]
        if closed > idle[index] * (1 + CLOSE_LIMIT):
            failures.append(f"{label} {closed:.0f} MiB after the close, idle {idle[index]:.0f} MiB")
    print("verdict: " + ("pass" if not failures else "FAIL: " + "; ".join(failures)))
    sys.exit(0 if not failures else 1)


if __name__ == "__main__":
    main()
