"""A tiny text-mode drawing kit for the quilbex pictures.

A Canvas is rows of 80 (character, attribute) cells in code page 437. On
top of it sit a few tools that do what an artist does by hand in a text-mode
editor:

  * Paint: colour pixels at half-cell height (the lower/upper half blocks
    DCh/DFh), two to a cell, resolved into full and half blocks; it
    reports any cell where two bright colours would have to meet.
  * Pixels: a plain grid of letter pixels, for the faces.
  * the set's rule and bracketed captions, text, SAUCE.

Colours are the 16 text-mode colours; backgrounds must stay 0-7 because the
program runs with blinking on (bit 7 of the attribute would blink).
"""

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LGREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

SHADE1, SHADE2, SHADE3, FULL = 0xB0, 0xB1, 0xB2, 0xDB
LOWER, UPPER, LEFT, RIGHT = 0xDC, 0xDF, 0xDD, 0xDE
HLINE = 0xC4
WIDTH = 80


def attr(fg, bg=0):
    assert 0 <= fg < 16 and 0 <= bg < 8, (fg, bg)
    return bg << 4 | fg


class Canvas:
    def __init__(self, rows, blank_attr=0x07):
        self.rows = rows
        self.cells = [[(0x20, blank_attr) for _ in range(WIDTH)] for _ in range(rows)]

    # Coordinates are one-based (column, row), like the program's screen.
    def inside(self, x, y):
        return 1 <= x <= WIDTH and 1 <= y <= self.rows

    def put(self, x, y, ch, fg, bg=0):
        if self.inside(x, y):
            if isinstance(ch, str):
                ch = ord(ch)
            self.cells[y - 1][x - 1] = (ch, attr(fg, bg))

    def put_raw(self, x, y, ch, a):
        if self.inside(x, y):
            self.cells[y - 1][x - 1] = (ch, a)

    def get(self, x, y):
        return self.cells[y - 1][x - 1]

    def text(self, x, y, s, fg, bg=0):
        for i, c in enumerate(s.encode("cp437")):
            self.put(x + i, y, c, fg, bg)

    def blank(self, x0, y0, x1, y1, a=0x07):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put_raw(x, y, 0x20, a)

    def is_empty(self, x, y):
        ch, a = self.get(x, y)
        return ch in (0x20, 0) and (a >> 4) & 7 == 0

    def bin_bytes(self):
        out = bytearray()
        for row in self.cells:
            for ch, a in row:
                assert a < 0x80
                out += bytes((ch, a))
        return bytes(out)

    def save(self, path, title, author="ozk", group="quilbex"):
        content = self.bin_bytes()
        with open(path, "wb") as f:
            f.write(content + b"\x1a" + sauce(len(content), title, author, group))


def sauce(size, title, author, group, date="19960314"):
    """SAUCE 00 record for an 80-column BinaryText picture, no comments."""

    def field(s, n):
        b = s.encode("cp437")[:n]
        return b + b" " * (n - len(b))

    rec = b"SAUCE00" + field(title, 35) + field(author, 20) + field(group, 20)
    rec += date.encode("ascii")
    rec += size.to_bytes(4, "little")
    rec += bytes((5, WIDTH // 2))  # DataType BinaryText, FileType = width / 2
    rec += bytes(8)  # TInfo1-4
    rec += bytes((0,))  # no comment block
    # TFlags: blink mode (the program never switches blinking off, so no
    # bright backgrounds), 9-pixel letters as on VGA, legacy aspect.
    rec += bytes((0b01 << 3 | 0b10 << 1 | 0,))
    rec += b"IBM VGA".ljust(22, b"\0")
    assert len(rec) == 128
    return rec


class Pixels:
    """Square pixels: one column wide, half a row tall."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.p = [[None] * w for _ in range(h)]

    def set(self, x, y, v=1):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.p[y][x] = v

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.p[y][x]
        return None


# ---------------------------------------------------------------- rules

FADE = "-  - -- --"  # how the set's rules begin and end


def dashed_rule(cv, y, x0=1, x1=WIDTH):
    """The rule of every picture: dark grey, a few dashes fading in at each
    end, a line in between; whatever is on the row already breaks it."""
    for x in range(x0, x1 + 1):
        i, j = x - x0, x1 - x
        c = FADE[i] if i < len(FADE) else FADE[j] if j < len(FADE) else None
        if c != " " and cv.is_empty(x, y):
            cv.put(x, y, ord(c) if c else HLINE, DGREY)


def bracketed(cv, x, y, text, fg):
    """[ text ] with dark grey brackets, the text and a blank either side
    of it in fg; returns the column of the closing bracket."""
    cv.put(x, y, ord("["), DGREY)
    cv.text(x + 1, y, " " + text + " ", fg)
    cv.put(x + len(text) + 3, y, ord("]"), DGREY)
    return x + len(text) + 3


def heading(cv, x, y, text, ramp, x1):
    """A white heading, a short bar in a metal's tones after it, light then
    dark, fading out into the black in shades, then the set's dark grey
    rule out to column x1. ramp: the metal's light, ground and darkest
    colours."""
    light, ground, dark = ramp
    cv.text(x, y, text, WHITE)
    x += len(text) + 1
    for i, (ch, fg) in enumerate(((FULL, light), (FULL, ground), (SHADE3, ground), (SHADE2, dark),
                                  (SHADE1, dark))):
        cv.put(x + i, y, ch, fg)
    rule(cv, y, x + 6, x1)


def rule(cv, y, x0, x1, fg=DGREY, ch=HLINE):
    for x in range(x0, x1 + 1):
        cv.put(x, y, ch, fg)


# ---------------------------------------------------------------- the set's motifs

TAG_COL = 78  # every tag ends at the right edge of its row


def tag(cv, y, fg, text="ozk"):
    """The signature tag, at the right end of the row under the logo's x."""
    cv.text(WIDTH + 1 - len(text), y, text, fg)


def half_shadow(cv, x0, y0, x1, y1):
    """The set's shadow on the black sky, cast down and to the right as the
    logo's is, in its blue, for a box from (x0, y0) to (x1, y1): the whole
    column right of it, from its second row down, and the row under it,
    from its second column on, in medium shade of blue over the black, so
    it stays apart from a blue wall beside it (the medium shade on black
    only adds black in its ninth column, so it does not stripe); only black
    cells take it."""
    cells = [(x1 + 1, y) for y in range(y0 + 1, y1 + 1)] + [(x, y1 + 1) for x in range(x0 + 1, x1 + 2)]
    for x, y in cells:
        if cv.inside(x, y) and cv.is_empty(x, y):
            cv.put(x, y, SHADE2, BLUE)


def dot_stars(cv, stars):
    """Small stars: (column, row, character FAh or F9h, colour)."""
    for x, y, ch, c in stars:
        if cv.is_empty(x, y):
            cv.put(x, y, ch, c)


def cross_star(p, x, y, heart=WHITE, arms=LGREY):
    """A small cross of light, the set's one bright star: its heart
    at column x, pixel row y."""
    p.sprite(x - 1, y - 1, [".a.", "aha", ".a."], {"a": arms, "h": heart})


# ---------------------------------------------------------------- colour pixels

# One letter per colour for pixel art drawn as strings: lower case for the
# eight dark colours (the ones that can also be a background), upper case
# for their bright twins. "k" is black, "K" dark grey.
CODES = {"k": BLACK, "b": BLUE, "g": GREEN, "c": CYAN, "r": RED, "m": MAGENTA, "y": BROWN, "w": LGREY,
         "K": DGREY, "B": LBLUE, "G": LGREEN, "C": LCYAN, "R": LRED, "M": LMAGENTA, "Y": YELLOW, "W": WHITE}


def twin(c):
    """The background colour nearest to colour c."""
    return c - 8 if c >= 8 else c


class Paint:
    """Colour pixels over a canvas, two to a cell (the upper and lower half).

    A pixel is a colour 0-15 or a whole-cell tone (char, fg, bg) such as a
    shade; x is the screen column (1-80), y the pixel row (0 is the upper
    half of screen row 1). `resolve` turns each cell's pair into a full or
    half block and reports the cells where two bright colours meet, which a
    cell cannot show: the drawing must avoid them."""

    def __init__(self, rows):
        self.rows = rows
        self.px = {}

    def set(self, x, y, tone):
        if 1 <= x <= WIDTH and 0 <= y < 2 * self.rows:
            self.px[(x, y)] = tone

    def get(self, x, y):
        return self.px.get((x, y))

    def sprite(self, x0, y0, lines, palette=None):
        """Pixel art from strings, one pixel per character; characters not
        in the palette (CODES plus `palette`) are transparent."""
        pal = dict(CODES)
        pal.update(palette or {})
        for dy, line in enumerate(lines):
            for dx, ch in enumerate(line):
                if ch in pal:
                    self.set(x0 + dx, y0 + dy, pal[ch])

    def resolve(self, cv, name="picture"):
        cells = sorted({(x, y // 2) for (x, y) in self.px})
        bad = []
        for x, r in cells:
            row = r + 1
            t, b = self.px.get((x, 2 * r)), self.px.get((x, 2 * r + 1))
            ut, ub = halves(cv, x, row)
            t = ut if t is None else t
            b = ub if b is None else b
            if isinstance(t, tuple) or isinstance(b, tuple):
                if t == b:
                    cv.put(x, row, *t)
                    continue
                t, b = solid(t), solid(b)
            if t == b:
                cv.put(x, row, FULL, t) if t else cv.put(x, row, 0x20, 0, 0)
            elif b < 8:
                cv.put(x, row, UPPER, t, b)
            elif t < 8:
                cv.put(x, row, LOWER, b, t)
            else:
                bad.append((x, row))
                cv.put(x, row, UPPER, t, twin(b))
        if bad:
            import sys
            print("%s: two bright colours in one cell at %s" % (name, bad), file=sys.stderr)
        return bad


def solid(tone):
    """The one colour a whole-cell tone stands for in half a cell."""
    if not isinstance(tone, tuple):
        return tone
    ch, fg, bg = tone
    if ch == 0x20:
        return bg
    if ch in (SHADE1, SHADE2) and bg != BLACK:
        return bg
    if ch == SHADE1:
        return BLACK
    return fg


def halves(cv, x, row):
    """The colours of the upper and lower half of a canvas cell."""
    if not cv.inside(x, row):
        return BLACK, BLACK
    ch, a = cv.get(x, row)
    fg, bg = a & 15, (a >> 4) & 7
    if ch == FULL:
        return fg, fg
    if ch == UPPER:
        return fg, bg
    if ch == LOWER:
        return bg, fg
    if ch in (SHADE1, SHADE2, SHADE3):
        return (ch, fg, bg), (ch, fg, bg)
    return bg, bg
