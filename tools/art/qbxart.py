"""A tiny text-mode drawing kit for the quilbex pictures.

A Canvas is rows of 80 (character, attribute) cells in code page 437. On
top of it sit a few tools that do what an artist does by hand in a text-mode
editor:

  * Ramp: an ordered list of tones (shade character, fg, bg) from dark to
    bright, so every gradient stays monotonic.
  * Pixels: a square-pixel layer at half-cell height (the lower/upper half
    blocks DCh/DFh), resolved into cells through a Ramp, with a drop shadow.
  * text, rules, frames, SAUCE.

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

    def fill(self, x0, y0, x1, y1, ch, fg, bg=0):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, ch, fg, bg)

    def blank(self, x0, y0, x1, y1, a=0x07):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put_raw(x, y, 0x20, a)

    def bg_at(self, x, y):
        """The colour a half block drawn here should keep behind it."""
        if not self.inside(x, y):
            return BLACK
        ch, a = self.get(x, y)
        if ch == FULL and (a & 15) < 8:
            return a & 15
        if ch == UPPER or ch == LOWER:
            return (a >> 4) & 7
        return (a >> 4) & 7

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


class Ramp:
    """Tones from dark to bright. A tone is (char, fg, bg); `solids` maps a
    tone index to the plain colour a half block uses at that brightness."""

    def __init__(self, tones, solids=None):
        self.tones = tones
        self.solids = solids or [self._solid(t) for t in tones]

    @staticmethod
    def _solid(t):
        ch, fg, bg = t
        if ch == 0x20:
            return bg
        if ch == SHADE1 and bg != BLACK:
            return bg
        return fg

    def __len__(self):
        return len(self.tones)

    def index(self, v):
        """v in [0, 1] -> tone index."""
        n = len(self.tones)
        return max(0, min(n - 1, int(round(v * (n - 1)))))

    def tone(self, v):
        return self.tones[self.index(v)]

    def solid(self, v):
        return self.solids[self.index(v)]


def chain(*pairs):
    """Builds a ramp from (fg, bg) pairs: each pair contributes its shades
    B0h..B2h (fg over bg), then full fg."""
    tones = []
    for fg, bg in pairs:
        tones += [(SHADE1, fg, bg), (SHADE2, fg, bg), (SHADE3, fg, bg)]
        tones.append((FULL, fg, 0) if fg >= 8 else (0x20, 0, fg) if fg else (0x20, 0, 0))
    return tones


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

    def blit(self, other, ox, oy, v=None):
        for y in range(other.h):
            for x in range(other.w):
                if other.p[y][x] is not None:
                    self.set(ox + x, oy + y, other.p[y][x] if v is None else v)

    def rect(self, x0, y0, w, h, v=1):
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                self.set(x, y, v)

    def clear(self, x0, y0, w, h):
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                if 0 <= x < self.w and 0 <= y < self.h:
                    self.p[y][x] = None

    def filled(self, x, y):
        return self.get(x, y) is not None

    def extruded(self, dx, dy, part=9):
        """A copy grown by a solid extrusion towards (dx, dy): the new
        pixels keep their letter (tens) and get `part` as units."""
        out = Pixels(self.w + dx, self.h + dy)
        steps = max(dx, dy)
        keep = getattr(self, "keep", set())
        for k in range(steps, 0, -1):
            ox, oy = round(dx * k / steps), round(dy * k / steps)
            for y in range(self.h):
                for x in range(self.w):
                    v = self.p[y][x]
                    if v is not None and (x + ox, y + oy) not in keep:
                        out.set(x + ox, y + oy, v // 10 * 10 + part)
        out.blit(self, 0, 0)
        out.starts = getattr(self, "starts", [])
        out.keep = keep
        return out


def draw_pixels(cv, px, col, row, light, shadow=None, counters=False, last_row=None):
    """Resolves a Pixels layer onto the canvas with its top-left pixel at
    (col, row) (the top half of that cell).

    light(x, y) -> (ramp, tone index) of the filled pixel (x, y).
    shadow: (char, fg) cast one cell down-right over blank cells; over a
    coloured background it darkens with black instead. Unless `counters`,
    no shadow falls inside a letter's own holes (pixel values tell letters
    apart), which keeps small counters open.
    """
    rows = (px.h + 1) // 2
    covered = {}
    for cy in range(rows):
        for cx in range(px.w):
            top, bot = px.filled(cx, 2 * cy), px.filled(cx, 2 * cy + 1)
            if not (top or bot):
                continue
            x, y = col + cx, row + cy
            covered[(x, y)] = (px.get(cx, 2 * cy) if top else px.get(cx, 2 * cy + 1)) // 10
            under = cv.bg_at(x, y)
            if top and bot:
                rt, it = light(cx, 2 * cy)
                rb, ib = light(cx, 2 * cy + 1)
                st, sb = rt.solids[it], rb.solids[ib]
                if rt is not rb:
                    # Two materials meet inside the cell: split it.
                    if sb < 8:
                        cv.put(x, y, UPPER, st, sb)
                    elif st < 8:
                        cv.put(x, y, LOWER, sb, st)
                    else:
                        cv.put(x, y, *rt.tones[it])
                elif st != sb and sb < 8 and it >= ib + 3:
                    cv.put(x, y, UPPER, st, sb)  # a hard step inside the cell
                elif st != sb and st < 8 and ib >= it + 3:
                    cv.put(x, y, LOWER, sb, st)
                else:
                    ch, fg, bg = rt.tones[(it + ib) // 2]
                    cv.put(x, y, ch, fg, bg)
            else:
                r, i = light(cx, 2 * cy if top else 2 * cy + 1)
                c = r.solids[i]
                ch, fg, bg = r.tones[i]
                if ch in (SHADE1, SHADE2) and bg == BLACK and under == BLACK:
                    # A faint tone alone in its cell: a solid half block
                    # would be brighter than the tones above it, so the
                    # shade covers the cell instead.
                    cv.put(x, y, ch, fg, BLACK)
                elif c != under:
                    cv.put(x, y, UPPER if top else LOWER, c, under)
    if shadow:
        keep = getattr(px, "keep", set())
        for (x, y), who in sorted(covered.items()):
            sx, sy = x + 1, y + 1
            if (sx, sy) in covered or not cv.inside(sx, sy):
                continue
            if last_row is not None and sy > last_row:
                continue
            gx, gy = sx - col, 2 * (sy - row)
            if (gx, gy) in keep or (gx, gy + 1) in keep:
                continue  # an opening the letter needs to read (the e's)
            if (covered.get((sx + 1, sy)) == who and (sx - 1, sy) not in covered
                    and (sx - 2, sy - 1) not in covered):
                continue  # a notch under a rounded corner: the lit side casts none
            if not counters:
                left = any(covered.get((sx - k, sy)) == who for k in range(1, 12))
                right = any(covered.get((sx + k, sy)) == who for k in range(1, 12))
                if left and right:
                    continue
            ch, a = cv.get(sx, sy)
            if ch not in (0x20, 0):
                continue
            bg = (a >> 4) & 7
            cv.put(sx, sy, shadow[0], shadow[1] if bg == BLACK else BLACK, bg)
    return covered


def rule(cv, y, x0, x1, fg=DGREY, ch=HLINE):
    for x in range(x0, x1 + 1):
        cv.put(x, y, ch, fg)


def sprite(cv, col, row, rows, palette):
    """Pixel art from strings: every character is one square pixel (one
    column, half a row), coloured through `palette` (character -> colour
    0-15); characters not in it are transparent. Two pixels make a cell:
    a full block, or a half block with the dark one of the pair as the
    background. Two bright colours cannot share a cell; the lower one is
    then darkened to its 0-7 twin."""
    for cy in range(0, len(rows), 2):
        top = rows[cy]
        bot = rows[cy + 1] if cy + 1 < len(rows) else ""
        for i in range(max(len(top), len(bot))):
            t = palette.get(top[i]) if i < len(top) else None
            b = palette.get(bot[i]) if i < len(bot) else None
            if t is None and b is None:
                continue
            x, y = col + i, row + cy // 2
            under = cv.bg_at(x, y)
            t = under if t is None else t
            b = under if b is None else b
            if t == b:
                cv.put(x, y, FULL, t) if t >= 8 else cv.put(x, y, 0x20, 0, t)
            elif b < 8:
                cv.put(x, y, UPPER, t, b)
            elif t < 8:
                cv.put(x, y, LOWER, b, t)
            else:
                cv.put(x, y, UPPER, t, b - 8)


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


def quantize(lt, lb, levels, shades=(), shade_cost=0.004):
    """The cell that best shows two pixel brightnesses (0 to 1; None for a
    half left to the background, black) with the colours in levels
    (colour -> brightness) and the shades (ch, fg, bg) given, a shade
    covering its cell evenly. Returns (ch, fg, bg)."""
    lt = 0.0 if lt is None else lt
    lb = 0.0 if lb is None else lb
    best, out = None, None
    cols = list(levels.items())
    for c, v in cols:
        e = (lt - v) ** 2 + (lb - v) ** 2
        if best is None or e < best:
            best, out = e, (FULL, c, BLACK) if c else (0x20, 0, BLACK)
    for ct, vt in cols:
        for cb, vb in cols:
            if ct == cb or (ct >= 8 and cb >= 8):
                continue
            e = (lt - vt) ** 2 + (lb - vb) ** 2
            if e < best:
                best, out = e, (UPPER, ct, cb) if cb < 8 else (LOWER, cb, ct)
    for ch, fg, bg in shades:
        k = {SHADE1: 0.25, SHADE2: 0.5, SHADE3: 0.75}[ch]
        v = levels[bg] + k * (levels[fg] - levels[bg])
        e = (lt - v) ** 2 + (lb - v) ** 2 + shade_cost
        if e < best:
            best, out = e, (ch, fg, bg)
    return out
