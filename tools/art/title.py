"""The title: quilbex in molten gold standing at the edge of dark water,
under a crescent moon at the upper left, where the light comes from."""

from qbxart import *  # noqa: F403
import faces
import font
from logo import Logo, Metal

TAG = "ozk"
FACE = faces.BIG
KERN = {1: -2}  # the u tucks over the q's tail
LOGO_Y = 3  # pixel row of the ascenders' tops: the lower half of row 2
XT = FACE.asc  # the first x-height row in logo coordinates
BASE = LOGO_Y + XT + FACE.xh - 1  # the letters' last pixel row on screen

# Gold lit from the upper left: white top edges, yellow down to the horizon,
# brown under it, a lit yellow foot, red walls.
GOLD = Metal(wall=RED, ground=BROWN, light=YELLOW)

# The water line is the set's rule, on the row under the letters' walls;
# the q's tail reaches down to it and kicks out on it, and the water gives
# everything back upside down about the middle of that row.
WATER_ROW = (BASE + 2) // 2 + 1
AXIS2 = 2 * (2 * (WATER_ROW - 1)) + 1  # twice the mirror line, in pixel rows
TAIL = [
    "........####",
    "........######",
]


def word():
    w = font.word("quilbex", FACE, KERN)
    top = XT + FACE.xh
    for k in range(FACE.desc):
        w.p[top + k] = [None] * w.w
    for k, line in enumerate(TAIL):
        for x, ch in enumerate(line):
            if ch == "#":
                w.set(x, top + k, 11)
    return Logo(w, XT, FACE.xh)


# The reflection: the letters upside down, each as one dark shape with its
# counters, in strips between ripples: brown near the line, red further
# down; the walls give nothing back, so the letters stay apart. The water
# gives them back a third shorter than they stand, so their counters and
# ascenders still show in the room under the line.
NEAR = {WHITE: BROWN, YELLOW: BROWN, BROWN: BROWN}
DEEP = {WHITE: RED, YELLOW: RED, BROWN: RED}
SCALE = 1.5
# (first water pixel row below the line, rows, sideways shift, colours);
# the rows between the strips are only the dark water between two ripples.
STRIPS = [(0, 6, 0, NEAR), (7, 3, 1, DEEP)]
# Breaks in the ripples: (strip, first column, length) of dark water.
BREAKS = [(1, 24, 2), (1, 49, 1), (1, 66, 2)]


def reflection(p, col, tones):
    line = AXIS2 // 2 + 1  # the first pixel row under the mirror line
    for k, (d0, n, shift, colours) in enumerate(STRIPS):
        for d in range(d0, d0 + n):
            y = line + d
            src = (AXIS2 - line) - round(d * SCALE) - LOGO_Y
            for x in range(-2, 82):
                c = colours.get(tones.get((x, src)))
                at = col + x + shift
                if c is None or not 1 <= at <= 80:
                    continue
                if any(k == s and x0 <= at < x0 + m for s, x0, m in BREAKS):
                    continue
                p.set(at, y, c)


# The moon, a crescent lit on its left, high over the q and the u; the
# light of the whole picture comes from there.
MOON = [
    "..WWWw",
    ".WWWw.",
    "WWWw..",
    "WWWw..",
    ".WWWw.",
    "..WWWw",
]
MOON_AT = (16, 1)  # its first column and pixel row
# Past the reflection the water goes on dark, a few last ripples in red
# and dark grey, fewer and further apart: (water row, column, length).
RIPPLES = [(11, 12, 5), (11, 33, 3), (11, 50, 6), (11, 68, 3), (13, 24, 3), (13, 59, 4)]


def moon(p):
    p.sprite(*MOON_AT, MOON)


def ripples(p):
    line = AXIS2 // 2 + 1
    for d, x, n in RIPPLES:
        for i in range(n):
            p.set(x + i, line + d, RED if d < 13 else DGREY)


def plate(cv, y, x0, x1, text):
    """A gold plate cast like the logo: its top and left edges catch the
    light in white, its face brown with the words in yellow in its middle,
    its bottom and right edges in the face's own shade, and its shadow in
    red one column right and one pixel down."""
    p = Paint(cv.rows)
    top = 2 * (y - 2)  # the pixel row of its top edge, the upper half of the row above the words
    for x in range(x0, x1 + 1):
        p.set(x, top, WHITE if x < x1 else BROWN)
        p.set(x, top + 1, BROWN)
        p.set(x, top + 4, BROWN)
        p.set(x + 1, top + 5, RED)
    for yy in range(top + 1, top + 5):
        p.set(x1 + 1, yy, RED)
    for yy in (top + 1, top + 4):
        p.set(x0, yy, WHITE)
    p.resolve(cv, "plate")
    cv.put(x0, y, FULL, WHITE)
    for x in range(x0 + 1, x1 + 1):
        cv.put(x, y, 0x20, BROWN, BROWN)
    cv.text((x0 + x1 + 1) // 2 - len(text) // 2, y, text, YELLOW, BROWN)


def footer(cv, y, text):
    """The set's rule with a line in brackets in its middle."""
    dashed_rule(cv, y)
    x = bracketed(cv, 41 - len(text) // 2 - 2, y, text, DGREY) - len(text) - 1
    for i, ch in enumerate(text):
        if ch == "\u25a0":
            cv.put(x + i, y, 0xFE, BROWN)


# Stars: (column, row, character, colour).
STARS = [(3, 2, 0xFA, DGREY), (9, 1, 0xF9, DGREY), (25, 1, 0xFA, LGREY), (43, 2, 0xFA, DGREY),
         (52, 1, 0xF9, LGREY), (61, 3, 0xFA, DGREY), (68, 1, 0xFA, DGREY), (76, 2, 0xF9, LGREY),
         (79, 5, 0xFA, DGREY), (36, 1, 0xFA, DGREY)]


def title():
    cv = Canvas(24)
    s = word()
    col = 41 - s.w // 2
    p = Paint(24)
    tones = s.paint(p, col, LOGO_Y, GOLD, tilt=0.1, glint=True)
    for x, y in list(p.px):
        if y > AXIS2 // 2:
            del p.px[(x, y)]  # no wall under the tail: it meets its reflection there
    reflection(p, col, tones)
    moon(p)
    ripples(p)
    p.resolve(cv, "title")
    dashed_rule(cv, WATER_ROW)
    cv.text(78, WATER_ROW, TAG, BROWN)
    for x, y, ch, c in STARS:
        cv.put(x, y, ch, c)
    plate(cv, 21, 23, 56, "a p p l y   p r o g r a m")
    footer(cv, 24, "est. 1993 \u25a0 ansi \u25a0 ascii \u25a0 bbs")
    return cv
