"""The title: quilbex in molten gold standing on dark water."""

from qbxart import *  # noqa: F403
import faces
import font
from solid import Material, Solid, chrome, drop_shadow

TAG = "ozk"
FACE = faces.ROUND
KERN = {1: -3, 2: -1, 3: -1, 4: -1, 5: -1, 6: -1}
LOGO_Y = 3  # pixel row of the ascenders' tops: the lower half of row 2
XT = FACE.asc  # the first x-height row in logo coordinates
X = 6  # the letter index of the x


def word():
    return Solid(font.word("quilbex", FACE, KERN))


# Molten gold lit from the upper left: a white top edge, yellow down to a
# hard horizon half way down the x-height, brown below, the outer left
# sides white and yellow, the side walls brown beside the yellow and red
# below it.
GOLD = Material(edge=WHITE, upper=YELLOW, lower=BROWN, rim_upper=WHITE, rim_lower=YELLOW,
                wall_upper=BROWN, wall_lower=RED, horizon=6, soften={WHITE: YELLOW}, tilt=2,
                corner=RED)


WATER_Y = LOGO_Y + XT + FACE.xh + 1  # the first pixel row under the walls
# The mirror image sinks into the water a cell row at a time, fading from a
# dark shade to a light one, each row pushed sideways by a ripple.
SINK = [(SHADE2, 0), (SHADE2, 1), (SHADE1, 0), (SHADE1, -1), (SHADE1, 1), (SHADE1, 0)]


def mirrored(tone, upper):
    """A tone of the logo as the water gives it back: the band it belongs
    to (above the horizon or below it) a step darker; the lit sides go
    with their band."""
    if solid(tone) == WHITE:
        return YELLOW
    return BROWN if upper else RED


def reflection(cv, s, col, tones):
    """The letters' faces mirrored about the walls' row, a cell row at a
    time: where either half of a cell holds the image, the cell takes the
    brighter tone in the row's shade."""
    top = WATER_Y // 2 + 1
    for r, (shade, shift) in enumerate(SINK):
        for x in range(s.w):
            got = []
            for half in (0, 1):
                y = WATER_Y - 1 - (2 * r + half) - LOGO_Y
                if (x, y) in s.face and y >= 0:
                    upper = y - XT < GOLD.horizon + round(GOLD.tilt * (0.5 - x / s.w))
                    got.append(mirrored(tones[(x, y)], upper))
            if got:
                c = BROWN if BROWN in got else got[0]
                cv.put(col + x + shift, top + r, shade, c)


# Ripples of sky light across the reflection: (column, row, length).
SHEEN = [(9, 13, 4), (33, 13, 3), (57, 13, 5), (3, 15, 5), (22, 14, 4), (45, 15, 4), (66, 15, 6),
         (14, 17, 3), (38, 17, 4), (71, 17, 3)]


def sheen(cv):
    for x, y, n in SHEEN:
        for i in range(n):
            cv.put(x + i, y, HLINE, CYAN if 0 < i < n - 1 else DGREY)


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
    face, wall = chrome(s, LOGO_Y, XT, GOLD, open_crotch=(X,))
    tones = s.paint(p, col, LOGO_Y, face, wall, soften=GOLD.soften)
    reflection(cv, s, col, tones)
    sheen(cv)
    p.resolve(cv, "title")
    dashed_rule(cv, WATER_Y // 2)  # the water's edge
    drop_shadow(cv, s.cells(col, LOGO_Y), last_row=WATER_Y // 2)
    cv.text(77, 10, TAG, BROWN)
    for x, y, ch, c in STARS:
        cv.put(x, y, ch, c)
    plate(cv, 20, 24, 57, "a p p l y   p r o g r a m")
    footer(cv, 24, "est. 1993 \u25a0 ansi \u25a0 ascii \u25a0 bbs")
    return cv
