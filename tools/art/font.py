"""Sets words in the hand-drawn faces of faces.py."""

from qbxart import Pixels


def word(text, face, kern=None):
    """The word as one Pixels layer. A pixel's value keeps its letter in the
    tens (1 for the first letter) and its glyph value in the units (2 for a
    pixel in its own shade); `starts` holds each letter's first column and
    `keep` the openings no shadow may fill. Every letter stands one
    pixel column from the next, which its wall fills."""
    glyphs = [face.glyph(c) for c in text]
    kern = kern or {}
    starts, x = [], 0
    for i, g in enumerate(glyphs):
        x += kern.get(i, 0)
        if i and stem(glyphs[i - 1], face, -1) and stem(g, face, 0):
            # Two straight stems side by side get a pixel more air, so the
            # middle of the word does not close up into a fence.
            x += 1
        starts.append(x)
        x += advance(g, face) + face.gap
    width = max(s + g.w for s, g in zip(starts, glyphs))
    out = Pixels(width, face.height)
    out.starts, out.keep = starts, set()
    for i, (x, g) in enumerate(zip(starts, glyphs)):
        for gy in range(g.h):
            for gx in range(g.w):
                if g.p[gy][gx] is not None:
                    out.set(x + gx, gy, (i + 1) * 10 + g.p[gy][gx])
        out.keep |= {(x + kx, ky) for kx, ky in g.keep}
    return out


def advance(g, face):
    """How far a glyph moves the pen: its width above the descender, so
    that a descender's tail (the q's) may reach in under the next letter."""
    top = face.asc + face.xh
    return max(x + 1 for y in range(top) for x in range(g.w) if g.p[y][x] is not None)


def stem(g, face, col):
    """Whether the glyph's first (col 0) or last (col -1) pixel column is a
    straight stem over the whole x-height but for a cut corner."""
    rows = range(face.asc, face.asc + face.xh)
    return sum(g.p[y][col] is not None for y in rows) >= face.xh - 1
