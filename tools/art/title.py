"""The title: quilbex in molten gold standing at the edge of dark water,
under a crescent moon at the upper left, where the light comes from."""

from qbxart import *  # noqa: F403
import faces
import font
from logo import Logo, Metal

TAG = "ozk"
FACE = faces.BIG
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
    ".......####",
    ".......######",
]


def word():
    w = font.word("quilbex", FACE)
    top = XT + FACE.xh
    for k in range(FACE.desc):
        w.p[top + k] = [None] * w.w
    for k, line in enumerate(TAIL):
        for x, ch in enumerate(line):
            if ch == "#":
                w.set(x, top + k, 11)
    return Logo(w, XT, FACE.xh)


# The reflection: the letters upside down about the middle of the water
# line, a third shorter than they stand, each as one dark shape with its
# counters, broken into strips by the ripples and darker with depth:
# brown near the line, red below, then only a medium shade of red on the
# black, and last a few faint ripples. The walls give nothing back, so the
# letters stay apart.
SCALE = 1.0
MIRROR = 2 * WATER_ROW - 1.5  # the mirror line, in pixel rows (the middle of the rule's row)
NEAR = {WHITE: BROWN, YELLOW: BROWN, BROWN: BROWN}
DEEP = {WHITE: RED, YELLOW: RED, BROWN: RED}
# The water's pixel rows under the line, from the first: the colours it
# gives back there (None: a ripple of dark water) and how far the ripple
# moves it sideways.
WATER = [(NEAR, 0), (NEAR, 0), (NEAR, 0), (None, 0), (NEAR, 1), (NEAR, 1), (None, 0), (DEEP, 0)]
SHADED_ROWS = 1  # text rows under those, in a medium shade of red
# Breaks in the ripples, dark water: (water pixel row, first column, length).
BREAKS = [(1, 31, 1), (2, 31, 1), (4, 12, 1), (4, 45, 2), (5, 45, 2), (5, 25, 1),
          (7, 21, 2), (7, 38, 1), (7, 52, 2), (7, 66, 3)]
# Breaks in the shaded row: (first column, length).
SHADE_BREAKS = [(8, 2), (17, 1), (26, 2), (35, 1), (43, 2), (52, 1), (60, 2), (69, 1)]
# The last faint ripples past the reflection: (text row after the shaded
# ones, first column, length).
FAINT = [(0, 6, 4), (0, 14, 2), (0, 61, 3), (0, 70, 4)]


def mirrored(tones, col, y):
    """The logo pixel the water gives back at screen pixel row y."""
    depth = y + 0.5 - MIRROR
    src = int(MIRROR - depth * SCALE) - LOGO_Y
    return lambda x: tones.get((x - col, src))


def reflection(p, cv, col, tones):
    first = 2 * WATER_ROW  # the first pixel row under the rule's row
    for k, (colours, shift) in enumerate(WATER):
        if colours is None:
            continue
        src = mirrored(tones, col, first + k)
        for x in range(1, 81):
            c = colours.get(src(x - shift))
            if c is None or any(k == d and x0 <= x < x0 + n for d, x0, n in BREAKS):
                continue
            p.set(x, first + k, c)
    return first + len(WATER)


def deep_water(cv, y0, col, tones):
    """Below the strips the reflection only darkens the water: a medium
    shade of red on black where the letters would still give something
    back, then the last faint ripples."""
    for r in range(SHADED_ROWS):
        y = y0 // 2 + 1 + r
        a, b = mirrored(tones, col, y0 + 2 * r), mirrored(tones, col, y0 + 2 * r + 1)
        for x in range(1, 81):
            if any(x0 <= x < x0 + n for x0, n in SHADE_BREAKS):
                continue
            if a(x + 1) in DEEP or b(x + 1) in DEEP:
                cv.put(x, y, SHADE2, RED)
    for r, x0, n in FAINT:
        for x in range(x0, x0 + n):
            cv.put(x, y0 // 2 + 1 + SHADED_ROWS + r, SHADE1, RED)


# The moon, a crescent lit on its left, high over the q and the u; the
# light of the whole picture comes from there. Its horns end in grey.
MOON = [
    "..wWw..",
    ".WWw...",
    "WWW....",
    "WWW....",
    "WWW....",
    ".WWw...",
    "..wWw..",
]
MOON_AT = (14, 0)  # its first column and pixel row


def moon(p):
    p.sprite(*MOON_AT, MOON)


def plate(cv, y, x0, x1, text):
    """A gold plate cast in the logo's metal: its top and left edges catch
    the light in white, its face brown with the words in yellow over a lit
    foot, its bottom and right edges in red, the gold's own dark, like the
    logo's walls. It casts the set's shadow."""
    p = Paint(cv.rows)
    top = 2 * (y - 2)  # the upper half of the row above the words
    for x in range(x0, x1 + 1):
        p.set(x, top, WHITE)
        p.set(x, top + 1, BROWN if x < x1 else RED)
        p.set(x, top + 4, YELLOW if x < x1 else RED)
        p.set(x, top + 5, RED)
    p.set(x0, top + 1, WHITE)
    p.set(x0, top + 4, WHITE)
    p.set(x0, top + 5, RED)
    p.resolve(cv, "plate")
    cv.put(x0, y, FULL, WHITE)
    for x in range(x0 + 1, x1):
        cv.put(x, y, 0x20, BROWN, BROWN)
    cv.put(x1, y, FULL, RED)
    cv.text((x0 + x1 + 1) // 2 - len(text) // 2, y, text, YELLOW, BROWN)
    soft_shadow(cv, box_shadow(x0, y - 1, x1, y + 1))


def footer(cv, y, text):
    """The set's rule with a line in brackets in its middle."""
    dashed_rule(cv, y)
    x = bracketed(cv, 41 - len(text) // 2 - 2, y, text, DGREY) - len(text) - 1
    for i, ch in enumerate(text):
        if ch == "\u25a0":
            cv.put(x + i, y, 0xFE, BROWN)


# Stars: (column, row, character, colour), and one small cross of light.
STARS = [(3, 2, 0xFA, DGREY), (9, 1, 0xF9, DGREY), (27, 1, 0xFA, LGREY), (43, 2, 0xFA, DGREY),
         (52, 1, 0xF9, LGREY), (61, 3, 0xFA, DGREY), (68, 1, 0xFA, DGREY), (79, 3, 0xF9, LGREY),
         (36, 1, 0xFA, DGREY), (2, 7, 0xFA, DGREY)]
CROSS = (73, 3)


def title():
    cv = Canvas(24)
    s = word()
    col = 41 - s.w // 2
    p = Paint(24)
    moon(p)
    tones = s.paint(p, col, LOGO_Y, GOLD, tilt=0.1, glint=True)
    for x, y in list(p.px):
        if y >= 2 * WATER_ROW - 1:
            del p.px[(x, y)]  # no wall under the tail: it meets its reflection there
    below = reflection(p, cv, col, tones)
    cross_star(p, *CROSS)
    p.resolve(cv, "title")
    deep_water(cv, below, col, tones)
    dashed_rule(cv, WATER_ROW)
    tag(cv, WATER_ROW - 1, BROWN)
    dot_stars(cv, STARS)
    plate(cv, 20, 23, 56, "a p p l y   p r o g r a m")
    footer(cv, 24, "est. 1993 \u25a0 ansi \u25a0 ascii \u25a0 bbs")
    return cv
