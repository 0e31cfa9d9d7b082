#!/usr/bin/env python3
# The web page's figures in Debian's headless chromium: the weight of its
# files (as served compressed with gzip -9, and as they are), the time from
# navigation to the first frame on the canvas, and the CPU the browser uses
# while the menu waits for a key.
#   web_bench.py PAGE_DIR [--runs N] [--idle SECONDS]     (PAGE_DIR: build/web/page)
import argparse
import gzip
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
from web_lib import Page  # noqa: E402

FILES = ("index.html", "quilbex-apply.js", "quilbex-apply.wasm")
TICKS = os.sysconf("SC_CLK_TCK")


def tree_cpu_seconds(root):
    """User and system CPU of `root` and all its descendants."""
    children = {}
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                stat = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            children.setdefault(int(stat[1]), []).append((int(pid), stat))
    total, todo = 0, [root]
    while todo:
        for pid, stat in children.get(todo.pop(), []):
            total += int(stat[11]) + int(stat[12])
            todo.append(pid)
    return total / TICKS


def idle_cpu(page, seconds):
    """The browser's CPU, in per cent of a core, over `seconds` from now."""
    root = page.driver.service.process.pid
    c0, t0 = tree_cpu_seconds(root), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (tree_cpu_seconds(root) - c0) / (time.monotonic() - t0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("page", help="the page's directory, build/web/page")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--idle", type=float, default=5.0)
    a = ap.parse_args()

    raw = {f: os.path.getsize(os.path.join(a.page, f)) for f in FILES}
    packed = {f: len(gzip.compress(open(os.path.join(a.page, f), "rb").read(), 9)) for f in FILES}

    firsts, idle = [], []
    for _ in range(a.runs):
        with Page(a.page) as page:
            page.driver.get(page.url)  # not #test: no frame record kept
            while not page.js("return typeof Module !== 'undefined' && Module.qbxFirstFrame"):
                time.sleep(0.01)
            firsts.append(page.js("return Module.qbxFirstFrame"))
            # The menu, at rest: the browser's CPU over the idle time.
            while not page.js("return performance.now() > 6000"):
                time.sleep(0.1)
            page.key("space")
            time.sleep(1.0)
            idle.append(idle_cpu(page, a.idle))
    # The same browser with an empty page: what drawing nothing costs.
    blank = []
    for _ in range(max(1, a.runs // 2)):
        with Page(a.page) as page:
            page.driver.get("about:blank")
            time.sleep(1.0)
            blank.append(idle_cpu(page, a.idle))
    blank.sort()
    firsts.sort()
    idle.sort()
    kb = lambda n: f"{n / 1024:.1f} KB"  # noqa: E731
    print("### The web page (`bench/web`)\n")
    print("Debian's chromium, headless, the page from Python's static server on 127.0.0.1; time from navigation "
          "to the first frame on the canvas, CPU of every chromium process while the menu waits.\n")
    print("| figure | value |")
    print("|---|---|")
    for f in FILES:
        print(f"| {f} | {kb(packed[f])} gzip -9 ({kb(raw[f])} as built) |")
    print(f"| all three, compressed | {kb(sum(packed.values()))} (limit 400 KB) |")
    print(f"| navigation to first frame, median of {a.runs} | {firsts[len(firsts) // 2]:.0f} ms "
          f"(min {firsts[0]:.0f}, max {firsts[-1]:.0f}) |")
    print(f"| browser CPU at rest in the menu, median | {idle[len(idle) // 2]:.1f} % of a core "
          f"(over {a.idle:.0f} s, every chromium process) |")
    print(f"| the same browser on an empty page, median | {blank[len(blank) // 2]:.1f} % of a core |")


if __name__ == "__main__":
    main()
