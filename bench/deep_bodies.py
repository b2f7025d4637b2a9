#!/usr/bin/env python3
"""Bodies of brackets against the control server: is the memory they cost kept?

Starts `control_load_server` (the real control server on a two-worker runtime), reads its resident
memory at idle, then `senders` clients each POST `bodies` bodies of 2 MiB of `[` (the largest body
the server reads) to /v1/tabs without a token, one after another, and reads the resident memory
again 2 s after the last answer.

  bench/deep_bodies.py [bodies=20] [senders=8]

Prints the server's resident memory at idle, at its highest while the bodies arrive and after,
the answers' statuses and their median and slowest time. Exits 1 when the memory after is more
than GOAL_MIB above idle. Uses build/release/bench/control_load_server, or CONTROL_LOAD_SERVER
(another build's, to compare).
"""
import http.client
import os
import statistics
import subprocess
import sys
import threading
import time
from urllib.parse import urlparse

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
server_binary = os.environ.get("CONTROL_LOAD_SERVER", os.path.join(root, "build/release/bench/control_load_server"))
args = [int(value) for value in sys.argv[1:]]
bodies = args[0] if len(args) > 0 else 20
senders = args[1] if len(args) > 1 else 8

BODY = b"[" * (2 * 1024 * 1024)
GOAL_MIB = 20
SETTLE_S = 2.0
REQUEST_TIMEOUT_S = 60


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def main():
    server = subprocess.Popen([server_binary], stdout=subprocess.PIPE, text=True)
    try:
        base_url, _token = server.stdout.readline().split()
        address = urlparse(base_url)
        time.sleep(0.5)
        idle = rss_mib(server.pid)

        statuses = {}
        times = []
        lock = threading.Lock()

        def send():
            connection = http.client.HTTPConnection(address.hostname, address.port, timeout=REQUEST_TIMEOUT_S)
            for _ in range(bodies):
                start = time.monotonic()
                try:
                    connection.request("POST", "/v1/tabs", body=BODY, headers={"Content-Type": "application/json"})
                    response = connection.getresponse()
                    response.read()
                    status = response.status
                    if response.getheader("connection", "").lower() == "close":
                        connection.close()
                except OSError as error:
                    status = type(error).__name__
                    connection.close()
                elapsed = time.monotonic() - start
                with lock:
                    statuses[status] = statuses.get(status, 0) + 1
                    times.append(elapsed)
            connection.close()

        peak = idle
        threads = [threading.Thread(target=send) for _ in range(senders)]
        for thread in threads:
            thread.start()
        while any(thread.is_alive() for thread in threads):
            peak = max(peak, rss_mib(server.pid))
            time.sleep(0.05)
        time.sleep(SETTLE_S)
        after = rss_mib(server.pid)
    finally:
        server.terminate()
        server.wait()

    print(f"server: {server_binary}")
    print(f"{senders} senders x {bodies} bodies of {len(BODY) // 1024} KiB of '['")
    print(f"answers: {dict(sorted(statuses.items(), key=str))}")
    print(f"answer time: median {statistics.median(times) * 1000:.0f} ms, slowest {max(times) * 1000:.0f} ms")
    print(f"resident memory: idle {idle:.1f} MiB, highest {peak:.1f} MiB, after {after:.1f} MiB "
          f"(+{after - idle:.1f} MiB kept)")
    ok = after - idle <= GOAL_MIB
    print(f"verdict: {'ok' if ok else 'FAIL'} (goal: at most +{GOAL_MIB} MiB kept)")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
