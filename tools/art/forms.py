"""The five form pages: one shared frame (logo, rules, caption row) and the
labels and boxes of each page.

FIELDS mirrors the form tables in src/forms/form_tables.cpp (column, row,
width); the program draws the field contents exactly over these boxes, so
the two must agree to the column. tests/unit/images_test.cpp checks it.
"""

from qbxart import *  # noqa: F403
import faces
import font
from solid import Solid, drop_shadow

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
TAG_ROW, RULE_ROW, LAST_ROW = 10, 11, 12
# The pixel row cut out in black across the word, a little below the
# middle of the x-height: it splits the letters into a lit upper slat and a
# lower one in shade.
GROOVES = (9,)
# Each slat's light, from the ascenders' down to the q's tail: the colour
# of its lit top edge and left side, and of the rest of it.
SLATS = [(WHITE, LGREEN), (LGREEN, GREEN)]


def block_logo(cv):
    """quilbex in the form pages' own square face, cut into slats."""
    word = font.word("quilbex", faces.BLOCK)
    for g in GROOVES:
        for x in range(word.w):
            word.p[g][x] = None
    s = Solid(word)
    x_letter = 6
    for (x, y), i in list(s.wall.items()):
        if y in GROOVES:
            del s.wall[(x, y)]  # the groove stays black
        elif i == x_letter and any(s.face.get((k, y)) == i for k in range(x + 1, x + 12)):
            del s.wall[(x, y)]  # and so do the x's crotches

    def slat(y):
        return sum(1 for g in GROOVES if g < y)

    def face(i, x, y):
        edge, body = SLATS[slat(y)]
        up, down, left, right = s.edges(x, y)
        if (up and s.outer_top(x, y)) or (left and s.outer_left(x, y)):
            return edge
        if up:
            return body if edge == WHITE else edge
        return body

    def wall(i, x, y):
        # The right sides in the dark green of the lower slats, the
        # undersides, turned furthest from the light, in dark grey.
        return DGREY if (x, y - 1) in s.face and slat(y) else GREEN

    col = 41 - s.w // 2
    p = Paint(cv.rows)
    s.paint(p, col, LOGO_Y, face, wall, soften={WHITE: LGREEN, DGREY: GREEN})
    p.resolve(cv, "form logo")
    drop_shadow(cv, s.cells(col, LOGO_Y), last_row=LAST_ROW)
    return s


def label(cv, x, y, text):
    cv.text(x, y, text, LABEL & 15)


def box(cv, x, y, w):
    cv.put_raw(x - 1, y, ord("["), DIM)
    for i in range(w):
        cv.put_raw(x + i, y, ord("."), DIM)
    cv.put_raw(x + w, y, ord("]"), DIM)


# Each form has its own motif, in the page's greens and greys with small
# touches of colour, lit from the upper left like the logo: a pencil for
# the artists, a modem for the boards, right of the first rows of fields;
# and on the caption row the rule itself is the motif's line: drawn by a
# small pencil, or the phone line running into a small modem.

# A green pencil lying on its side, pointing left at the fields: the lead,
# the sharpened wood lit along its upper edge, the painted body with a lit
# top facet and a dark underside, the ribbed ferrule, a red eraser with its
# end rounded off. Pixels (one column by half a row) in CODES.
PENCIL = [
    "......YyGGGGGGGGGGGGWKwRR.",
    "....YyyygggggggggggwwKwRrr",
    "KKyyyyyygggggggggggwwKwrrr",
    ".KKyyyyygggggggggggwwKwrrr",
    "....yyyygggggggggggwKKwrrr",
    "......yyKKKKKKKKKKKKKKKrr.",
]
PENCIL_COL, PENCIL_ROW = 52, 13
PENCIL_PRINT = "quilbex HB"  # gold print along the body


def pencil(cv, x, y):
    p = Paint(cv.rows)
    p.sprite(x, 2 * (y - 1), PENCIL)
    p.resolve(cv, "pencil")
    cv.text(x + 9, y + 1, PENCIL_PRINT, BLACK, GREEN)


def mini_pencil(cv, x, y):
    """The pencil in one row, its tip at column x."""
    cv.put(x, y, 0x11, BROWN)  # the sharpened wood
    for i in range(1, 9):
        cv.put(x + i, y, UPPER, LGREEN, GREEN)
    cv.put(x + 9, y, 0xBA, LGREY)  # the ferrule's ribs
    cv.put(x + 10, y, FULL, RED)
    cv.put(x + 11, y, LEFT, RED)
    return x + 11


# A desk modem: its top lit along the front edge, the front in dark
# plastic with its row of lights (the ones that are off in dark grey) and
# its label, the right side in shadow, on two feet.
MODEM_W = 26
LIGHTS = (LGREEN, LGREEN, YELLOW, LRED, LGREEN, DGREY, DGREY, DGREY)


def modem(cv, x0, y0, label):
    w = MODEM_W
    p = Paint(cv.rows)
    p.sprite(x0, 2 * (y0 - 1), [
        ".." + "K" * (w - 2),
        "w" * (w - 1) + "K",
    ])
    p.sprite(x0, 2 * (y0 + 1), [
        "K" * (w - 1) + "K",
        ".KK" + "." * (w - 7) + "KK..",
    ])
    p.resolve(cv, "modem")
    for x in range(x0, x0 + w - 1):
        cv.put(x, y0 + 1, SHADE1, DGREY)
    cv.put(x0 + w - 1, y0 + 1, FULL, DGREY)
    for i, c in enumerate(LIGHTS):
        cv.put(x0 + 2 + 2 * i, y0 + 1, 0xFE, c)
    cv.text(x0 + w - 3 - len(label), y0 + 1, label, LGREY)


def mini_modem(cv, x, y):
    """The modem in one row, the phone line coming in at column x."""
    cv.put(x, y, RIGHT, DGREY)
    for i, c in enumerate(LIGHTS[:5]):
        cv.put(x + 1 + i, y, 0xFE, c)
    cv.put(x + 6, y, LEFT, DGREY)
    return x + 6


def phone_line(cv, x, y):
    """The modem's cord, from its side out to the right edge, with a loop
    where it lies slack."""
    cord = [(0xC4, 0), (0xC4, 0), (0xBF, 0), (0xC0, 1), (0xD9, 1), (0xDA, 0), (0xC4, 0)]
    for i, (ch, dy) in enumerate(cord):
        cv.put(x + i, y + dy, ch, DGREY)
    for c in range(x + len(cord), 81):
        cv.put(c, y, HLINE, DGREY)


def motif(cv, kind, page):
    if kind == "artist":
        pencil(cv, PENCIL_COL, PENCIL_ROW)
        if page == 2:
            # The last question has a heading of two lines and a box of its
            # own under this rule.
            dashed_rule(cv, 18, 28)
    elif page == 1:
        modem(cv, PENCIL_COL, PENCIL_ROW, "14k4")
    else:
        # Beside the short fields: the modem low down, its cord rising.
        modem(cv, 46, 17, "14k4")
        phone_line(cv, 46 + MODEM_W, 18)


def caption_motif(cv, kind, x):
    """The rule from the caption to column x is the motif's line; the
    rest of the row up to the mark is left open."""
    end = mini_pencil(cv, x, 22) if kind == "artist" else mini_modem(cv, x, 22)
    cv.blank(end + 1, 22, 72, 22)


def frame(kind, page):
    cv = Canvas(ROWS[(kind, page)])
    block_logo(cv)
    dashed_rule(cv, RULE_ROW)
    cv.text(77, TAG_ROW, "ozk", GREEN)
    # Row 22: the caption and the page mark.
    dashed_rule(cv, 22)
    bracketed(cv, 19, 22, CAPTIONS[(kind, page)], WHITE)
    cv.put_raw(73, 22, ord("["), DIM)
    cv.put_raw(74, 22, SHADE1, LABEL)
    cv.put_raw(75, 22, ord("]"), DIM)
    caption_motif(cv, kind, 58)
    if (kind, page) != ("artist", 3):  # page 3's instructions take the room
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
