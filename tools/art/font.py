"""Sets words in the hand-drawn faces of faces.py."""

from qbxart import Pixels


def word(text, face, kern=None):
    """The word as one Pixels layer. A pixel's value keeps its letter in the
    tens (1 for the first letter) and its glyph value in the units (2 for a
    pixel in its own shade); `starts` holds each letter's first column and
    `keep` the openings no shadow may fill."""
    glyphs = [face.glyph(c) for c in text]
    kern = kern or {}
    width = sum(g.w for g in glyphs) + face.gap * (len(glyphs) - 1)
    width += sum(kern.get(i, 0) for i in range(len(glyphs)))
    out = Pixels(width, face.height)
    out.starts, out.keep = [], set()
    x = 0
    for i, g in enumerate(glyphs):
        x += kern.get(i, 0)
        out.starts.append(x)
        for gy in range(g.h):
            for gx in range(g.w):
                if g.p[gy][gx] is not None:
                    out.set(x + gx, gy, (i + 1) * 10 + g.p[gy][gx])
        out.keep |= {(x + kx, ky) for kx, ky in g.keep}
        x += g.w + face.gap
    return out
