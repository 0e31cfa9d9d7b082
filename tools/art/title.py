"""The title: quilbex in molten gold standing at the edge of dark water,
under a crescent moon at the upper left, where the light comes from."""

from qbxart import *  # noqa: F403
import faces
import font
from logo import Logo, Metal

TAG = "ozk"
FACE = faces.BIG
LOGO_Y = 7  # pixel row of the ascenders' tops: the lower half of row 4
XT = FACE.asc  # the first x-height row in logo coordinates
BASE = LOGO_Y + XT + FACE.xh - 1  # the letters' last pixel row on screen

# Gold lit from the upper left: white top edges, yellow down to the
# horizon with its bright line, brown under it, a lit yellow foot, red
# walls.
GOLD = Metal(wall=RED, ground=BROWN, light=YELLOW, horizon_line=True)

# The water line is the set's rule, on the row under the letters' walls;
# the q's tail runs down three pixels to it and kicks out on it, and meets
# its own reflection there.
WATER_ROW = (BASE + 2) // 2 + 1
TAIL = [
    ".......####",
    ".......#####",
    "........#####",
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


# The reflection: the letters upside down from their feet, right under the
# water line, so their stems run down as stems and their counters and the
# spaces between them stay open; the walls give nothing back, so the
# letters stay apart. It is squeezed a little (the water is seen at a slant)
# and darker with depth: brown, then red, then fading out in shades of red
# and dark grey; each row of it is moved a column by the ripples and broken
# here and there by a ripple of dark water. The q's tail meets its own
# reflection on the line.
# Per text row under the line: (colour, how far the ripple moves it, how
# many pixel rows up the letters its two halves reach), or (its shade and
# colour, the ripple, the one pixel row up the letters it gives back).
REFLECT = [
    (BROWN, 0, (1, 2)),
    (RED, 1, (3, 5)),
    ((SHADE2, RED), -1, 7),
    ((SHADE1, DGREY), 1, 10),
]
# Breaks in it, dark water: (text row under the line from 0, first column, length).
BREAKS = [(0, 31, 1), (1, 12, 1), (1, 45, 2), (2, 21, 2), (2, 52, 2), (2, 66, 1), (3, 9, 2),
          (3, 30, 2), (3, 43, 3), (3, 57, 2)]


def reflection(p, cv, col, tones):
    """Paints the reflection's first rows and returns the cells of its
    shaded rows, to be put over the painted picture."""
    first = 2 * WATER_ROW  # the first pixel row under the rule's row
    feet = BASE - LOGO_Y  # the letters' last row, in logo coordinates
    cells = []

    def gives_back(x, shift, up):
        t = tones.get((x - shift - col, feet - up))
        return t is not None and t != GOLD.wall

    for k, (colour, shift, up) in enumerate(REFLECT):
        for x in range(1, 81):
            if any(k == d and x0 <= x < x0 + n for d, x0, n in BREAKS):
                continue
            if isinstance(colour, tuple):
                if gives_back(x, shift, up):
                    cells.append((x, WATER_ROW + 1 + k, colour))
                continue
            for half, u in enumerate(up):
                if gives_back(x, shift, u):
                    p.set(x, first + 2 * k + half, colour)
    # The tail's kick, given back under the line where it meets the water.
    for x in range(1, 81):
        if tones.get((x - col, feet + len(TAIL))) not in (None, GOLD.wall):
            p.set(x, first, BROWN)
    return cells


# The moon, a crescent lit on its left, high over the q and the u, tilted
# as it sets, its lower horn the fuller, both horns tapering to points in
# light and dark grey; the light of the whole picture comes from there.
MOON = [
    "....wK......",
    "..wWw.......",
    ".WWw........",
    "WWWw........",
    "WWW.........",
    "WWWW........",
    "WWWWw.......",
    ".WWWWWw.....",
    "..wWWWWWwK..",
    "....ww......",
]
MOON_AT = (4, 0)  # its first column and pixel row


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
        p.set(x, top + 4, BROWN if x < x1 else RED)
        p.set(x, top + 5, RED)
    p.set(x0, top + 1, WHITE)
    p.set(x0, top + 4, YELLOW)
    p.set(x0, top + 5, RED)
    p.resolve(cv, "plate")
    cv.put(x0, y, FULL, WHITE)
    for x in range(x0 + 1, x1):
        cv.put(x, y, 0x20, BROWN, BROWN)
    cv.put(x1, y, FULL, RED)
    cv.text((x0 + x1 + 1) // 2 - len(text) // 2, y, text, YELLOW, BROWN)
    soft_shadow(cv, {c: 1 for c in box_shadow(x0, y - 1, x1, y + 1)})


def footer(cv, y, text):
    """The set's rule with a line in brackets in its middle."""
    dashed_rule(cv, y)
    x = bracketed(cv, 41 - len(text) // 2 - 2, y, text, DGREY) - len(text) - 1
    for i, ch in enumerate(text):
        if ch == "\u25a0":
            cv.put(x + i, y, 0xFE, BROWN)


# Stars: (column, row, character, colour), and one small cross of light.
STARS = [(19, 2, 0xFA, DGREY), (27, 1, 0xFA, LGREY), (43, 2, 0xFA, DGREY),
         (52, 1, 0xF9, LGREY), (61, 3, 0xFA, DGREY), (68, 1, 0xFA, DGREY), (79, 3, 0xF9, LGREY),
         (36, 1, 0xFA, DGREY), (2, 7, 0xFA, DGREY)]
CROSS = (73, 3)


def title():
    cv = Canvas(24)
    s = word()
    col = 41 - s.w // 2
    p = Paint(24)
    moon(p)
    tones = s.paint(p, col, LOGO_Y, GOLD)
    for x, y in list(p.px):
        if y >= 2 * WATER_ROW:
            del p.px[(x, y)]  # no wall under the tail: it meets its reflection there
    shaded = reflection(p, cv, col, tones)
    cross_star(p, *CROSS)
    p.resolve(cv, "title")
    for x, y, (ch, c) in shaded:
        cv.put(x, y, ch, c)
    dashed_rule(cv, WATER_ROW)
    tag(cv, WATER_ROW - 1, BROWN)
    dot_stars(cv, STARS)
    plate(cv, 20, 23, 56, "a p p l y   p r o g r a m")
    footer(cv, 24, "est. 1993 \u25a0 ansi \u25a0 ascii \u25a0 bbs")
    return cv
