#!/usr/bin/env python3
# The web page in Debian's chromium: what the canvas shows, pixel for pixel
# against the window tests' reference render of the same cells; held keys
# in the info viewer; a typed application offered as a download.
#   web_test.py CASE BUILD_DIR        (QBX_WEB_SHOTS=DIR keeps the PNGs)
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "window"))
from web_lib import Page, fail, run, wait_until  # noqa: E402
# The window tests' journeys take any driver with key() and wait_frame().
from window_test import (ARTIST_FILE, CREDITS, STANDARD, hold_down,  # noqa: E402
                         scrolled_by, to_menu, to_viewer, type_artist_application,
                         type_first_answers)

SHOTS = os.environ.get("QBX_WEB_SHOTS")


def screens(build):
    """Title after the fade, the menu, a form with typed answers and the info screen, as the window draws them."""
    with Page(build).open() as page:
        page.wait_frame(lambda f: f.colors == STANDARD, "the end of the fade")
        page.matches_reference("title", SHOTS)
        to_menu(page)
        page.matches_reference("menu", SHOTS)
        type_first_answers(page)
        page.matches_reference("form", SHOTS)
        # The cursor blinks: both halves come by.
        page.wait_frame(lambda f: f.cursor_first == 13 and f.cursor_last == 14, "the cursor's underline")
        page.wait_frame(lambda f: f.cursor_first == 0xFF, "the cursor's dark half")
    with Page(build).open() as page:
        start = to_viewer(page)
        page.key("Down", "Down", "Down")
        page.wait_frame(lambda f: f.cells != start.cells, "a scroll")
        page.matches_reference("info", SHOTS)
        # Sharp at any whole scale: the canvas is styled pixelated.
        rendering = page.js("return getComputedStyle(document.getElementById('screen')).imageRendering")
        if rendering != "pixelated":
            fail(f"the canvas's image-rendering is {rendering!r}")


def viewer_held(build):
    """ArrowDown held scrolls the info viewer at most one row a frame and stops on keyup."""
    with Page(build).open() as page:
        start = to_viewer(page)
        hold_down(page, start)
        # Let go, it stops: no frame presented for 14 frames' time (at rest
        # the page draws nothing), the viewer short of its end.
        wait_until(lambda: page.js("return performance.now() - Module.qbxPresentedAt") > 200, "the viewer at rest")
        page.frames()
        rest = page.last
        moved = scrolled_by(start, rest)
        if moved is None or moved >= 23:
            fail(f"the viewer kept scrolling after the release ({moved})")
        page.key("Escape")
        page.wait_frame(lambda f: f.text(55, 19, 16) == "apply for artist", "the menu after the viewer")


def application(build):
    """A whole artist application typed in: the download holds the terminal program's bytes, the page keeps a link."""
    with Page(build).open() as page:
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
            page.driver.set_window_size(760, 760)
            page.driver.save_screenshot(os.path.join(SHOTS, "end-page.png"))
        # A new run keeps the file listed until the tab closes.
        page.js("document.getElementById('again').click()")
        page.seen, page.last = 0, None
        page.wait_frame(lambda f: f.colors == STANDARD, "the title of the new run")
        links = page.js("return [...document.querySelectorAll('a.file')].map(a => a.download)")
        if links != [name]:
            fail(f"after starting again the page's links are {links}")


if __name__ == "__main__":
    run({f.__name__: f for f in (screens, viewer_held, application)})
