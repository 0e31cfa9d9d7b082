"""The title: quilbex in moonlit ice at the edge of dark water, the same
letters in the same place as on the menu, so that going from the title to
the menu only changes the light on them; a small cold moon at the upper
left, where the light comes from."""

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
# line under the rule the stems in cyan over blue (the walls give nothing
# back, so the letters stay apart, and the rounded bottoms of the bowls are
# skipped, so the counters stay open), then, each with a line of black
# over it, a line of blue broken by small gaps and a line of dark grey
# ripples half the stems wide, and nothing under the third row. All of it half blocks (a shade stripes in the ninth column).
# Per pixel row under the line: the letters' row it gives back (counted up
# from their feet), its colour (None leaves the row black), how far it
# sways to the right, and its ripples: (period, phase, length) for a gap
# of length columns every period columns.
REFLECT = [(3, CYAN, 0, (29, 11, 1)), (4, BLUE, 0, (9, 4, 1)),
           (5, None, 0, None), (6, BLUE, 0, (5, 2, 2)),
           (7, None, 0, None), (8, DGREY, 0, (4, 1, 2))]


def rippled(x, ripple):
    if ripple is None:
        return False
    period, phase, length = ripple
    return (x + phase) % period < length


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


# The moon, small and round, high over the q's left shoulder, off the
# screen's corner and clear of the letters: a moon as cold as the ice it
# lights, white where the light falls from the upper left, as everything
# is, its turning limb in light grey round the lower right, a touch of dark
# grey shadow where it turns away; every corner cut by a half block.
MOON = [
    ".WWW.",
    "WWWWW",
    "WWWWw",
    "WWWww",
    "WWwwK",
    ".wwK.",
]
MOON_AT = (8, 0)  # its first column and pixel row


def plate(cv, y, x0, x1, text):
    """A plate of dark ice set under the water, so that it stays quieter
    than the letters, built as the menu's frame: its top edge and its left
    edge a whole column wide catch the light in cyan and meet in a solid
    corner, the left edge running down its whole height, its face and its
    right side blue, its bottom a row of blue from the lit edge on; the
    words on it in white, and under it on the black its only shadow, the
    set's shadow in half blocks (a row of shades as long as the plate
    stripes)."""
    p = Paint(cv.rows)
    top = 2 * (y - 2)  # the upper half of the row above the words
    for x in range(x0, x1 + 1):
        p.set(x, top, CYAN)
        p.set(x, top + 1, BLUE)
        p.set(x, top + 4, BLUE)
        p.set(x, top + 5, BLUE)
    for k in (1, 4, 5):
        p.set(x0, top + k, CYAN)
    p.resolve(cv, "plate")
    cv.put(x0, y, FULL, CYAN)
    for x in range(x0 + 1, x1 + 1):
        cv.put(x, y, 0x20, BLUE, BLUE)
    cv.text((x0 + x1 + 1) // 2 - len(text) // 2, y, text, WHITE, BLUE)
    half_shadow(cv, x0, y - 1, x1, y + 1)


def footer(cv, y, text):
    """The set's rule with a line in brackets in its middle."""
    dashed_rule(cv, y)
    x = bracketed(cv, 41 - len(text) // 2 - 2, y, text, DGREY) - len(text) - 1
    for i, ch in enumerate(text):
        if ch == "\u25a0":
            cv.put(x + i, y, 0xFE, CYAN)


# Stars: (column, row, character, colour), and one small cross of light.
STARS = [(19, 1, 0xFA, DGREY), (27, 2, 0xFA, LGREY), (46, 1, 0xFA, DGREY),
         (58, 1, 0xF9, LGREY), (68, 2, 0xFA, DGREY), (79, 3, 0xF9, LGREY),
         (2, 6, 0xFA, DGREY), (3, 14, 0xFA, DGREY), (78, 17, 0xFA, DGREY), (8, 21, 0xF9, DGREY),
         (72, 22, 0xFA, DGREY),
         # the sky carried down round the plate, a few a step brighter
         (6, 18, 0xF9, LGREY), (15, 23, 0xFA, LGREY), (66, 18, 0xFA, DGREY), (77, 21, 0xF9, LGREY),
         # a loose cluster round the low cross, so the lower right is sky too
         (75, 18, 0xF9, LGREY), (64, 21, 0xF9, LGREY), (68, 23, 0xFA, DGREY), (60, 19, 0xFA, DGREY)]
CROSS = (62, 1)
# A second, dimmer cross of light low in the sky right of the plate.
LOW_CROSS = (71, 39)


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
    cross_star(p, *LOW_CROSS, heart=LGREY, arms=DGREY)
    p.resolve(cv, "title")
    reflection(cv, col, tones)
    dashed_rule(cv, WATER_ROW)
    tag(cv, TAG_ROW, CYAN)
    dot_stars(cv, STARS)
    plate(cv, 17, 23, 56, "a p p l y   p r o g r a m")
    footer(cv, 24, "est. 1993 \u25a0 ansi \u25a0 ascii \u25a0 bbs")
    return cv
