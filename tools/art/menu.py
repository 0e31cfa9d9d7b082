"""The main menu: quilbex in steel over a ringed planet, the menu's panel
beside it, in one blue family and greys."""

import math

from qbxart import *  # noqa: F403
import faces
from logo import Metal, put_logo

TAG = "ozk"
FACE = faces.MID
LOGO_Y = 3
TAG_ROW, RULE_ROW = 10, 11

def logo(cv):
    return put_logo(cv, "quilbex", FACE, STEEL_METAL, LOGO_Y)


STEEL_METAL = Metal(wall=BLUE, ground=DGREY, light=LGREY)


# ---------------------------------------------------------------- planet

LIGHT = (-0.62, -0.55, 0.56)  # towards the light: left, up and out of the screen
# The sphere's tones from its night side to its highlight, each flat over
# its own range of light and meeting the next in a clean stepped curve
# that follows the sphere: no checkers.
SPHERE = [(BLUE, 0.0), (CYAN, 0.36), (LCYAN, 0.66)]


def planet(p, cx, cy, ry, ring_in, ring_out, elev, tilt):
    """A lit sphere with a ring around it, in pixels (one column by half a
    row; a pixel is 9 screen dots wide and 8 tall, so the sphere is 8/9 as
    many columns wide as it is pixels tall). The ring lies in a plane seen
    from a little above: its far half passes behind the sphere, its near
    half in front of it. The sphere: light cyan on its lit side with one
    white cell of highlight, cyan, and a dark blue night side against the
    sky. The ring: two bands of ice, the inner one light grey and the
    outer one a tone darker, each lit along its upper edge, darker on the
    side away from the light and in the sphere's shadow behind it."""
    rx = ry * 8 / 9
    n = math.sqrt(sum(c * c for c in LIGHT))
    L = tuple(c / n for c in LIGHT)
    ct, st = math.cos(tilt), math.sin(tilt)
    flat = math.sin(elev)

    def ring_at(x, y):
        """(near, t, u) of a ring pixel: t from 0 (inner edge) to 1, u
        along the ring's long axis (negative on the left)."""
        dx, dy = (x + 0.5 - cx) * 9 / 8, y + 0.5 - cy
        u, v = dx * ct + dy * st, -dx * st + dy * ct
        rho = math.hypot(u, v / flat)
        t = (rho - ring_in) / (ring_out - ring_in)
        if 0 <= t < 1:
            return v > 0, t, u
        return None

    def sphere_at(x, y):
        dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
        if dx * dx + dy * dy > 1:
            return None
        return dx, dy, math.sqrt(max(0.0, 1 - dx * dx - dy * dy))

    sphere, ring = {}, {}
    for y in range(2 * p.rows):
        for x in range(1, 81):
            sp = sphere_at(x, y)
            r = ring_at(x, y)
            if r and (r[0] or not sp):
                ring[(x, y)] = r
            elif sp:
                dx, dy, dz = sp
                lum = max(0.0, dx * L[0] + dy * L[1] + dz * L[2])
                c = SPHERE[0][0]
                for tone, at in SPHERE:
                    if lum >= at:
                        c = tone
                sphere[(x, y)] = c
    # The highlight: one white cell where the light falls straight back.
    best = max(sphere, key=lambda q: sum(a * b for a, b in zip(L, sphere_at(*q))))
    hx, hy = best[0], best[1] - best[1] % 2
    sphere[(hx, hy)] = sphere[(hx, hy + 1)] = WHITE

    # The ring, one band of ice: light grey, a tone darker towards its right
    # end and on its far half, its upper edge catching the light a step
    # brighter on the side towards the light; behind the sphere on the
    # right it lies in the sphere's shadow.
    px = dict(sphere)
    for (x, y), (near, t, u) in ring.items():
        side = u / (ring_out * 9 / 8)  # -1 at the left tip, 1 at the right
        if near:
            base = LGREY if side < 0.55 else DGREY
        else:
            base = LGREY if side < 0 else DGREY
        above = ring.get((x, y - 1))
        top = above is None or above[0] != near
        if not near and (x, y - 1) in sphere:
            top = False
        shadow = not near and sphere_shadow(x, y, cx, cy, rx, ry)
        if shadow:
            base = DGREY
        elif top and side < 0.2:
            base = WHITE if base == LGREY else LGREY
        px[(x, y)] = base

    # Two bright colours cannot share a cell: the ring keeps its colour and
    # the sphere behind it steps down to the dark colour under its own;
    # within the ring the darker gives way to the lighter grey.
    for (x, y), c in list(px.items()):
        if y % 2:
            continue
        d = px.get((x, y + 1))
        if d is None or c < 8 or d < 8 or c == d:
            continue
        ka, kb = (x, y) in ring, (x, y + 1) in ring
        if ka != kb:
            if not ka:
                px[(x, y)] = twin(c)
            else:
                px[(x, y + 1)] = twin(d)
        elif ka:
            px[(x, y)], px[(x, y + 1)] = (LGREY if c == DGREY else c), (LGREY if d == DGREY else d)
        else:
            px[(x, y)] = px[(x, y + 1)] = min(c, d)
    for (x, y), c in px.items():
        p.set(x, y, c)


def sphere_shadow(x, y, cx, cy, rx, ry):
    """Whether the far ring at (x, y) lies in the sphere's shadow, which
    falls away from the light, just right of the sphere."""
    return abs(y + 0.5 - cy) < ry * 0.7 and 0 < x + 0.5 - cx < rx + 3


# ---------------------------------------------------------------- panel

def panel(cv, x0, y0, x1, y1):
    """A raised steel frame around the menu: lit along its outer top and
    left edges, in shadow along its outer bottom and right, the other way
    round on its inner edges; the black well inside is left to the menu.
    Its sides are two tones each, a half column apiece."""
    p = Paint(cv.rows)
    top, bot = 2 * y0 - 1, 2 * y1 - 1  # pixel rows of the frame's outer top and bottom
    for x in range(x0, x1 + 1):
        p.set(x, top, WHITE if x < x1 else LGREY)
        p.set(x, top + 1, LGREY)
        p.set(x, top + 2, DGREY if x0 + 1 < x < x1 - 1 else LGREY)
        p.set(x, bot - 1, LGREY)
        p.set(x, bot, BLUE if x > x0 else BLACK)
    p.resolve(cv, "panel")
    for y in range(y0 + 2, y1):
        cv.put(x0, y, LEFT, WHITE, LGREY)  # the outer edge lit, the face
        cv.put(x0 + 1, y, RIGHT, DGREY, LGREY)  # the face, the inner edge in shadow
        cv.put(x1 - 1, y, LEFT, WHITE, LGREY)  # the inner edge lit, the face
        cv.put(x1, y, RIGHT, BLUE, LGREY)  # the face, the outer edge in shadow
    cv.put(x0, y0 + 1, LEFT, WHITE, LGREY)
    cv.put(x1, y0 + 1, RIGHT, BLUE, LGREY)


STARS = [(3, 12, 0xFA, DGREY), (62, 13, 0xFA, DGREY), (44, 22, 0xFA, BLUE),
         (78, 13, 0xF9, DGREY), (45, 15, 0xFA, DGREY), (5, 16, 0xF9, BLUE), (33, 12, 0xFA, DGREY),
         (79, 4, 0xFA, DGREY), (1, 6, 0xFA, DGREY), (74, 2, 0xF9, DGREY), (6, 1, 0xFA, LGREY)]


# Two brighter stars, each a small cross of light like the logo's glint:
# (column, pixel row) of their hearts.
BRIGHT_STARS = [(45, 27), (5, 41)]


def menu():
    cv = Canvas(23)
    for x, y, ch, fg in STARS:
        cv.put(x, y, ch, fg)
    p = Paint(23)
    planet(p, cx=23.5, cy=34, ry=10, ring_in=13.5, ring_out=21, elev=0.3, tilt=-0.12)
    for x, y in BRIGHT_STARS:
        p.sprite(x - 1, y - 1, [".w.", "wWw", ".w."])
    p.resolve(cv, "planet")
    logo(cv)
    dashed_rule(cv, RULE_ROW)
    cv.text(78, TAG_ROW, TAG, DGREY)
    panel(cv, 50, 15, 77, 23)
    cv.blank(52, 17, 75, 22)
    cv.text(54, 17, "quilbex apply program", LGREY)
    return cv
