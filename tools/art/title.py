"""The title: quilbex in moonlit ice standing on the set's rule, the same
letters in the same place as on the menu, so that going from the title to
the menu only changes the light on them; under them the crown of a great
ice world rising from the screen's foot, the program's plate standing in
front of it, and a small cold moon rising over its night side."""


from qbxart import *  # noqa: F403
import faces
from logo import LIT_ICE as ICE, NIGHT_COL, Q_TAIL, set_logo

TAG = "ozk"
FACE = faces.MID
LOGO_Y = 3  # pixel row of the ascenders' tops, as on the menu
TAG_ROW = 10


# The logo stands on the set's rule, on the menu's rule row; the q's tail
# runs down into it.
RULE_ROW = 11


# The moon, small and round, low in the open sky on the right, rising
# over the world's night limb, clear of the letters (over them it read as
# an accent): a moon as cold as the ice it lights, white where the light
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
MOON_AT = (70, 25)  # its first column and pixel row


# The ice world the title stands over: the top of a great planet rising
# from the screen's foot, its crown behind the plate, its limb running
# down to the screen's edges, lit as everything is from the upper left and
# a little from behind, so its light is a crescent: a white and light cyan
# rim where the light grazes its edge on the left, cyan ice thinning to
# the right under it, and under and right of where the light gives out
# its night side, blue down to the screen's foot, so it reads as a whole
# sphere. The menu's ringed planet is its smaller echo.
WORLD_CX = 40.5  # the column of its crown
WORLD_TOP = 29  # the pixel row of its crown
# Its outline: the crown's height over each column falls away from the
# middle as |dx| ** WORLD_POW, reaching WORLD_DROP pixels down at
# WORLD_HALF columns out, so that its half-block steps are widest at the
# crown and shorten towards the screen's edges, the same on both sides,
# with no long flat run on top.
WORLD_HALF = 45.0
WORLD_DROP = 20.0
WORLD_POW = 1.7
# The light's side: the lit crescent is what lies over the same outline
# moved this far right and down, from the light (columns, pixel rows).
WORLD_SHIFT = (15.0, 2.0)
# Its tones, by how far into the crescent a pixel lies (in pixels over the
# moved outline): the cyan ice, then the light cyan rim; the rest is the
# night side, blue, so its right side turns away from the light.
WORLD_TONES = [(CYAN, 0.0), (LCYAN, 8.0)]
WORLD_RIM = 2.0  # how deep the light cyan rim runs in from the limb


def outline(dx):
    """The world's top edge, in pixel rows under the crown, dx columns
    from its middle."""
    return WORLD_DROP * (abs(dx) / WORLD_HALF) ** WORLD_POW


def world_at(x, y):
    """(depth, crescent) at pixel (x, y): how far under the world's limb
    it lies (negative off the world), and how far it lies over the moved
    outline, into the light."""
    yc = y + 0.5 - WORLD_TOP
    sx, sy = WORLD_SHIFT
    return yc - outline(x + 0.5 - WORLD_CX), outline(x + 0.5 - WORLD_CX - sx) + sy - yc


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
            c = BLUE  # the night side
            for t, at in WORLD_TONES:
                if lit >= at:
                    c = t
            if c == LCYAN and depth > WORLD_RIM:
                c = CYAN  # the light cyan only a rim along the lit limb
            if c != BLACK and any(at <= depth < at + th for at, th in BELTS):
                c = {LCYAN: CYAN, CYAN: BLUE, BLUE: BLUE}[c]
            p.set(x, y, c)
    # A lone pixel of the light cyan rim, where the limb steps, falls back
    # to the ice's cyan, so no single bright speck stands on the crown.
    for (x, y), c in list(p.px.items()):
        if c == LCYAN and y >= WORLD_TOP and not any(
                p.get(x + dx, y + dy) == LCYAN for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
            p.set(x, y, CYAN)


def plate(cv, world, y, x0, x1, text):
    """A plate of dark ice set straight onto the world, so that it stays
    quieter than the letters, built as the menu's frame: its top edge and
    its left edge a whole column wide catch the light in light cyan, a step
    brighter than the ice they stand on, and meet in a solid corner, the
    left edge running down its whole height, its face and its right side
    blue, its bottom a row of blue from the lit edge on; the words on it in
    white. The world's ice runs right up to its edges. It casts its shadow
    onto the world, down and to the right as everything does: a column
    down its right side and half a row along its bottom, where the lit ice
    falls a step, to the blue of the ice in shade, and the night side's
    blue to dark grey, so the plate stands clear of it."""
    p = Paint(cv.rows)
    top = 2 * (y - 2)  # the upper half of the row above the words
    for x in range(x0, x1 + 1):
        p.set(x, top, LCYAN)
        p.set(x, top + 1, BLUE)
        p.set(x, top + 4, BLUE)
        p.set(x, top + 5, BLUE)
    for k in (1, 4, 5):
        p.set(x0, top + k, LCYAN)
    shade = [(x1 + 1, top + k) for k in range(2, 7)] + [(x, top + 6) for x in range(x0 + 1, x1 + 1)]
    for x, yy in shade:
        lit = world.get(x, yy)
        if lit is not None or world_at(x, yy)[0] >= 0:
            p.set(x, yy, {CYAN: BLUE, LCYAN: BLUE, WHITE: CYAN}.get(lit, DGREY))
    p.resolve(cv, "plate")
    cv.put(x0, y, FULL, LCYAN)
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
         (73, 2, 0xFA, DGREY), (79, 3, 0xF9, LGREY),
         (2, 6, 0xFA, DGREY), (3, 14, 0xFA, DGREY), (33, 13, 0xFA, DGREY), (61, 12, 0xF9, DGREY), (78, 17, 0xFA, DGREY), (8, 21, 0xF9, DGREY),
         (72, 22, 0xFA, DGREY),
         # the sky round the world, a few a step brighter
         (6, 18, 0xF9, LGREY), (15, 23, 0xFA, LGREY), (66, 18, 0xFA, DGREY), (77, 21, 0xF9, LGREY),
         # a loose cluster in the sky over the world's right limb
         (75, 18, 0xF9, LGREY), (64, 21, 0xF9, LGREY), (68, 23, 0xFA, DGREY), (60, 19, 0xFA, DGREY)]
CROSS = (67, 1)


def title():
    cv = Canvas(24)
    s = set_logo("quilbex", FACE, tail=Q_TAIL, notch=True)
    col = NIGHT_COL
    p = Paint(24)
    s.paint(p, col, LOGO_Y, ICE)
    # The tail hangs through the rule and ends in it: its wall is cut
    # under it.
    p.px = {k: v for k, v in p.px.items() if k[1] < 2 * RULE_ROW}
    p.sprite(*MOON_AT, MOON)
    cross_star(p, *CROSS)
    world(p, 45)
    p.resolve(cv, "title")
    dashed_rule(cv, RULE_ROW)
    tag(cv, TAG_ROW, CYAN)
    # no star shows through the world
    dot_stars(cv, [st for st in STARS
                   if world_at(st[0], 2 * st[1])[0] < 0 and world_at(st[0], 2 * st[1] + 1)[0] < 0])
    plate(cv, p, 20, 23, 56, "a p p l y   p r o g r a m")
    footer(cv, 24, "est. 1993 \u25a0 ansi \u25a0 ascii \u25a0 bbs")
    return cv
