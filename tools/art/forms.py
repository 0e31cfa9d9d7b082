"""The five form pages: one shared frame (logo, rules, caption row) and the
labels and boxes of each page.

FIELDS mirrors the form tables in src/forms/form_tables.cpp (column, row,
width); the program draws the field contents exactly over these boxes, so
the two must agree to the column. tests/unit/images_test.cpp checks it.
"""

from qbxart import *  # noqa: F403
import font

# (column, row, width, caption on screen, caption column)
FIELDS = {
    ("artist", 1): [
        (20, 13, 25, "handle", 1),
        (20, 14, 3, "abbreviation", 1),
        (20, 15, 25, "real name", 1),
        (20, 16, 2, "age", 1),
        (20, 17, 59, "street address", 1),
        (20, 18, 59, "city, country", 1),
        (20, 19, 25, "phone number", 1),
        (20, 20, 59, "e-mail", 1),
    ],
    ("artist", 2): [
        (22, 13, 1, "are you a sysop", 1),
        (22, 14, 25, "boardname", 2),
        (22, 15, 25, "board number", 2),
        (22, 16, 58, "previous groups", 1),
        (22, 17, 58, "active groups", 1),
        (22, 18, 3, "years drawing", 1),
        (22, 20, 58, "ansi/ascii/etc", 1),
    ],
    ("artist", 3): [
        (2, 17, 78, None, None),
        (2, 18, 78, None, None),
        (2, 19, 78, None, None),
        (2, 20, 78, None, None),
    ],
    ("board", 1): [
        (20, 13, 25, "handle", 1),
        (20, 14, 25, "real name", 1),
        (20, 15, 2, "age", 1),
        (20, 16, 59, "street address", 1),
        (20, 17, 59, "city, country", 1),
        (20, 18, 25, "phone number", 1),
        (20, 19, 59, "e-mail", 1),
        (20, 20, 59, "homepage", 1),
    ],
    ("board", 2): [
        (20, 13, 25, "boardname", 1),
        (20, 14, 25, "phone nr node1", 1),
        (20, 15, 25, "phone nr node2", 1),
        (20, 16, 25, "phone nr node3", 1),
        (20, 17, 11, "max. speed", 1),
        (20, 18, 6, "years online", 1),
        (20, 19, 6, "nr of users", 1),
        (20, 20, 6, "callers/day", 1),
    ],
}

CAPTIONS = {
    ("artist", 1): "apply for artist, page 1/3",
    ("artist", 2): "apply for artist, page 2/3",
    ("artist", 3): "apply for artist, page 3/3",
    ("board", 1): "apply for bbs, 1/2",
    ("board", 2): "apply for bbs, 2/2",
}

ROWS = {("artist", 1): 23, ("artist", 2): 23, ("artist", 3): 24, ("board", 1): 22, ("board", 2): 22}

INSTRUCTIONS = [
    "in this box you can explain why you want to join, and give some additional info",
    "you think you should mention because we forgot to ask you about it",
]

LABEL, DIM, CAPTION = 0x07, 0x08, 0x0F

# Greens, dark to bright; white only as the top highlight.
GREENS = Ramp(chain((GREEN, BLACK), (LGREEN, GREEN)) + [(FULL, WHITE, 0)])

LOGO_STYLE = font.Style(w=10, s=3, t=3, a=5, h=12, d=3, r=2, gap=2)
GREEN_PROFILE = [8, 7, 7, 7, 7, 7, 7, 6, 6, 5, 5, 4, 4, 4, 4, 4]
LOGO_COL, LOGO_ROW = 3, 2


def label(cv, x, y, text):
    cv.text(x, y, text, LABEL & 15)


def box(cv, x, y, w):
    cv.put_raw(x - 1, y, ord("["), DIM)
    for i in range(w):
        cv.put_raw(x + i, y, ord("."), DIM)
    cv.put_raw(x + w, y, ord("]"), DIM)


def dashed_rule(cv, y, x0, x1):
    """Dark grey rule: a few dashes fading in at each end, line in between."""
    fade = "-  - -- --"
    for x in range(x0, x1 + 1):
        i, j = x - x0, x1 - x
        if i < len(fade):
            c = fade[i]
        elif j < len(fade):
            c = fade[j]
        else:
            c = chr(HLINE)
        if c != " ":
            cv.put_raw(x, y, ord(c) if len(c) == 1 and ord(c) < 128 else HLINE, DIM)


def stroke_light(px, ramp, top_tone, bottom_tone, edge=2):
    """Vertical gradient from top_tone down to bottom_tone over the layer,
    light from the upper left: the right edge of every stroke sits `edge`
    tones darker."""
    H = px.h

    def light(x, y):
        i = top_tone + (bottom_tone - top_tone) * y / (H - 1)
        part = px.get(x, y) % 10
        if part == 2:
            i -= 2  # the far stroke of the x sits in shade
        elif not px.filled(x + 1, y) and part != 3:
            i -= edge
        return ramp, max(0, min(len(ramp) - 1, int(round(i))))

    return light


def profile_light(px, ramp, profile, side=None, far=2):
    """Tones down the layer from a profile (tone indices sampled top to
    bottom), so colours sit in broad bands with short shaded steps between
    them. Extruded pixels (part 9) take the `side` tone; the far stroke of
    an x (part 2) sits `far` tones lower."""
    H = px.h

    def light(x, y):
        v = px.get(x, y)
        if v % 10 == 9:
            return side if isinstance(side, tuple) else (ramp, side)
        i = profile[min(len(profile) - 1, y * len(profile) // H)]
        if v % 10 == 2:
            i -= far
        return ramp, max(0, min(len(ramp) - 1, i))

    return light


def draw_logo(cv, text, style, col, row, ramp, profile, side, last_row=None, depth=(1, 2), shadow=True, far=0):
    """A word in the quilbex letters: banded face, solid extrusion towards
    the lower right in the `side` tone, dark grey drop shadow."""
    logo = font.word(text, style).extruded(*depth)
    draw_pixels(cv, logo, col, row, profile_light(logo, ramp, profile, side=side, far=far),
                shadow=(SHADE1, DGREY) if shadow else None, last_row=last_row)
    return logo


def frame(kind, page):
    cv = Canvas(ROWS[(kind, page)])
    dashed_rule(cv, 11, 1, 80)
    draw_logo(cv, "quilbex", LOGO_STYLE, LOGO_COL, LOGO_ROW, GREENS, GREEN_PROFILE, side=3, last_row=12, shadow=False)
    cv.text(77, 10, "ozk", GREEN)
    # Row 22: the caption and the page mark.
    dashed_rule(cv, 22, 1, 80)
    cap = CAPTIONS[(kind, page)]
    cv.put_raw(19, 22, ord("["), DIM)
    cv.text(20, 22, " " + cap + " ", WHITE)
    cv.put_raw(20 + len(cap) + 2, 22, ord("]"), DIM)
    cv.put_raw(73, 22, ord("["), DIM)
    cv.put_raw(74, 22, SHADE1, LABEL)
    cv.put_raw(75, 22, ord("]"), DIM)
    return cv


def form_page(kind, page):
    cv = frame(kind, page)
    for x, y, w, caption, at in FIELDS[(kind, page)]:
        if caption is not None:
            label(cv, at, y, caption)
            cv.put_raw(x - 4, y, ord(":"), DIM)
        box(cv, x, y, w)
    if (kind, page) == ("artist", 2):
        label(cv, 1, 19, "what do you draw")
        cv.put_raw(18, 19, ord(":"), DIM)
    if (kind, page) == ("artist", 3):
        for i, line in enumerate(INSTRUCTIONS):
            label(cv, 1, 14 + i, line)
    return cv
