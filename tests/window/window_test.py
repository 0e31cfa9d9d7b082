#!/usr/bin/env python3
# The window host on a virtual X display: what the window shows, pixel for
# pixel against a reference render of the same cells; held keys in the
# info viewer; a typed application reaching its file; every way out.
#   window_test.py CASE BUILD_DIR        (QBX_WINDOW_SHOTS=DIR keeps the PNGs)
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_lib import (HEIGHT, WIDTH, App, cell_means, close_window, fail, render, run, save_png,  # noqa: E402
                        standard_colors, wait_until, x_helper)

SHOTS = os.environ.get("QBX_WINDOW_SHOTS")

# The 16 colours of mode 3 once the fade has ended: the program's own table
# (kStandardColors in src/platform/frame.h), read from its source.
STANDARD = standard_colors()


def to_menu(app):
    app.wait_frame(lambda f: f.colors == STANDARD, "the end of the fade")
    app.key("space")
    app.wait_frame(lambda f: f.text(55, 19, 16) == "apply for artist" and f.attr(55, 19) == 0x38, "the menu")


def to_first_field(app):
    """The artist form, the cursor on its first field."""
    to_menu(app)
    app.key("Return")
    app.wait_frame(lambda f: (f.cursor_col, f.cursor_row) == (20, 13), "the first field")


def to_viewer(app):
    to_menu(app)
    app.key("Down", "Down")
    app.wait_frame(lambda f: f.attr(55, 21) == 0x38, "the bar on the info item")
    app.key("Return")
    return app.wait_frame(in_viewer, "the info screen")


def in_viewer(f):
    return "apply for artist" not in f.screen_text() and f.row(25).strip() != ""


CREDITS = "\u25a0 Code by : mrk/quilbex"


def at_exit_screen(app, closed=False):
    """The exit lines and the credits line written, the cursor shown below
    them (and below the lines naming files written): the program has ended
    and the window waits for a key. With `closed`, the window has closed
    since: its last frame may have come in the dark half of the cursor's
    blink, so the cursor need only stand below the line."""
    def done(f):
        rows = [r for r in range(1, 26) if f.text(1, r, len(CREDITS)) == CREDITS]
        return (rows and f.cursor_row > rows[0] and (closed or f.cursor_first != 0xFF)
                and all(f.attr(c, rows[0]) == 0x08 for c in range(1, len(CREDITS) + 1)))
    return app.wait_frame(done, "the credits line and the cursor after it")


def scrolled_by(before, after):
    """How many rows the info window (rows 2-25) moved up from `before`."""
    rows_b = [before.row(r) for r in range(2, 26)]
    rows_a = [after.row(r) for r in range(2, 26)]
    for k in range(0, 24):
        if rows_a[:24 - k] == rows_b[k:]:
            return k
    return None


def hold_down(app, start):
    """Down held until ten rows have scrolled, then let go: never more than
    one row a frame (each sample has moved at most as many rows as frames
    have passed since the first)."""
    app.keydown("Down")
    samples = []

    def sample(f):
        moved = scrolled_by(start, f)
        if moved:
            samples.append((f.number, moved))
        return (moved or 0) >= 10
    app.wait_frame(sample, "ten rows scrolled while Down is held")
    app.keyup("Down")
    first = samples[0]
    for number, moved in samples:
        if moved - first[1] > number - first[0]:
            fail(f"{moved - first[1]} rows in {number - first[0]} frames: {samples}")


def up_to_the_top(app, start):
    """After hold_down: once let go, the window stops. Up, held at once,
    brings it back to the top, and on the way it never went a page down."""
    furthest = [0]

    def back_at_top(f):
        moved = scrolled_by(start, f)
        if moved is None:
            fail("the viewer scrolled more than a page after the release")
        furthest[0] = max(furthest[0], moved)
        return f.cells == start.cells
    app.keydown("Up")
    app.wait_frame(back_at_top, "the top again while Up is held")
    app.keyup("Up")
    if furthest[0] >= 23:
        fail(f"the viewer kept scrolling after the release ({furthest[0]} rows)")


def screens(build, display):
    """Title after the fade, the menu and the info screen, as a VGA draws them."""
    with App(build, display) as app:
        if app.geometry() != (720, 400):
            fail(f"the square-pixel window is {app.geometry()}, not 720 x 400")
        app.wait_frame(lambda f: f.colors == STANDARD, "the end of the fade")
        app.matches_reference("title", SHOTS)
        to_menu(app)
        app.matches_reference("menu", SHOTS)
        app.key("Down", "Down", "Return")
        start = app.wait_frame(in_viewer, "the info screen")
        app.key("Down", "Down", "Down")  # scrolled a little
        app.wait_frame(lambda f: f.cells != start.cells, "a scroll")
        app.matches_reference("info", SHOTS)


ANSWERS = ["Zo\u00eb Ann", "ZA", "Zo\u00eb Annerstedt", "17", "Storgatan 5", "Malm\u00f6, Sweden"]


def type_first_answers(app):
    """From the menu with "apply for artist" chosen: ANSWERS typed into the
    first fields, the cursor left on the phone number field."""
    app.key("Return")
    for i, answer in enumerate(ANSWERS):
        app.wait_frame(lambda f, i=i: (f.cursor_col, f.cursor_row) == (20, 13 + i), f"field {i + 1}")
        app.type(answer)
        app.wait_frame(lambda f, i=i, a=answer: f.text(20, 13 + i, len(a)) == a, f"answer {i + 1} on screen")
        app.key("Return")
    app.wait_frame(lambda f: (f.cursor_col, f.cursor_row) == (20, 19), "the phone number field")


def form(build, display):
    """The artist form's first page with typed answers, the cursor blinking on the next field."""
    with App(build, display) as app:
        to_menu(app)
        type_first_answers(app)
        app.matches_reference("form", SHOTS)
        # Both halves of the blink come by.
        app.wait_frame(lambda f: f.cursor_first == 13 and f.cursor_last == 14, "the cursor's underline, lines 13-14")
        app.wait_frame(lambda f: f.cursor_first == 0xFF, "the cursor's dark half")


def layout(build, display):
    """On a German keyboard the layout's characters arrive in code page 437
    (ö where a US keyboard has ;), and y and z as that layout types them."""
    env = dict(os.environ, DISPLAY=display.name)
    subprocess.run(["setxkbmap", "de"], env=env, check=True)
    with App(build, display) as app:
        to_first_field(app)
        app.key("odiaeresis", "adiaeresis", "udiaeresis", "y", "z", "shift+odiaeresis")
        want = bytes([0x94, 0x84, 0x81]) + b"yz" + bytes([0x99])
        f = app.wait_frame(lambda f: f.cells[(12 * 80 + 19) * 2:(12 * 80 + 25) * 2:2] == want,
                           "\u00f6\u00e4\u00fcyz\u00d6 in the field")
        if (f.cursor_col, f.cursor_row) != (26, 13):
            fail(f"the cursor at {f.cursor_col},{f.cursor_row} after six characters")


def typematic(build, display):
    """A key held in a form repeats as a PC's does, and stops on release: a
    y typed after the release, and a z once the y shows, follow the x's
    with nothing between."""
    with App(build, display) as app:
        to_first_field(app)
        app.keydown("x")
        app.wait_frame(lambda f: f.text(20, 13, 5) == "xxxxx", "five x from one held key")
        app.keyup("x")
        app.key("y")
        app.wait_frame(lambda f: "y" in f.text(20, 13, 25), "the y after the release")
        app.key("z")
        rest = app.wait_frame(lambda f: "z" in f.text(20, 13, 25), "the z after the y")
        typed = rest.text(20, 13, 25).rstrip(".")
        xs = len(typed) - 2
        if not 5 <= xs <= 23 or typed != "x" * xs + "yz":
            fail(f"after the release the field holds {rest.text(20, 13, 25)!r}")


def viewer_held(build, display):
    """Held keys scroll the info viewer while down and stop on release."""
    with App(build, display) as app:
        start = to_viewer(app)
        hold_down(app, start)
        up_to_the_top(app, start)
        app.key("Escape")
        app.wait_frame(lambda f: f.text(55, 19, 16) == "apply for artist", "the menu after the viewer")


def viewer_taps(build, display):
    """Eight quick taps in one batch, each press and release together (as a
    script or a slow link gives them), move the info viewer eight rows and
    no more: Up after them leaves it seven rows down."""
    with App(build, display) as app:
        start = to_viewer(app)
        app.x(["key", "--delay", "0", *["Down"] * 8])
        app.wait_frame(lambda f: scrolled_by(start, f) == 8, "eight rows down")
        app.x(["key", "--delay", "0", "Up"])
        app.wait_frame(lambda f: scrolled_by(start, f) == 7, "seven rows down after Up")


def wake_ups(pid):
    """Times the process has been switched to, all its threads."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            total += sum(int(line.split()[1]) for line in f if "ctxt_switches" in line)
    return total


def at_rest(build, display):
    """The info screen at rest wakes for nothing (no cursor blinks there):
    half a second, 35 frames, without a wake-up; where it woke every frame
    it had 35. A tap after the rest is seen."""
    with App(build, display) as app:
        start = to_viewer(app)
        # The viewer may still be settling after the keys that opened it:
        # look at half-second spans until one is quiet; a program that
        # wakes every frame never has one.
        spans = []
        while len(spans) < 20:
            before = wake_ups(app.proc.pid)
            time.sleep(0.5)
            spans.append(wake_ups(app.proc.pid) - before)
            if spans[-1] <= 2:
                break
        else:
            fail(f"the info screen never rested: wake-ups in each half second {spans}")
        # A tap moves it a row; two where the tap's release reached the
        # window a frame after its press (a loaded machine can part them),
        # as for a key held over two frames.
        app.key("Down")
        moved = scrolled_by(start, app.wait_frame(lambda f: (scrolled_by(start, f) or 0) >= 1, "a row down after the rest"))
        if moved > 2:
            fail(f"one tap after the rest moved the info screen {moved} rows")


# A whole artist application: each page's fields (column, row, answer)
# as typed, and the file the terminal program writes for those keys.
ARTIST_PAGES = [
    [(20, 13, "Zo\u00eb Ann"), (20, 14, "ZA "), (20, 15, "Zo\u00eb Annerstedt"), (20, 16, "17"),
     (20, 17, "Storgatan 5"), (20, 18, "Malm\u00f6, Sweden"), (20, 19, "+46 40 555 0123"),
     (20, 20, "zoe@example.se")],
    [(22, 13, "y"), (22, 14, "Cold Caf\u00e9 BBS"), (22, 15, "+46 40 555 0199"), (22, 16, ""),
     (22, 17, "quilbex"), (22, 18, "5"), (22, 20, "ansi & ascii")],
    [(2, 17, "I draw logos."), (2, 18, ""), (2, 19, ""), (2, 20, "Thanks!")],
]
_ARTIST_QA = [("handle", "Zo\u00eb Ann"), ("abbreviation", "ZA "), ("real name", "Zo\u00eb Annerstedt"), ("age", "17"),
              ("street address", "Storgatan 5"), ("city, country", "Malm\u00f6, Sweden"),
              ("phone number", "+46 40 555 0123"), ("e-mail", "zoe@example.se"), ("are you a sysop", "y"),
              ("boardname", "Cold Caf\u00e9 BBS"), ("board number", "+46 40 555 0199"), ("previous groups", ""),
              ("active groups", "quilbex"), ("years drawing", "5"), ("what do you draw", "ansi & ascii"),
              ("info #1", "I draw logos."), ("info #2", ""), ("info #3", ""), ("info #4", "Thanks!")]
ARTIST_FILE = ("applying for artist : \r\n" + "".join(f"{q}\r\n    > {a}\r\n" for q, a in _ARTIST_QA)).encode("cp437")


def type_artist_application(app):
    """From the menu with "apply for artist" chosen: every field of ARTIST_PAGES
    typed and left with Enter, until the form asks "Are you done?"."""
    app.key("Return")
    for fields in ARTIST_PAGES:
        for col, row, text in fields:
            app.wait_frame(lambda f, c=col, r=row: (f.cursor_col, f.cursor_row) == (c, r), f"the cursor at {col},{row}")
            if text:
                app.type(text)
                app.wait_frame(lambda f, c=col, r=row, t=text: f.text(c, r, len(t)) == t, f"{text!r} typed")
            app.key("Return")
    app.wait_text("Are you done?")


def application(build, display):
    """A whole artist application typed into the window reaches its file byte for byte."""
    with App(build, display) as app:
        to_menu(app)
        type_artist_application(app)
        app.key("Return")
        path = os.path.join(app.cwd, "Zo\u00eb_Ann.QBX")
        wait_until(lambda: os.path.exists(path), "the application file")
        app.wait_frame(lambda f: f.text(55, 19, 16) == "apply for artist", "the menu again")
        got = open(path, "rb").read()
        if got != ARTIST_FILE:
            fail(f"the file differs:\n{got!r}\nexpected:\n{ARTIST_FILE!r}")
        app.key("Escape")
        saved = "quilbex-apply: saved " + path
        f = at_exit_screen(app)
        if f.row(f.cursor_row - 1).rstrip() != saved:
            fail(f"the line above the cursor is {f.row(f.cursor_row - 1)!r}, not {saved!r}")
        app.key("space")
        code, out, _ = app.wait_exit()
        if code != 0 or out.decode().splitlines()[-1] != saved:
            fail(f"exit code {code} after quitting, standard output {out!r}")


def exits(build, display):
    """Quit, the close button, a run-time error, Ctrl-C and Ctrl-Break: exit codes and what stays behind."""
    # Quit: the exit lines stay in the window (and go to standard output)
    # until a key; Alt-Enter there is full screen, not that key.
    with App(build, display) as app:
        to_menu(app)
        app.key("Escape")
        at_exit_screen(app)
        out_line = "\u25a0 Or email it to : apply@quilbex.example"
        if app.proc.poll() is not None:
            fail("the window closed before a key")
        app.key("alt+Return")
        wait_until(lambda: app.proc.poll() is not None or app.geometry() == (1280, 800), "the full screen")
        if app.proc.poll() is not None:
            fail("Alt-Enter closed the window")
        app.key("space")
        code, out, err = app.wait_exit()
        if code != 0 or out_line not in out.decode() or "saved" in out.decode():
            fail(f"quit: exit code {code}, standard output {out!r}, error output {err!r}")
    # A key struck while the credits line plays closes the window once the
    # line has ended: no second key is needed.
    with App(build, display) as app:
        to_menu(app)
        app.key("Escape")

        def credits_playing(f):
            return any(f.text(1, r, 6) == CREDITS[:6] and any(f.attr(c, r) != 0x08 for c in range(1, len(CREDITS) + 1))
                       for r in range(1, 26))
        app.wait_frame(credits_playing, "the credits line playing")
        app.key("space")
        code, out, _ = app.wait_exit()
        if code != 0 or CREDITS not in out.decode():
            fail(f"a key during the credits: exit code {code}, standard output {out!r}")
        at_exit_screen(app, closed=True)  # the last frame shown: the whole line, then the close
    # After the exit sequence, the close button closes as a key does.
    with App(build, display) as app:
        to_menu(app)
        app.key("Escape")
        at_exit_screen(app)
        close_window(app)
        code, _, _ = app.wait_exit()
        if code != 0:
            fail(f"closing the window after the exit sequence: exit code {code}")
    # The close button at any other moment: at once, as a hang-up.
    with App(build, display) as app:
        to_first_field(app)
        app.type("half")
        app.wait_frame(lambda f: f.text(20, 13, 4) == "half", "typed text")
        close_window(app)
        code, _, _ = app.wait_exit()
        if code != -signal.SIGHUP:
            fail(f"the close button: exit {code}, not a hang-up")
        if os.listdir(app.cwd):
            fail(f"files left behind: {os.listdir(app.cwd)}")
    # A file that cannot be written: DOS's message at the cursor, in the
    # window until a key, and on standard output; its number is the status.
    with App(build, display) as app:
        os.mkdir(os.path.join(app.cwd, "x.QBX"))
        to_first_field(app)
        app.type("x")
        app.key("Return")
        app.wait_frame(lambda f: f.cursor_row == 14, "the second field")
        app.key("Escape")
        app.wait_text("Are you done?")
        app.key("Return")
        kept = "quilbex-apply: the answers are kept in " + os.path.join(app.dir, "state", "quilbex-apply", "x.QBX")
        def error_and_kept(f):
            rows = [r for r in range(1, 26) if f.row(r).startswith("Runtime error 005 at ")]
            # Below it, wrapped at 80 columns as DOS would.
            return rows and "".join(f.row(r) for r in range(rows[0] + 1, 26)).rstrip() == kept
        app.wait_frame(error_and_kept, "the run-time error and where the answers are kept")
        if app.proc.poll() is not None:
            fail("the window closed before a key")
        app.key("space")
        code, out, _ = app.wait_exit()
        lines = out.decode().splitlines()
        if code != 5 or len(lines) != 2 or not lines[0].startswith("Runtime error 005 at ") or lines[1] != kept:
            fail(f"a run-time error: exit code {code}, standard output {out!r}")
    # Ctrl-C and Ctrl-Break at the menu and in a form.
    for keys in ("ctrl+c", "ctrl+Pause"):
        with App(build, display) as app:
            to_menu(app)
            app.key(keys)
            code, out, _ = app.wait_exit()
            if code != 255 or out.decode().strip() != "^C":
                fail(f"{keys}: exit code {code}, standard output {out!r}")
    # A signal just as the file is about to be renamed into place (a
    # preloaded rename() raises it): the run ends by it, no temporary file
    # left behind.
    shim = build.signal_at_rename
    with App(build, display, env={"LD_PRELOAD": shim, "QBX_SIGNAL_AT_RENAME": str(int(signal.SIGTERM)),
                                  "ASAN_OPTIONS": "verify_asan_link_order=0"}) as app:
        to_first_field(app)
        app.key("Escape")
        app.wait_text("Are you done?")
        app.key("Return")
        code, _, _ = app.wait_exit()
        if code != -signal.SIGTERM or os.listdir(app.cwd):
            fail(f"a signal before the rename: exit {code}, left behind {os.listdir(app.cwd)}")


def no_display(build, display):
    """No display, or no font (none there, or a FIFO no one writes to): one
    clear line on standard error, exit code 1."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    fifo_dir = tempfile.mkdtemp(prefix="qbx-window.")
    fifo = os.path.join(fifo_dir, "font.psf")
    os.mkfifo(fifo)
    cases = [
        (env, "no display"),
        (dict(env, DISPLAY=display.name, QBX_FONT="/nonexistent/font.psf.gz"), "font"),
        (dict(env, DISPLAY=display.name, QBX_FONT=fifo), fifo + ": not a regular file"),
        (dict(env, DISPLAY=":999"), "cannot open a window on display :999"),
    ]
    for e, words in cases:
        p = subprocess.run([build.program, "--window"], env=e, capture_output=True,
                           text=True, timeout=30)
        lines = p.stderr.splitlines()
        if p.returncode != 1 or len(lines) != 1 or words not in lines[0] or p.stdout:
            fail(f"{words}: exit {p.returncode}, stderr {p.stderr!r}, stdout {p.stdout!r}")
    shutil.rmtree(fifo_dir)


def start_window_manager(display):
    env = dict(os.environ, DISPLAY=display.name)
    wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def ready():
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True, text=True)
        return "window id" in out.stdout
    wait_until(ready, "the window manager")
    return wm


def x_numbers(display, args, name):
    """The numbers of an X property (xprop ARGS NAME)."""
    env = dict(os.environ, DISPLAY=display.name)
    out = subprocess.run(["xprop", *args, name], env=env, capture_output=True, text=True).stdout
    return [int(n) for n in out.split("=", 1)[1].replace(",", " ").split()] if "=" in out else None


def largest(width, height, square):
    """Where the picture belongs in a window of width x height: as large as
    fits in its shape (square pixels: whole multiples of 720 x 400 where
    one fits), centred. (x, y, w, h)."""
    if square and width >= WIDTH and height >= HEIGHT:
        k = min(width // WIDTH, height // HEIGHT)
        w, h = WIDTH * k, HEIGHT * k
    else:
        across, down = (9, 5) if square else (4, 3)
        units = min(width // across, height // down)
        w, h = units * across, units * down
    return (width - w) // 2, (height - h) // 2, w, h


def shows_picture(app, name, square=False):
    """Waits until the window shows the screen where it belongs (largest()):
    each of its 80 x 25 cells the colour of the reference render's (the
    picture is smoothed to its size, so a cell's mean colour, not its
    pixels), nothing but black around it."""
    last = {}

    def check():
        before = app.frame()
        shot = app.screenshot()
        if before is None or app.frame().raw != before.raw:
            return None
        w, h = app.geometry()
        if len(shot) != w * h * 3:
            return None  # resized in between
        x, y, pw, ph = largest(w, h, square)
        got = cell_means(shot, w, h, (x, y, pw, ph))
        want = cell_means(render(before, app.font), WIDTH, HEIGHT)
        off = max(abs(a - b) for a, b in zip(got, want))
        rows = [shot[r * w * 3:(r + 1) * w * 3] for r in range(h)]
        around = b"".join(rows[:y] + rows[y + ph:]) + b"".join(r[:x * 3] + r[(x + pw) * 3:] for r in rows[y:y + ph])
        last.update(shot=shot, size=(w, h), off=off, lit=sum(1 for b in around if b))
        return off <= 16 and last["lit"] == 0
    try:
        wait_until(check, f"{name}: the picture in its place")
    finally:
        if SHOTS and "shot" in last:
            save_png(last["shot"], *last["size"], os.path.join(SHOTS, name + ".png"))
        if last:
            print(f"{name}: {last['size']}, cells off by at most {last['off']}, {last['lit']} bytes lit around",
                  file=sys.stderr)


def full_screen_and_back(app, name):
    """Alt-Enter: the whole screen, the picture in the middle; keys still
    reach the program; Alt-Enter again: the window as it was."""
    windowed = app.geometry(), app.position()
    app.key("alt+Return")
    wait_until(lambda: (app.geometry(), app.position()) == ((1920, 1080), (0, 0)), "the full screen")
    shows_picture(app, name + "-full-screen")
    bar = next(r for r in range(19, 23) if app.frame().attr(55, r) == 0x38)
    app.key("Down")
    app.wait_frame(lambda f: f.attr(55, bar + 1) == 0x38, "the bar on the next item, still in the menu")
    app.key("alt+Return")
    wait_until(lambda: (app.geometry(), app.position()) == windowed, f"the window again at {windowed}")
    shows_picture(app, name + "-again")


def sizing(build, display, wm):
    """On a 1920 x 1080 desktop the 4:3 window opens as large as the work
    area holds. The user resizes it, maximises it (with a window manager)
    and switches to full screen and back with Alt-Enter, which the program
    never sees: the picture is always as large as fits in its shape,
    centred on black."""
    manager = start_window_manager(display) if wm else None
    try:
        with App(build, display, args=()) as app:
            if wm:
                app.activate()
            app.wait_frame(lambda f: f.colors == STANDARD, "the end of the fade")
            work = x_numbers(display, ["-root"], "_NET_WORKAREA")[:4] if wm else [0, 0, 1920, 1080]
            left, right, top, bottom = (x_numbers(display, ["-id", app.wid], "_NET_FRAME_EXTENTS") if wm
                                        else [0, 0, 0, 0])
            w, h = app.geometry()
            if w * 3 != h * 4 or w + left + right > work[2] or h + top + bottom > work[3] or h < work[3] * 0.95:
                fail(f"the window opened at {w} x {h} (frame {left},{right},{top},{bottom}) in a work area "
                     f"of {work[2]} x {work[3]}")
            shows_picture(app, "open")
            app.key("space")
            app.wait_frame(lambda f: f.text(55, 19, 16) == "apply for artist", "the menu")
            app.x(["windowsize", app.wid, "1600", "900"])
            wait_until(lambda: app.geometry() == (1600, 900), "the window resized to 1600 x 900")
            shows_picture(app, "resized")
            full_screen_and_back(app, "resized")
            if wm:
                x_helper(build, display, "maximize", app.wid)

                def fills_work_area():
                    # The frame changes too: a maximised window has no side borders.
                    left, right, top, bottom = x_numbers(display, ["-id", app.wid], "_NET_FRAME_EXTENTS")
                    return app.geometry() == (work[2] - left - right, work[3] - top - bottom)
                wait_until(fills_work_area, "the window maximised")
                shows_picture(app, "maximised")
                full_screen_and_back(app, "maximised")
        if not wm:
            # Square pixels: whole multiples of 720 x 400, even in a
            # window resized to no multiple.
            with App(build, display) as app:
                app.wait_frame(lambda f: f.colors == STANDARD, "the end of the fade")
                if app.geometry() != (1440, 800):
                    fail(f"the square-pixel window opened at {app.geometry()}, not 1440 x 800")
                shows_picture(app, "square", square=True)
                app.x(["windowsize", app.wid, "1000", "700"])
                wait_until(lambda: app.geometry() == (1000, 700), "the window resized to 1000 x 700")
                shows_picture(app, "square-resized", square=True)
    finally:
        if manager:
            manager.terminate()
            manager.wait()


def sizing_wm(build, display):
    sizing(build, display, wm=True)


def sizing_bare(build, display):
    sizing(build, display, wm=False)


if __name__ == "__main__":
    run({f.__name__: f for f in (screens, form, layout, typematic, viewer_held, viewer_taps, at_rest, application,
                                 exits, no_display, sizing_wm, sizing_bare)},
        screens={"sizing_wm": "1920x1080x24", "sizing_bare": "1920x1080x24"})
