"""A client of WebKit's remote inspector (the least of a WebSocket client and the inspector's
protocol through its page target), and what the benches ask of the page through it.

WebKit serves the inspector on the address in WEBKIT_INSPECTOR_HTTP_SERVER; `inspected(env)` sets
it to a free local port. The benches use it to answer the contact question the interface asks once
per data folder: left open, its dialog and the shade behind it lie over the terminal and are
painted again with every frame the terminal draws, which a person who answered it never pays.
"""
import base64
import json
import os
import re
import socket
import struct
import time
import urllib.request


def inspected(env):
    """`env` with WebKit's remote inspector on a free local port; answers (env, port)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    return dict(env, WEBKIT_INSPECTOR_HTTP_SERVER=f"127.0.0.1:{port}"), port


# The dialog comes up a moment after the first tab; a loaded machine may take a while.
CONTACT_QUESTION_TIMEOUT_S = 30.0
SKIP_BUTTON = '[data-testid="contact-preferences-skip"]'


def answer_contact_question(port, timeout_s=CONTACT_QUESTION_TIMEOUT_S):
    """Answers the contact question with "Do not share email" once it shows, and waits until its
    dialog has gone. Raises SystemExit when it never shows or never goes."""
    deadline = time.monotonic() + timeout_s
    page = None
    while page is None:
        try:
            page = Page(port, heap=False)
        except (OSError, SystemExit):
            if time.monotonic() > deadline:
                raise SystemExit(f"no inspectable page on port {port}")
            time.sleep(0.2)
    try:
        for want_gone in (False, True):
            while bool(page.evaluate(f"!!document.querySelector('{SKIP_BUTTON}')")) == want_gone:
                if time.monotonic() > deadline:
                    raise SystemExit("the contact question " + ("never went" if want_gone else "never showed"))
                time.sleep(0.2)
            if not want_gone:
                page.evaluate(f"document.querySelector('{SKIP_BUTTON}').click()")
    finally:
        page.close()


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

    def __init__(self, port, heap=True):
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
        if heap:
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

    def evaluate(self, expression):
        """The value of a script expression evaluated in the page (JSON-able values only)."""
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if result.get("wasThrown"):
            raise SystemExit(f"the page threw for {expression!r}: {result.get('result')}")
        return result.get("result", {}).get("value")

    def close(self):
        self.socket.sock.close()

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
