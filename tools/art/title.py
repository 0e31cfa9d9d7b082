"""The title: quilbex in molten gold standing on dark water."""

import math

from qbxart import *  # noqa: F403
import faces
import font
from logo import Logo, Metal, drop_shadow

TAG = "ozk"
FACE = faces.BIG
KERN = {1: -2}  # the u tucks over the q's tail
LOGO_Y = 3  # pixel row of the ascenders' tops: the lower half of row 2
XT = FACE.asc  # the first x-height row in logo coordinates

# Gold lit from the upper left: white top edges, yellow down to the horizon,
# brown under it warming back to yellow at the foot, red walls.
GOLD = Metal(wall=RED, ground=BROWN, light=YELLOW)


def word():
    return Logo(font.word("quilbex", FACE, KERN), XT, FACE.xh)


WATER_ROW = (LOGO_Y + XT + FACE.xh) // 2 + 2  # the text row of the water line, under the walls
WATER = 2 * WATER_ROW  # the first pixel row of the water under it
# The water gives the letters back upside down from the water line, in
# strips: some pixel rows are only the dark between two ripples, and each
# strip is pushed sideways by its ripple. The strips darken a step every
# few rows until only the brightest parts of the letters still show.
DARKER = [
    {WHITE: BROWN, YELLOW: BROWN, BROWN: RED},
    {WHITE: BROWN, YELLOW: BROWN, BROWN: RED},
    {WHITE: BROWN, YELLOW: RED, BROWN: RED},
    {WHITE: RED, YELLOW: RED},
]
ROWS = (0, 1, 2, 3, 4, 5, 7, 8, 10, 13)  # the water rows that give the image back
SHIFT = [0, 0, 1, 1, 0, 0, 0, -1, 0, 0, 1, 0, 0, -1]


def reflection(p, s, col, tones):
    foot = LOGO_Y + XT + FACE.xh - 1 - LOGO_Y  # the letters' last face row
    for d in ROWS:
        band = DARKER[min(len(DARKER) - 1, d // 4)]
        for x in range(s.w):
            t = tones.get((x, foot - d))
            c = band.get(t) if t is not None else None
            at = (col + x + SHIFT[d], WATER + d)
            if c is not None and p.get(*at) is None:
                p.set(*at, c)


def plate(cv, y, x0, x1, text):
    """A gold bar cast like the logo: a lit top edge and left end, a brown
    face a cell and a half tall, a red underside and right end, its shadow
    down and right."""
    for x in range(x0, x1 + 1):
        cv.put(x, y - 1, LOWER, YELLOW)
        cv.put(x, y, 0x20, 0, BROWN)
        cv.put(x, y + 1, LOWER, RED, BROWN)
        cv.put(x + 1, y + 2, SHADE1, DGREY)
    cv.put(x0 - 1, y - 1, LOWER, WHITE)
    cv.put(x0 - 1, y, FULL, YELLOW)
    cv.put(x0 - 1, y + 1, UPPER, YELLOW, RED)
    cv.put(x1 + 1, y, FULL, RED)
    cv.put(x1 + 1, y + 1, UPPER, RED)
    for yy in (y, y + 1, y + 2):
        cv.put(x1 + 2, yy, SHADE1, DGREY)
    cv.text((x0 + x1 + 1) // 2 - len(text) // 2, y, text, YELLOW, BROWN)


def footer(cv, y, text):
    """The set's rule with a line in brackets in its middle."""
    dashed_rule(cv, y)
    x = bracketed(cv, 41 - len(text) // 2 - 2, y, text, DGREY) - len(text) - 1
    for i, ch in enumerate(text):
        if ch == "\u25a0":
            cv.put(x + i, y, 0xFE, BROWN)


# Stars over the water: (column, row, character, colour).
STARS = [(3, 2, 0xFA, DGREY), (14, 1, 0xF9, DGREY), (22, 3, 0xFA, LGREY), (47, 2, 0xFA, DGREY),
         (58, 1, 0xF9, LGREY), (66, 3, 0xFA, DGREY), (74, 2, 0xF9, DGREY), (79, 5, 0xFA, DGREY),
         (1, 7, 0xFA, DGREY)]


def title():
    cv = Canvas(24)
    s = word()
    col = 41 - s.w // 2
    p = Paint(24)
    tones = s.paint(p, col, LOGO_Y, GOLD, tilt=0.1)
    reflection(p, s, col, tones)
    p.resolve(cv, "title")

    dashed_rule(cv, WATER_ROW)
    cv.text(77, 18, TAG, BROWN)
    for x, y, ch, c in STARS:
        cv.put(x, y, ch, c)
    plate(cv, 20, 24, 57, "a p p l y   p r o g r a m")
    footer(cv, 24, "est. 1993 \u25a0 ansi \u25a0 ascii \u25a0 bbs")
    return cv
