# Helpers for the web page's tests: the page served from 127.0.0.1 by
# Python's static file server, Debian's chromium in headless mode driven by
# Selenium through Debian's chromedriver, real keydown and keyup events.
#
# The page, opened as index.html#test, keeps every frame it presents in
# Module.qbxFrames, in the window host's frame record (cells, colours, the
# cursor drawn, the 70 Hz frame number), so the window tests' Frame and
# reference renderer read it; tests wait on those frames, never for a
# fixed time.
import base64
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
from window_lib import TIMEOUT, WIDTH, HEIGHT, Frame, fail, load_font, render, save_png, wait_until  # noqa: E402,F401

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

KEYS = {"Down": Keys.ARROW_DOWN, "Up": Keys.ARROW_UP, "Return": Keys.ENTER, "Escape": Keys.ESCAPE,
        "space": " ", "Tab": Keys.TAB, "BackSpace": Keys.BACKSPACE, "PgDn": Keys.PAGE_DOWN}


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class WebServer:
    """The program's own web server (quilbex-apply --serve-web) on 127.0.0.1,
    serving the page in `root` with an inbox of its own; its log is read as
    it comes."""

    def __init__(self, program, root, work_dir):
        self.inbox = os.path.join(work_dir, "inbox")
        os.mkdir(self.inbox)
        self.proc = subprocess.Popen([program, "--serve-web", "127.0.0.1:0", "--inbox", self.inbox, "--page", root],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.log = []
        threading.Thread(target=self._read, daemon=True).start()
        line = wait_until(lambda: next((x for x in list(self.log) if "serving the page" in x), None),
                          "the web server's first line")
        self.port = int(line.split("http://127.0.0.1:")[1].split("/")[0])

    def _read(self):
        for raw in self.proc.stderr:
            self.log.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def stop(self):
        """SIGTERM, as systemd stops it: exit status 0."""
        if self.proc.poll() is None:
            self.proc.terminate()
        return self.proc.wait(timeout=TIMEOUT)

    def terminate(self):
        self.stop()

    def wait(self):
        return self.proc.wait(timeout=TIMEOUT)


class Page:
    """The page in a fresh browser, served from `root`, the page's directory
    (build/web/page): by Python's static file server, or with `program`
    (quilbex-apply of the default build) by the program's own web server
    (self.server.inbox is its inbox)."""

    def __init__(self, root, program=None):
        self.dir = tempfile.mkdtemp(prefix="qbx-web-")
        self.downloads = os.path.join(self.dir, "downloads")
        os.mkdir(self.downloads)
        if program:
            self.server = WebServer(program, root, self.dir)
            self.port = self.server.port
        else:
            self.port = free_port()
            self.server = subprocess.Popen(
                [sys.executable, "-m", "http.server", "--bind", "127.0.0.1", str(self.port), "-d", root],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.url = f"http://127.0.0.1:{self.port}/"
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1600,1000",
                  f"--user-data-dir={os.path.join(self.dir, 'profile')}"):
            options.add_argument(a)
        options.add_experimental_option("prefs", {"download.default_directory": self.downloads,
                                                  "download.prompt_for_download": False})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": self.downloads})
        self.font = load_font()
        self.seen = 0
        self.last = None
        # The server answers once it listens.
        wait_until(self._serving, "the page's server")

    def _serving(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
            return True
        except OSError:
            return False

    def open(self, query=""):
        self.driver.get(self.url + "index.html" + query + "#test")
        return self

    def delivery(self):
        """What the page says about sending the application."""
        return self.js("return document.getElementById('delivery').textContent")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    # ---------------------------------------------------------- keys
    def key(self, *names):
        for n in names:
            ActionChains(self.driver).send_keys(KEYS.get(n, n)).perform()

    def keydown(self, name):
        ActionChains(self.driver).key_down(KEYS.get(name, name)).perform()

    def keyup(self, name):
        ActionChains(self.driver).key_up(KEYS.get(name, name)).perform()

    def taps(self, name, count):
        """`count` taps of a key in one batch, each press and release together."""
        chain = ActionChains(self.driver)
        for _ in range(count):
            chain.key_down(KEYS.get(name, name)).key_up(KEYS.get(name, name))
        chain.perform()

    def type(self, text):
        ActionChains(self.driver).send_keys(text).perform()

    # ---------------------------------------------------------- frames
    def frames(self):
        """The frames presented since the last call, oldest first."""
        got = self.js("const f = (Module.qbxFrames || []).slice(arguments[0]);"
                      "return f.map(a => { let s = ''; for (const b of a) s += String.fromCharCode(b); return btoa(s); });",
                      self.seen)
        self.seen += len(got)
        out = [Frame(base64.b64decode(g)) for g in got]
        if out:
            self.last = out[-1]
        return out

    def wait_frame(self, pred, what):
        """The first frame presented (from the last one seen on) that `pred` accepts."""
        def check():
            candidates = ([self.last] if self.last else []) + self.frames()
            for f in candidates:
                if pred(f):
                    return f
            return None
        return wait_until(check, what)

    def wait_text(self, text, what=None):
        return self.wait_frame(lambda f: text in f.screen_text(), what or repr(text))

    def canvas(self):
        """The card's pixels (RGB, 720 x 400) as the canvas holds them once
        drawn, and the frame they were drawn from. The canvas holds each of
        them as k x k pixels: all k x k must be the same."""
        got = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "requestAnimationFrame(() => requestAnimationFrame(() => {"
            "  const c = document.getElementById('screen'), k = c.width / 720;"
            "  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            "  let s = '', blocks = true;"
            "  for (let y = 0; y < c.height; y += k) for (let x = 0; x < c.width; x += k) {"
            "    const i = (y * c.width + x) * 4;"
            "    s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);"
            "    for (let v = 0; v < k; v++) for (let u = 0; u < k; u++) {"
            "      const j = ((y + v) * c.width + x + u) * 4;"
            "      if (d[j] !== d[i] || d[j + 1] !== d[i + 1] || d[j + 2] !== d[i + 2]) blocks = false;"
            "    }"
            "  }"
            "  const f = Module.qbxFrames[Module.qbxFrames.length - 1]; let t = '';"
            "  for (const b of f) t += String.fromCharCode(b);"
            "  done([btoa(s), btoa(t), c.width, c.height, blocks]);"
            "}));")
        width, height, blocks = got[2], got[3], got[4]
        if width % WIDTH or height * WIDTH != width * HEIGHT:
            fail(f"the canvas is {width} x {height}, no whole multiple of {WIDTH} x {HEIGHT}")
        if not blocks:
            fail(f"the canvas ({width} x {height}) blends the card's pixels")
        return base64.b64decode(got[0]), Frame(base64.b64decode(got[1]))

    def matches_reference(self, name, out_dir=None):
        """Waits until the canvas shows exactly the window tests' reference
        render of the frame the page presented last; saves both as PNG and
        a screenshot of the whole page under out_dir."""
        last = {}

        def same():
            shot, frame = self.canvas()
            ref = render(frame, self.font)
            last.update(shot=shot, ref=ref, frame=frame)
            return shot == ref
        end = time.monotonic() + TIMEOUT
        while not same() and time.monotonic() < end:
            time.sleep(0.05)
        shot, ref = last["shot"], last["ref"]
        if out_dir:
            os.makedirs(out_dir, exist_ok=True)
            save_png(shot, WIDTH, HEIGHT, os.path.join(out_dir, name + ".png"))
            save_png(ref, WIDTH, HEIGHT, os.path.join(out_dir, name + "-reference.png"))
            self.driver.save_screenshot(os.path.join(out_dir, name + "-page.png"))
        if shot != ref:
            n = sum(1 for i in range(0, len(ref), 3) if shot[i:i + 3] != ref[i:i + 3])
            fail(f"{name}: the canvas differs from the reference render in {n} pixels")
        return last["frame"]

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.server.terminate()
            self.server.wait()
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def run(cases):
    if len(sys.argv) != 3 or sys.argv[1] not in cases:
        fail(f"usage: {sys.argv[0]} {{{'|'.join(cases)}}} PAGE_DIR")
    for tool in (CHROMIUM, CHROMEDRIVER):
        if not shutil.which(tool):
            fail(f"{tool} is missing (Debian packages chromium, chromium-driver: scripts/setup --test web)")
    cases[sys.argv[1]](sys.argv[2])
