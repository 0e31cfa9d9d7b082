#!/usr/bin/env python3
# The window host beside DOSBox (Debian's 0.74) on one virtual X display
# (Xvfb, 1920 x 1200), at 720 x 540 and at 1440 x 1080, as Markdown.
#   bench/window_bench.py BUILD_DIR [--runs N] [--idle SECONDS]
#
# The window opens at each size by QBX_WINDOW_SIZE. DOSBox runs with a
# configuration of its own: VGA text (machine=vgaonly), no sound, once
# drawn in its window's own pixels (output=surface, aspect=true and the
# scaler for the size, as a user would ask for it) and once through OpenGL
# at the size (output=opengl, windowresolution). Each table says the size
# each window really had.
#
#   first visible frame  from the start until the window shows a picture
#                        (x_helper first-lit: two colours or more), median
#                        of N
#   CPU at rest          % of one core over SECONDS: the window in the info
#                        screen, DOSBox at its prompt
#   CPU while scrolling  the window in the info screen with Down and Up held
#                        in turn (half a second each, one row a frame, never
#                        reaching either end); DOSBox with Enter held at its
#                        prompt (the X server's key repeat, 25 a second, two
#                        rows each); and the X server's own CPU meanwhile
#   peak memory          VmHWM after all that
# CPU is utime + stime from /proc/PID/stat.
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "window"))
import window_lib  # noqa: E402
import window_test  # noqa: E402

SIZES = [(720, 540), (1440, 1080)]
GOAL_SCROLL = 0.5  # the window's CPU while scrolling, at most this times DOSBox's


def cpu_ticks(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def cpu_over(pids, seconds):
    """% of one core each of `pids` used over the next `seconds`."""
    hz = os.sysconf("SC_CLK_TCK")
    t0, c0 = time.monotonic(), [cpu_ticks(p) for p in pids]
    time.sleep(seconds)
    elapsed = time.monotonic() - t0
    return [100.0 * (cpu_ticks(p) - c) / hz / elapsed for p, c in zip(pids, c0)]


def peak_kb(pid):
    return int(open(f"/proc/{pid}/status").read().split("VmHWM:")[1].split()[0])


def xdo(display, *args):
    env = dict(os.environ, DISPLAY=display.name)
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True).stdout


def picture_size(display, wid):
    """The largest window in the tree of `wid` (DOSBox draws in a child of
    the window it names)."""
    env = dict(os.environ, DISPLAY=display.name)
    out = subprocess.run(["xwininfo", "-tree", "-id", wid], env=env, capture_output=True, text=True).stdout
    sizes = []
    for word in out.replace("+", " ").split():
        w, _, h = word.partition("x")
        if w.isdigit() and h.isdigit():
            sizes.append((int(w), int(h)))
    return max(sizes, key=lambda s: s[0] * s[1]) if sizes else None


def lit_at(build, display, name):
    """Runs the helper that waits until a window named `name...` shows a
    pixel that is not black; the Popen, whose output is that moment."""
    env = dict(os.environ, DISPLAY=display.name)
    return subprocess.Popen([os.path.join(build, "tests", "window", "x_helper"), "first-lit", name], env=env,
                            stdout=subprocess.PIPE, text=True)


def lit_moment(helper, name):
    out, _ = helper.communicate(timeout=40)
    if helper.returncode != 0:
        raise RuntimeError(f"{name}: its window never showed anything")
    return float(out)


def first_lit_ms(build, display, name, start):
    """Milliseconds from starting a program (`start()` returns its Popen)
    until its window shows something."""
    helper = lit_at(build, display, name)
    time.sleep(0.2)  # the helper connected and looking
    t0 = time.monotonic()
    proc = start()
    try:
        return (lit_moment(helper, name) - t0) * 1000
    finally:
        proc.kill()
        proc.wait()


def hold_in_turn(display, plan):
    """Holds keys for the given times, one after another: [(key, seconds)]."""
    for key, seconds in plan:
        xdo(display, "keydown", key)
        time.sleep(seconds)
        xdo(display, "keyup", key)


def measure_window(build, display, size, runs, idle):
    width, height = size
    env = {"QBX_WINDOW_SIZE": f"{width}x{height}"}

    def start():
        e = dict(os.environ, DISPLAY=display.name, **env)
        e.pop("QBX_WINDOW_FRAMES", None)
        return subprocess.Popen([os.path.join(build, "quilbex-apply"), "--window"], env=e,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=tempfile.gettempdir())
    first = statistics.median(first_lit_ms(build, display, "quilbex-apply", start) for _ in range(runs))
    built = window_lib.Built(os.path.join(build, "quilbex-apply"), os.path.join(build, "tests", "window", "x_helper"),
                             os.path.join(build, "tests", "libqbx_signal_at_rename.so"))
    app = window_lib.App(built, display, args=(), env=env)
    try:
        shown = app.geometry()
        if shown != size:  # a program that does not read QBX_WINDOW_SIZE
            app.x(["windowsize", app.wid, str(width), str(height)])
            window_lib.wait_until(lambda: app.geometry() == size, f"the window at {width} x {height}")
            shown = app.geometry()
        window_test.to_viewer(app)
        # From here on the frames it presents are not written (a directory
        # stands where the file would be made), which would cost it CPU.
        os.mkdir(app.frames + ".new")
        time.sleep(1.0)
        rest = cpu_over([app.proc.pid], idle)[0]
        # Half a second is 35 rows: down to the middle first, then up and
        # down around it, never reaching either end.
        plan = [("Down", 0.35)] + [("Up", 0.5), ("Down", 0.5)] * (int(idle) + 2)
        holding = threading.Thread(target=hold_in_turn, args=(display, plan))
        holding.start()
        time.sleep(0.6)
        scroll, xvfb = cpu_over([app.proc.pid, display.proc.pid], idle)
        holding.join()
        peak = peak_kb(app.proc.pid)
    finally:
        app.close()
    return {"size": shown, "first": first, "rest": rest, "scroll": scroll, "xvfb": xvfb, "peak": peak}


DOSBOX_CONFIG = """[sdl]
output={output}
windowresolution={resolution}
[dosbox]
machine=vgaonly
[render]
aspect=true
scaler={scaler}
[mixer]
nosound=true
[autoexec]
"""


def measure_dosbox(build, display, size, output, runs, idle):
    width, height = size
    home = tempfile.mkdtemp(prefix="qbx-dosbox.")
    conf = os.path.join(home, "dosbox.conf")
    with open(conf, "w") as f:
        f.write(DOSBOX_CONFIG.format(output=output, resolution="original" if output == "surface" else f"{width}x{height}",
                                     scaler="normal2x" if width >= 1440 and output == "surface" else "normal1x"))
    env = dict(os.environ, DISPLAY=display.name, HOME=home, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")

    def start():
        return subprocess.Popen(["dosbox", "-conf", conf], env=env, cwd=home, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    try:
        first = statistics.median(first_lit_ms(build, display, "DOSBox", start) for _ in range(runs))
        proc = start()
        try:
            # (Found once it has drawn its prompt: it makes its window anew
            # when it changes the video mode.)
            lit_moment(lit_at(build, display, "DOSBox"), "DOSBox")
            wid = window_lib.wait_until(lambda: (xdo(display, "search", "--name", "^DOSBox").split() or [None])[0],
                                        "DOSBox's window")
            xdo(display, "windowfocus", "--sync", wid)
            time.sleep(1.0)
            rest = cpu_over([proc.pid], idle)[0]
            holding = threading.Thread(target=hold_in_turn, args=(display, [("Return", idle + 1.6)]))
            holding.start()
            time.sleep(1.0)  # past the key's repeat delay
            scroll, xvfb = cpu_over([proc.pid, display.proc.pid], idle)
            holding.join()
            peak = peak_kb(proc.pid)
            shown = picture_size(display, (xdo(display, "search", "--name", "^DOSBox").split() or [wid])[0])
        finally:
            proc.kill()
            proc.wait()
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return {"size": shown, "first": first, "rest": rest, "scroll": scroll, "xvfb": xvfb, "peak": peak}


def ratio(a, b):
    return f"{a / b:.2f}×" if b > 0 else "–"


def main():
    build = os.path.abspath(sys.argv[1])
    runs, idle = 5, 3.0
    args = sys.argv[2:]
    for i, a in enumerate(args):
        if a == "--runs":
            runs = int(args[i + 1])
        if a == "--idle":
            idle = float(args[i + 1])
    have_dosbox = shutil.which("dosbox") is not None
    display = window_lib.Display("1920x1200x24")
    results = {}
    try:
        for size in SIZES:
            results[size] = {"window": measure_window(build, display, size, runs, idle)}
            if have_dosbox:
                for output in ("surface", "opengl"):
                    results[size][output] = measure_dosbox(build, display, size, output, runs, idle)
    finally:
        display.close()

    load = os.getloadavg()
    print("### The window (`--window`) beside DOSBox")
    print()
    print(f"Under one Xvfb (1920 x 1200): the window opened at each size by `QBX_WINDOW_SIZE`, DOSBox 0.74 "
          f"from Debian in VGA text mode at its prompt. First frames medians of {runs} starts, CPU in % of one "
          f"core over {idle:g} s; load average {load[0]:.2f} when the runs ended. Scrolling: the window's info "
          f"screen with Down and Up held in turn (70 rows a second); DOSBox's prompt with Enter held (the X "
          f"server's repeat, 25 a second, two rows each). Xvfb's CPU is the X server putting on the screen what "
          f"each sends it. DOSBox draws in its window's own pixels (`output=surface`) at 720 x 400 whatever its "
          f"scaler and aspect settings ask for; through OpenGL (Mesa's llvmpipe here) it takes the size it is "
          f"given, without the 4:3 correction. The ratio and the goal compare with the first, its cheaper way.")
    if not have_dosbox:
        print()
        print("DOSBox is not installed (`scripts/setup --bench` installs it): its columns are left out.")
    for size in SIZES:
        r = results[size]
        w = r["window"]
        print()
        print(f"#### {size[0]} x {size[1]}")
        print()
        cols = ["window"] + (["DOSBox", "DOSBox, OpenGL"] if have_dosbox else [])
        print("| Figure | " + " | ".join(cols) + (" | window ÷ DOSBox | goal |" if have_dosbox else ""))
        print("|---|" + "--:|" * len(cols) + ("--:|---|" if have_dosbox else ""))
        rows = [("Window size", "size", lambda v: f"{v[0]} x {v[1]}" if v else "?"),
                ("First visible frame", "first", lambda v: f"{v:.0f} ms"),
                ("CPU at rest", "rest", lambda v: f"{v:.2f} %"),
                ("CPU while scrolling", "scroll", lambda v: f"{v:.2f} %"),
                ("Xvfb's CPU meanwhile", "xvfb", lambda v: f"{v:.2f} %"),
                ("Peak resident memory", "peak", lambda v: f"{v} KB")]
        for name, key, fmt in rows:
            cells = [fmt(r[c][key]) for c in ("window", "surface", "opengl") if c in r]
            line = f"| {name} | " + " | ".join(cells)
            if have_dosbox:
                d = r["surface"]
                rat = ratio(w[key], d[key]) if key != "size" else ""
                goal = ""
                if key == "scroll":
                    met = d[key] > 0 and w[key] <= GOAL_SCROLL * d[key]
                    goal = f"at most {GOAL_SCROLL}× DOSBox" + ("" if met else " (missed)")
                if key == "rest":
                    goal = "0" + ("" if round(w[key], 2) == 0 else " (missed)")
                line += f" | {rat} | {goal}"
            print(line + " |")


if __name__ == "__main__":
    main()
