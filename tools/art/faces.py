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
  ROUND   the title's big rounded lowercase: 6 + 12 + 6 rows, strokes 3
          pixels, outer corners rounded in 3-1-0 steps
  MID     the same design smaller, for the menu and the info screen:
          4 + 10 + 4 rows
  SMALL   the closing "qbx" of the info screen: 3 + 6 + 2 rows
  BLOCK   the form pages' own face: square letters, cut across into
          slats by the picture: 4 + 10 + 5 rows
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
] + ["###...###"] * 6 + [
    ".########",
    "..#######",
]

ROUND = _face("round", 6, 12, 6, 2, {
    # The stem runs down from the bowl to a square foot with a spur to the
    # right, which the next letter may tuck over.
    "q": ([], [r + ".." for r in ROUND_BOWL], [
        ".......###..",
        ".......###..",
        ".......###..",
        ".......###..",
        ".......#####",
        ".......#####",
    ]),
    "u": ([], ["###....###"] * 8 + ROUND_BOWL[-4:], []),
    # A square dot, a clear gap, then the stem.
    "i": ([
        "###",
        "###",
        "###",
        "...",
        "...",
        "...",
    ], ["###"] * 12, []),
    "l": ([
        ".##..",
        "###..",
        "###..",
        "###..",
        "###..",
        "###..",
    ], ["###.."] * 9 + [
        "####.",
        ".####",
        "..###",
    ], []),
    "b": ([".##......."] + ["###......."] * 5, _mirror(ROUND_BOWL), []),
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

MID = _face("mid", 4, 10, 4, 2, {
    "q": ([], [r + "." for r in MID_BOWL], [
        "......###.",
        "......###.",
        "......####",
        "......####",
    ]),
    "u": ([], ["###...###"] * 8 + MID_BOWL[-2:], []),
    "i": (["###", "###", "...", "..."], ["###"] * 10, []),
    "l": ([".##.", "###.", "###.", "###."], ["###."] * 8 + [
        "####",
        ".###",
    ], []),
    "b": ([".##......", "###......", "###......", "###......"], _mirror(MID_BOWL), []),
    "e": ([], [
        "..#####..",
        ".#######.",
        "###,,,###",
        "###,,,###",
        "#########",
        "#########",
        "###,,,,,,",
        "###,,,,,,",
        ".########",
        "..######.",
    ], []),
    "x": ([], [
        "###...###",
        "###...###",
        ".###.###.",
        "..#####..",
        "...###...",
        "...###...",
        "..#####..",
        ".###.###.",
        "###...###",
        "###...###",
    ], []),
})

SMALL = _face("small", 3, 6, 2, 2, {
    "q": ([], [
        ".#####.",
        "##..##.",
        "##..##.",
        "##..##.",
        "##..##.",
        ".#####.",
    ], ["....##.", "....###"]),
    "b": (["##....", "##....", "##...."], [
        "#####.",
        "##..##",
        "##..##",
        "##..##",
        "##..##",
        "#####.",
    ], []),
    "x": ([], [
        "##..##",
        ".####.",
        "..##..",
        "..##..",
        ".####.",
        "##..##",
    ], []),
})

# Square letters, one outer corner cut on the bowls, flat-topped stems and
# a square dot on the i; the picture cuts them across into slats along the
# grooves (black rows across the whole word).
BLOCK = _face("block", 4, 10, 5, 2, {
    "q": ([], [
        "..########",
        ".#########",
        "##########",
        "###....###",
        "###....###",
        "###....###",
        "###....###",
        "##########",
        ".#########",
        "..########",
    ], [".......###"] * 5),
    "u": ([], ["###....###"] * 7 + [
        "##########",
        ".#########",
        "..########",
    ], []),
    "i": (["###", "###", "...", "..."], ["###"] * 10, []),
    "l": (["###"] * 4, ["###"] * 10, []),
    "b": (["###......."] * 4, [
        "########..",
        "#########.",
        "##########",
        "###....###",
        "###....###",
        "###....###",
        "###....###",
        "##########",
        "#########.",
        "########..",
    ], []),
    "e": ([], [
        "..########",
        ".#########",
        "##########",
        "###,,,,###",
        "##########",
        "##########",
        "###,,,,,,,",
        "###,,,,,,,",
        ".#########",
        "..########",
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
