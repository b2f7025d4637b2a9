#!/usr/bin/env python3
"""Where the main window's page spends its main thread while `seq 1 N` runs through a tab: the
inspector's timeline (time per kind of record, inclusive and self) and its sampling script
profiler (samples per function, self and inclusive), over one run of the control API's run route.

Starts a build that may open the inspector (the dev preset: build/dev/marrowlark) under Xvfb with
the seeded profile, waits for the first tab's shell and SETTLE_S more, then starts both recorders,
runs `seq 1 N` through `POST /v1/tabs/active/run` until its end marker, and stops them. Prints the
run's time, the per-thread CPU of the web process and the host over the run, then the tables.

Usage: bench/page_profile.py [N=2000000] [top=30]   (needs Xvfb)
MARROWLARK_BINARY=<a build with the inspector>, INSPECTOR_PORT=9333, RUNS=1 (runs before the
profiled one, to warm the page's code), SETTLE_S=5.
"""
import collections
import json
import os
import select
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_profile import BASE_CONFIG, children, comm, home_with_rc, ready, start_xvfb, stop_program  # noqa: E402
from flood_memory import Api  # noqa: E402
from inspector import Page  # noqa: E402

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
binary = os.environ.get("MARROWLARK_BINARY", os.path.join(root, "build/dev/marrowlark"))
port = int(os.environ.get("INSPECTOR_PORT", "9333"))
count = int(sys.argv[1]) if len(sys.argv) > 1 else 2_000_000
top = int(sys.argv[2]) if len(sys.argv) > 2 else 30
WARM_RUNS = int(os.environ.get("RUNS", "1"))
SETTLE_S = float(os.environ.get("SETTLE_S", "5"))
TICKS = os.sysconf("SC_CLK_TCK")


def run_seq(api, number):
    started = time.monotonic()
    answer = api.call("POST", "/v1/tabs/active/run",
                      {"text": f"seq 1 {count}; printf '%s-%s\\n' seq-done {number}", "waitForText": f"seq-done-{number}",
                       "maxWaitMs": 300_000, "quietMs": 300_000, "intervalMs": int(os.environ.get("INTERVAL_MS", "10"))}, timeout=330)
    if answer.get("completionReason") != "matched-text":
        raise SystemExit(f"run {number} ended without its marker: {answer}")
    return (time.monotonic() - started) * 1000


def thread_cpu(pid):
    """CPU seconds per thread name of one process."""
    out = collections.Counter()
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        out[name] += (int(fields[11]) + int(fields[12])) / TICKS
    return out


def pump(page, until):
    """Reads the inspector's messages into page.events while `until()` is false."""
    while not until():
        ready, _, _ = select.select([page.socket.sock], [], [], 0.2)
        if ready or page.socket.buffer:
            message = page.socket.receive()
            if message.get("method") == "Target.dispatchMessageFromTarget":
                page.events.append(json.loads(message["params"]["message"]))


def walk(record, inclusive, own, counts):
    start, end = record.get("startTime"), record.get("endTime", record.get("startTime"))
    took = (end - start) if start is not None and end is not None else 0.0
    kids = record.get("children", [])
    inner = 0.0
    for child in kids:
        inner += walk(child, inclusive, own, counts)
    kind = record["type"]
    if kind == "FunctionCall" or kind == "EventDispatch" or kind == "TimerFire":
        detail = record.get("data", {})
        kind = f"{kind} {detail.get('type') or detail.get('scriptName', '')[-40:] or ''}".strip()
    inclusive[kind] += took
    own[kind] += max(took - inner, 0.0)
    counts[kind] += 1
    return took


def main():
    home, marker = home_with_rc(BASE_CONFIG)
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, HOME=home, SHELL="/bin/bash", WEBKIT_INSPECTOR_HTTP_SERVER=f"127.0.0.1:{port}")
    process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        api = Api(ready(home, marker, process, port))
        time.sleep(SETTLE_S)
        web = next(pid for pid in children(process.pid) if comm(pid).startswith("WebKitWebProces"))
        for number in range(1, WARM_RUNS + 1):
            print(f"warm run {number}: {run_seq(api, number):.0f} ms")
        page = Page(port)
        for method in ("Inspector.enable", "Inspector.initialized"):
            page.call(method)
        page.call("Timeline.setInstruments", instruments=["Timeline", "ScriptProfiler"])
        page.call("ScriptProfiler.startTracking", includeSamples=True)
        page.call("Timeline.start")
        web_before, host_before = thread_cpu(web), thread_cpu(process.pid)
        result = {}
        runner = threading.Thread(target=lambda: result.update(ms=run_seq(api, WARM_RUNS + 1)))
        runner.start()
        pump(page, lambda: not runner.is_alive())
        web_after, host_after = thread_cpu(web), thread_cpu(process.pid)
        page.call("Timeline.stop")
        page.call("ScriptProfiler.stopTracking")
        pump(page, lambda: any(e.get("method") == "ScriptProfiler.trackingComplete" for e in page.events))
        print(f"profiled run: {result['ms']:.0f} ms")
        for label, before, after in (("web process", web_before, web_after), ("host", host_before, host_after)):
            busy = sorted(((after[k] - before.get(k, 0), k) for k in after), reverse=True)
            print(f"  {label} CPU s: " + ", ".join(f"{name} {s:.2f}" for s, name in busy[:6] if s > 0.01))

        inclusive, own, counts = collections.Counter(), collections.Counter(), collections.Counter()
        if os.environ.get("DUMP"):
            with open(os.environ["DUMP"], "w") as f:
                json.dump(page.events, f)
        records = [e["params"]["record"] for e in page.events if e.get("method") == "Timeline.eventRecorded"]
        for record in records:
            walk(record, inclusive, own, counts)
        print(f"\ntimeline: {len(records)} top-level records; seconds by kind (self, inclusive, count)")
        for kind, s in own.most_common(top):
            print(f"  {s:8.3f} {inclusive[kind]:8.3f} {counts[kind]:7d}  {kind}")

        complete = next(e for e in page.events if e.get("method") == "ScriptProfiler.trackingComplete")
        traces = complete["params"].get("samples", {}).get("stackTraces", [])
        self_samples, incl_samples = collections.Counter(), collections.Counter()
        for trace in traces:
            frames = trace.get("stackFrames", [])
            names = [f"{f.get('name') or '(anonymous)'} {os.path.basename(f.get('url', ''))}:{f.get('lineNumber', '')}" for f in frames]
            if names:
                self_samples[names[0]] += 1
            for name in set(names):
                incl_samples[name] += 1
        print(f"\nscript profiler: {len(traces)} samples; by function (self, inclusive)")
        for name, n in self_samples.most_common(top):
            print(f"  {n:6d} {incl_samples[name]:6d}  {name}")
        print("  inclusive:")
        for name, n in incl_samples.most_common(top):
            print(f"  {self_samples[name]:6d} {n:6d}  {name}")
    finally:
        stop_program(process)
        xvfb.kill()
        subprocess.run(["rm", "-rf", home])


if __name__ == "__main__":
    main()
