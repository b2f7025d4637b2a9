#!/usr/bin/env python3
"""What the main window's script heap holds: a heap snapshot of the idle page, by class, and
WebKit's own count of the web process's memory (script heap against the rest).

Starts a build that may open the inspector (the dev preset: build/dev/marrowlark) under Xvfb with the
seeded profile and WebKit's remote inspector on a local port, waits until the first tab's shell
has read its rc file and `settle` seconds more, then asks the page, through the inspector's
protocol, for a full collection and a heap snapshot. With FLOOD_LINES=N the tab's bash then prints
`seq 1 N`, and a second snapshot 10 s after its end is set beside the first, class by class.
Snapshots are written as JSON (WebKit's heap snapshot format) for a closer look.

Usage: bench/heap_snapshot.py [settle=15] [out=heap-snapshot.json]   (needs Xvfb)
MARROWLARK_BINARY=<a build with the inspector>, FLOOD_LINES=12500000, INSPECTOR_PORT=9333.
"""
import collections
import json
import os
import subprocess
import sys
import time

from bench_profile import BASE_CONFIG, children, comm, home_with_rc, ready, rss_mib, start_xvfb
from inspector import Page

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
binary = os.environ.get("MARROWLARK_BINARY", os.path.join(root, "build/dev/marrowlark"))
port = int(os.environ.get("INSPECTOR_PORT", "9333"))
AFTER_FLOOD_S = 10


def by_class(snapshot):
    """Bytes and count per class name of a snapshot's nodes (id, size, class, flags)."""
    nodes, names = snapshot["nodes"], snapshot["nodeClassNames"]
    size, count = collections.Counter(), collections.Counter()
    for i in range(0, len(nodes), 4):
        size[names[nodes[i + 2]]] += nodes[i + 1]
        count[names[nodes[i + 2]]] += 1
    return size, count


def report(label, snapshot, memory, rss):
    size, count = by_class(snapshot)
    print(f"{label}: web process {rss:.0f} MiB resident; WebKit's count: " + ", ".join(f"{k} {v:.1f} MB" for k, v in memory.items() if v > 0))
    print(f"  snapshot: {sum(size.values()) / 1e6:.2f} MB in {sum(count.values())} cells and objects")
    for name, bytes_ in size.most_common(15):
        print(f"  {bytes_ / 1e6:8.2f} MB {count[name]:8d}  {name}")
    return size, count


def main():
    settle = float(sys.argv[1]) if len(sys.argv) > 1 else 15.0
    out = sys.argv[2] if len(sys.argv) > 2 else "heap-snapshot.json"
    flood_lines = int(os.environ.get("FLOOD_LINES", "0"))
    home, marker = home_with_rc(BASE_CONFIG)
    flood_done = os.path.join(home, "flood-done")
    go = os.path.join(home, "flood-go")
    if flood_lines:
        with open(os.path.join(home, ".bashrc"), "a") as f:
            f.write(f"while [ ! -e {go} ]; do sleep 0.2; done; seq 1 {flood_lines}; touch {flood_done}\n")

    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, HOME=home, SHELL="/bin/bash", WEBKIT_INSPECTOR_HTTP_SERVER=f"127.0.0.1:{port}")
    process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        ready(home, marker, process, port)
        time.sleep(settle)
        web = next(pid for pid in children(process.pid) if comm(pid).startswith("WebKitWebProces"))
        page = Page(port)
        first = page.snapshot()
        with open(out, "w") as f:
            json.dump(first, f)
        idle_size, idle_count = report(f"idle ({out})", first, page.memory(), rss_mib(web))
        if flood_lines:
            open(go, "w").close()
            while not os.path.exists(flood_done):
                time.sleep(0.2)
            time.sleep(AFTER_FLOOD_S)
            second = page.snapshot()
            after_out = out.replace(".json", "-after-flood.json")
            with open(after_out, "w") as f:
                json.dump(second, f)
            size, count = report(f"{AFTER_FLOOD_S} s after `seq 1 {flood_lines}` ({after_out})", second, page.memory(), rss_mib(web))
            print("  grown:")
            grown = sorted(((size[k] - idle_size[k], k) for k in size), reverse=True)
            for delta, name in grown[:10]:
                print(f"  {delta / 1e6:+8.2f} MB  {idle_count[name]:8d} -> {count[name]:8d}  {name}")
    finally:
        process.kill()
        xvfb.kill()


if __name__ == "__main__":
    main()
