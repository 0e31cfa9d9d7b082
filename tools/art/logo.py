"""Logos: a word in one of the hand-drawn faces, lit as a solid object.

The light comes from the upper left on every picture. A letter's face takes
its tone from a vertical profile (broad bands with short steps between
them, as an airbrushed logo has); the edges facing the light are a tone
brighter, the edges turned away from it darker; the extrusion (the letter's
side wall) goes down and right, away from the light, and the drop shadow
falls one cell further down-right in dark grey shade.
"""

from qbxart import DGREY, SHADE1, draw_pixels
import font

FACE, SIDE = 1, 9


def bevel_light(px, ramp, profile, side, hi=1, lo=1, band=None, left=True):
    """light(x, y) for draw_pixels.

    profile: tone indices sampled from the top of the layer to its bottom.
    side: the extrusion's (ramp, tone index).
    hi / lo: tones added on edges facing the light / taken off on edges
    turned away from it. left: whether the left edges count as lit (or
    only the top ones, for clean horizontal bands).
    band(x, y, i) -> i: an optional last word on a pixel's tone.
    """
    H = px.h

    def face(x, y):
        v = px.get(x, y)
        return v is not None and v % 10 == FACE

    def light(x, y):
        if px.get(x, y) % 10 == SIDE:
            return side
        i = profile[min(len(profile) - 1, y * len(profile) // H)]
        if not face(x, y - 1) or (left and not face(x - 1, y)):
            i += hi
        elif not face(x + 1, y) or not face(x, y + 1):
            i -= lo
        if band:
            i = band(x, y, i)
        return ramp, max(0, min(len(ramp) - 1, i))

    return light


def draw_logo(cv, text, face, col, row, ramp, profile, side, depth=(1, 1), shadow=(SHADE1, DGREY),
              hi=1, lo=1, band=None, last_row=None, kern=None, left=True):
    """Draws the word with its top-left pixel at (col, row); returns the
    extruded layer (its `w` is the logo's width in columns)."""
    logo = font.word(text, face, kern).extruded(*depth, part=SIDE)
    draw_pixels(cv, logo, col, row, bevel_light(logo, ramp, profile, side, hi, lo, band, left),
                shadow=shadow, last_row=last_row)
    return logo


def width(text, face, depth=1, kern=None):
    return font.word(text, face, kern).w + depth
