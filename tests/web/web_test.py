#!/usr/bin/env python3
# The web page in Debian's chromium: what the canvas shows, pixel for pixel
# against the window tests' reference render of the same cells; held keys
# in the info viewer; a typed application offered as a download.
#   web_test.py CASE PAGE_DIR        (QBX_WEB_SHOTS=DIR keeps the PNGs)
import os
import subprocess
import sys
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "window"))
from web_lib import HEIGHT, WIDTH, Page, fail, free_port, render, run, save_png, wait_until  # noqa: E402
from window_lib import cell_means  # noqa: E402
# The window tests' journeys take any driver with key() and wait_frame().
from window_test import (ARTIST_FILE, CREDITS, STANDARD, hold_down, largest,  # noqa: E402
                         scrolled_by, to_menu, to_viewer, type_artist_application, type_first_answers,
                         up_to_the_top)

SHOTS = os.environ.get("QBX_WEB_SHOTS")


def screens(root):
    """Title after the fade, the menu, a form with typed answers and the info screen, as the window draws them."""
    with Page(root).open() as page:
        page.wait_frame(lambda f: f.colors == STANDARD, "the end of the fade")
        page.matches_reference("title", SHOTS)
        to_menu(page)
        page.matches_reference("menu", SHOTS)
        type_first_answers(page)
        page.matches_reference("form", SHOTS)
        # The cursor blinks: both halves come by.
        page.wait_frame(lambda f: f.cursor_first == 13 and f.cursor_last == 14, "the cursor's underline")
        page.wait_frame(lambda f: f.cursor_first == 0xFF, "the cursor's dark half")
    with Page(root).open() as page:
        start = to_viewer(page)
        page.key("Down", "Down", "Down")
        page.wait_frame(lambda f: f.cells != start.cells, "a scroll")
        page.matches_reference("info", SHOTS)


def viewer_held(root):
    """ArrowDown held scrolls the info viewer at most one row a frame and stops on keyup."""
    with Page(root).open() as page:
        start = to_viewer(page)
        hold_down(page, start)
        up_to_the_top(page, start)
        page.key("Escape")
        page.wait_frame(lambda f: f.text(55, 19, 16) == "apply for artist", "the menu after the viewer")


def viewer_taps(root):
    """Eight quick taps of ArrowDown in one batch move the info viewer eight
    rows and no more: ArrowUp after them leaves it seven rows down."""
    with Page(root).open() as page:
        start = to_viewer(page)
        page.taps("Down", 8)
        page.wait_frame(lambda f: scrolled_by(start, f) == 8, "eight rows down")
        page.taps("Up", 1)
        page.wait_frame(lambda f: scrolled_by(start, f) == 7, "seven rows down after ArrowUp")


def at_rest(root):
    """The info screen at rest sleeps in the page until a key comes: half a
    second, 35 frames, without one of the program's sleeps ending (where it
    woke every frame it slept 35 times). A tap after the rest moves it one
    row."""
    with Page(root).open() as page:
        start = to_viewer(page)
        page.js("Module.qbxSleeps = 0; const sleep = Module.qbxSleep;"
                "Module.qbxSleep = (ms) => { Module.qbxSleeps++; return sleep(ms); };")
        wait_until(lambda: page.js("return performance.now() - Module.qbxPresentedAt") > 200, "the viewer at rest")
        before = page.js("return Module.qbxSleeps")
        time.sleep(0.5)
        woke = page.js("return Module.qbxSleeps") - before
        if woke > 1:
            fail(f"the info screen slept {woke} times in half a second at rest")
        page.frames()
        page.taps("Down", 1)
        page.wait_frame(lambda f: scrolled_by(start, f) == 1, "one row down after the rest")


def application(root):
    """A whole artist application typed in: the download holds the terminal program's bytes, the page keeps a link."""
    with Page(root).open() as page:
        to_menu(page)
        type_artist_application(page)
        page.key("Return")
        name = "Zo\u00eb_Ann.QBX"
        path = os.path.join(page.downloads, name)
        wait_until(lambda: os.path.exists(path) and open(path, "rb").read() == ARTIST_FILE
                   or (os.path.exists(path) and fail(f"the download differs:\n{open(path, 'rb').read()!r}")),
                   "the downloaded application")
        page.wait_frame(lambda f: f.text(55, 19, 16) == "apply for artist", "the menu again")
        # The end: the exit lines and the credits line stay, the page offers a new run.
        page.key("Escape")
        page.wait_frame(lambda f: any(f.text(1, r, len(CREDITS)) == CREDITS for r in range(1, 26)),
                        "the credits line")
        wait_until(lambda: page.js("return !document.getElementById('again').hidden"), "the Start again button")
        links = page.js("return [...document.querySelectorAll('a.file')].map(a => a.download)")
        if links != [name]:
            fail(f"the page's links: {links}")
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            page.driver.set_window_size(760, 900)
            page.driver.save_screenshot(os.path.join(SHOTS, "end-page.png"))
        # A new run keeps the file listed until the tab closes.
        page.js("document.getElementById('again').click()")
        page.seen, page.last = 0, None
        page.wait_frame(lambda f: f.colors == STANDARD, "the title of the new run")
        links = page.js("return [...document.querySelectorAll('a.file')].map(a => a.download)")
        if links != [name]:
            fail(f"after starting again the page's links are {links}")


def program():
    """quilbex-apply of the default build, whose web server the served cases run."""
    path = os.environ.get("QBX_PROGRAM", "")
    if not os.access(path, os.X_OK) or not os.access(os.path.join(os.path.dirname(path), "quilbex-apply-web-server"),
                                                     os.X_OK):
        fail(f"no quilbex-apply with its web server at {path!r} (build the default preset first: scripts/setup --test)")
    return path


def served(root):
    """Served by the program's own server: a whole artist application typed in and confirmed lands in the
    inbox, the terminal program's bytes, in a directory of its own, and again when confirmed again; the page
    says it was received and downloads nothing; on leaving, the screen says so instead of where to send the
    file."""
    with Page(root, program()).open() as page:
        to_menu(page)
        type_artist_application(page)
        page.key("Return")
        wait_until(lambda: "received by quilbex" in page.delivery(), "the page saying the application was received")
        dirs = os.listdir(page.server.inbox)
        files = os.listdir(os.path.join(page.server.inbox, dirs[0])) if len(dirs) == 1 else []
        if files != ["Zo\u00eb_Ann.QBX"]:
            fail(f"the inbox holds {dirs}: {files}")
        got = open(os.path.join(page.server.inbox, dirs[0], files[0]), "rb").read()
        if got != ARTIST_FILE:
            fail(f"the file in the inbox differs:\n{got!r}")
        page.wait_frame(lambda f: f.text(55, 19, 16) == "apply for artist", "the menu again")
        # Confirmed again (the same handle, so the same file name): sent again, into a directory of its own.
        page.key("Return")
        page.wait_frame(lambda f: f.cursor_row == 13 and f.text(20, 13, 7) == "Zo\u00eb Ann", "the form again")
        page.key("Escape")
        page.wait_text("Are you done?")
        page.key("Return")
        def second_file():
            others = [d for d in os.listdir(page.server.inbox) if d != dirs[0]]
            path = others and os.path.join(page.server.inbox, others[0], files[0])
            return path if path and os.path.exists(path) else None
        if open(wait_until(second_file, "the second application in the inbox"), "rb").read() != ARTIST_FILE:
            fail("the second file differs")
        page.wait_frame(lambda f: f.text(55, 19, 16) == "apply for artist", "the menu once more")
        page.key("Escape")
        page.wait_frame(lambda f: any(f.text(1, r, len(CREDITS)) == CREDITS for r in range(1, 26)), "the credits line")
        received = "\u25a0 Your application was received by quilbex: nothing to upload."
        last = page.last
        if not any(last.text(1, r, len(received)) == received for r in range(1, 26)):
            fail("the exit lines:\n" + last.screen_text())
        if os.listdir(page.downloads) or page.js("return document.querySelectorAll('a.file').length"):
            fail(f"a download was offered: {os.listdir(page.downloads)}")
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            page.driver.set_window_size(760, 900)
            page.driver.save_screenshot(os.path.join(SHOTS, "served-received.png"))
        if not any("201 an artist application into " + dirs[0] in line for line in page.server.log):
            fail("the server's log:\n" + "\n".join(page.server.log))


def served_server_gone(root):
    """The server stopped while the application is being typed: "yes" says it was not received and
    downloads the file, the terminal program's bytes; on leaving, the screen says where to send it."""
    with Page(root, program()).open() as page:
        to_menu(page)
        type_artist_application(page)
        if page.server.stop() != 0:
            fail("the server did not end cleanly on SIGTERM")
        page.key("Return")
        path = os.path.join(page.downloads, "Zo\u00eb_Ann.QBX")
        wait_until(lambda: os.path.exists(path) and open(path, "rb").read() == ARTIST_FILE, "the downloaded application")
        said = page.delivery()
        if "did not receive" not in said or "downloaded below" not in said:
            fail(f"the page says {said!r}")
        page.wait_frame(lambda f: f.text(55, 19, 16) == "apply for artist", "the menu again")
        page.key("Escape")
        page.wait_frame(lambda f: any(f.text(1, r, len(CREDITS)) == CREDITS for r in range(1, 26)), "the credits line")
        upload = "\u25a0 Don't forget to upload your applyform"
        if not any(page.last.text(1, r, len(upload)) == upload for r in range(1, 26)):
            fail("the exit lines:\n" + page.last.screen_text())
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            page.driver.set_window_size(760, 900)
            page.driver.save_screenshot(os.path.join(SHOTS, "served-server-gone.png"))


def shows_picture(page, name, square):
    """The canvas as the window places its picture: as large as fits in the
    page's room in its shape (window_test.largest), and what the browser
    shows there is the screen (each cell the colour of the reference
    render's); square pixels stay sharp."""
    room = page.js("const r = document.getElementById('room');"
                   "return [r.clientWidth, window.innerHeight - 80, devicePixelRatio]")
    if room[2] != 1:
        fail(f"the browser's devicePixelRatio is {room[2]}")
    _, _, want_w, want_h = largest(room[0], room[1], square)
    last = {}

    def check():
        _, frame = page.canvas()
        r = page.js("const r = document.getElementById('screen').getBoundingClientRect();"
                    "return [r.left, r.top, r.width, r.height]")
        shot = subprocess.run(["convert", "png:-", "-depth", "8", "rgb:-"], input=page.driver.get_screenshot_as_png(),
                              capture_output=True, check=True).stdout
        size = page.js("return [document.documentElement.clientWidth, window.innerHeight]")
        if len(shot) != size[0] * size[1] * 3 or page.frames():
            return None  # a new frame, or a scroll bar: again
        x, y, w, h = (round(v) for v in r)
        got = cell_means(shot, size[0], size[1], (x, y, w, h))
        want = cell_means(render(frame, page.font), WIDTH, HEIGHT)
        last.update(size=(w, h), off=max(abs(a - b) for a, b in zip(got, want)), shot=shot, page=size)
        return (w, h) == (want_w, want_h) and last["off"] <= 16
    try:
        wait_until(check, f"{name}: the picture {want_w} x {want_h}")
    finally:
        if last:
            print(f"{name}: canvas {last['size']}, cells off by at most {last['off']}", file=sys.stderr)
        if SHOTS and last:
            save_png(last["shot"], *last["page"], os.path.join(SHOTS, name + ".png"))
    rendering = page.js("return getComputedStyle(document.getElementById('screen')).imageRendering")
    if square and rendering != "pixelated":
        fail(f"{name}: square pixels drawn with image-rendering {rendering!r}")


def aspect(root):
    """The page draws the screen as the window does: at the 4:3 of a VGA
    monitor unless ?aspect=square asks for square pixels, as large as fits,
    and again so when the browser's window changes size."""
    for query, square in (("", False), ("?aspect=square", True)):
        with Page(root).open(query) as page:
            page.wait_frame(lambda f: f.colors == STANDARD, "the end of the fade")
            shows_picture(page, "aspect" + query.replace("?aspect=", "-"), square)
            page.driver.set_window_size(1000, 900)
            shows_picture(page, "aspect" + query.replace("?aspect=", "-") + "-resized", square)


def served_files(root):
    """The directory the page is served from holds the page and nothing
    else: no build files (CMakeCache.txt, compile_commands.json,
    build.ninja) are served with it."""
    names = sorted(os.listdir(root))
    if names != ["index.html", "quilbex-apply.js", "quilbex-apply.wasm"]:
        fail(f"the page's directory {root} holds {names}")
    port = free_port()
    server = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1", str(port), "-d", root],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        def status(name):
            try:
                return urllib.request.urlopen(f"http://127.0.0.1:{port}/{name}", timeout=5).status
            except urllib.error.HTTPError as e:
                return e.code
            except OSError:
                return None  # not listening yet
        wait_until(lambda: status("index.html") == 200, "the page served")
        for name in ("CMakeCache.txt", "compile_commands.json", "build.ninja", "../CMakeCache.txt"):
            if status(name) != 404:
                fail(f"{name}: status {status(name)}, not 404")
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    run({f.__name__: f for f in (screens, viewer_held, viewer_taps, at_rest, application, aspect, served_files, served,
                                 served_server_gone)})
