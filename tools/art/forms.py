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
# above like the logo: the graphite point, the sharpened wood tapering to
# it in three steps (the gold of the title: yellow on its lit upper side,
# brown below), the painted body, its lit top facet in light green, the
# front in green with the print in gold, its underside in dark grey, the
# ribbed ferrule and a red eraser rounded off at its end. Pixels (one
# column by half a row) in CODES; its first pixel row is the upper half of
# a text row, so the print falls on the next text row.
PENCIL = [
    ".......YY" + "G" * 13 + "WwWw" + "RR.",
    "....YYYYY" + "G" * 13 + "WwWw" + "RRR",
    "..wYYYYYY" + "g" * 13 + "wKwK" + "rrr",
    ".KKyyyyyy" + "g" * 13 + "wKwK" + "rrr",
    "....yyyyy" + "g" * 13 + "wKwK" + "rrr",
    ".......yy" + "K" * 13 + "KKKK" + "rr.",
]
PENCIL_COL, PENCIL_ROW = 50, 12  # its first column, and the text row of its top
PENCIL_PRINT = "quilbex HB"  # printed in gold along the body


def pencil(cv, x, y):
    p = Paint(cv.rows)
    p.sprite(x, 2 * (y - 1), PENCIL)
    p.resolve(cv, "pencil")
    cv.text(x + 9 + (13 - len(PENCIL_PRINT)) // 2, y + 1, PENCIL_PRINT, YELLOW, GREEN)


def small_pencil(cv, x, y, body):
    """The pencil in one row (two pixels), its point at column x: the
    graphite, the sharpened wood, the body lit on top, the ferrule and the
    eraser; body: the length of its painted part. Returns its last column."""
    cv.put(x, y, LOWER, DGREY)  # the point
    cv.put(x + 1, y, LOWER, DGREY, LGREY)  # the graphite, lit on top
    cv.put(x + 2, y, UPPER, YELLOW, BROWN)  # the wood
    for i in range(3, 3 + body):
        cv.put(x + i, y, UPPER, LGREEN, GREEN)
    end = x + 3 + body
    cv.put(end, y, 0xBA, WHITE, LGREY)  # the ferrule's ribs
    cv.put(end + 1, y, UPPER, LRED, RED)
    cv.put(end + 2, y, LEFT, RED)
    return end + 2


# A wooden ruler for the artist's second page, lying under the years
# drawing: brown wood, its scale in dark strokes from its upper edge, a
# short one every column, a long one every fifth and the count of
# centimetres from 0 every tenth; its left end lit, its right end in the
# wood's shadow.
def ruler(cv, x0, x1, y):
    for x in range(x0 + 1, x1):
        i = x - x0 - 1
        if i % 10 == 0:
            cv.put(x, y, ord(str(i // 10 % 10)), BLACK, BROWN)
        else:
            cv.put(x, y, 0x7C if i % 5 == 0 else 0x27, BLACK, BROWN)
    cv.put(x0, y, RIGHT, YELLOW)
    cv.put(x1, y, LEFT, RED)


# A desk modem lying flat: its lid lit along its top and round the corner
# at its left, the front in light grey plastic with its lights (the ones
# that are off in dark grey) and its label, the left end lit, the right end
# and the underside in dark grey, the plastic's own shadow, on two feet;
# its phone cord droops from its back off the edge of the screen.
MODEM_W = 26
MODEM_COL = 50
MODEM_ROW = 12  # the text row of its top, under the rule, clear of the long boxes below
LIGHTS = (LGREEN, LGREEN, YELLOW, LRED, LGREEN, DGREY, DGREY, DGREY)
CORD = [  # pixels from the back of the modem, from the lid's pixel row
    "",
    "",
    "",
    "KKK",
    "...K",
    "....K",
]


def modem_top(p, x0, y):
    w = MODEM_W
    p.sprite(x0, y, [
        "." + "W" * (w - 3) + "w.",
        "W" + "w" * (w - 2) + "K",
    ])


def modem_front(cv, x0, y, label, lights=LIGHTS):
    w = MODEM_W
    cv.put(x0, y, LEFT, WHITE, LGREY)
    for x in range(x0 + 1, x0 + w - 1):
        cv.put(x, y, 0x20, BLACK, LGREY)
    cv.put(x0 + w - 1, y, RIGHT, DGREY, LGREY)
    for i, c in enumerate(lights):
        cv.put(x0 + 2 + 2 * i, y, 0xFE, c, LGREY)
    cv.text(x0 + w - 1 - len(label), y, label, BLACK, LGREY)


def modem_foot(p, x0, y, feet=True):
    w = MODEM_W
    p.sprite(x0, y, ["K" * w])
    if feet:
        p.sprite(x0, y + 1, [".KK" + "." * (w - 6) + "KK."])


def modem(cv, x0, y0, label):
    p = Paint(cv.rows)
    modem_top(p, x0, 2 * (y0 - 1))
    modem_foot(p, x0, 2 * (y0 + 1))
    p.sprite(x0 + MODEM_W, 2 * (y0 - 1), CORD)
    p.resolve(cv, "modem")
    modem_front(cv, x0, y0 + 1, label)
    for x in (x0 + 18, x0 + 19):
        cv.put(x, y0 + 1, SHADE2, DGREY, LGREY)  # the speaker's grille


# For the board's three nodes, three modems in a rack on the board's own
# computer, each beside the phone number it answers: their fronts on the
# rows of those fields, the rack's rails down either side with a screw for
# each, the lid of the top one lit. Under them the computer, its top lit,
# its front with the drive's slot and its lights, on its feet; the
# modems' serial cables run down its right side into its back.
RACK_ROW = 14  # the first modem's front: the row of the first node's number


def rack(cv, x0, labels, lights):
    w = MODEM_W
    p = Paint(cv.rows)
    y = RACK_ROW
    p.sprite(x0, 2 * (y - 1) - 1, ["W" * (w - 1) + "."])  # the top one's lid, lit round its corner
    pc = y + len(labels)  # the row between the modems and the computer
    # The last modem's underside over the computer's top, and the
    # computer's underside on its feet two rows lower.
    p.sprite(x0, 2 * (pc - 1), ["." + "K" * (w - 1), "W" + "w" * (w - 2) + "K"])
    p.sprite(x0, 2 * (pc + 2), ["K" * w, ".KK" + "." * (w - 6) + "KK."])
    p.resolve(cv, "rack")
    for k, (label, on) in enumerate(zip(labels, lights)):
        row = y + k
        front(cv, x0, row)
        cv.put(x0 + 1, row, 0xF9, DGREY, LGREY)  # the rails' screws
        cv.put(x0 + w - 2, row, 0xF9, DGREY, LGREY)
        for i, c in enumerate(on):
            cv.put(x0 + 3 + 2 * i, row, 0xFE, c, LGREY)
        cv.text(x0 + w - 4 - len(label), row, label, BLACK, LGREY)
    # The computer's front: the big drive's slot and its light, the badge,
    # the power and turbo lights; the small drive's slot and the grille.
    front(cv, x0, pc + 1)
    front(cv, x0, pc + 2)
    for x in range(x0 + 3, x0 + 13):
        cv.put(x, pc + 1, LOWER, DGREY, LGREY)
    cv.put(x0 + 14, pc + 1, 0xFE, YELLOW, LGREY)
    cv.text(x0 + 17, pc + 1, "386", BLACK, LGREY)
    cv.put(x0 + 21, pc + 1, 0xFE, LGREEN, LGREY)
    cv.put(x0 + 23, pc + 1, 0xFE, LRED, LGREY)
    for x in range(x0 + 3, x0 + 9):
        cv.put(x, pc + 2, LOWER, DGREY, LGREY)
    for x in (x0 + 17, x0 + 18, x0 + 20, x0 + 21, x0 + 23, x0 + 24):
        cv.put(x, pc + 2, SHADE2, DGREY, LGREY)  # the grille, in pairs of slots
    # The serial cables, out of each modem's back and down into the
    # computer's.
    for k in range(len(labels)):
        cv.put(x0 + w, y + k, HLINE, DGREY)
        cv.put(x0 + w + 1, y + k, 0xBF if k == 0 else 0xB4, DGREY)
    cv.put(x0 + w + 1, pc, 0xB3, DGREY)
    cv.put(x0 + w, pc + 1, HLINE, DGREY)
    cv.put(x0 + w + 1, pc + 1, 0xD9, DGREY)


def front(cv, x0, row):
    """A light grey front, its left end lit, its right end in shadow."""
    cv.put(x0, row, LEFT, WHITE, LGREY)
    for x in range(x0 + 1, x0 + MODEM_W - 1):
        cv.put(x, row, 0x20, BLACK, LGREY)
    cv.put(x0 + MODEM_W - 1, row, RIGHT, DGREY, LGREY)


def mini_modem(cv, x, y, on=5):
    """The modem in one row, the phone line coming in at column x, its
    first `on` lights lit; returns its last column."""
    cv.put(x, y, LEFT, WHITE, LGREY)
    for i, c in enumerate(LIGHTS[:5]):
        cv.put(x + 1 + i, y, 0xFE, c if i < on else DGREY, LGREY)
    cv.put(x + 6, y, RIGHT, DGREY, LGREY)
    return x + 6


def motif(cv, kind, page):
    if kind == "artist":
        if page in (1, 2):
            pencil(cv, PENCIL_COL, PENCIL_ROW)
        if page == 2:
            # Under the years drawing, the rule before the last question.
            ruler(cv, 30, 78, 18)
        if page == 3:
            drawn_line(cv, 12)
    elif page == 1:
        modem(cv, MODEM_COL, MODEM_ROW, "14k4")
    else:
        off = DGREY
        rack(cv, MODEM_COL, ["node 1", "node 2", "node 3"],
             [(LGREEN, LGREEN, YELLOW, LRED, LGREEN, off),
              (LGREEN, LGREEN, off, off, LGREEN, off),
              (LGREEN, LGREEN, YELLOW, off, LGREEN, off)])


# On the last artist page, the last touch: the pencil lies in the sky
# over the q and the u, dotting the i. Its point touches the dot, its wood
# sharpened in two steps, its body lit on top, the ferrule and the eraser
# behind; pixels from the upper half of row 2, its point at the dot's
# height.
DOTTING = [
    "RRWW" + "G" * 9 + "YY" + "....",
    "RRww" + "g" * 9 + "YYYYwK",
    "rrKK" + "K" * 9 + "yy" + "....",
]
DOTTING_COL = 11  # its first column; the point touches the i's dot


def drawn_line(cv, y):
    p = Paint(cv.rows)
    p.sprite(DOTTING_COL, 2, DOTTING)
    p.resolve(cv, "dotting")


def caption_motif(cv, kind, page):
    """The rule from the caption runs through the motif to the mark, and
    the motif tells how far the form has come: the pencil wears down and
    moves on page by page, the modem's lights come on."""
    if kind == "artist":
        body = {1: 7, 2: 5, 3: 3}[page]
        small_pencil(cv, 71 - body - 5, 22, body)
    else:
        mini_modem(cv, 65, 22, 3 if page == 1 else 5)


# The set's stars in the sky around the logo, a few dim ones and a small
# cross of light (its heart: column, pixel row).
STARS = [(53, 2, 0xFA, DGREY), (64, 2, 0xF9, DGREY), (58, 3, 0xFA, LGREY), (79, 7, 0xFA, DGREY),
         (2, 8, 0xFA, DGREY)]
CROSS = (73, 3)


def frame(kind, page):
    cv = Canvas(ROWS[(kind, page)])
    p = Paint(cv.rows)
    cross_star(p, *CROSS)
    p.resolve(cv, "stars")
    logo(cv)
    dot_stars(cv, STARS)
    dashed_rule(cv, RULE_ROW)
    tag(cv, TAG_ROW, GREEN)
    # Row 22: the caption, the rule running through the motif, the mark.
    caption_motif(cv, kind, page)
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
