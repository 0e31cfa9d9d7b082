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
# letters stay apart. Only every other pixel row of it is lit, the rows
# between them dark water, each lit row moved a column by the ripples and
# reaching further up the letters (the water is seen at a slant); it is
# darker than the gold, red and then dark grey, and gone after the third
# row under the line. The q's tail meets its own reflection on the line.
# Per lit pixel row (every other one from the line down): its colour, how
# far the ripple moves it, how many pixel rows up the letters it gives back.
REFLECT = [
    (RED, 0, 1),
    (RED, 1, 5),
    (DGREY, 0, 9),
]
# Breaks in it, dark water: (lit row from 0, first column, length).
BREAKS = [(0, 31, 1), (0, 58, 2), (1, 12, 1), (1, 30, 2), (1, 45, 2), (1, 66, 1), (2, 9, 3),
          (2, 21, 2), (2, 30, 2), (2, 43, 3), (2, 52, 2), (2, 57, 2), (2, 69, 3)]


def reflection(p, col, tones):
    """Paints the reflection under the water line."""
    first = 2 * WATER_ROW  # the first pixel row under the rule's row
    feet = BASE - LOGO_Y  # the letters' last row, in logo coordinates

    def gives_back(x, shift, up):
        t = tones.get((x - shift - col, feet - up))
        return t is not None and t != GOLD.wall

    for k, (colour, shift, up) in enumerate(REFLECT):
        for x in range(1, 81):
            if any(k == d and x0 <= x < x0 + n for d, x0, n in BREAKS):
                continue
            if gives_back(x, shift, up):
                p.set(x, first + 2 * k, colour)
    # The tail's kick, given back under the line where it meets the water.
    for x in range(1, 81):
        if tones.get((x - col, feet + len(TAIL))) not in (None, GOLD.wall):
            p.set(x, first, RED)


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
    logo's walls. It casts no shadow: the water's lit rows are stripes
    enough under the letters."""
    p = Paint(cv.rows)
    top = 2 * (y - 2)  # the upper half of the row above the words
    for x in range(x0, x1 + 1):
        p.set(x, top, WHITE)
        p.set(x, top + 1, BROWN if x < x1 else RED)
        p.set(x, top + 4, BROWN if x < x1 else RED)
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
    reflection(p, col, tones)
    cross_star(p, *CROSS)
    p.resolve(cv, "title")
    dashed_rule(cv, WATER_ROW)
    tag(cv, WATER_ROW - 1, BROWN)
    dot_stars(cv, STARS)
    plate(cv, 20, 23, 56, "a p p l y   p r o g r a m")
    footer(cv, 24, "est. 1993 \u25a0 ansi \u25a0 ascii \u25a0 bbs")
    return cv
