"""The info screen: quilbex in ice, the group's story and how to apply,
and a small closing logo."""

import textwrap

from qbxart import *  # noqa: F403
import faces
import nfo_text
from logo import Metal, put_logo

# Ice: white edges, light cyan sky, cyan ground, blue walls.
ICE = Metal(wall=BLUE, ground=CYAN, light=LCYAN, broad_edges=True)

NOTE_COL, BODY_COL, HEAD_COL, BODY_WIDTH = 1, 8, 3, 68
MARGIN = 75  # the text's right margin


def heading(cv, y, text):
    """A white heading, a short bar of ice after it, light then dark,
    fading out into the black in shades, then the set's dark grey rule out
    to the text's right margin."""
    cv.text(HEAD_COL, y, text, WHITE)
    x = HEAD_COL + len(text) + 1
    for i, (ch, fg) in enumerate(((FULL, LCYAN), (FULL, CYAN), (SHADE3, CYAN), (SHADE2, BLUE),
                                  (SHADE1, BLUE))):
        cv.put(x + i, y, ch, fg)
    rule(cv, y, x + 6, MARGIN)


TIMELINE_COL = 6


def paragraphs(cv, y, paras, last):
    """Paragraphs with a blank line between them, each with its note in
    the margin beside its first line. The notes hang on a thin line down
    the margin, a small square at each, like the years on a timeline."""
    first = y
    for k, (note, text) in enumerate(paras):
        if k:
            y += 1
        if note:
            cv.text(NOTE_COL + 4 - len(note), y, note, LGREY)
            cv.put(TIMELINE_COL, y, 0xFE, LGREY)
        for line in textwrap.wrap(text, BODY_WIDTH):
            assert y <= last, "text runs past row %d" % last
            assert BODY_COL + len(line) - 1 <= MARGIN
            cv.text(BODY_COL, y, line, LGREY)
            y += 1
    for row in range(first, y):
        if cv.is_empty(TIMELINE_COL, row):
            cv.put(TIMELINE_COL, row, 0xB3, LGREY)
    return y


# Between the story and how to apply, where it began: the attic desk, a
# monitor with a logo half drawn on its screen and the cursor by it, the
# keyboard, and a mug of coffee still steaming; lit from the upper left
# like everything in the set, casting the set's soft shadow. Pixels from
# the upper half of the desk's first row; . is black.
MONITOR = [
    ".WWWWWWWWWWWWWWWWw.",
    "Wwwwwwwwwwwwwwwwww.",
    "WwKKKKKKKKKKKKKKwwK",
    "WwKkkkkkkkkkkkkKwwK",
    "WwKkkkkkkkkkkkkKwwK",
    "WwKkkkkkkkkkkkkKwwK",
    "WwKkkkkkkkkkkkkKwwK",
    "WwKKKKKKKKKKKKKKwwK",
    "WwwwwwwwwwwwwwwwwwK",
    "WwwwwwwwwwwwwwwGwwK",
    ".KKKKKKwwwwKKKKKKKK",
    ".....wwwwwwwwK.....",
]
# What the screen shows, pixels over its black: a logo in ice, half
# drawn, and the cursor. Its first and last rows share their cells with
# the dark grey rim of the glass, so they are in the dark blues.
SCREEN = [
    "cccc.cc.ccc",
    "C..C.CCC.C.",
    "CCCC.CCC.CCW",
    "...c.......",
]
MUG = [
    "WWWWw..",
    "WyyyyK.",
    "WwwwwKK",
    "WBbbbK.K",
    "WwwwwKK",
    ".KKKK..",
]
KEYBOARD_TOP = "W" * 17 + "w"
DESK = 50  # the desk's first row
MONITOR_AT, KEYBOARD_AT, MUG_AT = 20, 41, 62
STEAM = [(0, 3, SHADE1), (1, 2, SHADE1), (1, 4, SHADE1), (2, 2, SHADE2)]  # (row from the desk's first, column from the mug's, shade)


def desk(cv, y):
    p = Paint(cv.rows)
    top = 2 * (y - 1)
    p.sprite(MONITOR_AT, top, MONITOR)
    p.sprite(MONITOR_AT + 3, top + 3, SCREEN)
    p.sprite(MUG_AT, top + 6, MUG)
    p.sprite(KEYBOARD_AT, top + 9, [KEYBOARD_TOP])
    p.resolve(cv, "desk")
    row = y + 5
    cv.put(KEYBOARD_AT, row, LEFT, WHITE, LGREY)
    for x in range(KEYBOARD_AT + 1, KEYBOARD_AT + len(KEYBOARD_TOP) - 1):
        cv.put(x, row, 0xFE, DGREY, LGREY)
    cv.put(KEYBOARD_AT + len(KEYBOARD_TOP) - 1, row, 0xDE, DGREY, LGREY)
    for dy, dx, ch in STEAM:
        cv.put(MUG_AT + dx, y + dy, ch, LGREY)
    w = len(MONITOR[0])
    soft_shadow(cv, {(MONITOR_AT + w, r): 0 for r in range(y + 1, y + 5)})


def labelled_rule(cv, y, label):
    """The set's rule with a label in brackets in its middle."""
    dashed_rule(cv, y)
    bracketed(cv, 41 - (len(label) + 4) // 2, y, label, LCYAN)


# The set's stars in the sky around the logo, a few dim ones and a small
# cross of light (its heart: column, pixel row).
STARS = [(14, 3, 0xFA, DGREY), (23, 4, 0xF9, DGREY), (55, 3, 0xFA, DGREY), (64, 3, 0xF9, DGREY),
         (59, 4, 0xFA, LGREY), (2, 9, 0xFA, DGREY)]
CROSS = (73, 5)


def nfo():
    cv = Canvas(73)
    # One pixel row lower than on the other pictures (rows 1 and 2 are
    # blank), so the q's tail ends on its kick, above the first heading.
    p = Paint(cv.rows)
    cross_star(p, *CROSS)
    p.resolve(cv, "stars")
    put_logo(cv, "quilbex", faces.MID, ICE, 4, desc=3)
    dot_stars(cv, STARS)
    labelled_rule(cv, 11, "apply v1.0")
    tag(cv, 10, CYAN)

    heading(cv, 13, nfo_text.HISTORY_HEADING)
    paragraphs(cv, 15, nfo_text.HISTORY, DESK - 2)
    desk(cv, DESK)
    heading(cv, 57, nfo_text.APPLY_HEADING)
    y = 59
    for line in nfo_text.HOW_TO_APPLY:
        indent = line[:len(line) - len(line.lstrip())]
        for part in textwrap.wrap(line, BODY_WIDTH, initial_indent=indent) if line else [""]:
            assert y <= 64
            cv.text(BODY_COL, y, part, LGREY)
            y += 1

    # The closing rule and the small logo standing on the last rows, the b
    # breaking the rule, the bottom row left to the two closing remarks.
    dashed_rule(cv, 66)
    put_logo(cv, "qbx", faces.SMALL, ICE, 2 * 65, glint=2)
    cv.text(3, 73, nfo_text.CLOSING_LEFT, DGREY)
    cv.text(78 - len(nfo_text.CLOSING_RIGHT), 73, nfo_text.CLOSING_RIGHT, DGREY)
    return cv
