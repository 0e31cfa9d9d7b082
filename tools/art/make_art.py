#!/usr/bin/env python3
"""Draws the eight quilbex pictures into art/*.bin.

    tools/art/make_art.py [--out DIR] [name ...]

Names: title menu artist1 artist2 artist3 board1 board2 nfo (default: all).
The .bin files are what the build embeds; this script only needs to run
when a picture changes. Render the result with tools/render-art.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


import title  # noqa: E402
import menu  # noqa: E402
import nfo  # noqa: E402
import forms  # noqa: E402

PICTURES = {
    "title": (title.title, "quilbex apply - title"),
    "menu": (menu.menu, "quilbex apply - menu"),
    "artist1": (lambda: forms.form_page("artist", 1), "quilbex apply - artist 1/3"),
    "artist2": (lambda: forms.form_page("artist", 2), "quilbex apply - artist 2/3"),
    "artist3": (lambda: forms.form_page("artist", 3), "quilbex apply - artist 3/3"),
    "board1": (lambda: forms.form_page("board", 1), "quilbex apply - bbs 1/2"),
    "board2": (lambda: forms.form_page("board", 2), "quilbex apply - bbs 2/2"),
    "nfo": (nfo.nfo, "quilbex apply - info"),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(here, "..", "..", "art"))
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    for name in args.names or PICTURES:
        make, title = PICTURES[name]
        cv = make()
        cv.save(os.path.join(args.out, name + ".bin"), title)
        print(f"{name}.bin: {cv.rows} rows")


if __name__ == "__main__":
    main()
