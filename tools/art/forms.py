"""The five form pages: one shared frame (logo, rules, caption row) and the
labels and boxes of each page.

FIELDS mirrors the form tables in src/forms/form_tables.cpp (column, row,
width); the program draws the field contents exactly over these boxes, so
the two must agree to the column. tests/unit/images_test.cpp checks it.
"""

from qbxart import *  # noqa: F403
import faces
from logo import ICE, NIGHT_COL, Q_TAIL, Metal, set_logo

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

# The form pages' logo is the night pictures' logo, the same letters set in
# the same place with the same light, in the page's greens: each colour of
# the ice stands for one of the green metal's, the walls dark grey.
GREEN_METAL = Metal(wall=DGREY, ground=GREEN, light=LGREEN, edge=WHITE)
ICE_TO_GREEN = {ICE.wall: GREEN_METAL.wall, ICE.ground: GREEN_METAL.ground,
                ICE.light: GREEN_METAL.light, ICE.edge: GREEN_METAL.edge}


def logo(cv):
    """The q's tail hangs through the rule, its wall cut under it, and
    nothing of it reaches the heading's row. The ice's blue walls are dark,
    the dark grey is bright: where a wall shares a cell with a lit pixel
    (the e's eye under its cap, a step of the x's right arm) it gives
    way to black, as a dark wall would, and the letters keep their light."""
    s = set_logo("quilbex", faces.MID, tail=Q_TAIL, notch=True)
    tones = {p: ICE_TO_GREEN[c] for p, c in s.tones(ICE, LOGO_Y).items()}
    for (x, y), c in list(tones.items()):
        if (LOGO_Y + y) % 2:
            continue
        u = tones.get((x, y + 1))
        if u is not None and c != u and c >= 8 and u >= 8:
            if c == GREEN_METAL.wall:
                tones[(x, y)] = BLACK
            elif u == GREEN_METAL.wall:
                tones[(x, y + 1)] = BLACK
    band_edge(tones)
    p = Paint(cv.rows)
    for (x, y), c in tones.items():
        if LOGO_Y + y < 2 * RULE_ROW:
            p.set(NIGHT_COL + x, LOGO_Y + y, c)
    p.resolve(cv, "logo")
    return s, NIGHT_COL


def band_edge(tones):
    """The dark band along the letters' foot, cut straight: under the lit
    face the band keeps only a lit edge at the left of each stem (a light
    pixel with nothing of the letter to its left); the lit slots further in,
    which read as noise in green, are filled with the band's colour."""
    top = min(y for (x, y), c in tones.items() if c == GREEN_METAL.ground)
    for (x, y), c in sorted(tones.items(), key=lambda t: (t[0][1], t[0][0])):
        if y >= top and c == GREEN_METAL.light:
            if tones.get((x - 1, y)) in (GREEN_METAL.ground, GREEN_METAL.light):
                tones[(x, y)] = GREEN_METAL.ground


def ground_shadow(cv, x0, x1, row, side=()):
    """A prop's shadow on the desk, cast down and to the right: a dark grey
    band half a row thick along the upper half of `row`, from column x0 to
    x1, that it stands on (a half block does not stripe in 9-dot letters as
    the shades do); side: the rows where a dark grey half column stands by
    its right end, at x1. Only black cells take it."""
    for x in range(x0, x1 + 1):
        if cv.inside(x, row) and cv.is_empty(x, row):
            cv.put(x, row, UPPER, DGREY)
    for r in side:
        if cv.inside(x1, r) and cv.is_empty(x1, r):
            cv.put(x1, r, LEFT, DGREY)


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
# page pips.

# A green pencil lying on its side, pointing left at the fields, lit from
# above like the logo: the graphite ending in a light grey point half a
# row tall, dark grey under it only behind the point; the sharpened wood a
# cone of bare brown wood, its edges stepping out from the graphite to the
# body's full height in even steps a pixel at a time, its lit upper edge a
# thin yellow line; the paint cut off straight where the cone begins; the
# painted body, round, lit along its top in a light green line half a row
# thick, green below with the print in gold; the ribbed ferrule and a red
# eraser rounded off at its end; its shadow on the desk half a row thin.
# Pixels (one column by half a row) in CODES; its first pixel row is the
# upper half of a text row, so the print falls on the next text row.


def cone(stages, lead=2):
    """The point's pixel rows: the graphite's `lead` columns, the point lit
    only (w), the rest lit on top and dark underneath (w, K), then the wood
    (Y, y) growing a pixel at a time, on its lit upper side and its
    underside in turn, so both edges step out to the tip alike, in stages as
    many columns long as `stages` gives, to the body's full height at the
    paint."""
    columns = ["..w..."] + ["..wK.."] * (lead - 1)  # top to bottom; pixel rows 2-3 are the axis
    for n, (top, bottom) in zip(stages, ((2, 3), (1, 3), (1, 4), (0, 4), (0, 5))):
        wood = "".join("Y" if r == top else "y" if top < r <= bottom else "."
                       for r in range(6))
        columns += [wood] * n
    return ["".join(c[r] for c in columns) for r in range(6)]


CONE = cone((2, 2, 1, 2, 1))
BODY = ["G", "g", "g", "g", "g", "g"]  # the painted body's pixel rows
FERRULE = ["WwWw", "WwWw", "wKwK", "wKwK", "wKwK", "wKwK"]
ERASER = ["RR.", "RRR", "rrr", "rrr", "rrr", "rr."]
PENCIL_ROW = 12  # the text row of its top
PENCIL_PRINT = "quilbex HB"  # printed in gold along the body
PENCIL_END = 78  # the column of the eraser's end


def pencil_sprite(body, point=CONE):
    return [c + b * body + f + e for c, b, f, e in zip(point, BODY, FERRULE, ERASER)]


def pencil(cv, y, body, print_, heap=(), point=CONE):
    """The pencil with a body `body` columns long, its eraser's end at
    PENCIL_END, its point drawn by `point` (cone); print_: what is left of
    its print; heap: shavings lying on the desk by its point, cells
    (column from the point's, row from its top, glyph, colour,
    background)."""
    sprite = pencil_sprite(body, point)
    x = PENCIL_END + 1 - len(sprite[0])
    p = Paint(cv.rows)
    p.sprite(x, 2 * (y - 1), sprite)
    # Its shadow on the desk, half a row thin, cast down and to the right,
    # tucked right under the barrel: from the paint's first column (the
    # cone rises off the desk, so under it there would be a gap) to a
    # column past the eraser's end.
    p.resolve(cv, "pencil")
    ground_shadow(cv, x + len(point[0]), PENCIL_END + 1, y + 3)
    for dx, dy, ch, fg, bg in heap:
        cv.put(x + dx, y + dy, ch, fg, bg)
    start = x + len(point[0])
    cv.text(start + (body - len(print_) + 1) // 2, y + 1, print_, YELLOW, GREEN)
    return x


# The small pencil's point: its wood a half cell at the right of its cell,
# the line it draws running into it from the left. (No glyph below 20h: a
# caller's terminal takes those bytes as control codes and shows nothing.)
CONE_CELL = RIGHT


def small_pencil(cv, x, y, body):
    """The pencil drawn small on the caption row, one row tall, lit on top
    like the big one: its sharpened wood a half cell of brown at column x,
    where the rule drawn by it runs in; then the wood's lit side, the body
    (body: the length of its painted part), the ferrule and the eraser, its
    end rounded off in a half cell. Returns its last column."""
    cv.put(x, y, CONE_CELL, BROWN)
    cv.put(x + 1, y, UPPER, YELLOW, BROWN)
    for i in range(2, 2 + body):
        cv.put(x + i, y, UPPER, LGREEN, GREEN)
    end = x + 2 + body
    cv.put(end, y, UPPER, WHITE, LGREY)  # the ferrule
    cv.put(end + 1, y, LEFT, RED)
    return end + 1


# The shavings of the worn pencil's last sharpening, on the desk by its
# point, clear of the fields' brackets: one long curl of bare brown wood,
# its yellow lacquer rim lit along the top of the arch, its near end
# reaching up to the graphite's tip, its far end rolled under and back
# along the desk; a small fleck rolled off beyond it.
WORN_SHAVINGS = [
    (-6, 1, LOWER, YELLOW, BLACK), (-5, 1, LOWER, YELLOW, BLACK), (-4, 1, LOWER, YELLOW, BLACK),
    (-3, 1, LOWER, YELLOW, BLACK), (-2, 1, LOWER, BROWN, BLACK),
    (-7, 2, UPPER, BROWN, BLACK), (-6, 2, LOWER, BROWN, BLACK), (-5, 2, LOWER, BROWN, BLACK),
    (-2, 2, UPPER, BROWN, BLACK),
    (-9, 2, LOWER, BROWN, BLACK),
]


# A desk modem lying flat: its lid lit along its top and round the corner
# at its left, the front in light grey plastic, its lights (the ones that
# are off in dark grey) set in it, the speaker's grille and its
# badge in the page's green, the left end lit, the right end a slim dark grey bevel;
# its shadow on the desk a dark grey band, cast down and to the right; its
# phone cord, a thin dark grey line,
# leaves its back half way down, drops to the desk and runs along it into
# the jack of a small wall socket by the edge of the screen.
MODEM_W = 26
DESK_W = 24  # the desk modem, a little shorter than the rack's
MODEM_COL = 50
MODEM_ROW = 12  # the text row of its top, under the rule, clear of the long boxes below
LIGHTS = (LGREEN, LGREEN, YELLOW, LRED, LGREEN, DGREY, DGREY)
# The desk modem's lights, each over its name printed on the front.
DESK_LIGHTS = [("HS", LGREEN), ("AA", LGREEN), ("CD", YELLOW), ("OH", LRED), ("RD", DGREY)]
JACK = 78  # the wall socket's first column, the cord plugged into it


def front(cv, x0, row, w=MODEM_W):
    """A light grey front, its left end lit, its right end in shadow."""
    cv.put(x0, row, LEFT, WHITE, LGREY)
    for x in range(x0 + 1, x0 + w - 1):
        cv.put(x, row, 0x20, BLACK, LGREY)
    cv.put(x0 + w - 1, row, RIGHT, DGREY, LGREY)


def lights(cv, x, row, on):
    """A row of lights in a dark window set into the lower half of the
    front, the grey plastic framing it above, its ends dark grey, from
    column x; returns the column after the last light's cell (the caller
    closes the window there)."""
    for i, c in enumerate(on):
        cv.put(x + 2 * i, row, LOWER, c, LGREY)
        cv.put(x + 2 * i + 1, row, LOWER, BLACK, LGREY)
    cv.put(x - 1, row, LOWER, DGREY, LGREY)
    return x + 2 * len(on)


def modem(cv, x0, y0, label):
    """The desk modem: its lid, a front two rows deep, the lights set in
    it over their names, the speaker's
    slots, the front's right end shading off into its dark end, its speed
    in bright green on a small dark display, its shadow on the desk, its
    cord and plug."""
    w = DESK_W
    p = Paint(cv.rows)
    # The lid lit white along its top right to the dark end, which runs
    # from the lid's top to the desk as one straight dark grey half
    # column, the corner square.
    p.sprite(x0, 2 * (y0 - 1), [
        "." + "W" * (w - 2) + ".",
        "W" + "w" * (w - 2) + ".",
    ])
    p.resolve(cv, "modem")
    cv.put(x0 + w - 1, y0, RIGHT, DGREY, LGREY)
    # The cord, a thin dark grey line, leaves its back half way down,
    # drops to the desk and runs into the wall socket: a small light grey
    # plate a row and a half tall, lit along its top, its right side in
    # shade, the cord's plug a dark square in its jack.
    cv.put(x0 + w, y0 + 1, HLINE, DGREY)
    cv.put(x0 + w + 1, y0 + 1, 0xBF, DGREY)
    cv.put(x0 + w + 1, y0 + 2, 0xC0, DGREY)
    for x in range(x0 + w + 2, JACK):
        cv.put(x, y0 + 2, HLINE, DGREY)
    cv.put(JACK, y0 + 1, LOWER, WHITE)
    cv.put(JACK + 1, y0 + 1, LOWER, DGREY)
    cv.put(JACK, y0 + 2, 0xFE, DGREY, LGREY)
    cv.put(JACK + 1, y0 + 2, FULL, DGREY)
    cv.put(JACK, y0 + 3, UPPER, LGREY)
    cv.put(JACK + 1, y0 + 3, UPPER, DGREY)
    row = y0 + 1
    front(cv, x0, row, w)
    front(cv, x0, row + 1, w)
    cv.put(x0, y0, RIGHT, WHITE)  # the lid's lit corner, over the lit end's edge
    for r in (row, row + 1):
        # Its ends bevelled: the lit one a thin white edge, the dark one a
        # half column of dark grey, as tall as the front.
        cv.put(x0, r, RIGHT, WHITE)
    # The lights set into a dark strip along the lower half of the
    # lights' row, breaking up the grey of the front, each over its name;
    # a light that is off is black in it.
    display = x0 + w - 2 - len(label)
    for x in range(x0 + 2, display - 1):
        cv.put(x, row, LOWER, DGREY, LGREY)
    for i, (name, c) in enumerate(DESK_LIGHTS):
        x = x0 + 3 + 3 * i
        cv.put(x, row, LOWER, BLACK if c == DGREY else c, LGREY)
        cv.text(x, row + 1, name, DGREY, LGREY)
    # The speed display on the lights' row, grey plastic all round it,
    # the speaker's grille under it, a run of double bars as wide as it.
    display = x0 + w - 2 - len(label)
    cv.text(display, row, label, LGREEN, BLACK)
    for x in range(display, display + len(label)):
        cv.put(x, row + 1, 0xCD, DGREY, LGREY)
    # Its shadow on the desk, cast down and to the right, a column past
    # its dark end; the cord and its plug, thin, cast none worth drawing.
    ground_shadow(cv, x0 + 1, x0 + w, y0 + 3)


# For the board's three nodes, three modems stacked on the board's own
# computer, each beside the phone number it answers: their fronts on the
# rows of those fields, their lit left edge open to the light, the stack's
# dark rail down its shaded right side, a screw for each, the lid of the
# top one lit, the stack standing right on the computer's lit lid. Under
# them the computer, a desktop case much wider than the modems, its top
# lit, its front with the drive bays, the turbo display, its lights and its grille,
# standing flat on the desk.
RACK_ROW = 14  # the first modem's front: the row of the first node's number
PC_COL, PC_W = 48, 30  # a desktop case, clear of the short boxes beside it


def rack(cv, x0, labels, on):
    w = MODEM_W
    p = Paint(cv.rows)
    y = RACK_ROW
    p.sprite(x0, 2 * (y - 1) - 1, ["." + "W" * (w - 2) + "."])  # the top one's lid, its corners rounded
    pc = y + len(labels)  # the row between the modems and the computer
    # Right under the last modem, the stack standing on it, the
    # computer's lid: its top edge lit white all along to its dark right
    # end, then half a row of its grey top, lit at its left end where the
    # lit edge runs down the front.
    p.sprite(PC_COL + 1, 2 * (pc - 1), [
        "W" * (PC_W - 2) + "K",
        "W" + "w" * (PC_W - 3) + "K",
    ])
    p.resolve(cv, "rack")
    for k, (label, lit) in enumerate(zip(labels, on)):
        row = y + k
        front(cv, x0, row)
        # The modems' left edge lit white, nothing darker beside it; down
        # their shaded right end the rack's rail, an unbroken dark grey
        # half column from the top modem to the last; a screw for each.
        cv.put(x0 + 1, row, LEFT, WHITE, LGREY)
        cv.put(x0 + w - 2, row, RIGHT, DGREY, LGREY)
        cv.put(x0 + w - 1, row, LEFT, DGREY)
        # Its lights' window a column clear of its name.
        end = lights(cv, x0 + 3, row, lit)
        cv.put(end - 1, row, LOWER, DGREY, LGREY)
        cv.put(x0 + 2, row, 0xF9, DGREY, LGREY)
        cv.put(x0 + w - 3, row, 0xF9, DGREY, LGREY)
        cv.text(x0 + w - 4 - len(label), row, label, DGREY, LGREY)
    # The computer's front: two 5.25" drives in their bay, each a short
    # thin dark slot, the busy one's light a column clear of its end, the
    # 3.5" drive's shorter slot and its button in the bay beside them, the
    # turbo display and the power and turbo lights, the badge, the grille's
    # slots under it; room left round them.
    x = PC_COL
    for k, row in enumerate((pc + 1, pc + 2)):
        front(cv, x, row, PC_W)
        for i in range(4, 10):
            cv.put(x + i, row, HLINE, BLACK, LGREY)
        if k == 0:
            cv.put(x + 11, row, 0xFE, YELLOW, LGREY)
        cv.put(x + 2, row, 0xB3, DGREY, LGREY)
        cv.put(x + 12, row, 0xB3, DGREY, LGREY)
    for i in range(14, 17):
        cv.put(x + i, pc + 1, HLINE, BLACK, LGREY)
    cv.put(x + 18, pc + 1, 0xFE, DGREY, LGREY)
    cv.put(x + 19, pc + 1, 0xB3, DGREY, LGREY)
    cv.text(x + 21, pc + 1, "33", LRED, BLACK)  # the turbo display
    cv.put(x + 21, pc + 2, 0xFE, LGREEN, LGREY)
    cv.put(x + 22, pc + 2, 0xFE, YELLOW, LGREY)
    cv.text(x + 25, pc + 1, "386", DGREY, LGREY)
    for k in (24, 25, 26):  # the grille's slots
        cv.put(x + k, pc + 2, 0xB3, DGREY, LGREY)
    # The case's ends bevelled: the lit left end a thin white edge under
    # the lid's lit corner, the right end a half column of dark grey before
    # its dark end.
    for row in (pc + 1, pc + 2):
        cv.put(x, row, 0x20, BLACK, BLACK)
        cv.put(x + 1, row, LEFT, WHITE, LGREY)
        cv.put(x + PC_W - 2, row, RIGHT, DGREY, LGREY)
        cv.put(x + PC_W - 1, row, FULL, DGREY)
    # The computer's shadow on the desk, down and to the right, clear of
    # the caption row's modem under it.
    # Offset a column to the right, as every other prop's.
    ground_shadow(cv, PC_COL + 2, PC_COL + PC_W, pc + 3)


def mini_modem(cv, x, y, on=5):
    """The modem in one row, dark, so it leaves the eye to the pips: the
    phone line coming in at column x, the dark grey ends of its case round
    a dark window with its first `on` lights lit in dim colours (the
    carrier's yellow, which a dim brown would show as dead); returns
    its last column."""
    cv.put(x, y, RIGHT, DGREY)
    for i, c in enumerate(LIGHTS[:5]):
        cv.put(x + 1 + i, y, 0xFE, (c if c == YELLOW else twin(c)) if i < on else DGREY)
    cv.put(x + 6, y, LEFT, DGREY)
    return x + 6


def motif(cv, kind, page):
    if kind == "artist":
        if page == 1:
            pencil(cv, PENCIL_ROW, 12, PENCIL_PRINT)
        if page == 2:
            # Worn down to two thirds, its print the short form of the
            # name, the shavings of its last sharpening lying under its
            # point.
            pencil(cv, PENCIL_ROW, 8, "qbx", WORN_SHAVINGS, cone((1, 1, 1, 1, 1), lead=3))
        if page == 3:
            # Worn down to a stub, lying by its last shavings.
            stub(cv)
    elif page == 1:
        modem(cv, MODEM_COL, MODEM_ROW, "14k4")
    else:
        off = DGREY
        rack(cv, MODEM_COL, ["node 1", "node 2", "node 3"],
             # a caller on node 1, node 2 waiting for a ring, node 3
             # answering one
             [(LGREEN, LGREEN, YELLOW, LRED, LGREEN, off),
              (LGREEN, off, off, off, off, off),
              (LGREEN, LGREEN, off, LRED, off, YELLOW)])


# On the last artist page the pencil is worn down to a stub lying on the
# heading's row (the row under it stays clear for the lines below), its
# eraser's end at PENCIL_END, lit on top and darker along its underside: the
# graphite a light grey point half a row tall, the line running into its
# foot, dark grey shade under the graphite behind the point, a column of
# wood lit on top, the body with the q of its print left on it,
# the ribbed ferrule and the eraser rounded off; the thin line it drew
# last, a loose scribble steadying into a straight stroke, runs into the
# point, and the shavings of its last sharpening lie under it.
# Pixels (one column by half a row) from the line's first column, top row
# first; the print's cell, the ferrule's groove, the line and the
# shavings are glyphs over them.
STUB = [
    ".................wwYGGGWwWRR",
    "..................KygggwKwrr",
]
STUB_PRINT, STUB_GROOVE = 21, 24  # columns in STUB
# The line in half cells of light grey, wavering between the cell's upper
# and lower half, then steadying into a straight stroke along the upper
# half into the graphite's tip.
STUB_LINE = [LOWER, LOWER, UPPER, LOWER, LOWER, UPPER, UPPER, LOWER, UPPER,
             UPPER, LOWER, UPPER, UPPER, UPPER, UPPER, UPPER, UPPER]
# Its shavings two small flecks of brown wood fallen under the straight
# stroke.
STUB_SHAVINGS = [(11, BROWN), (14, BROWN)]


def stub(cv):
    x = PENCIL_END - len(STUB[0])  # the eraser's rounded end at PENCIL_END
    p = Paint(cv.rows)
    p.sprite(x, 2 * (HEADING_ROW - 1), STUB)
    p.resolve(cv, "stub")
    cv.put(PENCIL_END, HEADING_ROW, LEFT, RED)
    for dx, ch in enumerate(STUB_LINE):
        cv.put(x + dx, HEADING_ROW, ch, LGREY)
    cv.put(x + STUB_PRINT, HEADING_ROW, ord("q"), YELLOW, GREEN)
    cv.put(x + STUB_GROOVE, HEADING_ROW, 0xB3, DGREY, LGREY)
    for dx, fg in STUB_SHAVINGS:
        cv.put(x + dx, HEADING_ROW, UPPER, LGREY, fg)


def caption_motif(cv, kind, page):
    """The rule from the caption runs through the motif to the page pips,
    and the motif tells how far the form has come: the pencil wears down
    page by page, the modem's lights come on."""
    if kind == "artist":
        body = {1: 7, 2: 5, 3: 1}[page]
        small_pencil(cv, 63 - (body + 4), 22, body)
    else:
        # Its lights as the page's modem's: carrier and off hook on the
        # first page, receiving data too on the second.
        mini_modem(cv, 59, 22, 4 if page == 1 else 5)


# The page pips at the right end of the caption row, one a page, the last
# at columns 73 to 75: a light shade between dark grey brackets, the page
# on screen lit (light green on green), the pages done in a dim green, the
# pages to come in dark grey.
PIPS_END = 75


def pips(cv, pages, page):
    for k in range(pages):
        x = PIPS_END - 2 - 4 * (pages - 1 - k)
        cv.put_raw(x, 22, ord("["), DIM)
        if k + 1 == page:
            cv.put(x + 1, 22, SHADE1, LGREEN, GREEN)
        else:
            cv.put(x + 1, 22, SHADE1, GREEN if k + 1 < page else DGREY)
        cv.put_raw(x + 2, 22, ord("]"), DIM)
        if k:
            cv.put(x - 1, 22, HLINE, DGREY)  # the rule between two pips


# The form pages are the working pages of the set: no night sky round
# their logo, nothing in it but the green metal.


def frame(kind, page):
    cv = Canvas(ROWS[(kind, page)])
    logo(cv)
    dashed_rule(cv, RULE_ROW)
    tag(cv, TAG_ROW, GREEN)
    # Row 22: the caption, the rule running through the motif, the page pips.
    pages = 3 if kind == "artist" else 2
    pips(cv, pages, page)
    caption_motif(cv, kind, page)
    dashed_rule(cv, 22)
    bracketed(cv, 19, 22, CAPTIONS[(kind, page)], WHITE)
    motif(cv, kind, page)
    section_heading(cv, HEADINGS[(kind, page)], heading_col(kind, page))
    return cv


# Under the rule, each page's heading over its fields, set as the info
# screen sets its headings, white words and a short bar in the page's
# greens fading out into the black (the rule is the one over it), with
# the same bar mirrored before the words, fading in. The bar starts at
# the column of the boxes' opening brackets under it (on the last artist
# page, whose boxes run the screen's width, at the caption's bracket on
# the rule below), clear of the q's tail;
# a row that begins with the bar reads as the art's, not as words of the
# page, where the forms are read out as plain text.
HEADINGS = {
    ("artist", 1): "about you",
    ("artist", 2): "you and the scene",
    ("artist", 3): "anything else",
    ("board", 1): "the sysop",
    ("board", 2): "the board",
}
HEADING_COL, HEADING_ROW = 19, 12  # the caption's bracket's column


def heading_col(kind, page):
    first = FIELDS[(kind, page)][0][0] - 1
    return first if first > HEADING_COL else HEADING_COL
GREEN_RAMP = (LGREEN, GREEN, DGREY)


# The bar's tones, fading in from the black to the words.
LEAD = ((SHADE1, DGREY), (SHADE2, DGREY), (SHADE3, GREEN), (FULL, GREEN), (FULL, LGREEN))


def section_heading(cv, text, col=HEADING_COL):
    for i, (ch, fg) in enumerate(LEAD):
        cv.put(col + i, HEADING_ROW, ch, fg)
    heading(cv, col + len(LEAD) + 1, HEADING_ROW, text, GREEN_RAMP, 0)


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
