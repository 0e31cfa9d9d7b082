"""The title, the main menu and the info screen."""

import textwrap

from qbxart import *  # noqa: F403
import font
import nfo_text
from forms import draw_logo, dashed_rule

TAG = "ozk"

# ---------------------------------------------------------------- info screen

ICE = Ramp(chain((BLUE, BLACK), (CYAN, BLUE), (LCYAN, CYAN)) + [(FULL, WHITE, 0)])
NFO_STYLE = font.Style(w=10, s=3, t=2, a=3, h=8, d=3, r=2, gap=2)
ICE_PROFILE = [12, 11, 11, 11, 11, 10, 9, 8, 7, 7, 7, 7, 7, 6, 5, 4]
SMALL_STYLE = font.Style(w=7, s=2, t=2, a=2, h=6, d=2, r=1, gap=2)

BODY_COL, HEAD_COL, BODY_WIDTH = 5, 3, 68


def heading(cv, y, text):
    cv.text(HEAD_COL, y, text, WHITE)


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
    draw_logo(cv, "quilbex", NFO_STYLE, 3, 3, ICE, ICE_PROFILE, side=3, last_row=10)
    cv.text(79 - 10, 3, "apply v1.0", LCYAN)
    cv.put(79 - 11, 3, SHADE1, CYAN)
    cv.text(77, 10, TAG, CYAN)

    heading(cv, 13, nfo_text.HISTORY_HEADING)
    paragraphs(cv, 15, nfo_text.HISTORY, 54)
    heading(cv, 57, nfo_text.APPLY_HEADING)
    paragraphs(cv, 59, nfo_text.HOW_TO_APPLY, 64)

    dashed_rule(cv, 67, 1, 80)
    small = font.word("qbx", SMALL_STYLE)
    draw_logo(cv, "qbx", SMALL_STYLE, 41 - small.w // 2, 68, ICE, ICE_PROFILE, side=3)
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
REDS = Ramp(chain((RED, BLACK), (LRED, RED)))
BLUES = Ramp(chain((BLUE, BLACK), (LBLUE, BLUE)) + [(FULL, LCYAN, 0), (FULL, WHITE, 0)])
MENU_STYLE = font.Style(w=10, s=3, t=2, a=4, h=10, d=3, r=2, gap=2)


def blue_band(cv, y0, y1):
    fade = [(SHADE1, BLUE, 0), (SHADE2, BLUE, 0), (SHADE3, BLUE, 0)]
    for y in range(y0, y1 + 1):
        for x in range(1, 81):
            d = min(x - 1, 80 - x)
            ch, fg, bg = fade[d] if d < len(fade) else (0x20, 0, BLUE)
            cv.put(x, y, ch, fg, bg)


def planet(cv, cx, cy, r, ring_rx, ring_ry, ring_t):
    """A lit sphere (centre in pixels) with a red ring around it; the ring
    passes behind the sphere above the centre and in front of it below."""
    lx, ly, lz = -0.55, -0.6, 0.58
    n = math.sqrt(lx * lx + ly * ly + lz * lz)
    lx, ly, lz = lx / n, ly / n, lz / n
    w, h = 80, 2 * cv.rows
    px = Pixels(w, h)
    for y in range(h):
        for x in range(w):
            dx, dy = (x + 0.5 - cx) / r, (y + 0.5 - cy) / r
            in_sphere = dx * dx + dy * dy <= 1
            ox, oy = (x + 0.5 - cx) / ring_rx, (y + 0.5 - cy) / ring_ry
            ix, iy = (x + 0.5 - cx) / (ring_rx - 2 * ring_t), (y + 0.5 - cy) / (ring_ry - ring_t)
            in_ring = ox * ox + oy * oy <= 1 < ix * ix + iy * iy
            if in_ring and (not in_sphere or y + 0.5 > cy):
                px.set(x, y, 2)
            elif in_sphere:
                px.set(x, y, 1)

    def light(x, y):
        if px.get(x, y) == 2:
            f = (x + 0.5 - (cx - ring_rx)) / (2 * ring_rx)  # lit from the left
            return REDS, max(1, min(len(REDS) - 1, round((1 - f) * (len(REDS) - 1) + 1)))
        dx, dy = (x + 0.5 - cx) / r, (y + 0.5 - cy) / r
        dz = math.sqrt(max(0.0, 1 - dx * dx - dy * dy))
        i = max(0.0, dx * lx + dy * ly + dz * lz)
        return BLUES, min(len(BLUES) - 1, round(i ** 1.4 * (len(BLUES) - 1)))

    # Only the planet's own pixels; the rest of the layer stays untouched.
    draw_pixels(cv, px, 1, 1, light)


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
    draw_logo(cv, "quilbex", MENU_STYLE, 5, 2, STEEL,
              [11, 10, 9, 8, 7, 7, 7, 7, 6, 5, 4, 3, 3, 3], side=red)
    cv.text(73, 11, TAG, LBLUE)
    planet(cv, cx=24, cy=34, r=9.5, ring_rx=20, ring_ry=4.5, ring_t=1.8)
    menu_panel(cv, 51, 15, 76, 23)
    cv.blank(52, 16, 75, 22)
    cv.text(54, 17, "quilbex apply program", LGREY)
    return cv


# ---------------------------------------------------------------- title

# Red -> brown -> yellow -> white: molten metal, lit from above.
EMBER = Ramp(chain((RED, BLACK), (BROWN, RED), (YELLOW, BROWN)) + [(FULL, WHITE, 0)])
TITLE_STYLE = font.Style(w=10, s=3, t=3, a=6, h=16, d=6, r=2, gap=3)


def cyan_band(cv, y0, y1):
    """A horizontal band on a cyan background, brightest in the middle,
    fading out to black at both ends through the shade characters."""
    fade = [(SHADE1, CYAN, 0), (SHADE2, CYAN, 0), (SHADE3, CYAN, 0)]
    for y in range(y0, y1 + 1):
        for x in range(1, 81):
            d = min(x - 1, 80 - x)
            if d < len(fade):
                ch, fg, bg = fade[d]
            else:
                # Light cyan sparkle on the band's middle rows, thinning out.
                mid = (y0 + y1) / 2
                k = abs(y - mid) / max(1, (y1 - y0) / 2)
                ch, fg, bg = (0x20, 0, CYAN)
                if k < 0.3 and d > 8:
                    ch, fg, bg = (SHADE1, LCYAN, CYAN)
            cv.put(x, y, ch, fg, bg)


def grey_plate(cv, y, x0, x1, text):
    """A light grey plate with a white top edge and dark text on it."""
    for x in range(x0, x1 + 1):
        cv.put(x, y - 1, LOWER, WHITE, 0)
        cv.put(x, y, 0x20, 0, LGREY)
        cv.put(x, y + 1, UPPER, DGREY, 0)
    cv.put(x0 - 1, y, RIGHT, LGREY, 0)
    cv.put(x1 + 1, y, LEFT, DGREY, 0)
    cv.text((x0 + x1) // 2 - len(text) // 2 + 1, y, text, BLACK, LGREY)


def title():
    cv = Canvas(24)
    logo = font.word("quilbex", TITLE_STYLE)
    top = 2
    base = top + (TITLE_STYLE.a + TITLE_STYLE.h) // 2  # first row under the x-height
    cyan_band(cv, top + TITLE_STYLE.a // 2 + 1, base - 2)
    col = 41 - logo.w // 2
    profile = [12, 11, 11, 11, 11, 11, 11, 11, 10, 9, 8, 7, 7, 7, 7, 7, 7, 6, 5, 4, 3, 3, 3, 2]
    # The far stroke of the x a step darker, so the crossing reads.
    draw_logo(cv, "quilbex", TITLE_STYLE, col, top, EMBER, profile, side=3, far=2)
    grey_plate(cv, 19, 22, 59, "a p p l y   p r o g r a m")
    line = "est. 1993  \u25a0  ansi  \u25a0  ascii  \u25a0  bbs"
    x = 41 - len(line) // 2
    cv.text(x, 23, line, DGREY)
    for i, c in enumerate(line):
        if c == "\u25a0":
            cv.put(x + i, 23, 0xFE, BROWN)
    cv.text(col + logo.w - 2, base + 2, TAG, BROWN)
    return cv
