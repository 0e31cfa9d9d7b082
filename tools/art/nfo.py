"""The info screen: quilbex in ice, the group's story and how to apply,
and a small closing logo."""

import textwrap

from qbxart import *  # noqa: F403
import faces
import nfo_text
from logo import Metal, put_logo

TAG = "ozk"
# Ice: white edges, light cyan sky, cyan ground, blue walls.
ICE = Metal(wall=BLUE, ground=CYAN, light=LCYAN, broad_edges=True)

NOTE_COL, BODY_COL, HEAD_COL, BODY_WIDTH = 1, 8, 3, 68
RIGHT = 75  # the text's right margin


def heading(cv, y, text):
    """A white heading, a short bar of ice after it, light then dark,
    breaking off into the set's dark grey rule out to the text's right
    margin."""
    cv.text(HEAD_COL, y, text, WHITE)
    x = HEAD_COL + len(text) + 1
    cv.put(x, y, FULL, LCYAN)
    cv.put(x + 1, y, FULL, CYAN)
    cv.put(x + 2, y, LEFT, CYAN)
    cv.put(x + 3, y, LEFT, BLUE)
    rule(cv, y, x + 5, RIGHT)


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
            assert BODY_COL + len(line) - 1 <= RIGHT
            cv.text(BODY_COL, y, line, LGREY)
            y += 1
    for row in range(first, y):
        if cv.is_empty(TIMELINE_COL, row):
            cv.put(TIMELINE_COL, row, 0xB3, LGREY)
    return y


def labelled_rule(cv, y, label):
    """The set's rule with a label in brackets near its right end."""
    dashed_rule(cv, y)
    bracketed(cv, 80 - 6 - len(label) - 3, y, label, LCYAN)


def nfo():
    cv = Canvas(73)
    # One pixel row lower than on the other pictures (rows 1 and 2 are
    # blank), so the q's tail ends on its kick, above the first heading.
    put_logo(cv, "quilbex", faces.MID, ICE, 4, desc=3)
    labelled_rule(cv, 11, "apply v1.0")
    cv.text(78, 10, TAG, CYAN)

    heading(cv, 13, nfo_text.HISTORY_HEADING)
    paragraphs(cv, 15, nfo_text.HISTORY, 54)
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
    put_logo(cv, "qbx", faces.SMALL, ICE, 2 * 65, glint=1)
    cv.text(3, 73, nfo_text.CLOSING_LEFT, DGREY)
    cv.text(78 - len(nfo_text.CLOSING_RIGHT), 73, nfo_text.CLOSING_RIGHT, DGREY)
    return cv
