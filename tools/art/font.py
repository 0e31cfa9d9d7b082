"""The quilbex letterforms, drawn on a square-pixel grid.

One design at several sizes: a chunky rounded lowercase with flat stems
and cut corners. Each size is a Style: bowl width w, stem width s (pixels
across), bar thickness t (pixels down), ascender a, x-height h, descender d,
corner cut r.
"""

from qbxart import Pixels


class Style:
    def __init__(self, w, s, t, a, h, d, r=2, gap=2):
        self.w, self.s, self.t, self.a, self.h, self.d, self.r, self.gap = w, s, t, a, h, d, r, gap

    @property
    def height(self):
        return self.a + self.h + self.d


def _cut(px, x, y, r, dx, dy):
    """Cuts a diagonal corner of size r at corner pixel (x, y); dx, dy point
    into the shape."""
    for i in range(r):
        for j in range(r - i):
            px.clear(x + dx * i, y + dy * j, 1, 1)


def _fill_corner(px, x, y, r, dx, dy):
    for i in range(r):
        for j in range(r - i):
            px.set(x + dx * i, y + dy * j)


def bowl(px, st, x0, y0, w=None, h=None, round_tl=True, round_tr=True, round_bl=True, round_br=True):
    w = w or st.w
    h = h or st.h
    s, t, r = st.s, st.t, st.r
    px.rect(x0, y0, w, h)
    px.clear(x0 + s, y0 + t, w - 2 * s, h - 2 * t)
    corners = [
        (round_tl, x0, y0, 1, 1),
        (round_tr, x0 + w - 1, y0, -1, 1),
        (round_bl, x0, y0 + h - 1, 1, -1),
        (round_br, x0 + w - 1, y0 + h - 1, -1, -1),
    ]
    for on, x, y, dx, dy in corners:
        if on:
            _cut(px, x, y, r, dx, dy)
            # Keep the stroke thick on the diagonal: fill the inner corner.
            _fill_corner(px, x + dx * s, y + dy * t, max(1, r - 1), dx, dy)


def glyph(c, st):
    a, h, d, s, t, w = st.a, st.h, st.d, st.s, st.t, st.w
    H = st.height
    if c in "il":
        px = Pixels(s, H)
    else:
        px = Pixels(w, H)
    if c == "q":
        bowl(px, st, 0, a, round_tr=False, round_br=False)
        px.rect(w - s, a, s, h + d)
        _cut(px, w - 1, a + h + d - 1, st.r, -1, -1)
    elif c == "u":
        px.rect(0, a, s, h)
        px.rect(w - s, a, s, h)
        px.rect(0, a + h - t, w, t)
        _cut(px, 0, a + h - 1, st.r, 1, -1)
        _fill_corner(px, s, a + h - 1 - t, max(1, st.r - 1), 1, -1)
    elif c == "i":
        px.rect(0, a, s, h)
        dot = max(2, t)
        gap = max(1, min(t, a - dot))
        px.rect(0, a - dot - gap, s, dot)
        _cut(px, s - 1, a - dot - gap, 1, -1, 1)
    elif c == "l":
        px.rect(0, 0, s, a + h)
        _cut(px, s - 1, 0, 1, -1, 1)
    elif c == "b":
        bowl(px, st, 0, a, round_tl=False, round_bl=False)
        px.rect(0, 0, s, a + h)
        _cut(px, s - 1, 0, 1, -1, 1)
    elif c == "e":
        # A round bowl with a bar across and the lower right cut open. The
        # eye above the bar must stay open at every size, so it is kept clear
        # of the extrusion (Pixels.keep) and is at least one cell tall; the
        # bar is a little thinner than the strokes, as in drawn lettering.
        bowl(px, st, 0, a, round_br=False)
        tb = max(2, t - 1)
        rest = h - 2 * t - tb
        eye = max(2, (rest + 1) // 2)
        mid = a + t + eye
        px.clear(s, a + t, w - 2 * s, eye)  # square eye: no inner corner fill
        px.rect(s, mid, w - 2 * s, tb)
        px.keep = {(x, y) for x in range(s, w - s) for y in range(a + t, mid)}
        # The opening under the bar stays black too, or the extrusion of the
        # bar fills it and the e closes up into an o.
        px.keep |= {(x, y) for x in range(w - s + 1, w + 2) for y in range(mid + tb, a + h)}
        gap = a + h - t - (mid + tb)
        if gap >= 2:
            # Room for a real opening between the bar and the bottom stroke.
            px.clear(w - s, mid + tb, s, gap)
            _cut(px, w - 1, a + h - 1, st.r, -1, -1)
        else:
            # Too small for that: the bottom stroke stops well short of the
            # right edge instead, so the letter still reads open.
            cut = s + 1
            px.clear(w - cut, mid + tb, cut, a + h - (mid + tb))
            _cut(px, w - cut - 1, a + h - 1, 1, -1, -1)
            px.keep |= {(x, y) for x in range(w - cut, w + 2) for y in range(mid + tb, a + h)}
    elif c == "x":
        # Two crossing diagonals, a little bolder than the stems so the
        # stair steps of the slope read as one stroke.
        k = s + 1
        for y in range(h):
            f = y / (h - 1)
            xl = round(f * (w - k))
            px.rect(w - k - xl, a + y, k, 1, v=2)  # the stroke behind
        for y in range(h):
            xl = round(y / (h - 1) * (w - k))
            px.rect(xl, a + y, k, 1, v=3)  # the stroke in front
    elif c == " ":
        px = Pixels(max(2, w // 2), H)
    return px


def word(text, st, kern=None):
    glyphs = [glyph(c, st) for c in text]
    kern = kern or {}
    width = sum(g.w for g in glyphs) + st.gap * (len(glyphs) - 1)
    width += sum(kern.get(i, 0) for i in range(len(glyphs)))
    out = Pixels(width, st.height)
    x = 0
    starts = []
    for i, g in enumerate(glyphs):
        x += kern.get(i, 0)
        starts.append(x)
        # A pixel keeps its letter (tens) and its part of the letter (units).
        for gy in range(g.h):
            for gx in range(g.w):
                if g.p[gy][gx] is not None:
                    out.set(x + gx, gy, (i + 1) * 10 + g.p[gy][gx])
        x += g.w + st.gap
    out.starts = starts
    out.keep = set()
    for g, x0 in zip(glyphs, starts):
        out.keep |= {(x0 + kx, ky) for kx, ky in getattr(g, "keep", ())}
    return out
