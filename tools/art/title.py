"""The title: quilbex in moonlit ice at the edge of dark water, the same
letters in the same place as on the menu, so that going from the title to
the menu only changes the light on them; a small cold moon over them, and
under them the crown of a great ice world rising from the screen's foot,
the program's plate standing in front of it."""

import math

from qbxart import *  # noqa: F403
import faces
import font
from logo import ICE, NIGHT_COL, Q_TAIL, Logo, notch_x, set_tail

TAG = "ozk"
FACE = faces.MID
LOGO_Y = 3  # pixel row of the ascenders' tops, as on the menu
XT = FACE.asc  # the first x-height row in logo coordinates
FEET = XT + FACE.xh - 1  # the letters' last x-height row, in logo coordinates
TAG_ROW = 10


# The water line is the set's rule, on the menu's rule row; the q's tail
# runs down into it.
WATER_ROW = 11


def word():
    w = font.word("quilbex", FACE)
    set_tail(w, FACE, Q_TAIL)
    notch_x(w, FACE, "quilbex")
    return Logo(w, XT, FACE.xh)


# The reflection: a short mirror, the water giving the letters back upside
# down from their feet, each stroke under its own letter's columns and no
# wider, lighter than they are and fading as the water deepens: the first
# line under the rule the stems in cyan (the walls give nothing back, so
# the letters stay apart, and the rounded bottoms of the bowls are
# skipped, so the counters stay open), blue under it, then after a line of
# black a line of dark grey drifting a column right, and nothing under it.
# Each line breaks at its own uneven places, so the strokes are of
# uneven length and no two lines break together. All of it half blocks (a
# shade stripes in the ninth column).
# Per pixel row under the line: the letters' row it gives back (counted up
# from their feet), its colour (None leaves the row black), how far it
# sways to the right, and its ripples (the seed of its breaks, None for
# none).
REFLECT = [(3, CYAN, 0, 1), (4, BLUE, 0, 2),
           (5, None, 0, None), (6, DGREY, 1, 3)]


def rippled(x, ripple):
    """Whether the water breaks the line at column x: gaps of one or two
    columns at uneven places, their own on every line (ripple: the
    line's seed, None for an unbroken line), so no two lines break
    together and no line breaks in a beat."""
    if ripple is None:
        return False
    h = (x * 2654435761 + ripple * 40503) & 0xFFFFFFFF
    h = (h ^ (h >> 13)) * 1274126177 & 0xFFFFFFFF
    return (h >> 16) % 7 < 1 + ripple // 2


def reflection(cv, col, tones):
    """Paints the reflection under the water line."""
    p = Paint(cv.rows)
    first = 2 * WATER_ROW  # the first pixel row under the rule's row

    def gives_back(x, d):
        return tones.get((x - col, FEET - d)) not in (None, ICE.wall)

    def tail_over(x):
        # The q's tail ends in the rule's row: under it the water stays
        # black for a line, so the tail ends there and does not run on
        # into its own reflection.
        return tones.get((x - col, FEET + len(Q_TAIL))) is not None or \
            tones.get((x - 1 - col, FEET + len(Q_TAIL))) is not None

    for k, (d, colour, sway, ripple) in enumerate(REFLECT):
        for x in range(1, WIDTH + 1):
            if k == 0 and tail_over(x):
                continue
            if colour and gives_back(x - sway, d) and not rippled(x, ripple):
                p.set(x, first + k, colour)
    p.resolve(cv, "reflection")


# The moon, small and round, high in the open sky in the notch between
# the b's bowl and the e, a half row clear of the screen's top edge and of
# both letters: a moon as cold as the ice it lights, white where the light
# falls from the upper left, as everything is, its turning limb in light
# grey round the lower right, a touch of dark grey shadow where it turns
# away; every corner cut by a half block.
MOON = [
    ".WWW.",
    "WWWWw",
    "WWWww",
    "WWwwK",
    ".wwK.",
]
MOON_AT = (51, 1)  # its first column and pixel row


# The ice world the title stands over: the top of a great planet rising
# from the screen's foot, its crown behind the plate, its limb running
# down to the screen's edges, lit as everything is from the upper left and
# a little from behind, so its light is a crescent: a white and light cyan
# rim where the light grazes its edge on the left, cyan ice thinning to
# the right under it, blue deeper in, and its night side, right, black
# under a thin blue limb that the light only just reaches. The menu's
# ringed planet is its smaller echo.
WORLD_CX = 40.5  # the column of its crown
WORLD_TOP = 30  # the pixel row of its crown
WORLD_R = 70.0  # its radius in pixels (half rows)
# The light's side: the lit crescent is what lies outside the same disc
# moved this far down and right, from the light (columns, pixel rows).
WORLD_SHIFT = (24.0, 8.0)
# Its tones, by how far into the crescent a pixel lies (in pixels from the
# moved disc's edge): from the blue of the first light through the cyan
# ice to the light cyan rim; the rest the night side, black.
WORLD_TONES = [(BLUE, -3.0), (CYAN, 1.0), (LCYAN, 8.0)]
WORLD_RIM = 3.0  # how deep the light cyan rim runs in from the limb


def world_at(x, y):
    """(depth, crescent) at pixel (x, y): how far inside the world's limb
    it lies (negative off the world), and how far it lies out of the moved
    disc, into the light."""
    cy = WORLD_TOP + WORLD_R

    def dist(cx, cy):
        return math.hypot((x + 0.5 - cx) * 9 / 8, y + 0.5 - cy)

    sx, sy = WORLD_SHIFT
    return WORLD_R - dist(WORLD_CX, cy), dist(WORLD_CX + sx, cy + sy) - WORLD_R


# Its belts: bands of darker ice running round it under the limb, as far
# in as the limb is steep, a step darker than the ice they cross (depth in
# pixels under the limb, how thick): they bend with the limb, so the ball
# reads round.
BELTS = []


def world(p, last):
    """Paints the world down to pixel row last."""
    for y in range(WORLD_TOP, last + 1):
        for x in range(1, WIDTH + 1):
            depth, lit = world_at(x, y)
            if depth < 0:
                continue
            c = BLACK
            for t, at in WORLD_TONES:
                if lit >= at:
                    c = t
            if c == LCYAN and depth > WORLD_RIM:
                c = CYAN  # the light cyan only a rim along the lit limb
            if c != BLACK and any(at <= depth < at + th for at, th in BELTS):
                c = {LCYAN: CYAN, CYAN: BLUE, BLUE: BLUE}[c]
            if depth < 1.2 and c in (BLACK, BLUE):
                # The limb on the night side: the thin blue line of the
                # light only just reaching round, a step brighter where the
                # first light falls.
                c = {BLACK: BLUE, BLUE: CYAN}[c]
            if c != BLACK:
                p.set(x, y, c)


# A few craters in its lit ice, lit as everything is from the upper left:
# a blue hollow whose far wall, lower right, catches the light in light
# cyan; fewer and flatter towards the limb ((column, pixel row) of each).
CRATER = [
    ".bbb.",
    "bbccC",
    ".CCC.",
]
PIT = [
    "bb.",
    ".CC",
]
CRATERS = [(CRATER, (13, 40)), (PIT, (63, 36))]


def craters(p):
    for sprite, (x, y) in CRATERS:
        p.sprite(x, y, sprite)


def plate(cv, y, x0, x1, text):
    """A plate of dark ice set in front of the world, so that it stays
    quieter than the letters, built as the menu's frame: its top edge and
    its left edge a whole column wide catch the light in cyan and meet in a
    solid corner, the left edge running down its whole height, its face and
    its right side blue, its bottom a row of blue from the lit edge on; the
    words on it in white. Under it and right of it its shadow, dark grey, a
    whole column down its right side and half a row along its bottom, and
    round the plate and its shadow a rim of black sky, half a row over and
    under it and a column either side, so it stands clear of the world
    behind it."""
    p = Paint(cv.rows)
    top = 2 * (y - 2)  # the upper half of the row above the words
    for x in range(x0 - 1, x1 + 3):
        for k in range(-1, 8):
            p.set(x, top + k, BLACK)
    for x in range(x0, x1 + 1):
        p.set(x, top, CYAN)
        p.set(x, top + 1, BLUE)
        p.set(x, top + 4, BLUE)
        p.set(x, top + 5, BLUE)
    for k in (1, 4, 5):
        p.set(x0, top + k, CYAN)
    for k in range(2, 7):
        p.set(x1 + 1, top + k, DGREY)
    for x in range(x0 + 1, x1 + 2):
        p.set(x, top + 6, DGREY)
    p.resolve(cv, "plate")
    cv.put(x0, y, FULL, CYAN)
    for x in range(x0 + 1, x1 + 1):
        cv.put(x, y, 0x20, BLUE, BLUE)
    cv.text((x0 + x1 + 1) // 2 - len(text) // 2, y, text, WHITE, BLUE)


def footer(cv, y, text):
    """The set's rule with a line in brackets in its middle."""
    dashed_rule(cv, y)
    x = bracketed(cv, 41 - len(text) // 2 - 2, y, text, DGREY) - len(text) - 1
    for i, ch in enumerate(text):
        if ch == "\u25a0":
            cv.put(x + i, y, 0xFE, CYAN)


# Stars: (column, row, character, colour), and one small cross of light.
STARS = [(19, 1, 0xFA, DGREY), (27, 2, 0xFA, LGREY), (46, 1, 0xFA, DGREY),
         (58, 1, 0xF9, LGREY), (73, 2, 0xFA, DGREY), (79, 3, 0xF9, LGREY),
         (2, 6, 0xFA, DGREY), (3, 14, 0xFA, DGREY), (78, 17, 0xFA, DGREY), (8, 21, 0xF9, DGREY),
         (72, 22, 0xFA, DGREY),
         # the sky round the world, a few a step brighter
         (6, 18, 0xF9, LGREY), (15, 23, 0xFA, LGREY), (66, 18, 0xFA, DGREY), (77, 21, 0xF9, LGREY),
         # a loose cluster in the sky over the world's right limb
         (75, 18, 0xF9, LGREY), (64, 21, 0xF9, LGREY), (68, 23, 0xFA, DGREY), (60, 19, 0xFA, DGREY)]
CROSS = (67, 1)


def title():
    cv = Canvas(24)
    s = word()
    col = NIGHT_COL
    p = Paint(24)
    p.sprite(*MOON_AT, MOON)
    tones = s.paint(p, col, LOGO_Y, ICE)
    # The tail hangs through the water line and ends in it: its wall is
    # cut under it.
    p.px = {k: v for k, v in p.px.items() if k[1] < 2 * WATER_ROW}
    cross_star(p, *CROSS)
    world(p, 45)
    craters(p)
    p.resolve(cv, "title")
    reflection(cv, col, tones)
    dashed_rule(cv, WATER_ROW)
    tag(cv, TAG_ROW, CYAN)
    dot_stars(cv, STARS)
    plate(cv, 20, 23, 56, "a p p l y   p r o g r a m")
    footer(cv, 24, "est. 1993 \u25a0 ansi \u25a0 ascii \u25a0 bbs")
    return cv
