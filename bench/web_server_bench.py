#!/usr/bin/env python3
# The web server's figures (quilbex-apply --serve-web on 127.0.0.1):
# applications received a second, each written to the inbox (temporary file,
# flush, rename, a directory of its own), by clients on kept-alive
# connections; the server's resident memory at rest and its peak after the
# load and after 64 connections held at once. Printed as a Markdown section.
#   web_server_bench.py BUILD_DIR [PAGE_DIR] [--seconds S] [--clients N] [--runs R]
import argparse
import http.client
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(HERE, "..", "tests", "data", "golden", "artist.qbx")


def artist_body():
    lines = open(GOLDEN, "rb").read().decode("cp437").split("\r\n")
    answers = {lines[i]: lines[i + 1][len("    > "):] for i in range(1, len(lines) - 1, 2)}
    return json.dumps({"form": "artist", "answers": answers}, ensure_ascii=False).encode()


def memory_kb(pid, field):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("page", nargs="?", help="the page's directory (default: a stand-in of the same three names)")
    ap.add_argument("--seconds", type=float, default=3.0)
    ap.add_argument("--clients", type=int, default=8)
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()

    work = tempfile.mkdtemp(prefix="qbx-serve-bench-")
    inbox = os.path.join(work, "inbox")
    os.mkdir(inbox)
    page = a.page
    if not page or not os.path.exists(os.path.join(page, "quilbex-apply.wasm")):
        page = os.path.join(work, "page")
        os.mkdir(page)
        for name, size in (("index.html", 1100), ("quilbex-apply.js", 80000), ("quilbex-apply.wasm", 180000)):
            open(os.path.join(page, name), "wb").write(b"x" * size)
    server = subprocess.Popen([os.path.join(a.build, "quilbex-apply"), "--serve-web", "127.0.0.1:0", "--inbox", inbox,
                               "--page", page, "--per-hour", "0"],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        first = server.stderr.readline().decode()
        port = int(first.split("http://127.0.0.1:")[1].split("/")[0])
        # The log goes on being read, or the pipe would fill.
        threading.Thread(target=lambda: server.stderr.read(), daemon=True).start()
        rest_kb = memory_kb(server.pid, "VmRSS")

        body = artist_body()

        def load(clients):
            """Applications a second from `clients` clients for the set time."""
            counts = [0] * clients
            failures = []
            start = threading.Barrier(clients + 1)
            stop_at = [0.0]

            def client(n):
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
                start.wait()
                while time.monotonic() < stop_at[0]:
                    conn.request("POST", "/applications", body, {"Content-Type": "application/json"})
                    r = conn.getresponse()
                    r.read()
                    if r.status != 201:
                        failures.append(r.status)
                        return
                    counts[n] += 1
                conn.close()
            before = len(os.listdir(inbox))
            threads = [threading.Thread(target=client, args=(n,)) for n in range(clients)]
            for t in threads:
                t.start()
            stop_at[0] = time.monotonic() + a.seconds
            t0 = time.monotonic()
            start.wait()
            for t in threads:
                t.join()
            took = time.monotonic() - t0
            landed = len(os.listdir(inbox)) - before
            if failures or landed != sum(counts):
                sys.exit(f"bench: statuses {failures[:5]}, {sum(counts)} answered 201, {landed} in the inbox")
            return sum(counts) / took

        def median(values):
            return sorted(values)[len(values) // 2]
        many = median([load(a.clients) for _ in range(a.runs)])
        one = median([load(1) for _ in range(a.runs)])
        after_load_kb = memory_kb(server.pid, "VmHWM")

        # 64 connections at once, each with a request's head half sent.
        held = []
        for _ in range(64):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(b"GET / HTTP/1.1\r\n")
            held.append(s)
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)  # waits its turn in the queue
        for s in held[:1]:
            s.close()
        conn.request("GET", "/")
        conn.getresponse().read()
        conn.close()
        for s in held[1:]:
            s.close()
        peak_kb = memory_kb(server.pid, "VmHWM")
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)

    fs = subprocess.run(["stat", "-f", "-c", "%T", tempfile.gettempdir()], capture_output=True, text=True).stdout.strip()
    print("### The web server (`--serve-web`)\n")
    print(f"quilbex-apply-web-server on 127.0.0.1, the artist application of the tests sent over and over on "
          f"kept-alive connections for {a.seconds:.0f} s, median of {a.runs} runs (Python's http.client, on the same "
          f"two cores); each one is written to the inbox on {fs} (temporary file, fsync, rename, a directory of "
          f"its own) before it is answered 201, so one client waits for the disk's flushes each time.\n")
    print("| figure | value |")
    print("|---|---|")
    print(f"| applications received a second, {a.clients} clients at once | {many:.0f} |")
    print(f"| applications received a second, one client | {one:.0f} |")
    print(f"| resident memory at rest | {rest_kb} KB |")
    print(f"| peak resident memory after the load | {after_load_kb} KB |")
    print(f"| peak resident memory, 64 connections held as well | {peak_kb} KB |")


if __name__ == "__main__":
    main()
