"""The title, the main menu and the info screen."""

import textwrap

from qbxart import *  # noqa: F403
import faces
import font
import logo
import nfo_text
from forms import dashed_rule

TAG = "ozk"

# ---------------------------------------------------------------- info screen

ICE = Ramp(chain((BLUE, BLACK), (CYAN, BLUE), (LCYAN, CYAN)) + [(FULL, WHITE, 0)])
# Ice, lit from above: white tops, light cyan, a horizon into cyan half way
# down the x-height, blue at the foot of the descender.
ICE_PROFILE = [12, 11, 11, 11, 11, 10, 10, 9, 7, 7, 7, 6, 6, 5, 4, 3]
SMALL_PROFILE = [12, 11, 11, 10, 10, 7, 7, 6, 5, 4, 3]

BODY_COL, HEAD_COL, BODY_WIDTH = 5, 3, 68


def heading(cv, y, text):
    """A white heading, a light shade ramp after it fading into a dark grey
    line to the text's right margin."""
    cv.text(HEAD_COL, y, text, WHITE)
    x = HEAD_COL + len(text) + 1
    for i, (ch, fg) in enumerate(((SHADE3, CYAN), (SHADE2, CYAN), (SHADE1, CYAN))):
        cv.put(x + i, y, ch, fg)
    rule(cv, y, x + 4, 75)


def paragraphs(cv, y, paras, last):
    for p in paras:
        lines = textwrap.wrap(p, BODY_WIDTH) if p else [""]
        for line in lines:
            assert y <= last, "text runs past row %d" % last
            assert BODY_COL + len(line) - 1 <= 75
            cv.text(BODY_COL, y, line, LGREY)
            y += 1
    return y


def shade_bar(cv, y, x0, x1, fg, rising=True):
    """A short B0h-B1h-B2h-DBh run, dark end first."""
    chars = [SHADE1, SHADE2, SHADE3, FULL]
    if not rising:
        chars = chars[::-1]
    for i, x in enumerate(range(x0, x1 + 1)):
        cv.put(x, y, chars[min(i, 3)] if rising else chars[max(0, 3 - (x1 - x))], fg)


def nfo():
    cv = Canvas(73)
    dashed_rule(cv, 11, 1, 80)
    w = logo.width("quilbex", faces.MID)
    logo.draw_logo(cv, "quilbex", faces.MID, 40 - w // 2, 3, ICE, ICE_PROFILE, (ICE, 3), last_row=10,
                   lo=0, left=False)
    cv.text(79 - 10, 3, "apply v1.0", LCYAN)
    cv.text(77, 10, TAG, CYAN)

    heading(cv, 13, nfo_text.HISTORY_HEADING)
    paragraphs(cv, 15, nfo_text.HISTORY, 54)
    cv.text(38, 55, "\u2500 \u25a0 \u2500", DGREY)
    heading(cv, 57, nfo_text.APPLY_HEADING)
    paragraphs(cv, 59, nfo_text.HOW_TO_APPLY, 64)

    dashed_rule(cv, 67, 1, 80)
    small = logo.width("qbx", faces.SMALL)
    logo.draw_logo(cv, "qbx", faces.SMALL, 41 - small // 2, 68, ICE, SMALL_PROFILE, (ICE, 3),
                   lo=0, left=False)
    cv.text(3, 73, nfo_text.CLOSING_LEFT, DGREY)
    cv.text(78 - len(nfo_text.CLOSING_RIGHT), 73, nfo_text.CLOSING_RIGHT, DGREY)
    return cv


# ---------------------------------------------------------------- menu

import math

# Dark grey to white: polished steel. Light grey is the only grey that can
# be a background, so dark grey is shaded over it from above.
STEEL = Ramp([(SHADE1, DGREY, 0), (SHADE2, DGREY, 0), (SHADE3, DGREY, 0), (FULL, DGREY, 0),
              (SHADE3, DGREY, LGREY), (SHADE2, DGREY, LGREY), (SHADE1, DGREY, LGREY), (0x20, 0, LGREY),
              (SHADE1, WHITE, LGREY), (SHADE2, WHITE, LGREY), (SHADE3, WHITE, LGREY), (FULL, WHITE, 0)],
             # A lone half block takes the nearer of its two colours; the
             # half-and-half tones go to the light side, so a letter's tip
             # is not a dark grey speck on a light stroke.
             solids=[DGREY] * 5 + [LGREY] * 4 + [WHITE] * 3)
# Chrome: white tops, light grey, a hard horizon into dark grey half way
# down the x-height (under the bar of the e), light grey again towards the
# foot.
STEEL_PROFILE = [11, 11, 10, 10, 9, 8, 7, 7, 7, 4, 5, 6, 7, 5, 3, 3]
REDS = Ramp(chain((RED, BLACK), (LRED, RED)))
BLUES = Ramp(chain((BLUE, BLACK), (LBLUE, BLUE)) + [(FULL, LCYAN, 0), (FULL, WHITE, 0)])


def blue_band(cv, y0, y1):
    fade = [(SHADE1, BLUE, 0), (SHADE2, BLUE, 0), (SHADE3, BLUE, 0)]
    for y in range(y0, y1 + 1):
        for x in range(1, 81):
            d = min(x - 1, 80 - x)
            ch, fg, bg = fade[d] if d < len(fade) else (0x20, 0, BLUE)
            cv.put(x, y, ch, fg, bg)


RING_REDS = Ramp(chain((RED, BLACK), (LRED, RED)) + [(FULL, WHITE, 0)])
LIGHT = (-0.55, -0.65, 0.52)  # towards the light: up, left and out of the screen


def planet(cv, cx, cy, r, ring_in, ring_out, flat, tilt):
    """A lit sphere with a broad ring around it, in pixels (one column by
    half a row). The ring lies in a plane seen from a little above: its far
    half passes behind the sphere, its near half in front of it. The sphere
    throws its shadow onto the far ring on the side away from the light,
    the near ring throws a thin shadow onto the sphere under it, and the
    ring's outer band is a tone darker than its inner one."""
    n = math.sqrt(sum(c * c for c in LIGHT))
    lx, ly, lz = (c / n for c in LIGHT)
    ct, st = math.cos(tilt), math.sin(tilt)

    def ring_at(x, y):
        """(near, t) for a ring pixel, t from 0 (inner edge) to 1; else None."""
        dx, dy = x + 0.5 - cx, y + 0.5 - cy
        u, v = dx * ct + dy * st, -dx * st + dy * ct
        rho = math.hypot(u, v / flat)
        t = (rho - ring_in) / (ring_out - ring_in)
        if not 0 <= t <= 1:
            return None
        return v > 0, t, u

    def sphere_at(x, y):
        dx, dy = (x + 0.5 - cx) / r, (y + 0.5 - cy) / r
        return dx * dx + dy * dy <= 1, dx, dy

    px = Pixels(WIDTH, 2 * cv.rows)
    tone = {}
    for y in range(px.h):
        for x in range(px.w):
            inside, dx, dy = sphere_at(x, y)
            ring = ring_at(x, y)
            if ring and (ring[0] or not inside):
                near, t, u = ring
                f = 1 - (u / ring_out + 1) / 2  # lit from the left
                i = 2 + round(f * 5) + (1 if near else 0) - (1 if t > 0.6 else 0)
                if not near and 0.6 * r < u < 1.5 * r:
                    i = 1  # the sphere's shadow, thrown back and to the right
                px.set(x, y, 2)
                tone[(x, y)] = (RING_REDS, max(0, min(7, i)))
            elif inside:
                dz = math.sqrt(max(0.0, 1 - dx * dx - dy * dy))
                lum = 0.12 + 0.88 * max(0.0, dx * lx + dy * ly + dz * lz)  # a little light all round
                i = round(lum ** 1.3 * (len(BLUES) - 1))
                shadow = ring_at(x - 1, y - 2)
                if shadow and shadow[0]:
                    i = max(0, i - 4)  # the near ring's shadow on the sphere
                px.set(x, y, 1)
                tone[(x, y)] = (BLUES, min(len(BLUES) - 1, i))
    draw_pixels(cv, px, 1, 1, lambda x, y: tone[(x, y)])


STARS = [(3, 12, 0xFA, DGREY), (47, 11, 0xF9, LGREY), (9, 22, 0xFA, DGREY), (44, 21, 0xFA, BLUE),
         (78, 12, 0xF9, DGREY), (50, 13, 0xFA, DGREY), (2, 17, 0xF9, BLUE), (36, 12, 0xFA, DGREY),
         (79, 3, 0xFA, DGREY), (1, 5, 0xFA, DGREY), (24, 11, 0x2B, DGREY)]


def menu_panel(cv, x0, y0, x1, y1):
    """A thin grey frame in half blocks, lit from the top left."""
    for x in range(x0, x1 + 1):
        cv.put(x, y0, LOWER, LGREY)
        cv.put(x, y1, UPPER, DGREY)
    for y in range(y0 + 1, y1):
        cv.put(x0, y, RIGHT, LGREY)
        cv.put(x1, y, LEFT, DGREY)


def menu():
    cv = Canvas(23)
    red = (REDS, 3)
    w = logo.width("quilbex", faces.MID)
    logo.draw_logo(cv, "quilbex", faces.MID, 41 - w // 2, 2, STEEL, STEEL_PROFILE, red, lo=0, left=False)
    cv.text(41 - w // 2 + w, 10, TAG, RED)
    for x, y, ch, fg in STARS:
        cv.put(x, y, ch, fg)
    planet(cv, cx=25, cy=34, r=11, ring_in=13.5, ring_out=23, flat=0.28, tilt=-0.1)
    menu_panel(cv, 51, 15, 76, 23)
    cv.blank(52, 16, 75, 22)
    cv.text(54, 17, "quilbex apply program", LGREY)
    return cv


# ---------------------------------------------------------------- title

# Red -> brown -> yellow -> white: molten metal, lit from the upper left.
EMBER = Ramp(chain((RED, BLACK), (BROWN, RED), (YELLOW, BROWN)) + [(FULL, WHITE, 0)])
# Down the logo: white tops, yellow, a hard horizon into brown (the chrome
# look of an airbrushed logo), brown rising again towards the bottom, the
# descender sinking into red.
EMBER_PROFILE = [12, 12, 11, 11, 11, 11, 11, 11, 10, 10, 9, 6, 7, 7, 7, 8, 8, 7, 6, 5, 4, 3, 3, 3]
WATER = Ramp(chain((BLUE, BLACK), (CYAN, BLUE), (LCYAN, CYAN)))
WATER_FADE = [10, 9, 7, 7, 6, 5, 4, 3, 2, 1]
# Which mirrored rows show (the rest are the dark water between ripples),
# and how far each is pushed sideways by the ripple.
RIPPLES = {0: 0, 1: 0, 2: 1, 4: 1, 6: 0, 8: -1}


def reflection(cv, word, col, row, base):
    """The logo mirrored in dark water under it: whole near the surface,
    then every other pixel row (black water between the ripples, so the
    cells are upper half blocks), each ripple pushed a little sideways,
    the tones fading from light cyan to dark blue with depth."""
    px = Pixels(WIDTH, len(WATER_FADE))
    for k, shift in RIPPLES.items():
        for x in range(word.w):
            if word.get(x, base - 1 - k) is not None:
                px.set(col + x + shift, k, 1)
    draw_pixels(cv, px, 1, row, lambda x, y: (WATER, WATER_FADE[y]))


def plate(cv, y, x0, x1, text):
    """A light grey bar lit from above: white top edge and left end, dark
    grey underside and right end, its shadow down-right."""
    for x in range(x0, x1 + 1):
        cv.put(x, y - 1, LOWER, WHITE)
        cv.put(x, y, 0x20, 0, LGREY)
        cv.put(x, y + 1, UPPER, DGREY)
    cv.put(x0 - 1, y, RIGHT, WHITE)
    cv.put(x1 + 1, y, LEFT, DGREY)
    for x in range(x0 + 1, x1 + 3):
        cv.put(x, y + 2, SHADE1, DGREY)
    cv.put(x1 + 2, y, SHADE1, DGREY)
    cv.put(x1 + 2, y + 1, SHADE1, DGREY)
    cv.text((x0 + x1) // 2 - len(text) // 2 + 1, y, text, BLACK, LGREY)


def title():
    cv = Canvas(24)
    face = faces.ROUND
    w = logo.width("quilbex", face)
    col = 41 - w // 2
    logo.draw_logo(cv, "quilbex", face, col, 2, EMBER, EMBER_PROFILE, (EMBER, 2), left=False)
    reflection(cv, font.word("quilbex", face), col, 14, face.asc + face.xh)
    plate(cv, 20, 22, 59, "a p p l y   p r o g r a m")
    line = "est. 1993  \u25a0  ansi  \u25a0  ascii  \u25a0  bbs"
    x = 41 - len(line) // 2
    cv.text(x, 24, line, DGREY)
    for i, c in enumerate(line):
        if c == "\u25a0":
            cv.put(x + i, 24, 0xFE, BROWN)
    cv.text(col + w - 3, 2, TAG, BROWN)
    return cv
