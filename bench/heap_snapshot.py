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
import base64
import collections
import json
import os
import re
import socket
import struct
import subprocess
import sys
import time
import urllib.request

from bench_profile import BASE_CONFIG, children, comm, home_with_rc, rss_mib, start_xvfb, wait_for

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
binary = os.environ.get("MARROWLARK_BINARY", os.path.join(root, "build/dev/marrowlark"))
port = int(os.environ.get("INSPECTOR_PORT", "9333"))
AFTER_FLOOD_S = 10


class Socket:
    """The least of a WebSocket client: text frames out (masked), text frames in, pings answered."""

    def __init__(self, host, port, path):
        self.sock = socket.create_connection((host, port), timeout=300)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(
            f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n".encode()
        )
        self.buffer = bytearray()
        while b"\r\n\r\n" not in self.buffer:
            self.buffer += self._chunk()
        head, rest = bytes(self.buffer).split(b"\r\n\r\n", 1)
        self.buffer = bytearray(rest)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise SystemExit(f"the inspector refused the connection: {head[:200]!r}")

    def _chunk(self):
        data = self.sock.recv(1 << 20)
        if not data:
            raise SystemExit("the inspector closed the connection")
        return data

    def _read(self, n):
        while len(self.buffer) < n:
            self.buffer += self._chunk()
        data = bytes(self.buffer[:n])
        del self.buffer[:n]
        return data

    def _frame(self, opcode, payload):
        header = bytes([0x80 | opcode])
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 1 << 16:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def send(self, message):
        self._frame(1, json.dumps(message).encode())

    def receive(self):
        parts = []
        while True:
            first, second = self._read(2)
            n = second & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            payload = self._read(n)
            opcode = first & 0x0F
            if opcode == 9:
                self._frame(10, payload)
                continue
            if opcode == 8:
                raise SystemExit("the inspector closed the connection")
            parts.append(payload)
            if first & 0x80:
                return json.loads(b"".join(parts))


class Page:
    """The main window's page through the inspector: its one page target, commands by id."""

    def __init__(self, port):
        listing = urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=10).read().decode()
        paths = re.findall(r"/socket/\d+/\d+/WebPage", listing)
        if not paths:
            raise SystemExit(f"no inspectable page on port {port}: is the build one that may open the inspector?")
        self.socket = Socket("127.0.0.1", port, paths[0])
        self.target = None
        self.next_id = 0
        self.events = []
        while self.target is None:
            message = self.socket.receive()
            if message.get("method") == "Target.targetCreated":
                self.target = message["params"]["targetInfo"]["targetId"]
        self.call("Heap.enable")

    def call(self, method, **params):
        self.next_id += 1
        inner = {"id": self.next_id, "method": method, "params": params}
        self.socket.send({"id": self.next_id, "method": "Target.sendMessageToTarget", "params": {"targetId": self.target, "message": json.dumps(inner)}})
        while True:
            message = self.socket.receive()
            if message.get("method") != "Target.dispatchMessageFromTarget":
                continue
            reply = json.loads(message["params"]["message"])
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise SystemExit(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def memory(self):
        """WebKit's categories of the web process's memory, in MB."""
        self.call("Memory.startTracking")
        while not any(event.get("method") == "Memory.trackingUpdate" for event in self.events):
            message = self.socket.receive()
            if message.get("method") == "Target.dispatchMessageFromTarget":
                self.events.append(json.loads(message["params"]["message"]))
        update = next(event for event in self.events if event.get("method") == "Memory.trackingUpdate")
        self.events.clear()
        self.call("Memory.stopTracking")
        return {c["type"]: c["size"] / 1e6 for c in update["params"]["event"]["categories"]}

    def snapshot(self):
        self.call("Heap.gc")
        return json.loads(self.call("Heap.snapshot")["snapshotData"])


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
        wait_for(marker, process)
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
