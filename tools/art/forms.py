"""The five form pages: one shared frame (logo, rules, caption row) and the
labels and boxes of each page.

FIELDS mirrors the form tables in src/forms/form_tables.cpp (column, row,
width); the program draws the field contents exactly over these boxes, so
the two must agree to the column. tests/unit/images_test.cpp checks it.
"""

from qbxart import *  # noqa: F403
import faces
import font
import logo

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

# Greens, dark to bright; white only on the edges that face the light.
GREENS = Ramp(chain((GREEN, BLACK), (LGREEN, GREEN)) + [(FULL, WHITE, 0)])
LOGO_COL, LOGO_ROW = 3, 3
# The form pages' logo is cut into three slats by two dark grooves across
# the x-height; each slat has its own short fall of light, bright on top.
SLAT_TONES = [7, 7, 6, 6, 5, 5, 4, 4, 3]
GROOVES = (3, 7)  # pixel rows of the x-height cut out of the letters


def slat_band(face):
    tops = [0, face.asc] + [face.asc + g + 1 for g in GROOVES]

    def band(x, y, i):
        top = max(t for t in tops if t <= y)
        tone = SLAT_TONES[min(y - top, len(SLAT_TONES) - 1)]
        if i > 7 and y <= face.asc:
            tone = 8  # the top edges catch the light
        return tone - (1 if i < 7 else 0)

    return band


def block_logo(cv):
    """quilbex in the form pages' own square face, grooved into slats."""
    word = font.word("quilbex", faces.BLOCK)
    for groove in (faces.BLOCK.asc + g for g in GROOVES):
        for x in range(word.w):
            word.p[groove][x] = None
    px = word.extruded(1, 1, part=logo.SIDE)
    draw_pixels(cv, px, LOGO_COL, LOGO_ROW,
                logo.bevel_light(px, GREENS, [7], (GREENS, 2), hi=1, lo=1, band=slat_band(faces.BLOCK),
                                 left=False),
                shadow=(SHADE1, DGREY), last_row=11)
    return px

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


# Each form has its own motif, drawn in the free space right of the first
# three rows of fields and, small, on the caption row: a pencil for the
# artists, a modem for the boards. Pixels as in qbxart.sprite.
PENCIL = [
    ".rrrgwgwYYYYYYYYYYYYYYYcc.......",
    "RRRRgwgwyyyyyyyyyyyyyyycccc.....",
    "RRRRgwgwyyyyyyyyyyyyyyycccccck..",
    "RRRRdgdgyyyyyyyyyyyyyyyddddddkk.",
    "mmmmdgdgoooooooooooooooddddd....",
    ".mmmdgdgoooooooooooooooddd......",
]
MINI_PENCIL = ["rrgwYYYYYYYYcck", "mmdgoooooooodd."]
# Eraser, ribbed ferrule, body, sharpened wood (lit above, shaded below)
# and the lead. Bright colours only along its lit top, so that it stays
# behind the fields.
PENCIL_COLOURS = {"r": LRED, "R": RED, "m": MAGENTA, "w": LGREY, "g": DGREY, "d": DGREY,
                  "c": LGREY, "Y": YELLOW, "y": BROWN, "o": RED, "k": DGREY}
MOTIF_COL, MOTIF_ROW, MARK_COL = 50, 13, 55


def modem(cv, x0, y0, label):
    """A desk modem seen from the front, dark, so that it stays behind the
    fields: a lit top edge, the front with its row of lights (the ones that
    are off in dark grey) and its label, the underside in shadow."""
    w = 26
    for x in range(x0, x0 + w):
        cv.put(x, y0, LOWER, DGREY)
        cv.put(x, y0 + 2, UPPER, DGREY)
    cv.put(x0, y0, LOWER, LGREY)  # the corner that catches the light
    cv.put(x0, y0 + 1, RIGHT, DGREY)
    cv.put(x0 + w - 1, y0 + 1, LEFT, DGREY)
    for i, c in enumerate((LGREEN, LGREEN, YELLOW, LRED, LGREEN, DGREY, DGREY, DGREY)):
        cv.put(x0 + 2 + 2 * i, y0 + 1, 0xFE, c)
    cv.text(x0 + w - 2 - len(label), y0 + 1, label, DGREY)


def motif(cv, kind):
    if kind == "artist":
        sprite(cv, MOTIF_COL, MOTIF_ROW, PENCIL, PENCIL_COLOURS)
    else:
        modem(cv, MOTIF_COL + 3, MOTIF_ROW, "14k4")


def caption_motif(cv, kind, x):
    """The form's small mark on the caption row, from column x."""
    if kind == "artist":
        cv.blank(x - 1, 22, x + len(MINI_PENCIL[0]), 22)
        sprite(cv, x, 22, MINI_PENCIL, PENCIL_COLOURS)
    else:
        cv.blank(x - 1, 22, x + 10, 22)
        for i, c in enumerate((LGREEN, LGREEN, YELLOW, LRED, LGREEN)):
            cv.put(x + 2 * i, 22, 0xFE, c)


def frame(kind, page):
    cv = Canvas(ROWS[(kind, page)])
    dashed_rule(cv, 11, 1, 80)
    block_logo(cv)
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
    caption_motif(cv, kind, MARK_COL)
    if (kind, page) != ("artist", 3):  # page 3's instructions take the room
        motif(cv, kind)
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
