"""The info screen: quilbex in ice, the group's story and how to apply,
and a small closing logo."""

import textwrap

from qbxart import *  # noqa: F403
import faces
import font
import nfo_text
from solid import Material, Solid, chrome, drop_shadow

TAG = "ozk"
# Ice lit from the upper left: white top edges, light cyan down to the
# horizon, cyan below it, the side walls blue.
ICE = Material(edge=WHITE, upper=LCYAN, lower=CYAN, rim_upper=WHITE, rim_lower=LCYAN,
               wall_upper=CYAN, wall_lower=BLUE, horizon=5, soften={WHITE: LCYAN}, tilt=2,
               corner=BLUE)
SMALL_ICE = Material(edge=WHITE, upper=LCYAN, lower=CYAN, rim_upper=WHITE, rim_lower=LCYAN,
                     wall_upper=CYAN, wall_lower=BLUE, horizon=3, soften={WHITE: LCYAN})

NOTE_COL, BODY_COL, HEAD_COL, BODY_WIDTH = 2, 8, 3, 68
RIGHT = 75  # the text's right margin


def ice_logo(cv, text, face, material, y0, last_row=None, depth=1):
    s = Solid(font.word(text, face, {i: -1 for i in range(1, len(text))}), depth)
    col = 41 - s.w // 2
    p = Paint(cv.rows)
    face_tone, wall_tone = chrome(s, y0, face.asc, material, open_crotch=(text.index("x"),))
    s.paint(p, col, y0, face_tone, wall_tone, soften=material.soften)
    p.resolve(cv, "nfo logo")
    drop_shadow(cv, s.cells(col, y0), last_row=last_row)
    return s


def heading(cv, y, text):
    """A white heading, a short shade ramp after it fading into a dark grey
    line to the text's right margin."""
    cv.text(HEAD_COL, y, text, WHITE)
    x = HEAD_COL + len(text) + 1
    for i, ch in enumerate((SHADE3, SHADE2, SHADE1)):
        cv.put(x + i, y, ch, CYAN)
    rule(cv, y, x + 4, RIGHT)


def paragraphs(cv, y, paras, last):
    """Paragraphs with a blank line between them, each with its note in
    the margin beside its first line."""
    for k, (note, text) in enumerate(paras):
        if k:
            y += 1
        cv.text(NOTE_COL + 4 - len(note), y, note, LGREY)
        for line in textwrap.wrap(text, BODY_WIDTH):
            assert y <= last, "text runs past row %d" % last
            assert BODY_COL + len(line) - 1 <= RIGHT
            cv.text(BODY_COL, y, line, LGREY)
            y += 1
    return y


def labelled_rule(cv, y, label):
    """The set's rule with a label in brackets near its right end."""
    dashed_rule(cv, y)
    bracketed(cv, 80 - 6 - len(label) - 3, y, label, LCYAN)


def nfo():
    cv = Canvas(73)
    ice_logo(cv, "quilbex", faces.MID, ICE, 5, last_row=12)
    labelled_rule(cv, 11, "apply v1.0")
    cv.text(77, 10, TAG, CYAN)

    heading(cv, 13, nfo_text.HISTORY_HEADING)
    paragraphs(cv, 15, nfo_text.HISTORY, 54)
    dashed_rule(cv, 55)
    heading(cv, 57, nfo_text.APPLY_HEADING)
    y = 59
    for line in nfo_text.HOW_TO_APPLY:
        indent = line[:len(line) - len(line.lstrip())]
        for part in textwrap.wrap(line, BODY_WIDTH, initial_indent=indent) if line else [""]:
            assert y <= 64
            cv.text(BODY_COL, y, part, LGREY)
            y += 1

    dashed_rule(cv, 67)
    ice_logo(cv, "qbx", faces.SMALL, SMALL_ICE, 2 * 67 + 1, depth=0)
    cv.text(3, 73, nfo_text.CLOSING_LEFT, DGREY)
    cv.text(78 - len(nfo_text.CLOSING_RIGHT), 73, nfo_text.CLOSING_RIGHT, DGREY)
    return cv
