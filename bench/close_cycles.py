#!/usr/bin/env python3
"""What the web process keeps of each flooded and closed tab: the page's script heap and the
process's memory after each of several cycles of a second tab opened, flooded and closed.

Starts a build that may open the inspector (the dev preset: build/dev/marrowlark) under Xvfb with
the seeded profile and one idle tab. Each cycle opens a second tab (`POST /v1/tabs`), runs
FLOOD (`yes | head -c 30M`) FLOODS times in it through `POST /v1/tabs/<pty>/run`, closes it with
the close-tab shortcut (Ctrl+Alt+W through xdotool), waits until the interface has closed its
session (10 s after the tab goes) and SETTLE_S more, and then takes: the resident size and the
anonymous memory of the web process (before and after a full collection asked through the
inspector), WebKit's own count of its memory, and a heap snapshot. Each snapshot is set beside the
one of the cycle before: the cells that are new and still live (by their ids) by class, and the
largest of them with a preview of what they hold, and the anonymous memory by kind of mapping
with the mappings that grew most. Snapshots are written as JSON with OUT as their prefix.

Usage: bench/close_cycles.py [cycles=5]   (needs Xvfb and xdotool)
MARROWLARK_BINARY=<a build with the inspector>, FLOOD, FLOODS=2, SETTLE_S=5, OUT=close-cycle,
GPU=0 turns GPU acceleration off in the profile (the window draws with WebGL only where it
composites; under Xvfb without a render device the DOM renderer draws either way). TRIM=1 (needs gdb): after
each cycle's figures, glibc's malloc_stats (into OUT-stderr.txt) and malloc_trim(0) are called in
the web process, and its size after the trim is printed: what of the growth is free memory that
malloc holds. SNAPSHOTS=0 takes no snapshots (the collection only); FLOODS=0 opens and closes
tabs without output.
"""
import collections
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_profile import children, comm, home_with_rc, merged, ready, rss_mib, start_xvfb, stop_program  # noqa: E402
from flood_memory import CONFIG, Api, close_active_tab, run_until_done, tabs  # noqa: E402
from heap_snapshot import by_class  # noqa: E402
from inspector import Page, inspected  # noqa: E402

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
binary = os.environ.get("MARROWLARK_BINARY", os.path.join(root, "build/dev/marrowlark"))
FLOOD = os.environ.get("FLOOD", "yes | head -c 30M")
FLOODS = int(os.environ.get("FLOODS", "2"))
SETTLE_S = float(os.environ.get("SETTLE_S", "5"))
OUT = os.environ.get("OUT", "close-cycle")
IDLE_SETTLE_S = 10.0
GPU = os.environ.get("GPU", "1") != "0"
TRIM = os.environ.get("TRIM", "0") == "1"
# A snapshot's ids follow the one before, so the engine keeps something of every snapshot taken.
# SNAPSHOTS=0 takes none, only the full collection: the process without that.
SNAPSHOTS = os.environ.get("SNAPSHOTS", "1") != "0"
# The interface closes a removed tab's session this long after the tab goes.
CLOSE_PTY_DELAY_S = 10.0
# New live cells listed per cycle, with their previews.
LARGEST = 8


def anonymous_mib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Anonymous:"):
                return int(line.split()[1]) / 1024
    return 0.0


def mappings(pid):
    """{start address: (name, virtual KiB, anonymous KiB)} of the process's mappings."""
    found, current = {}, None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            head = line.split()
            if "-" in head[0] and not head[0].endswith(":"):
                start, end = (int(x, 16) for x in head[0].split("-"))
                current = head[0].split("-")[0]
                found[current] = [head[5] if len(head) > 5 else "[anon]", (end - start) // 1024, 0]
            elif head[0] == "Anonymous:":
                found[current][2] = int(head[1])
    return found


def kind(name, virtual_kib):
    if name != "[anon]":
        return name if name.startswith("[") else "files"
    # The engine reserves its heaps and its code as regions of gigabytes; malloc's arenas are 64 MiB.
    return "anonymous ≥ 1 GiB regions" if virtual_kib >= 1 << 20 else "anonymous, smaller"


def compare_mappings(previous, current):
    """Anonymous MiB by kind of mapping, and the mappings that grew most since `previous`."""
    totals = collections.Counter()
    for name, virtual, anon in current.values():
        totals[kind(name, virtual)] += anon / 1024
    print("  anonymous MiB: " + ", ".join(f"{k} {v:.1f}" for k, v in totals.most_common() if v >= 0.1))
    grown = []
    for start, (name, virtual, anon) in current.items():
        before = previous.get(start, (name, virtual, 0))[2]
        if anon != before:
            grown.append(((anon - before) / 1024, start, name, virtual / 1024, anon / 1024))
    grown.sort(reverse=True)
    for delta, start, name, virtual, anon in grown[:5] + [g for g in grown[-3:] if g[0] < 0]:
        print(f"    {delta:+7.1f} MiB  {start} {name} ({virtual:.0f} MiB mapped, {anon:.1f} MiB anonymous)")


def trim(web):
    """Calls glibc's malloc_stats and malloc_trim(0) in the process; answers its size after."""
    subprocess.run(["gdb", "-p", str(web), "-batch", "-nx", "-ex", "call (void) malloc_stats()", "-ex", "call (int) malloc_trim(0)"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    return rss_mib(web), anonymous_mib(web)


def nodes_of(snapshot):
    """{id: (size, class name)} of a snapshot's nodes."""
    nodes, names = snapshot["nodes"], snapshot["nodeClassNames"]
    return {nodes[i]: (nodes[i + 1], names[nodes[i + 2]]) for i in range(0, len(nodes), 4)}


def preview(page, node_id):
    try:
        answer = page.call("Heap.getPreview", heapObjectId=node_id)
    except SystemExit:
        return "(gone)"
    if "string" in answer:
        text = answer["string"]
        return f"string of {len(text)}: {text[:40]!r}…{text[-20:]!r}"
    if "functionDetails" in answer:
        return f"function {answer['functionDetails'].get('name', '')}"
    if "preview" in answer:
        p = answer["preview"]
        props = ", ".join(f"{q.get('name')}: {q.get('value', q.get('type'))}" for q in p.get("propertyPreviews", [])[:6])
        return f"{p.get('description', '')} {{{props}}}"
    return json.dumps(answer)[:120]


def take(page, web, label, out):
    before_rss, before_anon = rss_mib(web), anonymous_mib(web)
    if SNAPSHOTS:
        snapshot = page.snapshot()
        with open(out, "w") as f:
            json.dump(snapshot, f)
        memory = page.memory()
    else:
        page.call("Heap.gc")
        snapshot, memory = {"nodes": [], "nodeClassNames": []}, {}
    size, count = by_class(snapshot)
    row = {
        "label": label,
        "rss": before_rss,
        "anon": before_anon,
        "rss_gc": rss_mib(web),
        "anon_gc": anonymous_mib(web),
        "memory": memory,
        "heap": sum(size.values()) / 1e6,
        "cells": sum(count.values()),
        "mappings": mappings(web),
    }
    if TRIM:
        row["rss_trim"], row["anon_trim"] = trim(web)
        print(f"  after malloc_trim(0): resident {row['rss_trim']:.0f} MiB, anonymous {row['anon_trim']:.0f} MiB", flush=True)
    print(f"{label} (load {os.getloadavg()[0]:.1f}): resident {row['rss']:.0f} MiB, anonymous {row['anon']:.0f} MiB;"
          f" after a full collection {row['rss_gc']:.0f} / {row['anon_gc']:.0f} MiB;"
          f" snapshot {row['heap']:.2f} MB in {row['cells']} cells; WebKit: "
          + ", ".join(f"{k} {v:.1f}" for k, v in memory.items() if v > 0), flush=True)
    return row, snapshot


def compare(page, previous, current):
    """The cells of `current` that `previous` did not have, by class, and the largest of them."""
    old, now = nodes_of(previous), nodes_of(current)
    new = {i: v for i, v in now.items() if i not in old}
    gone = sum(size for i, (size, _) in old.items() if i not in now)
    size, count = collections.Counter(), collections.Counter()
    for node_size, name in new.values():
        size[name] += node_size
        count[name] += 1
    print(f"  new live cells: {sum(size.values()) / 1e6:.3f} MB in {sum(count.values())}; gone since: {gone / 1e6:.3f} MB")
    for name, bytes_ in size.most_common(10):
        print(f"  {bytes_ / 1e6:8.3f} MB {count[name]:7d}  {name}")
    for node_id, (node_size, name) in sorted(new.items(), key=lambda item: -item[1][0])[:LARGEST]:
        print(f"    {node_size / 1e3:9.1f} kB  {name}  {preview(page, node_id)}")


def main():
    cycles = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    xvfb, display = start_xvfb()
    home, marker = home_with_rc(CONFIG if GPU else merged(CONFIG, {"features": {"gpuAcceleration": False}}))
    env, port = inspected(dict(os.environ, DISPLAY=display, HOME=home, SHELL="/bin/bash"))
    stderr = open(f"{OUT}-stderr.txt", "w") if TRIM else subprocess.DEVNULL
    process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=stderr)
    rows = []
    try:
        api = Api(ready(home, marker, process, port))
        time.sleep(IDLE_SETTLE_S)
        web = next(pid for pid in children(process.pid) if comm(pid).startswith("WebKitWebProces"))
        page = Page(port)
        row, previous = take(page, web, "idle", f"{OUT}-0.json")
        rows.append(row)
        for cycle in range(1, cycles + 1):
            created = api.call("POST", "/v1/tabs", {"name": f"flood {cycle}"}, timeout=30)
            pty = (created.get("tab") or created)["ptyId"]
            deadline = time.monotonic() + 30
            while not any(tab["ptyId"] == pty and tab.get("storedOutputChars", 0) > 0 for tab in tabs(api)):
                if time.monotonic() > deadline:
                    raise SystemExit("the flood tab's shell never started")
                time.sleep(0.2)
            took = [run_until_done(api, pty, FLOOD, n) for n in range(1, FLOODS + 1)]
            time.sleep(SETTLE_S)
            flooded = rss_mib(web)
            close_active_tab(display, process)
            deadline = time.monotonic() + 30
            while any(tab["ptyId"] == pty for tab in tabs(api)):
                if time.monotonic() > deadline:
                    raise SystemExit("the flood tab did not close (xdotool's Ctrl+Alt+W)")
                time.sleep(0.2)
            time.sleep(CLOSE_PTY_DELAY_S + SETTLE_S)
            floods = f"floods {', '.join(f'{t:.1f}' for t in took)} s" if took else "no output"
            print(f"cycle {cycle}: {floods}, {flooded:.0f} MiB before the close")
            row, snapshot = take(page, web, f"cycle {cycle} closed", f"{OUT}-{cycle}.json")
            row["flooded"] = flooded
            rows.append(row)
            if SNAPSHOTS:
                compare(page, previous, snapshot)
            compare_mappings(rows[-2]["mappings"], row["mappings"])
            previous = snapshot
    finally:
        stop_program(process)
        xvfb.terminate()
        subprocess.run(["rm", "-rf", home])

    renderer = "GPU acceleration on" if GPU else "GPU acceleration off"
    print(f"\nclose cycles ({os.path.basename(binary)}, {renderer}, {FLOODS} × `{FLOOD}` a cycle), web process MiB, heap MB:")
    print("  moment            flooded  resident  anonymous  after GC: resident  anonymous  snapshot  WebKit javascript / other")
    for row in rows:
        memory = row["memory"]
        flooded = f"{row['flooded']:7.0f}" if "flooded" in row else " " * 7
        print(f"  {row['label']:<17} {flooded}  {row['rss']:8.0f}  {row['anon']:9.0f}  {row['rss_gc']:18.0f}  {row['anon_gc']:9.0f}"
              f"  {row['heap']:8.2f}  {memory.get('javascript', 0):.1f} / {sum(v for k, v in memory.items() if k != 'javascript'):.1f}")


if __name__ == "__main__":
    main()
