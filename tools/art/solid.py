"""Logos as solid objects, painted pixel by pixel.

A word set in one of the faces (font.word) becomes a face, the letters'
front, and a wall one pixel down and right of it, the side turned away from
the light (which comes from the upper left on every picture). Each picture
gives a function that picks the tone of every face pixel and every wall
pixel, knowing which letter it belongs to and which of its edges are open,
so the light can differ from letter to letter; hand touches (glints, a
softened corner) are pixels set afterwards, as data. The drop shadow falls
one cell down and right, in dark grey shade, over empty cells only.
"""

from qbxart import BLACK, DGREY, SHADE1, Paint  # noqa: F401


class Solid:
    def __init__(self, word, depth=1):
        self.face = {}
        for y in range(word.h):
            for x in range(word.w):
                v = word.get(x, y)
                if v is not None:
                    self.face[(x, y)] = v // 10 - 1  # letter index from 0
        self.starts = word.starts
        self.keep = set(word.keep)
        self.wall = {}
        for k in range(1, depth + 1):
            for (x, y), i in self.face.items():
                p = (x + k, y + k)
                if p not in self.face and p not in self.keep and p not in self.wall:
                    self.wall[p] = i
        self.w = word.w + depth
        self.h = word.h + depth

    def filled(self, x, y):
        return (x, y) in self.face

    def edges(self, x, y):
        """Which sides of a face pixel are open: up, down, left, right."""
        f = self.face
        return ((x, y - 1) not in f, (x, y + 1) not in f, (x - 1, y) not in f, (x + 1, y) not in f)

    def outer_left(self, x, y):
        """Whether nothing of the pixel's own letter lies left of it on its
        row: an edge facing the light, not the inside of a counter."""
        if (x, y) not in self.face:
            return False
        i = self.face[(x, y)]
        return not any(self.face.get((k, y)) == i for k in range(self.starts[i] - 1, x))

    def outer_top(self, x, y):
        """Whether nothing of the pixel's own letter lies above it."""
        i = self.face[(x, y)]
        return not any(self.face.get((x, k)) == i for k in range(0, y))

    def outer_right(self, x, y):
        i = self.face[(x, y)]
        return not any(self.face.get((k, y)) == i for k in range(x + 1, x + 14))

    def local(self, x, i):
        """Column x relative to the first column of letter i."""
        return x - self.starts[i]

    def tones(self, y0, face_tone, wall_tone, soften=None, touches=None):
        """Every pixel's tone in logo coordinates. face_tone(i, x, y) and
        wall_tone(i, x, y) get the letter index and logo coordinates; y0 is
        the logo's first pixel row on screen, which decides the cells.
        Where a cell would hold two bright colours, soften (colour ->
        colour) tones one of them down; touches (logo coordinates -> tone)
        are set last, by hand."""
        out = {}
        for (x, y), i in self.wall.items():
            out[(x, y)] = wall_tone(i, x, y)
        for (x, y), i in self.face.items():
            out[(x, y)] = face_tone(i, x, y)
        for (x, y), t in list(out.items()):
            mate = (x, y + 1) if (y0 + y) % 2 == 0 else (x, y - 1)
            u = out.get(mate)
            if (isinstance(t, int) and isinstance(u, int) and t >= 8 and u >= 8 and t != u
                    and soften and t in soften):
                out[(x, y)] = soften[t]
        out.update(touches or {})
        return {k: v for k, v in out.items() if v is not None}

    def paint(self, paint, col, y0, face_tone, wall_tone, soften=None, touches=None):
        """Paints the word with its top-left pixel at screen column col,
        pixel row y0 (see tones)."""
        tones = self.tones(y0, face_tone, wall_tone, soften, touches)
        for (x, y), t in tones.items():
            paint.set(col + x, y0 + y, t)
        return tones

    def cells(self, col, y0):
        """The screen cells the logo covers, with the letter in each."""
        out = {}
        for (x, y), i in list(self.wall.items()) + list(self.face.items()):
            out[(col + x, (y0 + y) // 2 + 1)] = i
        return out


def drop_shadow(cv, covered, tone=(SHADE1, DGREY), last_row=None, skip=()):
    """Dark grey shade one cell down and right of the covered cells, over
    empty cells only and never inside a letter's own counter."""
    for (x, y), who in sorted(covered.items()):
        sx, sy = x + 1, y + 1
        if (sx, sy) in covered or not cv.inside(sx, sy) or (sx, sy) in skip:
            continue
        if last_row is not None and sy > last_row:
            continue
        left = any(covered.get((sx - k, sy)) == who for k in range(1, 12))
        right = any(covered.get((sx + k, sy)) == who for k in range(1, 12))
        if left and right:
            continue
        if not cv.is_empty(sx, sy):
            continue
        cv.put(sx, sy, tone[0], tone[1], BLACK)


class Material:
    """How one picture's logo takes the light: a lit top edge, the face
    above a hard horizon and below it, the outer left sides a tone
    brighter than the face beside them, the side walls a tone darker."""

    def __init__(self, edge, upper, lower, rim_upper, rim_lower, wall_upper, wall_lower, horizon,
                 soften, tilt=0, corner=None):
        self.edge, self.upper, self.lower = edge, upper, lower
        self.rim_upper, self.rim_lower = rim_upper, rim_lower
        self.wall_upper, self.wall_lower = wall_upper, wall_lower
        self.horizon = horizon  # x-height rows above it are the upper face
        self.soften = soften  # what a bright colour gives way to in a shared cell
        # The horizon lies this many rows lower at the word's left end than
        # at its right, the letters nearer the light catching more of it.
        self.tilt = tilt
        self.corner = corner  # the lower outer corners, rounded off in it


def chrome(s, y0, xt, m, open_crotch=()):
    """face and wall tone functions for a word lit as metal.

    y0: the logo's first pixel row on screen (decides which pixels share a
    cell); xt: the first x-height row. Top edges catch the light only on
    the lower half of a cell (their upper half is the dark above them), and
    a rounded upper left corner catches it in a whole cell. The letters in
    open_crotch keep their inner corners free of walls (the x)."""

    def glint(x, y):
        return ((x, y) in s.face and (x, y - 1) not in s.face and (y0 + y) % 2 == 0
                and (s.outer_left(x, y) or s.outer_left(x - 1, y)) and y - xt <= 1)

    def horizon(x):
        return m.horizon + round(m.tilt * (0.5 - x / s.w))

    def rim(x, y):
        return s.outer_left(x, y) and all(
            (x, y + d) in s.face and (x - 1, y + d) not in s.face for d in (-1, 0, 1))

    def face(i, x, y):
        yy = y - xt
        if (x, y - 1) not in s.face and yy <= 0 and (y0 + y) % 2 and s.outer_top(x, y):
            return m.edge
        if glint(x, y) or glint(x, y - 1):
            return m.edge
        upper = yy < horizon(x)
        up, down, left, right = s.edges(x, y)
        if m.corner is not None and not upper and down and (left or right) and not rim(x, y):
            return m.corner
        if rim(x, y):
            return m.rim_upper if upper and yy > 0 else m.rim_lower
        return m.upper if upper else m.lower

    def wall(i, x, y):
        if i in open_crotch and any(s.face.get((k, y)) == i for k in range(x + 1, x + 12)):
            return None
        if ((x - 1, y) in s.face and (x, y - 1) not in s.face and y - xt < horizon(x - 1)
                and s.outer_right(x - 1, y)):
            return m.wall_upper
        return m.wall_lower

    return face, wall
