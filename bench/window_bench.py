#!/usr/bin/env python3
# The window host's figures on a virtual X display (Xvfb), beside the
# terminal program's from the terminal benchmark's table, as Markdown.
#   bench/window_bench.py BUILD_DIR TERMINAL_TABLE [--runs N] [--idle SECONDS]
# TERMINAL_TABLE is qbx_terminal_bench's output; its quilbex-apply column
# gives the terminal's figures.
#
# First frame: from starting `quilbex-apply --window` to the first frame it
# presents (the frame file it writes for tests appearing). CPU: % of one
# core over the idle time at rest, from /proc/PID/stat. Memory: peak
# resident (VmHWM) after the fade, the menu and the info viewer. Each with
# the window's own renderer (SDL's software one) and with OpenGL (under
# Xvfb that is Mesa's llvmpipe), for comparison.
import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "window"))
import window_lib  # noqa: E402
import window_test  # noqa: E402


def cpu_ticks(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def cpu_at_rest(pid, seconds):
    hz = os.sysconf("SC_CLK_TCK")
    time.sleep(1.0)  # let the last frame settle
    t0, c0 = time.monotonic(), cpu_ticks(pid)
    time.sleep(seconds)
    return 100.0 * (cpu_ticks(pid) - c0) / hz / (time.monotonic() - t0)


def first_frame_ms(build, display, env):
    frames = os.path.join(build, "bench-first-frame")
    if os.path.exists(frames):
        os.remove(frames)
    e = dict(os.environ, DISPLAY=display.name, QBX_WINDOW_FRAMES=frames, **env)
    t0 = time.monotonic()
    p = subprocess.Popen([os.path.join(build, "quilbex-apply"), "--window"], env=e, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    while not os.path.exists(frames):
        if time.monotonic() - t0 > 30:
            raise RuntimeError("no first frame")
        time.sleep(0.0002)
    ms = (time.monotonic() - t0) * 1000
    p.kill()
    p.wait()
    os.remove(frames)
    return ms


def measure(build, display, env, runs, idle):
    first = statistics.median(first_frame_ms(build, display, env) for _ in range(runs))
    app = window_lib.App(build, display, args=(), env=env)
    try:
        window_test.to_menu(app)
        menu = cpu_at_rest(app.proc.pid, idle)
        app.key("Down", "Down", "Return")
        app.wait_frame(window_test.in_viewer, "the info screen")
        viewer = cpu_at_rest(app.proc.pid, idle)
        status = open(f"/proc/{app.proc.pid}/status").read()
        peak = int(status.split("VmHWM:")[1].split()[0])
    finally:
        app.close()
    return first, menu, viewer, peak


def terminal_figures(table_path):
    wanted = {"Start to first frame": None, "CPU at rest at the menu": None,
              "CPU at rest in the info viewer": None, "Peak resident memory": None}
    for line in open(table_path):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        for key in wanted:
            if len(cells) > 1 and cells[0].startswith(key) and wanted[key] is None:
                wanted[key] = cells[1]
    return [wanted[k] or "?" for k in wanted]


def main():
    build, table = os.path.abspath(sys.argv[1]), sys.argv[2]
    runs, idle = 5, 3.0
    args = sys.argv[3:]
    for i, a in enumerate(args):
        if a == "--runs":
            runs = int(args[i + 1])
        if a == "--idle":
            idle = float(args[i + 1])
    display = window_lib.Display()
    try:
        sw = measure(build, display, {}, runs, idle)
        gl = measure(build, display, {"SDL_RENDER_DRIVER": "opengl", "SDL_FRAMEBUFFER_ACCELERATION": "1"}, runs,
                     idle)
    finally:
        display.close()
    term = terminal_figures(table)
    print("### The window (`--window`)")
    print()
    print(f"Under Xvfb (1280 x 800), medians of {runs} starts; CPU over {idle:g} s at rest. "
          "The window draws with SDL's software renderer; with `SDL_RENDER_DRIVER=opengl` "
          "(under Xvfb: Mesa's llvmpipe) for comparison; the terminal's figures are from the same run.")
    print()
    print("| Figure | window | window, OpenGL | terminal |")
    print("|---|--:|--:|--:|")
    rows = [("Start to first frame", "{:.1f} ms"), ("CPU at rest at the menu", "{:.2f} %"),
            ("CPU at rest in the info viewer", "{:.2f} %"), ("Peak resident memory", "{} KB")]
    for i, (name, fmt) in enumerate(rows):
        print(f"| {name} | {fmt.format(sw[i])} | {fmt.format(gl[i])} | {term[i]} |")


if __name__ == "__main__":
    main()
