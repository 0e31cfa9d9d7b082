# Helpers for the window tests: a virtual X display (Xvfb), the program in
# its window there, keys sent through XTEST (xdotool, real key-down and
# key-up events), screenshots of the window (ImageMagick's import), and a
# reference renderer of the VGA text screen written apart from the
# program's own.
#
# The program, run with QBX_WINDOW_FRAMES=FILE, writes each frame it
# presents to FILE: 4000 bytes of cells (character, attribute), the 16
# attribute colours as RGB, the cursor's column, row, first and last scan
# line (FFh FFh when it is not drawn), then the frame's number (70 a
# second). Tests wait on that file, never for a fixed time.
import gzip
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

TIMEOUT = float(os.environ.get("E2E_TIMEOUT", "30"))
WIDTH, HEIGHT = 720, 400
FONT = "/usr/share/consolefonts/default8x16.psf.gz"

# What the VGA shows for 01h-1Fh and 7Fh; the rest of the code page comes
# from Python's own cp437 codec.
_LOW = ("\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c"
        "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")


def cp437_char(b):
    if b == 0 or b == 0xFF:
        return None  # blank
    if b < 0x20:
        return _LOW[b - 1]
    if b == 0x7F:
        return "\u2302"
    return bytes([b]).decode("cp437")


def standard_colors():
    """The 16 standard colours as (r, g, b), read from the one table the
    program has of them (kStandardColors in src/platform/frame.h)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "platform", "frame.h")
    with open(path) as f:
        source = f.read()
    table = re.search(r"kStandardColors\[16\] = \{(.*?)\};", source, re.S)
    colors = [tuple(int(v) for v in c) for c in re.findall(r"\{(\d+), (\d+), (\d+)\}", table.group(1))]
    if len(colors) != 16:
        raise SystemExit(f"{path}: kStandardColors has {len(colors)} colours")
    return colors


def fail(msg):
    print("FAIL: " + msg, file=sys.stderr)
    sys.exit(1)


def wait_until(pred, what, timeout=TIMEOUT):
    end = time.monotonic() + timeout
    while True:
        v = pred()
        if v:
            return v
        if time.monotonic() > end:
            fail("timed out waiting for " + (what() if callable(what) else what))
        time.sleep(0.02)


# ------------------------------------------------------------------ font

def load_font(path=FONT):
    data = gzip.open(path).read()
    if data[:2] != b"\x36\x04":
        raise ValueError("expected a PSF 1 font")
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    table = data[4 + count * height:]
    by_char = {}
    glyph, seq = 0, False
    for i in range(0, len(table) - 1, 2):
        u = table[i] | table[i + 1] << 8
        if u == 0xFFFF:
            glyph, seq = glyph + 1, False
        elif u == 0xFFFE:
            seq = True
        elif not seq:
            by_char.setdefault(chr(u), glyph)
    font = []
    for b in range(256):
        c = cp437_char(b)
        font.append(bytes(16) if c is None else glyphs[by_char[c]])
    return font


# ------------------------------------------------------------------ frames

class Frame:
    def __init__(self, raw):
        self.raw = raw
        self.cells = raw[:4000]
        self.colors = [tuple(raw[4000 + 3 * i:4003 + 3 * i]) for i in range(16)]
        self.cursor_col, self.cursor_row, self.cursor_first, self.cursor_last = raw[4048:4052]
        self.number = struct.unpack("<I", raw[4052:4056])[0]  # the 70 Hz frame it was presented in

    def ch(self, col, row):
        return self.cells[((row - 1) * 80 + col - 1) * 2]

    def attr(self, col, row):
        return self.cells[((row - 1) * 80 + col - 1) * 2 + 1]

    def text(self, col, row, n):
        return "".join(cp437_char(self.ch(col + i, row)) or " " for i in range(n))

    def row(self, row):
        return self.text(1, row, 80)

    def screen_text(self):
        return "\n".join(self.row(r) for r in range(1, 26))


def render(frame, font):
    """The frame as a VGA draws it: RGB bytes, 720 x 400."""
    out = bytearray(WIDTH * HEIGHT * 3)
    for r in range(25):
        for c in range(80):
            ch = frame.cells[(r * 80 + c) * 2]
            at = frame.cells[(r * 80 + c) * 2 + 1]
            fg, bg = bytes(frame.colors[at & 15]), bytes(frame.colors[(at >> 4) & 7])
            cursor = frame.cursor_first != 0xFF and frame.cursor_col == c + 1 and frame.cursor_row == r + 1
            for y in range(16):
                bits = font[ch][y]
                # The ninth column: blank, but the line and block characters
                # C0h-DFh carry their eighth column on into it.
                ninth = bits & 1 if 0xC0 <= ch <= 0xDF else 0
                on = [(bits >> (7 - x)) & 1 for x in range(8)] + [ninth]
                if cursor and frame.cursor_first <= y <= frame.cursor_last:
                    on = [1] * 9
                p = ((r * 16 + y) * WIDTH + c * 9) * 3
                for x in range(9):
                    out[p + 3 * x:p + 3 * x + 3] = fg if on[x] else bg
    return bytes(out)


def cell_means(rgb, width, height, crop=None):
    """The mean colour of each of the 80 x 25 cells of a picture (RGB bytes,
    or the part `crop` = (x, y, w, h) of it), as 2000 RGB triples: how a
    picture drawn at any size compares with the reference render."""
    args = ["convert", "-size", f"{width}x{height}", "-depth", "8", "rgb:-"]
    if crop:
        x, y, w, h = crop
        args += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
    args += ["-filter", "box", "-resize", "80x25!", "-depth", "8", "rgb:-"]
    return subprocess.run(args, input=rgb, capture_output=True, check=True).stdout


def save_png(rgb, width, height, path):
    subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "rgb:-", path],
                   input=rgb, check=True)


# ------------------------------------------------------------------ X

class Display:
    def __init__(self, size="1280x800x24"):
        r, w = os.pipe()
        # -noreset: the server would otherwise start over whenever its last
        # client leaves (each xdotool call), refusing connections meanwhile.
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", size, "-nolisten", "tcp",
                                      "-noreset"],
                                     pass_fds=[w], stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                fail("Xvfb did not start")
            number += chunk
        os.close(r)
        self.name = ":" + number.decode().strip()
        self.bound = set()  # characters given keys of their own

    def close(self):
        self.proc.terminate()
        self.proc.wait()


class App:
    """quilbex-apply --window on `display`, in a working directory of its own."""

    def __init__(self, build, display, args=("--aspect=square",), env=None):
        self.build = build
        self.dir = tempfile.mkdtemp(prefix="qbx-window.")
        self.cwd = os.path.join(self.dir, "cwd")
        os.mkdir(self.cwd)
        self.frames = os.path.join(self.dir, "frames")
        self.display = display
        e = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY",)}
        e.update(DISPLAY=display.name, QBX_WINDOW_FRAMES=self.frames, HOME=self.dir,
                 XDG_STATE_HOME=os.path.join(self.dir, "state"), LC_ALL="C.UTF-8")
        e.update(env or {})
        self.proc = subprocess.Popen([build.program, "--window", *args], cwd=self.cwd,
                                     env=e, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.wid = wait_until(self._find_window, "the window")
        # Under a window manager the window can be found before it is
        # mapped, and cannot take the focus until then.
        self._seen = "nothing seen yet"
        wait_until(self._focus, lambda: f"the window taking the keyboard focus ({self._seen})")
        self.font = load_font()

    def activate(self):
        """Under a window manager: the window made active, as a click would,
        and the keyboard's focus on it."""
        def active():
            if (self.x(["getactivewindow"], check=False).strip() == self.wid
                    and self.x(["getwindowfocus"], check=False).strip() == self.wid):
                return True
            self.x(["windowactivate", self.wid], check=False)
            return False
        wait_until(active, "the window active, with the keyboard focus")

    def x(self, args, check=True):
        env = dict(os.environ, DISPLAY=self.display.name)
        # A key is down from xdotool's press to its release: on a busy
        # machine a descheduled xdotool would hold it past the PC's repeat
        # delay, and the program would rightly type it twice.
        nice = ["nice", "-n", "-10"] if os.geteuid() == 0 else []
        return subprocess.run([*nice, "xdotool", *args], env=env, capture_output=True, text=True, check=check).stdout

    def _focus(self):
        # One look at a time, never one long wait: the focus is asked for
        # only once the window can take it (mapped, which under a window
        # manager can come late), and asked for again on each look until it
        # is there, whoever took it in between.
        # Should the window found first be gone (made again), the
        # process's window is followed.
        env = dict(os.environ, DISPLAY=self.display.name)
        ids = self._windows()
        if ids and self.wid not in ids:
            self.wid = ids[0]
        focus = self.x(["getwindowfocus"], check=False).strip()
        if focus == self.wid:
            return True
        info = subprocess.run(["xwininfo", "-id", self.wid], env=env, capture_output=True, text=True).stdout
        state = next((l.split(":", 1)[1].strip() for l in info.splitlines() if "Map State" in l), "gone")
        self._seen = f"window {self.wid} {state}, focus on {focus or 'nothing'}, windows of the program {ids}"
        if state == "IsViewable":
            self.x(["windowfocus", self.wid], check=False)
        return False

    def _find_window(self):
        if self.proc.poll() is not None:
            fail("the program ended before its window showed: " + self.proc.stderr.read().decode())
        out = self._windows()
        return out[0] if out else None

    def _windows(self):
        # This process's windows only: another program's, or one killed
        # just before that a busy X server has not yet destroyed, would
        # never take the focus.
        return self.x(["search", "--all", "--pid", str(self.proc.pid), "--name", "^quilbex-apply$"],
                      check=False).split()

    def key(self, *names):
        self.x(["key", "--delay", "40", *names])

    def keydown(self, name):
        self.x(["keydown", name])

    def keyup(self, name):
        self.x(["keyup", name])

    def type(self, text):
        # Characters beyond ASCII get keys of their own first, so that
        # xdotool types them as it types letters.
        extra = sorted({c for c in text if ord(c) > 0x7E} - self.display.bound)
        if extra:
            # Latin-1's keysyms are its code points; the rest are 0x1000000 up.
            syms = [hex(ord(c) if ord(c) <= 0xFF else 0x1000000 + ord(c)) for c in extra]
            x_helper(self.build, self.display, "bind", *syms)
            self.display.bound.update(extra)
        self.x(["type", "--delay", "40", text])

    def frame(self):
        try:
            with open(self.frames, "rb") as f:
                raw = f.read()
        except FileNotFoundError:
            return None
        return Frame(raw) if len(raw) == 4056 else None

    def wait_frame(self, pred, what):
        def check():
            f = self.frame()
            return f if f is not None and pred(f) else None
        try:
            return wait_until(check, what)
        except SystemExit:
            f = self.frame()
            if f:
                print("--- screen:\n" + f.screen_text(), file=sys.stderr)
            raise

    def wait_text(self, text, what=None):
        return self.wait_frame(lambda f: text in f.screen_text(), what or repr(text))

    def geometry(self):
        env = dict(os.environ, DISPLAY=self.display.name)
        out = subprocess.run(["xwininfo", "-id", self.wid], env=env, capture_output=True, text=True).stdout
        w = int(out.split("Width:")[1].split()[0])
        h = int(out.split("Height:")[1].split()[0])
        return w, h

    def position(self):
        """The window's top left corner on the screen (its inside, not the
        window manager's frame)."""
        env = dict(os.environ, DISPLAY=self.display.name)
        out = subprocess.run(["xwininfo", "-id", self.wid], env=env, capture_output=True, text=True).stdout
        return (int(out.split("Absolute upper-left X:")[1].split()[0]),
                int(out.split("Absolute upper-left Y:")[1].split()[0]))

    def screenshot(self):
        env = dict(os.environ, DISPLAY=self.display.name)
        return subprocess.run(["import", "-window", self.wid, "-depth", "8", "rgb:-"], env=env,
                              capture_output=True, check=True).stdout

    def matches_reference(self, name, out_dir=None):
        """Waits until the window shows exactly the reference render of the
        frame the program presented; saves both as PNG under out_dir."""
        last = {}

        def same():
            # The frame presented before the screenshot and the one after:
            # with the cursor blinking, the shot may show either.
            f1 = self.frame()
            shot = self.screenshot()
            f2 = self.frame()
            if f1 is None or f2 is None:
                return None
            for f in (f1, f2) if f1.raw != f2.raw else (f1,):
                ref = render(f, self.font)
                last.update(shot=shot, ref=ref, frame=f)
                if shot == ref:
                    return True
            return False
        end = time.monotonic() + TIMEOUT
        while not same():
            if time.monotonic() > end:
                break
            time.sleep(0.05)
        shot, ref = last.get("shot"), last.get("ref")
        if out_dir:
            os.makedirs(out_dir, exist_ok=True)
            if shot and len(shot) == len(ref):
                save_png(shot, WIDTH, HEIGHT, os.path.join(out_dir, name + ".png"))
                save_png(ref, WIDTH, HEIGHT, os.path.join(out_dir, name + "-reference.png"))
        if shot != ref:
            n = sum(1 for i in range(0, min(len(shot or b""), len(ref or b"")), 3) if shot[i:i + 3] != ref[i:i + 3])
            fail(f"{name}: the window differs from the reference render in {n} pixels "
                 f"(window {len(shot or b'') // 3} pixels, reference {len(ref or b'') // 3})")
        return last["frame"]

    def wait_exit(self):
        try:
            out, err = self.proc.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            fail("the program did not end")
        return self.proc.returncode, out, err

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def x_helper(build, display, *args):
    env = dict(os.environ, DISPLAY=display.name)
    subprocess.run([build.x_helper, *args], env=env, check=True)


def close_window(app):
    """The close button, as a window manager passes it on."""
    x_helper(app.build, app.display, "close", app.wid)


class Built:
    """The programs a case runs, as the test is given them: quilbex-apply
    (which starts the window program beside it), the X helper, and the
    library that raises a signal at a rename."""

    def __init__(self, program, x_helper, signal_at_rename):
        self.program, self.x_helper, self.signal_at_rename = (
            os.path.abspath(p) for p in (program, x_helper, signal_at_rename))


def run(cases, screens=None):
    """window_test.py CASE PROGRAM X_HELPER SIGNAL_AT_RENAME: runs one case
    on a display of its own, of the size `screens` gives for it (1280 x 800
    if none)."""
    if len(sys.argv) != 5 or sys.argv[1] not in cases:
        fail(f"usage: {sys.argv[0]} {{{'|'.join(cases)}}} PROGRAM X_HELPER SIGNAL_AT_RENAME")
    name, build = sys.argv[1], Built(*sys.argv[2:])
    display = Display(**({"size": screens[name]} if screens and name in screens else {}))
    try:
        cases[name](build, display)
    finally:
        display.close()
    print("ok: " + name)
