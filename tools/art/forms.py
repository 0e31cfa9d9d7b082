"""The five form pages: one shared frame (logo, rules, caption row) and the
labels and boxes of each page.

FIELDS mirrors the form tables in src/forms/form_tables.cpp (column, row,
width); the program draws the field contents exactly over these boxes, so
the two must agree to the column. tests/unit/images_test.cpp checks it.
"""

from qbxart import *  # noqa: F403
import faces
from logo import Metal, put_logo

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

LOGO_Y = 3  # the logo's top pixel row on screen: the lower half of row 2
TAG_ROW, RULE_ROW = 10, 11
TAG_COL = 78  # the tag at the right end of its row, under the x's foot
# The form pages' metal: green, with dark grey walls.
GREEN_METAL = Metal(wall=DGREY, ground=GREEN, light=LGREEN)


def logo(cv):
    return put_logo(cv, "quilbex", faces.MID, GREEN_METAL, LOGO_Y)


def label(cv, x, y, text):
    cv.text(x, y, text, LABEL & 15)


def box(cv, x, y, w):
    cv.put_raw(x - 1, y, ord("["), DIM)
    for i in range(w):
        cv.put_raw(x + i, y, ord("."), DIM)
    cv.put_raw(x + w, y, ord("]"), DIM)


# Each form has its own motif, in the page's greens and greys with small
# touches of colour, lit from the upper left like the logo: a pencil for
# the artists, modems for the boards, right of the first rows of fields;
# and on the caption row the rule itself is the motif's line: drawn by a
# small pencil, or the phone line running through a small modem to the
# mark.

# A green pencil lying on its side, pointing left at the fields, lit from
# above like the logo: the graphite point, the sharpened wood (the gold of
# the title: yellow on its lit upper side, brown below), the painted body
# with a white top edge, its lit top facet in light green, the front facet
# in green with the print in gold and its underside in dark grey, the
# ribbed ferrule and a red eraser rounded off at its end. Pixels (one
# column by half a row) in CODES; its first pixel row is the lower half of
# a text row, so the print falls on the next text row but one.
PENCIL = [
    ".....YY" + "W" * 13 + "WwWw" + "RR.",
    "...YYYY" + "G" * 13 + "WwWw" + "RRR",
    ".wwYYYY" + "G" * 13 + "wKwK" + "rrr",
    "KKKyyyy" + "g" * 13 + "wKwK" + "rrr",
    "...yyyy" + "g" * 13 + "wKwK" + "rrr",
    ".....yy" + "K" * 13 + "KKKK" + "rr.",
]
PENCIL_COL, PENCIL_ROW = 53, 12  # its point, and the text row of its top edge
PENCIL_PRINT = "quilbex HB"  # printed in gold along the body


def pencil(cv, x, y):
    p = Paint(cv.rows)
    p.sprite(x, 2 * (y - 1) + 1, PENCIL)
    p.resolve(cv, "pencil")
    cv.text(x + 9, y + 2, PENCIL_PRINT, YELLOW, GREEN)


def mini_pencil(cv, x, y):
    """The pencil in one row, its point at column x; returns its last
    column."""
    cv.put(x, y, RIGHT, DGREY)  # the graphite
    cv.put(x + 1, y, 0x11, YELLOW, BROWN)  # the sharpened wood
    for i in range(2, 9):
        cv.put(x + i, y, UPPER, LGREEN, GREEN)
    cv.put(x + 9, y, 0xBA, WHITE, LGREY)  # the ferrule's ribs
    cv.put(x + 10, y, UPPER, LRED, RED)
    cv.put(x + 11, y, LEFT, RED)
    return x + 11


def printed_pencil(cv, x, y, body=14, label=PENCIL_PRINT):
    """The pencil in one row with its print, its point at column x: the
    graphite, the sharpened wood, the green body with the print in gold,
    the ferrule and the eraser."""
    cv.put(x, y, RIGHT, DGREY)
    cv.put(x + 1, y, 0x11, YELLOW, BROWN)
    for i in range(2, 2 + body):
        cv.put(x + i, y, 0x20, GREEN, GREEN)
    cv.text(x + 2 + (body - len(label)) // 2, y, label, YELLOW, GREEN)
    end = x + 2 + body
    cv.put(end, y, 0xBA, WHITE, LGREY)
    cv.put(end + 1, y, 0xBA, WHITE, LGREY)
    cv.put(end + 2, y, UPPER, LRED, RED)
    cv.put(end + 3, y, LEFT, RED)


# A wooden ruler for the artist's second page, lying under the years
# drawing: brown wood, its scale in dark strokes from its upper edge, a
# short one every column, a long one every fifth and the count of
# centimetres every tenth.
def ruler(cv, x0, x1, y):
    for x in range(x0, x1 + 1):
        i = x - x0
        if i and i % 10 == 0:
            cv.put(x, y, ord(str(i // 10 % 10)), BLACK, BROWN)
        else:
            cv.put(x, y, 0x7C if i % 5 == 0 and i else 0x27, BLACK, BROWN)
    cv.put(x0, y, RIGHT, BROWN)
    cv.put(x1, y, LEFT, BROWN)


# A desk modem lying flat: its top lit at the back, the front in light grey
# plastic with its lights (the ones that are off in dark grey) and its
# label, the left end lit, the right end and the underside in shadow, on two
# feet.
MODEM_W = 26
MODEM_COL = 50
MODEM_ROW = 12  # the text row of its top, under the rule, clear of the long boxes below
LIGHTS = (LGREEN, LGREEN, YELLOW, LRED, LGREEN, DGREY, DGREY, DGREY)


def modem_top(p, x0, y):
    w = MODEM_W
    p.sprite(x0, y, [
        "." + "W" * (w - 3) + "w.",
        "w" * (w - 1) + "K",
    ])


def modem_front(cv, x0, y, label, lights=LIGHTS):
    w = MODEM_W
    cv.put(x0, y, LEFT, WHITE, LGREY)
    for x in range(x0 + 1, x0 + w - 1):
        cv.put(x, y, 0x20, BLACK, LGREY)
    cv.put(x0 + w - 1, y, RIGHT, DGREY, LGREY)
    for i, c in enumerate(lights):
        cv.put(x0 + 2 + 2 * i, y, 0xFE, c, LGREY)
    cv.text(x0 + w - 2 - len(label), y, label, BLACK, LGREY)


def modem_foot(p, x0, y, feet=True):
    w = MODEM_W
    p.sprite(x0, y, ["K" * w])
    if feet:
        p.sprite(x0, y + 1, [".KK" + "." * (w - 6) + "KK."])


def modem(cv, x0, y0, label):
    p = Paint(cv.rows)
    modem_top(p, x0, 2 * (y0 - 1))
    modem_foot(p, x0, 2 * (y0 + 1))
    p.resolve(cv, "modem")
    modem_front(cv, x0, y0 + 1, label)


def modem_stack(cv, x0, y0, labels):
    """Modems stacked one on another, one for each node: the top one's
    top, then each one's front over the next one's underside."""
    p = Paint(cv.rows)
    modem_top(p, x0, 2 * (y0 - 1))
    for k in range(len(labels)):
        last = k == len(labels) - 1
        modem_foot(p, x0, 2 * (y0 + 2 * k + 1), feet=last)
        if not last:
            p.sprite(x0, 2 * (y0 + 2 * k + 1) + 1, ["w" * (MODEM_W - 1) + "K"])
    p.resolve(cv, "modems")
    for k, label in enumerate(labels):
        on = [LGREEN, LGREEN, YELLOW if k != 1 else DGREY, LRED if k == 0 else DGREY, LGREEN,
              DGREY, DGREY, DGREY]
        modem_front(cv, x0, y0 + 1 + 2 * k, label, on)


def mini_modem(cv, x, y):
    """The modem in one row, the phone line coming in at column x; returns
    its last column."""
    cv.put(x, y, LEFT, WHITE, LGREY)
    for i, c in enumerate(LIGHTS[:5]):
        cv.put(x + 1 + i, y, 0xFE, c, LGREY)
    cv.put(x + 6, y, RIGHT, DGREY, LGREY)
    return x + 6


def cords(cv, x, rows):
    """The modems' coiled phone cords, from their backs off the edge of the
    screen: a short straight end, then the coil (the section sign's two
    loops, one against the next, make a coiled cord)."""
    for y in rows:
        cv.put(x, y, HLINE, DGREY)
        for c in range(x + 1, 81):
            cv.put(c, y, 0x15, DGREY)


def motif(cv, kind, page):
    if kind == "artist":
        if page in (1, 2):
            pencil(cv, PENCIL_COL, PENCIL_ROW)
        if page == 2:
            # Under the years drawing, the rule before the last question.
            ruler(cv, 29, 79, 18)
        if page == 3:
            # The last page has room only under the rule: the pencil lies
            # there with its print, its point at the q's tail, as if it had
            # just drawn it.
            printed_pencil(cv, 19, 12)
    elif page == 1:
        modem(cv, MODEM_COL, MODEM_ROW, "14k4")
        cords(cv, MODEM_COL + MODEM_W, (MODEM_ROW + 1,))
    else:
        modem_stack(cv, MODEM_COL, MODEM_ROW, ["node 1", "node 2", "node 3"])
        cords(cv, MODEM_COL + MODEM_W, (MODEM_ROW + 1, MODEM_ROW + 3, MODEM_ROW + 5))


def caption_motif(cv, kind, x):
    """The rule from the caption runs through the motif to the mark."""
    if kind == "artist":
        mini_pencil(cv, x, 22)
    else:
        mini_modem(cv, x, 22)


def frame(kind, page):
    cv = Canvas(ROWS[(kind, page)])
    logo(cv)
    dashed_rule(cv, RULE_ROW)
    cv.text(TAG_COL, TAG_ROW, "ozk", GREEN)
    # Row 22: the caption, the rule running through the motif, the mark.
    caption_motif(cv, kind, 58)
    cv.put_raw(73, 22, ord("["), DIM)
    cv.put_raw(74, 22, SHADE1, LABEL)
    cv.put_raw(75, 22, ord("]"), DIM)
    dashed_rule(cv, 22)
    bracketed(cv, 19, 22, CAPTIONS[(kind, page)], WHITE)
    motif(cv, kind, page)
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
