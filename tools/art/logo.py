"""Logos as solid metal letters, painted pixel by pixel.

A word set in one of the faces (font.word) becomes a face, the letters'
front, and a wall one pixel down and right of it, the side turned away from
the light, which comes from the upper left on every picture. Every logo of
the set takes the light the same way, only its metal differs:

  * the outer top edges catch the light in white;
  * the face above a hard horizon about two thirds down the x-height is
    the sky, in the metal's light colour, so the light holds most of each
    letter's height; the horizon lies a little lower on the letters nearer
    the light;
  * under it the ground, in the metal's dark colour, a narrow base to the
    foot of the x-height, the light running into it here and there in
    drips of uneven length; the light colour again down the descender;
  * the outer left sides, turned to the light, are a step brighter than the
    face beside them;
  * the walls in the metal's darkest colour.

Where a metal has a horizon line, the horizon falls in the middle of a
cell, so it is drawn by the half blocks, sharp.

A cell holds two pixels and only one of them may be bright (the background
is one of the eight dark colours), so where two bright colours would meet
in a cell, the darker steps to a dark colour of the metal between them, or
else the brighter gives way.

Hand touches (a corner rounded off) are pixels set afterwards, as data,
in logo coordinates.
"""

import math

from qbxart import BLUE, CYAN, LCYAN, WHITE, Paint
import font


class Metal:
    """A logo's colours, from dark to light: its walls, the ground, the
    light face and the lit edges; horizon and foot: where the sky ends and
    the foot begins, in x-heights from the top of the x-height."""

    def __init__(self, wall, ground, light, edge=WHITE, horizon=0.66, foot=1.0,
                 broad_edges=False, horizon_line=False, tail=None, drips=None, tail_lit=False):
        self.wall, self.ground, self.light, self.edge = wall, ground, light, edge
        # Whether the descender's left side is lit a step, as the stems'
        # are, down its whole length.
        self.tail_lit = tail_lit
        # The descender's colours, pixel row by pixel row down from the
        # foot (the last holds to its end); without them the descender
        # takes the light colour again.
        self.tail = tail
        # How far the light runs down under the horizon, column by column
        # (Logo.DRIPS unless given).
        self.drips = drips
        self.horizon, self.foot = horizon, foot
        self.horizon_line = horizon_line
        # Where a lit top edge falls in the upper half of a cell, the light
        # under it cannot share the cell: the edge then takes the whole
        # cell instead of giving way (for a logo set a pixel row lower).
        self.broad_edges = broad_edges
        self.ramp = [wall, ground, light, edge]

    def step_up(self, c):
        i = self.ramp.index(c)
        return self.ramp[min(i + 1, len(self.ramp) - 1)]

    def reconcile(self, a, b):
        """Two bright colours asked for in one cell: a wall gives way to
        black (the metal's shadows stay one colour, or are not there);
        otherwise the darker steps to a dark colour of the metal between
        them if there is one, else the brighter gives way to the darker."""
        if self.broad_edges and a == self.edge and b == self.light:
            return a, a
        if self.wall in (a, b):
            other = b if a == self.wall else a
            if other == self.light and self.ground < 8:
                # A bright wall under the light face (the green's dark
                # grey): the face gives the cell to the wall, stepping
                # down to the ground, so the shadows stay whole.
                return (self.wall, self.ground) if a == self.wall else (self.ground, self.wall)
            return (0, b) if a == self.wall else (a, 0)
        order = {c: i for i, c in enumerate(self.ramp)}
        lo, hi = sorted((a, b), key=lambda c: order.get(c, -1))
        between = [c for c in self.ramp[order.get(lo, -1) + 1:order.get(hi, len(self.ramp))] if c < 8]
        if between:
            lo = between[0]
            return (hi, lo) if a == hi else (lo, hi)
        return lo, lo


class Logo:
    def __init__(self, word, xt, xh, depth=1, shallow=()):
        """word: font.word Pixels; xt, xh: the first x-height row and the
        x-height in the face's rows; shallow: the letters whose walls stay
        one pixel deep whatever the depth (the x, whose diagonals would
        smear into a staircase)."""
        self.face = {}
        self.shade = set()  # pixels that never take the white of a lit edge
        for y in range(word.h):
            for x in range(word.w):
                v = word.get(x, y)
                if v is not None:
                    self.face[(x, y)] = v // 10 - 1  # letter index from 0
                    if v % 10 == 2:
                        self.shade.add((x, y))
        self.starts = word.starts
        self.keep = set(word.keep)
        self.xt, self.xh = xt, xh
        self.y0 = 0  # the screen pixel row of its top, set when it is painted
        # The connected pieces of each letter, numbered.
        self.piece = {}
        for p in sorted(self.face):
            if p in self.piece:
                continue
            todo, self.piece[p] = [p], len(self.piece)
            n = self.piece[p]
            while todo:
                x, y = todo.pop()
                for q in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                    if q in self.face and q not in self.piece and self.face[q] == self.face[p]:
                        self.piece[q] = n
                        todo.append(q)
        self.wall = {}
        for k in range(1, depth + 1):
            for (x, y), i in self.face.items():
                if k > 1 and i in shallow:
                    continue
                p = (x + k, y + k)
                if p not in self.face and p not in self.keep and p not in self.wall:
                    self.wall[p] = i
        # A black pixel column always stands between a wall and the next
        # letter's face, so the letters never fuse.
        for (x, y), i in list(self.wall.items()):
            if self.face.get((x + 1, y), i) != i:
                del self.wall[(x, y)]
        self.w = word.w + depth
        self.h = word.h + depth

    def open(self, x, y):
        return (x, y) not in self.face

    def sky(self, metal, x, y, tilt):
        """Whether the face pixel lies over the horizon. With a horizon
        line the horizon steps down a pixel where the line would share its
        cell with the sky over it (two bright colours in one cell)."""
        at = metal.horizon - tilt * (x / self.w - 0.5)
        h = math.ceil(self.xt + self.xh * at - 0.5)  # the first row under the horizon
        if metal.horizon_line and (self.y0 + h - 1) % 2:
            h += 1
        return y < h

    # How far the light runs down under the horizon, column by column: most
    # columns not at all, the rest one to three pixels, in no even beat.
    DRIPS = (0, 2, 0, 0, 1, 0, 0, 0, 3, 1, 0, 0, 2, 0, 0, 0, 1, 0, 3, 0, 0, 0, 0, 2, 1,
             0, 0, 1, 0, 0, 3, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 2, 0, 0, 1, 3, 0, 0)

    def drips_to(self, metal, x, y, tilt):
        """Whether a drip of the light reaches the ground pixel: it hangs
        from the sky straight above it and stops at least a pixel over the
        bottom of the x-height, so every drip ends in the ground."""
        drips = metal.drips or self.DRIPS
        d = drips[x % len(drips)]
        k = 1
        while k <= d and (x, y - k) in self.face and not self.sky(metal, x, y - k, tilt):
            k += 1
        if k > d or (x, y - k) not in self.face:
            return False
        return (x, y + 1) in self.face and y + 1 < self.xt + self.xh

    def tone(self, metal, x, y, tilt=0.0):
        """A face pixel's colour."""
        yy = (y - self.xt + 0.5) / self.xh
        below = y - (self.xt + self.xh)
        if metal.tail and below >= 0:
            # The descender hangs under the ground, out of the light: it
            # darkens down its length.
            c = metal.tail[min(below, len(metal.tail) - 1)]
            if metal.tail_lit and self.open(x - 1, y) and self.outer_left(x, y):
                # its left side lit down its length, as every stem's is
                c = metal.step_up(c)
            return c
        sky = self.sky(metal, x, y, tilt)
        if not sky and y < self.xt + self.xh and self.drips_to(metal, x, y, tilt):
            # The light runs down over the horizon in drips of uneven
            # length here and there, as paint runs, never to the foot.
            return metal.light
        if self.open(x, y - 1) and self.outer_top(x, y) and (x, y) not in self.shade:
            # Only the tops in the sky catch the light; the floors of the
            # counters and the crotches lie in the shade of the letter.
            return metal.edge if sky else metal.light
        if sky or yy >= metal.foot:
            c = metal.light
        else:
            c = metal.ground
        if self.open(x - 1, y) and self.outer_left(x, y) and (x, y) not in self.shade:
            # The outer left sides a step brighter: white only in the sky,
            # no brighter than the light colour below it.
            c = metal.step_up(c) if sky or c == metal.ground else c
        return c

    def outer_left(self, x, y):
        """Whether nothing of the pixel's own letter lies left of it on its
        row: an edge facing the light, not the inside of a counter."""
        i = self.face.get((x, y))
        return i is not None and not any(self.face.get((k, y)) == i for k in range(self.starts[i] - 1, x))

    def outer_top(self, x, y):
        """Whether nothing of the pixel's own piece of its letter lies above
        it (the i's dot is a piece of its own: it leaves the stem's top in
        the light)."""
        i = self.piece[(x, y)]
        return not any(self.piece.get((x, k)) == i for k in range(0, y))

    def tones(self, metal, y0, tilt=0.0, touches=None):
        """Every pixel's colour in logo coordinates; y0 is the logo's first
        pixel row on screen, which decides which pixels share a cell."""
        self.y0 = y0
        out = {p: self.tone(metal, *p, tilt) for p in self.face}
        out.update({p: metal.wall for p in self.wall})
        out.update(touches or {})
        for (x, y), t in list(out.items()):
            if (y0 + y) % 2:
                continue
            u = out.get((x, y + 1))
            if t is not None and u is not None and t >= 8 and u >= 8 and t != u:
                out[(x, y)], out[(x, y + 1)] = metal.reconcile(t, u)
        return {k: v for k, v in out.items() if v is not None}

    def paint(self, paint, col, y0, metal, tilt=0.0, touches=None):
        tones = self.tones(metal, y0, tilt, touches)
        for (x, y), t in tones.items():
            paint.set(col + x, y0 + y, t)
        return tones


def set_tail(w, face, tail):
    """Draws tail (rows of "#" and ".") in the word w instead of its first
    letter's descender."""
    top = face.asc + face.xh
    for y in range(top, w.h):
        w.p[y] = [None] * w.w
    for k, line in enumerate(tail):
        for x, ch in enumerate(line):
            if ch == "#":
                w.set(x, top + k, 11)


# The ice's x (the face's middle size): its right flank cut in a shallow
# black V at the waist, as its left flank is, so that it reads as two arms
# and not as a straight wall; (column, x-height row) in the letter of the
# pixels taken out. The green of the form pages keeps the face's x.
X_NOTCH = [(8, 4), (7, 5), (8, 5), (8, 6)]


def notch_x(w, face, text):
    """Cuts X_NOTCH into the word w's x."""
    x0 = w.starts[text.index("x")]
    for gx, gy in X_NOTCH:
        w.set(x0 + gx, face.asc + gy, None)


def set_logo(text, face, kern=None, tail=None, depth=1, notch=False):
    """text set in face as a Logo, not yet painted (put_logo's arguments of
    the same names)."""
    w = font.word(text, face, kern)
    if tail is not None:
        set_tail(w, face, tail)
    if notch:
        notch_x(w, face, text)
    return Logo(w, face.asc, face.xh, depth, shallow={i for i, c in enumerate(text) if c == "x"})


def put_logo(cv, text, face, metal, y0, tilt=0.0, col=None, kern=None, touches=None, tail=None,
             depth=1, floor=None, notch=False):
    """Sets text in face as a metal logo on the canvas, its top pixel row at
    screen pixel row y0, centred unless col is given; returns the Logo and
    its first column. tail, if given, is drawn instead of the first
    letter's descender (rows of "#" and "."), where the picture has less
    room under the logo; depth: how many pixels deep its walls are; floor:
    the first screen pixel row it leaves alone (the tail's wall is cut
    there); notch: cut X_NOTCH into the x."""
    s = set_logo(text, face, kern, tail, depth, notch)
    if col is None:
        col = 41 - s.w // 2
    p = Paint(cv.rows)
    s.paint(p, col, y0, metal, tilt, touches)
    if floor is not None:
        p.px = {k: v for k, v in p.px.items() if k[1] < floor}
    p.resolve(cv, text + " logo")
    return s, col


# The ice of the night pictures (the title, the menu, the info screen):
# white edges, light cyan sky, cyan ground, blue walls; the q's tail the
# ground's cyan down its whole length, so that it reads as the stem going
# on under the letters' feet, not as their blue walls.
ICE = Metal(wall=BLUE, ground=CYAN, light=LCYAN, broad_edges=True, horizon_line=True,
            tail=(CYAN,), drips=(0, 0, 0, 2))
# The same ice with the descender's left side lit a step down its length,
# as every stem's is (the title, the menu and the info screen).
LIT_ICE = Metal(wall=BLUE, ground=CYAN, light=LCYAN, broad_edges=True, horizon_line=True,
                tail=(CYAN,), drips=(0, 0, 0, 2), tail_lit=True)

# The q's tail on the night pictures: the stem run straight down four
# pixel rows, two whole rows under the other letters' feet, its blue wall
# beside it, so that it hangs through the rule under the logo (the rule
# breaks under it) and the first letter reads as a q, not as an o.
Q_TAIL = [
    ".......####",
    ".......####",
    ".......####",
    ".......####",
]

# The night logo's first column: a column left of the middle, so that a
# column of black stands between the x's wall and the tag at the row's end.
NIGHT_COL = 4
