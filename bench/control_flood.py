#!/usr/bin/env python3
"""Agents polling the control API: what does the main window pay for it?

Starts the program under Xvfb with one idle tab (a profile past the first-run dialog, the splash
and the tour), lets it settle, and measures the web process's resident memory and CPU and the
debug log's length while the control API is loaded, and after.

  bench/control_flood.py burst [seconds=10] [clients=50] [after=60]
      `clients` keep-alive clients call GET /v1/tabs flat out for `seconds` (wrk when it is
      installed, apt-get install wrk; else the Node driver control_flood_load.mjs, or with
      FLOOD_NODE=1), then the window is watched for `after` seconds.
  bench/control_flood.py steady [seconds=600] [rate=20]
      status, tabs, send and run in turns at `rate` requests a second for `seconds`, then 30 s
      more of watching.

Samples: every second during the load and after it (printed every SAMPLE_PRINT_S). Verdicts: the
web process within MEMORY_GOAL_MIB of its idle size at every sample, back at idle CPU within
IDLE_BACK_S of the load's end (a one-second window under IDLE_CPU_PERCENT, or within
IDLE_CPU_SLACK of the idle figure), and the debug log growing at most LOG_LINES_PER_MINUTE.
Exits 1 when a verdict fails. Uses build/release/marrowlark, or MARROWLARK_BINARY; needs node.
"""
import glob
import http.client
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_profile import BASE_CONFIG, children, comm, home_with_rc, ready, rss_mib, start_xvfb, stop_program  # noqa: E402
from inspector import inspected  # noqa: E402

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
binary = os.environ.get("MARROWLARK_BINARY", os.path.join(root, "build/release/marrowlark"))
mode = sys.argv[1] if len(sys.argv) > 1 else "burst"
args = [float(value) for value in sys.argv[2:]]

SETTLE_S = 10.0
MEMORY_GOAL_MIB = 50.0
IDLE_BACK_S = 5.0
IDLE_CPU_PERCENT = 5.0
IDLE_CPU_SLACK = 3.0
LOG_LINES_PER_MINUTE = 5.0
SAMPLE_PRINT_S = 10.0
REQUEST_TIMEOUT_S = 15.0
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


class Window:
    """The program's web process (the main window's) and its debug log."""

    def __init__(self, process, home):
        self.process = process
        self.home = home
        self.last = None

    def web_pids(self):
        return [pid for pid in children(self.process.pid) if comm(pid).startswith("WebKitWebProces")]

    def log_lines(self):
        total = 0
        for path in glob.glob(os.path.join(self.home, ".marrowlark", "**", "debug.log"), recursive=True):
            with open(path, "rb") as f:
                total += sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))
        return total

    def sample(self):
        """Resident MiB, CPU % since the previous sample, debug log lines."""
        pids = self.web_pids()
        now = time.monotonic()
        cpu = 0.0
        for pid in pids:
            try:
                cpu += cpu_seconds(pid)
            except OSError:
                pass
        percent = None
        if self.last is not None and now > self.last[0]:
            percent = (cpu - self.last[1]) / (now - self.last[0]) * 100
        self.last = (now, cpu)
        return sum(rss_mib(pid) for pid in pids), percent, self.log_lines()


class Api:
    def __init__(self, info):
        address = info["baseUrl"].split("//", 1)[1].rstrip("/")
        self.base = info["baseUrl"].rstrip("/")
        self.host, port = address.rsplit(":", 1)
        self.port = int(port)
        self.token = info["authToken"]
        self.connection = None

    def call(self, method, path, body=None):
        if self.connection is None:
            self.connection = http.client.HTTPConnection(self.host, self.port, timeout=REQUEST_TIMEOUT_S)
        headers = {"authorization": f"Bearer {self.token}"}
        data = None
        if body is not None:
            data = json.dumps(body)
            headers["content-type"] = "application/json"
        try:
            self.connection.request(method, path, body=data, headers=headers)
            response = self.connection.getresponse()
            payload = response.read()
        except Exception:
            self.connection.close()
            self.connection = None
            raise
        return response.status, payload


def start(display):
    home, marker = home_with_rc(BASE_CONFIG)
    env, port = inspected(dict(os.environ, DISPLAY=display, HOME=home, SHELL="/bin/bash"))
    process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return home, process, Api(ready(home, marker, process, port))


def idle_figures(window, seconds):
    window.sample()
    samples = []
    for _ in range(int(seconds)):
        time.sleep(1)
        samples.append(window.sample())
    rss = sorted(sample[0] for sample in samples)[len(samples) // 2]
    cpu = sorted(sample[1] for sample in samples)[len(samples) // 2]
    return rss, cpu, samples[-1][2]


def burst_load(api, seconds, clients):
    if shutil.which("wrk") and not os.environ.get("FLOOD_NODE"):
        # wrk (apt-get install wrk) loads the server about ten times harder than the Node driver.
        out = subprocess.run(["wrk", "-t4", f"-c{int(clients)}", f"-d{int(seconds)}s", "-H", f"Authorization: Bearer {api.token}",
                              f"{api.base}/v1/tabs"], check=True, capture_output=True, text=True).stdout
        requests = int(re.search(r"(\d+) requests in", out).group(1))
        failed = sum(int(n) for n in re.findall(r"Non-2xx or 3xx responses: (\d+)", out))
        failed += sum(int(n) for n in re.findall(r"(?:connect|read|write|timeout) (\d+)", out))
        return {"requests": requests, "failed": failed, "seconds": seconds}
    driver = os.path.join(os.path.dirname(os.path.abspath(__file__)), "control_flood_load.mjs")
    out = subprocess.run(["node", driver, api.base, api.token, str(seconds), str(int(clients)), "/v1/tabs"],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def steady_load(api, seconds, rate, stop, counts):
    """status, tabs, send and run in turns, `rate` a second in all, from one client per route."""
    _, body = api.call("GET", "/v1/tabs")
    selector = str(json.loads(body)["tabs"][0]["ptyId"])
    routes = [
        ("GET", "/v1/status", None),
        ("GET", "/v1/tabs", None),
        ("POST", f"/v1/tabs/{selector}/send", {"text": ": flood", "enter": True}),
        ("POST", f"/v1/tabs/{selector}/run", {"text": "echo run-$RANDOM", "enter": True, "quietMs": 50, "maxWaitMs": 2000}),
    ]
    period = len(routes) / rate
    end = time.monotonic() + seconds

    def client(route):
        method, path, body = route
        own = Api({"baseUrl": api.base, "authToken": api.token})
        next_at = time.monotonic()
        while time.monotonic() < end and not stop.is_set():
            try:
                status, _ = own.call(method, path, body)
                counts["failed" if status != 200 else "ok"] += 1
            except Exception:  # noqa: BLE001 - every failure counts
                counts["failed"] += 1
            next_at += period
            time.sleep(max(0.0, next_at - time.monotonic()))

    threads = [threading.Thread(target=client, args=(route,)) for route in routes]
    for thread in threads:
        thread.start()
    return threads


def main():
    xvfb, display = start_xvfb()
    process = None
    home = None
    try:
        home, process, api = start(display)
        window = Window(process, home)
        time.sleep(SETTLE_S)
        idle_rss, idle_cpu, idle_log = idle_figures(window, 10)
        print(f"idle: web process {idle_rss:.0f} MiB, {idle_cpu:.1f} % CPU; debug.log {idle_log} lines", flush=True)
        rows = []  # (phase, t, rss, cpu, log lines)
        started = time.monotonic()
        if mode == "burst":
            seconds = args[0] if args else 10.0
            clients = args[1] if len(args) > 1 else 50.0
            after = args[2] if len(args) > 2 else 60.0
            result = {}
            loader = threading.Thread(target=lambda: result.update(burst_load(api, seconds, clients)))
            loader.start()
            while loader.is_alive():
                time.sleep(1)
                rows.append(("load", time.monotonic() - started, *window.sample()))
            loader.join()
            print(f"load: {result.get('requests')} requests in {result.get('seconds')} s, {result.get('failed')} failed", flush=True)
        else:
            seconds = args[0] if args else 600.0
            rate = args[1] if len(args) > 1 else 20.0
            after = 30.0
            counts = {"ok": 0, "failed": 0}
            stop = threading.Event()
            threads = steady_load(api, seconds, rate, stop, counts)
            while any(thread.is_alive() for thread in threads):
                time.sleep(1)
                rows.append(("load", time.monotonic() - started, *window.sample()))
                if rows[-1][1] % SAMPLE_PRINT_S < 1:
                    print(f"  {rows[-1][1]:6.0f} s  {rows[-1][2]:7.0f} MiB  {rows[-1][3] or 0:6.1f} %  {rows[-1][4]} lines", flush=True)
            print(f"load: {counts['ok']} requests answered 200, {counts['failed']} failed, in {time.monotonic() - started:.0f} s", flush=True)
        ended = time.monotonic()
        while time.monotonic() - ended < after:
            time.sleep(1)
            rows.append(("after", time.monotonic() - ended, *window.sample()))

        print("phase    t (s)   web RSS (MiB)   web CPU (%)   debug.log lines")
        for phase, t, rss, cpu, lines in rows:
            if phase == "after" and (t < 10.5 or abs(t % SAMPLE_PRINT_S) < 1 or t > after - 1) or phase == "load" and mode == "burst":
                print(f"{phase:6} {t:7.1f}   {rss:13.0f}   {cpu or 0:11.1f}   {lines:15d}")

        peak = max(row[2] for row in rows)
        back = next((row[1] for row in rows if row[0] == "after" and row[3] is not None
                     and (row[3] < IDLE_CPU_PERCENT or row[3] < idle_cpu + IDLE_CPU_SLACK)), None)
        minutes = (rows[-1][1] + (ended - started)) / 60
        growth = (rows[-1][4] - idle_log) / max(minutes, 1 / 60)
        verdicts = [
            (f"web process within +{MEMORY_GOAL_MIB:.0f} MiB of idle at every sample (peak {peak:.0f}, idle {idle_rss:.0f})",
             peak - idle_rss <= MEMORY_GOAL_MIB),
            (f"back at idle CPU within {IDLE_BACK_S:.0f} s of the load's end ({'never' if back is None else f'{back:.0f} s'})",
             back is not None and back <= IDLE_BACK_S),
            (f"debug.log grows at most {LOG_LINES_PER_MINUTE:.0f} lines a minute ({growth:.1f} a minute)",
             growth <= LOG_LINES_PER_MINUTE),
        ]
        for text, ok in verdicts:
            print(("ok    " if ok else "FAIL  ") + text)
        return 0 if all(ok for _, ok in verdicts) else 1
    finally:
        if process is not None:
            stop_program(process)
        xvfb.terminate()
        if home is not None:
            subprocess.run(["rm", "-rf", home])


if __name__ == "__main__":
    sys.exit(main())
