"""The quilbex letterforms, drawn by hand on square-pixel grids.

A pixel is one column wide and half a row tall (the half blocks DCh/DFh), so
a grid row is half a text row. In a glyph:

    #   the letter
    .   empty
    ,   empty, and kept empty: no wall or shadow may fall there (the eye of
        the e and the crotches of the x, which they need in order to read)
    o   the letter, in its own shade: it takes neither the white of a lit
        top edge nor the step up of a lit left side (the slopes of the x's
        upper crotch, so the crotch stays a clean black V between the lit
        tops of the arms, and the big and small x's waists)

Each face gives its ascender rows, x-height rows and descender rows; a
glyph lists its rows from the top of its ascender, and shorter glyphs are
padded with empty rows at the top and bottom by `Face.glyph`.

One design in two sizes, so that every logo of the set is the same hand:
round bowls whose outer corners step off in a curve, the stems' upper left
corners cut off at 45 degrees (a facet that catches the light, which comes
from the upper left on every picture), horizontals thinner than the stems,
a square-cornered dot on the i clear of its stem, the l ending in a curl to
the right, a q whose tail kicks out to the right, and an x drawn as with a
broad pen, its falling stroke heavy and its rising one thin.

  MID    the title, the menu, the form pages and the info screen:
         4 + 11 + 4 rows, stems 3 pixels
  SMALL  the info screen's closing "qbx": 3 + 8 + 4 rows, stems 3 pixels
"""

from qbxart import Pixels


class Face:
    def __init__(self, name, asc, xh, desc, gap, glyphs):
        self.name, self.asc, self.xh, self.desc, self.gap = name, asc, xh, desc, gap
        self.glyphs = glyphs

    @property
    def height(self):
        return self.asc + self.xh + self.desc

    def glyph(self, c):
        """The glyph as Pixels (value 1, 2 for a pixel in its own shade) with
        its `keep` set."""
        rows, top = self.glyphs[c]
        w = max(len(r) for r in rows)
        px = Pixels(w, self.height)
        px.keep = set()
        for y, line in enumerate(rows):
            for x, ch in enumerate(line.ljust(w, ".")):
                if ch == "#":
                    px.set(x, top + y, 1)
                elif ch == "o":
                    px.set(x, top + y, 2)
                elif ch == ",":
                    px.keep.add((x, top + y))
        return px


def _face(name, asc, xh, desc, gap, table):
    glyphs = {}
    for c, (a, x, d) in table.items():
        assert len(x) == xh, (name, c, len(x))
        assert len(a) <= asc and len(d) <= desc, (name, c)
        glyphs[c] = (list(a) + list(x) + list(d), asc - len(a))
    return Face(name, asc, xh, desc, gap, glyphs)


def _mirror(rows):
    return [r[::-1] for r in rows]


MID = _face("mid", 4, 11, 4, 1, {
    "q": ([], [
        "...########",
        ".##########",
        "#####,,####",
        "####.,,####",
        "####.,,####",
        "####.,,####",
        "####.,,####",
        "####.,,####",
        "#####,,####",
        ".##########",
        "...########",
    ], [
        ".......####",
        ".......####",
        ".......#####",
        "........####",
    ]),
    "u": ([], [
        ".###.,,####",
        "####.,,####",
        "####.,,####",
        "####.,,####",
        "####.,,####",
        "####.,,####",
        "####.,,####",
        "####.,,####",
        "####,,#####",
        ".##########",
        "...########",
    ], []),
    "i": ([
        "####",
        "####",
        ",,,,",
        ",,,,",
    ], [
        ".###",
    ] + ["####"] * 10, []),
    "l": ([
        ".###",
        "####",
        "####",
        "####",
    ], ["####"] * 11, []),
    "b": ([
        ".###",
        "####",
        "####",
        "####",
    ], [
        "########...",
        "##########.",
        "####,,#####",
        "####.,,####",
        "####.,,####",
        "####.,,####",
        "####.,,####",
        "####.,,####",
        "####,,#####",
        "##########.",
        "########...",
    ], []),
    "e": ([], [
        "...#####...",
        ".#########.",
        "####...####",
        "####,,,####",
        "###########",
        "###########",
        "####,,,,,,,",
        "####,,,,,,,",
        "#####,,.###",
        ".#########.",
        "...######..",
    ], []),
    "x": ([], [
        "####,,,,###",
        ".###o,,o##.",
        ".o###,o##..",
        "..o##o###..",
        "...oooooo..",
        "....ooooo..",
        "...oooooo..",
        "..######o..",
        "..###,###o.",
        ".###,,####.",
        "###,,,,###o",
    ], []),
})

SMALL = _face("small", 3, 8, 4, 1, {
    "q": ([], [
        "..#######",
        ".########",
        "###...###",
        "###...###",
        "###...###",
        "###...###",
        ".########",
        "..#######",
    ], [
        "......###",
        "......###",
        "......####",
        ".......###",
    ]),
    "b": ([
        ".##",
        "###",
        "###",
    ], [
        "######..",
        "#######.",
        "###.####",
        "###..###",
        "###..###",
        "###.####",
        "#######.",
        "######..",
    ], []),
    "x": ([], [
        "####,,,###",
        ".###o,o##.",
        "..###o##..",
        "...oooo...",
        "...ooooo..",
        "..###o###.",
        ".###,,####",
        "###,,,,###",
    ], []),
})
