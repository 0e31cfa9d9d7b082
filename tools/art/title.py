"""The title: quilbex in molten gold standing on dark water, under a
crescent moon."""

from qbxart import *  # noqa: F403
import faces
import font
from logo import Logo, Metal, glint

TAG = "ozk"
FACE = faces.BIG
KERN = {1: -2}  # the u tucks over the q's tail
LOGO_Y = 3  # pixel row of the ascenders' tops: the lower half of row 2
XT = FACE.asc  # the first x-height row in logo coordinates

# Gold lit from the upper left: white top edges, yellow down to the horizon,
# brown under it, a lit yellow foot, red walls.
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
    {WHITE: BROWN, YELLOW: RED, BROWN: RED},
    {WHITE: RED, YELLOW: RED, BROWN: DGREY},
]
ROWS = (0, 1, 2, 3, 4, 6, 7, 9)  # the water rows that give the image back
SHIFT = [0, 0, 1, 0, 0, -1, 0, 1, 0, -1]


def reflection(p, s, col, tones):
    foot = LOGO_Y + XT + FACE.xh - 1 - LOGO_Y  # the letters' last face row
    for d in ROWS:
        band = DARKER[min(len(DARKER) - 1, d // 3)]
        for x in range(s.w):
            t = tones.get((x, foot - d))
            c = band.get(t) if t is not None else None
            at = (col + x + SHIFT[d], WATER + d)
            if c is not None and p.get(*at) is None:
                p.set(*at, c)


# The moon, a thin crescent lit from the left, low over the e and the x,
# and its light on the water: short streaks in the dark rows between the
# ripples, under it.
MOON = [
    "...wWWK",
    ".wWWW..",
    "wWWW...",
    "wWWw...",
    "wWWw...",
    "wWWW...",
    ".wWWW..",
    "...wWWK",
]
MOON_AT = (70, 0)  # its first column and pixel row
GLITTER = []  # (water row, column, length)


def moon(p):
    p.sprite(*MOON_AT, MOON)
    for d, x, n in GLITTER:
        for i in range(n):
            if p.get(x + i, WATER + d) is None:
                p.set(x + i, WATER + d, LGREY if 0 < i < n - 1 or n == 1 else DGREY)


def plate(p, cv, y, x0, x1, text):
    """A gold bar cast like the logo: its top edge white, the face yellow
    over brown with the words on the brown, a lit foot, red walls under it
    and down its right end."""
    top = 2 * (y - 1) - 1  # the pixel row of its top edge, in the row above the words
    for x in range(x0, x1 + 1):
        p.set(x, top, WHITE if x < x1 else YELLOW)
        p.set(x, top + 3, YELLOW)
        p.set(x + 1, top + 4, RED)
    for yy in range(top + 1, top + 4):
        p.set(x1 + 1, yy, RED)
    p.set(x0, top + 1, YELLOW)
    p.set(x0, top + 2, YELLOW)
    for x in range(x0 + 1, x1 + 1):
        p.set(x, top + 1, BROWN)
        p.set(x, top + 2, BROWN)
    p.resolve(cv, "plate")
    cv.text((x0 + x1 + 1) // 2 - len(text) // 2, y, text, YELLOW, BROWN)


def footer(cv, y, text):
    """The set's rule with a line in brackets in its middle."""
    dashed_rule(cv, y)
    x = bracketed(cv, 41 - len(text) // 2 - 2, y, text, DGREY) - len(text) - 1
    for i, ch in enumerate(text):
        if ch == "\u25a0":
            cv.put(x + i, y, 0xFE, BROWN)


# Stars: (column, row, character, colour).
STARS = [(3, 2, 0xFA, DGREY), (14, 1, 0xF9, DGREY), (22, 3, 0xFA, LGREY), (47, 2, 0xFA, DGREY),
         (58, 1, 0xF9, LGREY), (64, 3, 0xFA, DGREY), (79, 2, 0xF9, DGREY), (1, 7, 0xFA, DGREY),
         (36, 1, 0xFA, DGREY)]


def title():
    cv = Canvas(24)
    s = word()
    col = 40 - s.w // 2
    p = Paint(24)
    tones = s.paint(p, col, LOGO_Y, GOLD, tilt=0.1)
    reflection(p, s, col, tones)
    moon(p)
    glint(p, col + 26, LOGO_Y)  # on the dot of the i
    p.resolve(cv, "title")
    dashed_rule(cv, WATER_ROW)
    cv.text(77, 19, TAG, BROWN)
    for x, y, ch, c in STARS:
        cv.put(x, y, ch, c)
    plate(Paint(24), cv, 20, 23, 56, "a p p l y   p r o g r a m")
    footer(cv, 24, "est. 1993 \u25a0 ansi \u25a0 ascii \u25a0 bbs")
    return cv
