"""The quilbex letterforms, drawn by hand on square-pixel grids.

A pixel is one column wide and half a row tall (the half blocks DCh/DFh), so
a grid row is half a text row. In a glyph:

    #   the letter
    .   empty
    ,   empty, and kept empty: no extrusion or shadow may fall there (the
        eye and the opening of an e, which it needs in order to read)

Each face gives its ascender rows, x-height rows and descender rows; a
glyph lists its rows from the top of the ascender, and shorter glyphs are
padded with empty rows at the top and bottom by `Face.glyph`.

Faces:
  ROUND   the title's big rounded lowercase: 5 + 12 + 6 rows, strokes 3
          pixels, outer corners rounded in 3-1-0 steps
  MID     the same design smaller, for the menu and the info screen:
          3 + 9 + 3 rows
  SMALL   the closing "qbx" of the info screen: 2 + 6 + 2 rows
  BLOCK   the form pages' own face: square letters with one cut corner,
          sliced across by two dark lines: 3 + 10 + 3 rows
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
        """The glyph as Pixels (value 1) with its `keep` set."""
        rows, top = self.glyphs[c]
        w = len(rows[0])
        px = Pixels(w, self.height)
        px.keep = set()
        for y, line in enumerate(rows):
            assert len(line) == w, (self.name, c, line)
            for x, ch in enumerate(line):
                if ch == "#":
                    px.set(x, top + y, 1)
                elif ch == ",":
                    px.keep.add((x, top + y))
        return px


def _g(asc=(), x=(), desc=(), face_asc=0):
    """Rows of a glyph: ascender rows end right above the x-height."""
    return list(asc) + list(x) + list(desc), face_asc - len(asc)


def _face(name, asc, xh, desc, gap, table):
    glyphs = {}
    for c, (a, x, d) in table.items():
        assert len(x) == xh, (name, c, len(x))
        assert len(a) <= asc and len(d) <= desc, (name, c)
        glyphs[c] = _g(a, x, d, asc)
    return Face(name, asc, xh, desc, gap, glyphs)


def _mirror(rows):
    return [r[::-1] for r in rows]


# The bowl of q, open to the right where the stem stands; b is its mirror.
ROUND_BOWL = [
    "...#######",
    ".#########",
    "##########",
    "####...###",
    "###....###",
    "###....###",
    "###....###",
    "###....###",
    "####...###",
    "##########",
    ".#########",
    "...#######",
]
MID_BOWL = [
    "..#######",
    ".########",
] + ["###...###"] * 5 + [
    ".########",
    "..#######",
]

ROUND = _face("round", 5, 12, 6, 2, {
    "q": ([], ROUND_BOWL, [
        ".......###",
        ".......###",
        ".......###",
        ".......##.",
        "........#.",
        "........#.",
    ]),
    "u": ([], ["###....###"] * 8 + ROUND_BOWL[-4:], []),
    "i": ([
        ".##",
        "###",
        "###",
        "...",
        "...",
    ], ["###"] * 12, []),
    "l": ([
        ".##..",
        "###..",
        "###..",
        "###..",
        "###..",
    ], ["###.."] * 9 + [
        "####.",
        ".####",
        "..###",
    ], []),
    "b": ([".##......."] + ["###......."] * 4, _mirror(ROUND_BOWL), []),
    "e": ([], [
        "...####...",
        ".########.",
        "##########",
        "###,,,,###",
        "###,,,,###",
        "##########",
        "##########",
        "###,,,,,,,",
        "###,,,,,,,",
        "####,,,###",
        ".#########",
        "...######.",
    ], []),
    "x": ([], [
        "####...####",
        "####...####",
        ".####.####.",
        "..#######..",
        "...#####...",
        "...#####...",
        "...#####...",
        "...#####...",
        "..#######..",
        ".####.####.",
        "####...####",
        "####...####",
    ], []),
})

MID = _face("mid", 3, 9, 3, 2, {
    "q": ([], MID_BOWL, [
        "......###",
        "......###",
        "......##.",
    ]),
    "u": ([], ["###...###"] * 7 + MID_BOWL[-2:], []),
    "i": ([".##", "###", "..."], ["###"] * 9, []),
    "l": ([".##.", "###.", "###."], ["###."] * 7 + [
        "####",
        ".###",
    ], []),
    "b": ([".##......", "###......", "###......"], _mirror(MID_BOWL), []),
    "e": ([], [
        "..#####..",
        ".#######.",
        "###,,,###",
        "###,,,###",
        "#########",
        "#########",
        "###,,,,,,",
        ".######,,",
        "..#####,,",
    ], []),
    "x": ([], [
        "###...###",
        "###...###",
        ".###.###.",
        "..#####..",
        "...###...",
        "..#####..",
        ".###.###.",
        "###...###",
        "###...###",
    ], []),
})

SMALL = _face("small", 2, 6, 2, 2, {
    "q": ([], [
        ".#####",
        "##..##",
        "##..##",
        "##..##",
        "##..##",
        ".#####",
    ], ["....##", "....##"]),
    "b": (["##....", "##...."], [
        "#####.",
        "##..##",
        "##..##",
        "##..##",
        "##..##",
        "#####.",
    ], []),
    "x": ([], [
        "##..##",
        "##..##",
        ".####.",
        ".####.",
        "##..##",
        "##..##",
    ], []),
})

# Square letters, one corner cut at the top left of each stroke; the two
# slices (rows 3 and 7 of the x-height) are drawn by the picture, not here.
BLOCK = _face("block", 3, 10, 3, 2, {
    "q": ([], [
        "..########",
        ".#########",
        "###....###",
        "###....###",
        "###....###",
        "###....###",
        "###....###",
        "###....###",
        "##########",
        "##########",
    ], [
        ".......###",
        ".......###",
        ".......###",
    ]),
    "u": ([], ["###....###"] * 8 + [
        "##########",
        "##########",
    ], []),
    "i": ([".##", "###", "..."], [".##"] + ["###"] * 9, []),
    "l": ([".##", "###", "###"], ["###"] * 10, []),
    "b": ([".##.......", "###.......", "###......."], [
        "##########",
        "##########",
        "###....###",
        "###....###",
        "###....###",
        "###....###",
        "###....###",
        "###....###",
        "##########",
        "##########",
    ], []),
    "e": ([], [
        "..########",
        ".#########",
        "###,,,,###",
        "###,,,,###",
        "##########",
        "##########",
        "###,,,,,,,",
        "###,,,,,,,",
        "##########",
        "##########",
    ], []),
    "x": ([], [
        "####..####",
        ".###..###.",
        "..######..",
        "...####...",
        "...####...",
        "...####...",
        "...####...",
        "..######..",
        ".###..###.",
        "####..####",
    ], []),
})
