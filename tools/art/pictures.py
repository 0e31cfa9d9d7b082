"""The title, the main menu and the info screen."""

import textwrap

from qbxart import *  # noqa: F403
import font
import nfo_text
from forms import stroke_light, dashed_rule

TAG = "ozk"

# ---------------------------------------------------------------- info screen

ICE = Ramp(chain((BLUE, BLACK), (CYAN, BLUE), (LCYAN, CYAN)) + [(FULL, WHITE, 0)])
NFO_STYLE = font.Style(w=10, s=3, t=2, a=4, h=8, d=4, r=2, gap=2)
SMALL_STYLE = font.Style(w=7, s=2, t=2, a=2, h=6, d=2, r=1, gap=2)

BODY_COL, HEAD_COL, BODY_WIDTH = 5, 3, 68


def heading(cv, y, text):
    cv.text(HEAD_COL, y, text, WHITE)


def paragraphs(cv, y, paras, last):
    for p in paras:
        lines = textwrap.wrap(p, BODY_WIDTH) if p else [""]
        for line in lines:
            assert y <= last, "text runs past row %d" % last
            assert BODY_COL + len(line) - 1 <= 75
            cv.text(BODY_COL, y, line, LGREY)
            y += 1
    return y


def shade_bar(cv, y, x0, x1, fg, rising=True):
    """A short B0h-B1h-B2h-DBh run, dark end first."""
    chars = [SHADE1, SHADE2, SHADE3, FULL]
    if not rising:
        chars = chars[::-1]
    for i, x in enumerate(range(x0, x1 + 1)):
        cv.put(x, y, chars[min(i, 3)] if rising else chars[max(0, 3 - (x1 - x))], fg)


def nfo():
    cv = Canvas(73)
    logo = font.word("quilbex", NFO_STYLE)
    col = 3
    dashed_rule(cv, 11, 1, 80)
    draw_pixels(cv, logo, col, 3, stroke_light(logo, ICE, len(ICE) - 1, 1), shadow=(SHADE1, DGREY), last_row=11)
    cv.text(78 - 12, 9, "apply v1.0", LCYAN)
    cv.text(78 - 12 + 11, 10, TAG, BLUE)

    heading(cv, 13, nfo_text.HISTORY_HEADING)
    paragraphs(cv, 15, nfo_text.HISTORY, 54)
    heading(cv, 57, nfo_text.APPLY_HEADING)
    paragraphs(cv, 59, nfo_text.HOW_TO_APPLY, 64)

    dashed_rule(cv, 67, 1, 80)
    small = font.word("qbx", SMALL_STYLE)
    scol = 41 - small.w // 2
    draw_pixels(cv, small, scol, 68, stroke_light(small, ICE, len(ICE) - 1, 2), shadow=(SHADE1, DGREY))
    cv.text(3, 73, nfo_text.CLOSING_LEFT, DGREY)
    cv.text(78 - len(nfo_text.CLOSING_RIGHT), 73, nfo_text.CLOSING_RIGHT, DGREY)
    return cv


# ---------------------------------------------------------------- menu

def menu():
    cv = Canvas(23)
    cv.text(54, 17, "quilbex apply program", LGREY)
    return cv


# ---------------------------------------------------------------- title

def title():
    cv = Canvas(24)
    return cv
