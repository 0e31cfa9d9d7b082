#!/usr/bin/env python3
# The web server (quilbex-apply --serve-web) on 127.0.0.1, with real HTTP
# clients: applications land in the inbox with the terminal program's bytes;
# hostile clients get their status and a log line and leave nothing behind,
# while the page goes on being served. Every loop is bounded in count and
# time; waits are for what the server answers or logs.
#   web_server.py CASE PROGRAM            (PROGRAM: the quilbex-apply to serve)
import http.client
import json
import os
import random
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(HERE, "..", "data", "golden")
TIMEOUT = 60  # a guard against a hang, never a wait


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def wait_until(check, what, timeout=TIMEOUT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        got = check()
        if got:
            return got
        time.sleep(0.02)
    fail(f"timed out waiting for {what}")


def answers_of(qbx_bytes):
    """The form and answers a .QBX file holds (its label and answer lines), as the server takes them."""
    lines = qbx_bytes.decode("cp437").split("\r\n")
    form = lines[0].split()[2]
    answers = {lines[i]: lines[i + 1][len("    > "):] for i in range(1, len(lines) - 1, 2)}
    return {"form": form, "answers": answers}


def file_of(application):
    """The bytes the program writes for `application`, from the golden file of its form: the
    golden's labels with these answers."""
    golden = open(os.path.join(GOLDEN, application["form"] + ".qbx"), "rb").read().decode("cp437").split("\r\n")
    for i in range(1, len(golden) - 1, 2):
        golden[i + 1] = "    > " + application["answers"][golden[i]]
    return "\r\n".join(golden).encode("cp437")


ARTIST = answers_of(open(os.path.join(GOLDEN, "artist.qbx"), "rb").read())
BOARD = answers_of(open(os.path.join(GOLDEN, "board.qbx"), "rb").read())
# Answers in the tests carry this mark: it must never reach the log.
SECRET = "Zq7secret"


def marked(application, n=0):
    """`application` with every non-empty answer turned into a mark of its own, fit for its field."""
    out = json.loads(json.dumps(application))
    for label, answer in out["answers"].items():
        if answer:
            mark = f"{SECRET}{n}:{label}"[:len(answer)]
            out["answers"][label] = mark
    return out


class Server:
    """quilbex-apply --serve-web on 127.0.0.1, a free port, a page of three files and an inbox of its own."""

    def __init__(self, program, *options, fsize=None):
        self.dir = tempfile.mkdtemp(prefix="qbx-serve-")
        self.page = os.path.join(self.dir, "page")
        self.inbox = os.path.join(self.dir, "inbox")
        os.mkdir(self.page)
        os.mkdir(self.inbox)
        self.files = {"index.html": b"<!doctype html><title>quilbex-apply</title>\n",
                      "quilbex-apply.js": b"// the program\n" * 100,
                      "quilbex-apply.wasm": bytes(random.Random(7).randrange(256) for _ in range(200_000))}
        for name, data in self.files.items():
            open(os.path.join(self.page, name), "wb").write(data)
        # Build files beside the page: never served.
        open(os.path.join(self.dir, "CMakeCache.txt"), "w").write("secret build file\n")

        def limit():
            if fsize is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, fsize))
        self.proc = subprocess.Popen(
            [program, "--serve-web", "127.0.0.1:0", "--inbox", self.inbox,
             "--page", self.page, *options],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=limit)
        self.log = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        line = self.wait_log("serving the page")
        self.port = int(line.split("http://127.0.0.1:")[1].split("/")[0])

    def _read(self):
        for raw in self.proc.stderr:
            self.log.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def wait_log(self, text, count=1):
        def found():
            hits = [line for line in list(self.log) if text in line]
            return hits[count - 1] if len(hits) >= count else None
        return wait_until(found, f"{text!r} in the server's log (log: {self.log[-5:]})")

    def lines(self, text):
        return [line for line in list(self.log) if text in line]

    def request(self, method, path, body=None, headers=None, source="127.0.0.1"):
        """One request on a connection of its own: (status, body)."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=TIMEOUT, source_address=(source, 0))
        try:
            conn.request(method, path, body=body, headers=headers or {})
            response = conn.getresponse()
            return response.status, response.read()
        finally:
            conn.close()

    def apply(self, application, source="127.0.0.1", headers=None):
        h = {"Content-Type": "application/json"}
        h.update(headers or {})
        return self.request("POST", "/applications", json.dumps(application, ensure_ascii=False).encode(), h, source)

    def serves_page(self):
        for name, data in self.files.items():
            status, body = self.request("GET", "/" + name)
            if status != 200 or body != data:
                fail(f"/{name}: status {status}, {len(body)} bytes")

    def received(self):
        """{directory: {file name: bytes}} of the inbox."""
        out = {}
        for d in sorted(os.listdir(self.inbox)):
            path = os.path.join(self.inbox, d)
            out[d] = {f: open(os.path.join(path, f), "rb").read() for f in sorted(os.listdir(path))}
        return out

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        code = self.proc.wait(timeout=TIMEOUT)
        self._reader.join(timeout=TIMEOUT)
        return code

    def close(self):
        code = self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)
        if any(SECRET in line for line in self.log):
            fail("an answer reached the log:\n" + "\n".join(self.log))
        if code != 0:
            fail(f"the server ended with {code}:\n" + "\n".join(self.log))

    def __enter__(self):
        return self

    def __exit__(self, kind, *rest):
        if kind is None:
            self.close()
        else:
            self.proc.kill()
            print("\n".join(self.log), file=sys.stderr)


def received(program):
    """An artist and a board application: 201, each in a directory of its own with the golden bytes (the
    terminal's for the same answers); a log line each naming the directory, never an answer."""
    with Server(program) as server:
        for application in (ARTIST, BOARD):
            status, body = server.apply(application)
            if status != 201 or json.loads(body) != {"received": True}:
                fail(f"{application['form']}: status {status}, {body!r}")
        got = server.received()
        files = [files for files in got.values()]
        if len(got) != 2 or files != [{"Fl\u00e4mmche.QBX": file_of(ARTIST)}, {"sysop_x.QBX": file_of(BOARD)}]:
            fail(f"the inbox holds {got}")
        for d, kind in zip(got, ("an artist", "a board")):
            server.wait_log(f"201 {kind} application into {d}")
        server.serves_page()


def refusals(program):
    """Bad requests get their status and one log line each, leave nothing in the inbox, and the page is
    served after each."""
    def changed(label, value):
        a = marked(ARTIST)
        a["answers"][label] = value
        return a
    artist = marked(ARTIST)
    extra = marked(ARTIST)
    extra["answers"]["shoe size"] = "44"
    missing = marked(ARTIST)
    del missing["answers"]["info #4"]
    json_type = {"Content-Type": "application/json"}
    cases = [
        # (what, method, path, body, headers, status)
        ("not JSON", "POST", "/applications", b"handle=" + SECRET.encode(), json_type, 400),
        ("JSON but not an object", "POST", "/applications", b"[1, 2]", json_type, 400),
        ("no body", "POST", "/applications", b"", json_type, 400),
        ("an unknown form", "POST", "/applications", json.dumps({"form": "coder", "answers": artist["answers"]}),
         json_type, 400),
        ("a field too many", "POST", "/applications", json.dumps(extra), json_type, 400),
        ("a field missing", "POST", "/applications", json.dumps(missing), json_type, 400),
        ("an answer longer than its field", "POST", "/applications", json.dumps(changed("age", SECRET)), json_type, 400),
        ("a character outside code page 437", "POST", "/applications",
         json.dumps(changed("handle", SECRET + "\u20ac")), json_type, 400),
        ("a control code's picture", "POST", "/applications", json.dumps(changed("handle", "\u263a" + SECRET)),
         json_type, 400),
        ("a control character", "POST", "/applications", json.dumps(changed("handle", SECRET + "\t")), json_type, 400),
        ("an answer that is a number", "POST", "/applications", json.dumps(changed("age", 19)), json_type, 400),
        ("broken UTF-8", "POST", "/applications",
         json.dumps(marked(ARTIST)).encode().replace(SECRET.encode(), SECRET.encode() + b"\xff", 1), json_type, 400),
        ("another media type", "POST", "/applications", json.dumps(artist), {"Content-Type": "text/plain"}, 415),
        ("a body over 16 KB", "POST", "/applications", json.dumps(changed("e-mail", "x" * 17000)), json_type, 413),
        ("GET of the applications", "GET", "/applications", None, {}, 405),
        ("POST to the page", "POST", "/index.html", json.dumps(artist), json_type, 405),
        ("a directory above", "GET", "/../CMakeCache.txt", None, {}, 404),
        ("encoded dots", "GET", "/%2e%2e/CMakeCache.txt", None, {}, 404),
        ("encoded slash and dots", "GET", "/..%2fCMakeCache.txt", None, {}, 404),
        ("a build file", "GET", "/CMakeCache.txt", None, {}, 404),
        ("build.ninja", "GET", "/build.ninja", None, {}, 404),
        ("the page's directory", "GET", "/page/index.html", None, {}, 404),
        ("a file below the page", "GET", "/index.html/..", None, {}, 404),
        ("an absolute path", "GET", "//etc/passwd", None, {}, 404),
    ]
    with Server(program) as server:
        for n, (what, method, path, body, headers, status) in enumerate(cases, 1):
            got, answer = server.request(method, path, body, headers)
            if got != status:
                fail(f"{what}: status {got} ({answer!r}), not {status}")
            wait_until(lambda: len(server.log) - 1 >= n, f"the log line of {what}")
            lines = server.lines(f": {status} ")
            if len(server.log) - 1 != n or not lines:
                fail(f"{what}: the log after {n} refusals:\n" + "\n".join(server.log))
            if server.received():
                fail(f"{what}: the inbox holds {server.received()}")
        server.serves_page()
        # The page answers by its own names, and nothing else was read from the disk.
        if server.request("GET", "/")[1] != server.files["index.html"]:
            fail("/ is not index.html")


def big_bodies(program):
    """20 MB sent at the server: with its length, 413 before the body is read; without one (chunked), the
    connection is closed once the body passes the limit. Nothing lands; the page is served meanwhile."""
    with Server(program) as server:
        mb20 = 20 * 1024 * 1024
        for chunked in (False, True):
            s = socket.create_connection(("127.0.0.1", server.port), timeout=TIMEOUT)
            head = "POST /applications HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            head += "Transfer-Encoding: chunked\r\n\r\n" if chunked else f"Content-Length: {mb20}\r\n\r\n"
            s.sendall(head.encode())
            block = b"x" * 65536
            sent, answer = 0, b""
            s.setblocking(False)
            try:
                while sent < mb20:
                    try:
                        chunk = (b"%x\r\n" % len(block) + block + b"\r\n") if chunked else block
                        s.sendall(chunk)
                        sent += len(block)
                    except BlockingIOError:
                        pass
                    try:
                        got = s.recv(65536)
                        answer += got
                        if not got:
                            break
                    except BlockingIOError:
                        time.sleep(0.001)
            except (BrokenPipeError, ConnectionResetError):
                pass
            s.setblocking(True)
            try:
                while True:
                    got = s.recv(65536)
                    if not got:
                        break
                    answer += got
            except (ConnectionResetError, socket.timeout):
                pass
            s.close()
            if sent >= mb20:
                fail(f"chunked={chunked}: all 20 MB were taken")
            if not chunked and not answer.startswith(b"HTTP/1.1 413"):
                fail(f"the answer to 20 MB with its length: {answer[:80]!r}")
            server.wait_log(": 413 ", 2 if chunked else 1)
            server.serves_page()
        if server.received():
            fail(f"the inbox holds {server.received()}")


def slow_client(program):
    """A client sending a byte a second is cut off at the request time (here 3 s) with a log line; one that
    sends nothing is let go without one. The page is served to others meanwhile."""
    with Server(program, "--timeout", "3") as server:
        idle = socket.create_connection(("127.0.0.1", server.port), timeout=TIMEOUT)
        slow = socket.create_connection(("127.0.0.1", server.port), timeout=TIMEOUT)
        request = b"POST /applications HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n"
        sent = 0
        start = time.monotonic()
        try:
            for byte in request:
                slow.sendall(bytes([byte]))
                sent += 1
                server.serves_page()
                # A byte a second, until the server closes the line.
                slow.settimeout(1.0)
                try:
                    if slow.recv(100) == b"":
                        break
                except socket.timeout:
                    pass
        except (BrokenPipeError, ConnectionResetError):
            pass
        took = time.monotonic() - start
        if sent >= len(request):
            fail(f"the whole request went through, byte by byte, in {took:.0f} s")
        server.wait_log("408 no whole request within 3 s")
        idle.settimeout(TIMEOUT)
        if idle.recv(1) != b"":
            fail("the idle connection got bytes")
        # Counted by the status as a refusal's line has it: a bare "408" can be in the port or the
        # temporary directory named in the first line.
        if len(server.lines(": 408 ")) != 1:
            fail("the idle connection was logged:\n" + "\n".join(server.log))
        server.serves_page()
        print(f"cut off after {sent} bytes, {took:.1f} s", file=sys.stderr)


def many_requests(program):
    """1,000 applications from one address: the first 10 land, the rest get 429 (a log line each); the page
    is served throughout."""
    with Server(program) as server:
        statuses = {}
        conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=TIMEOUT)
        body = json.dumps(marked(ARTIST)).encode()
        for i in range(1000):
            conn.request("POST", "/applications", body, {"Content-Type": "application/json"})
            response = conn.getresponse()
            response.read()
            statuses[response.status] = statuses.get(response.status, 0) + 1
            if response.will_close:
                conn.close()
                conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=TIMEOUT)
            if i % 100 == 0:
                server.serves_page()
        conn.close()
        if statuses != {201: 10, 429: 990}:
            fail(f"statuses {statuses}")
        if len(server.received()) != 10:
            fail(f"{len(server.received())} applications landed")
        server.wait_log(": 429 ", 990)
        # Another address is not held back.
        if server.apply(marked(BOARD), source="127.0.0.2")[0] != 201:
            fail("127.0.0.2 was refused")


def crowd(program):
    """50 applicants at once, from 127.0.0.2 up: 50 whole files, each with its own applicant's answers."""
    with Server(program) as server:
        people = []
        for n in range(50):
            a = marked(ARTIST if n % 2 == 0 else BOARD, n)
            a["answers"]["handle"] = f"p{n:02d}"
            people.append(a)
        start = threading.Barrier(50)
        results = [None] * 50

        def applicant(n):
            start.wait()
            results[n] = server.apply(people[n], source=f"127.0.0.{n + 2}")
        threads = [threading.Thread(target=applicant, args=(n,)) for n in range(50)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(TIMEOUT)
        if any(r is None or r[0] != 201 for r in results):
            fail(f"statuses {[r and r[0] for r in results]}")
        got = server.received()
        files = sorted(next(iter(f.items())) for f in got.values() if len(f) == 1)
        want = sorted((f"p{n:02d}.QBX", file_of(people[n])) for n in range(50))
        if len(got) != 50 or files != want:
            fail(f"{len(got)} directories; files differ: {[w[0] for w in want if w not in files]}")
        server.serves_page()


def full_inbox(program):
    """A disk that takes no more (a file size limit of 100 bytes): 507, one log line saying why, no file and
    no directory left in the inbox; the inbox removed: 500. The page is served throughout."""
    with Server(program, fsize=100) as server:
        status, body = server.apply(marked(ARTIST))
        if status != 507:
            fail(f"status {status}, {body!r}")
        line = server.wait_log(": 507 the group's inbox is full")
        if "DOS error 101 (disk full)" not in line or len(server.log) != 2:
            fail("the log:\n" + "\n".join(server.log))
        if os.listdir(server.inbox):
            fail(f"the inbox holds {os.listdir(server.inbox)}")
        server.serves_page()
        # The inbox gone: 500, one line.
        os.rmdir(server.inbox)
        status, body = server.apply(marked(ARTIST))
        if status != 500:
            fail(f"with the inbox gone: status {status}, {body!r}")
        line = server.wait_log(": 500 the group's inbox cannot take applications now")
        if "is not a directory" not in line or len(server.log) != 3:
            fail("the log:\n" + "\n".join(server.log))
        server.serves_page()


def behind_proxy(program):
    """--trust-proxy: the address is the last X-Forwarded-For entry (the proxy's own), whatever the client
    put before it; a last entry that is no address is 400."""
    with Server(program, "--trust-proxy", "--per-hour", "2") as server:
        def send(forwarded):
            return server.apply(marked(ARTIST), headers={"X-Forwarded-For": forwarded})[0]
        got = [send(f"10.9.{i}.1, 192.0.2.7") for i in range(3)]
        if got != [201, 201, 429]:
            fail(f"one client behind the proxy, three tries: {got}")
        if send("192.0.2.8") != 201 or send("192.0.2.7, 192.0.2.9") != 201:
            fail("other clients behind the proxy were refused")
        if send("192.0.2.7, not-an-address") != 400:
            fail("a bad last entry was taken")
        # IPv6 clients count by their /64.
        got = [send(f"2001:db8:1:2::{i}") for i in (1, 2, 3)]
        if got != [201, 201, 429]:
            fail(f"one /64, three addresses: {got}")
        server.wait_log("192.0.2.7 POST /applications: 429")


def waiting_connections(port):
    """How many connections wait in the listening socket's queue, not yet taken by the server."""
    for line in open("/proc/net/tcp").read().splitlines()[1:]:
        fields = line.split()
        if fields[1] == f"0100007F:{port:04X}" and fields[3] == "0A":  # 127.0.0.1:port, listening
            return int(fields[4].split(":")[1], 16)
    fail(f"no listening socket on port {port}")


def connection_limit(program):
    """--connections 4: four connections held open (each sending a request that never ends), a fifth waits
    in the listening queue unanswered; when one of the four goes, the fifth is served."""
    with Server(program, "--connections", "4") as server:
        held = []
        for _ in range(4):
            held.append(socket.create_connection(("127.0.0.1", server.port), timeout=TIMEOUT))
            held[-1].sendall(b"GET / HTTP/1.1\r\n")
            wait_until(lambda: waiting_connections(server.port) == 0, "the connection taken")
        fifth = socket.create_connection(("127.0.0.1", server.port), timeout=TIMEOUT)
        fifth.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
        wait_until(lambda: waiting_connections(server.port) == 1, "the fifth connection waiting")
        fifth.setblocking(False)
        try:
            fail(f"the fifth connection was answered: {fifth.recv(100)!r}")
        except BlockingIOError:
            pass
        fifth.setblocking(True)
        held.pop().close()
        if not fifth.recv(100).startswith(b"HTTP/1.1 200"):
            fail("the fifth connection was not served")
        for s in held:
            s.close()


def sigterm(program):
    """SIGTERM while an application is on its way: it is finished, written and answered, then the server
    ends with 0; a new connection is not taken."""
    with Server(program) as server:
        body = json.dumps(marked(ARTIST)).encode()
        s = socket.create_connection(("127.0.0.1", server.port), timeout=TIMEOUT)
        s.sendall(b"POST /applications HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                  + f"Expect: 100-continue\r\nContent-Length: {len(body)}\r\n\r\n".encode())
        # The server has taken the request's head and waits for its body.
        if not s.recv(100).startswith(b"HTTP/1.1 100"):
            fail("no 100 Continue")
        s.sendall(body[:100])
        server.proc.send_signal(signal.SIGTERM)
        server.wait_log("stopping")
        wait_until(lambda: connect_refused(server.port), "the listening socket closed")
        s.sendall(body[100:])
        answer = b""
        while not answer.endswith(b"}\n"):
            got = s.recv(1000)
            if not got:
                break
            answer += got
        s.close()
        if not answer.startswith(b"HTTP/1.1 201"):
            fail(f"the application under way got {answer!r}")
        if server.proc.wait(timeout=TIMEOUT) != 0:
            fail("the server did not end cleanly")
        if len(server.received()) != 1:
            fail(f"the inbox holds {server.received()}")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def behind_nginx(program):
    """docs/serve's nginx site in front of the server as its service runs it (--trust-proxy), on the
    test's ports with a certificate of its own: HTTP is sent to HTTPS; over TLS the page is served and an
    application lands; the per-address limit holds the client however it forges X-Forwarded-For."""
    import ssl
    with Server(program, "--trust-proxy", "--per-hour", "2") as server:
        conf = os.path.join(server.dir, "nginx")
        os.mkdir(conf)
        key, cert = os.path.join(conf, "key.pem"), os.path.join(conf, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                        "/CN=apply.example.org", "-keyout", key, "-out", cert], check=True, capture_output=True)
        http_port, https_port = free_port(), free_port()
        site = open(os.path.join(HERE, "..", "..", "docs", "serve", "quilbex-apply-web.nginx")).read()
        for old, new in ((r"listen [::]:80;", ""), (r"listen [::]:443 ssl http2;", ""),
                         ("listen 80;", f"listen 127.0.0.1:{http_port};"),
                         ("listen 443 ssl http2;", f"listen 127.0.0.1:{https_port} ssl http2;"),
                         ("/etc/letsencrypt/live/apply.example.org/fullchain.pem", cert),
                         ("/etc/letsencrypt/live/apply.example.org/privkey.pem", key),
                         ("http://127.0.0.1:8080", f"http://127.0.0.1:{server.port}")):
            if old not in site:
                fail(f"the nginx site has no {old!r}")
            site = site.replace(old, new)
        open(os.path.join(conf, "site.conf"), "w").write(site)
        open(os.path.join(conf, "nginx.conf"), "w").write(
            f"user root;\nworker_processes 1;\npid {conf}/nginx.pid;\nerror_log {conf}/error.log;\n"
            f"events {{}}\nhttp {{\n  include /etc/nginx/mime.types;\n  access_log off;\n"
            f"  client_body_temp_path {conf}/body;\n  proxy_temp_path {conf}/proxy;\n"
            f"  include {conf}/site.conf;\n}}\n")
        nginx = subprocess.Popen(["nginx", "-c", os.path.join(conf, "nginx.conf"), "-g", "daemon off;"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            tls = ssl.create_default_context(cafile=cert)
            tls.check_hostname = False

            def https(method, path, body=None, headers=None):
                conn = http.client.HTTPSConnection("127.0.0.1", https_port, timeout=TIMEOUT, context=tls)
                try:
                    conn.request(method, path, body=body, headers=headers or {})
                    r = conn.getresponse()
                    return r.status, r.read()
                finally:
                    conn.close()

            def listening():
                try:
                    return https("GET", "/")
                except OSError:
                    return None
            status, body = wait_until(listening, "nginx over TLS")
            if status != 200 or body != server.files["index.html"]:
                fail(f"the page through nginx: {status}")
            plain = http.client.HTTPConnection("127.0.0.1", http_port, timeout=TIMEOUT)
            plain.request("GET", "/")
            r = plain.getresponse()
            if r.status != 301 or not r.getheader("Location", "").startswith("https://"):
                fail(f"plain HTTP: {r.status} {r.getheader('Location')}")
            plain.close()
            application = json.dumps(marked(ARTIST)).encode()
            got = [https("POST", "/applications", application,
                         {"Content-Type": "application/json", "X-Forwarded-For": f"203.0.113.{i}"})[0]
                   for i in range(3)]
            if got != [201, 201, 429]:
                fail(f"three applications through nginx, each with another forged address: {got}")
            server.wait_log("127.0.0.1 POST /applications: 429")
            if len(server.received()) != 2:
                fail(f"the inbox holds {server.received()}")
            if https("POST", "/applications", b"x" * 20000, {"Content-Type": "application/json"})[0] != 413:
                fail("nginx let a body over 16 KB through")
        finally:
            nginx.terminate()
            nginx.wait(timeout=TIMEOUT)


def cannot_start(program):
    """No inbox, no page, the address taken: one line on standard error saying which, exit status 1."""
    work = tempfile.mkdtemp(prefix="qbx-serve-")
    try:
        page = os.path.join(work, "page")
        os.mkdir(page)
        for name in ("index.html", "quilbex-apply.js", "quilbex-apply.wasm"):
            open(os.path.join(page, name), "w").write(name)
        taken = socket.socket()
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        cases = [
            ("no inbox", ["127.0.0.1:0", os.path.join(work, "missing"), page], "is not a directory"),
            ("no page", ["127.0.0.1:0", work, os.path.join(work, "nothing")], "the web page is not in"),
            ("the port taken", [f"127.0.0.1:{taken.getsockname()[1]}", work, page], "cannot listen on 127.0.0.1:"),
        ]
        for what, (listen, inbox, pg), said in cases:
            r = subprocess.run([program, "--serve-web", listen, "--inbox", inbox,
                                "--page", pg], capture_output=True, timeout=TIMEOUT)
            lines = r.stderr.decode().splitlines()
            if r.returncode != 1 or len(lines) != 1 or said not in lines[0]:
                fail(f"{what}: exit status {r.returncode}, said {lines}")
        taken.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def connect_refused(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT).close()
        return False
    except ConnectionRefusedError:
        return True


if __name__ == "__main__":
    cases = {f.__name__: f for f in (received, refusals, big_bodies, slow_client, many_requests, crowd, full_inbox,
                                     behind_proxy, behind_nginx, connection_limit, sigterm, cannot_start)}
    if len(sys.argv) != 3 or sys.argv[1] not in cases:
        fail(f"usage: {sys.argv[0]} {{{'|'.join(cases)}}} PROGRAM")
    cases[sys.argv[1]](os.path.abspath(sys.argv[2]))
