"""The main menu: quilbex in steel over a ringed planet, the menu's panel
beside it, in one blue family and greys."""

import math

from qbxart import *  # noqa: F403
import faces
from logo import Metal, put_logo

TAG = "ozk"
FACE = faces.MID
LOGO_Y, XT = 3, faces.MID.asc
TAG_ROW, RULE_ROW = 10, 11
X = 6
TIGHT = {i: -1 for i in range(1, 7)}  # each letter's wall against the next

def logo(cv):
    return put_logo(cv, "quilbex", FACE, STEEL_METAL, LOGO_Y)


STEEL_METAL = Metal(wall=BLUE, ground=DGREY, light=LGREY)


# ---------------------------------------------------------------- planet

LIGHT = (-0.68, -0.5, 0.52)  # towards the light: left, up and out of the screen
# The sphere from its night side to its highlight, and the ring's ice.
SPHERE = [(BLACK, 0.0), (BLUE, 0.2), (CYAN, 0.5), (LCYAN, 0.78), (WHITE, 0.97)]
RING = [(BLACK, 0.0), (DGREY, 0.3), (LGREY, 0.6), (WHITE, 0.92)]


def planet(p, cx, cy, ry, ring_in, ring_out, elev, tilt):
    """A lit sphere with a broad ring around it, in pixels (one column by
    half a row; a pixel is 9 screen dots wide and 8 tall, so the sphere is
    8/9 as many columns wide as it is pixels tall). The ring lies in a plane
    seen from a little above: its far half passes behind the sphere, its
    near half in front of it, and its shadow falls on the sphere. The
    sphere's night side stays a dark blue against the sky, and its
    highlight is a small white oval in a light cyan halo; the ring is two
    bands of ice, the outer one a tone darker."""
    rx = ry * 8 / 9
    n = math.sqrt(sum(c * c for c in LIGHT))
    L = tuple(c / n for c in LIGHT)
    H = (L[0], L[1], L[2] + 1)
    hn = math.sqrt(sum(c * c for c in H))
    H = tuple(c / hn for c in H)
    ct, st = math.cos(tilt), math.sin(tilt)
    flat = math.sin(elev)

    def ring_at(x, y):
        """(near, t, u) of a ring pixel, t from 0 (inner edge) to 1."""
        dx, dy = (x + 0.5 - cx) * 9 / 8, y + 0.5 - cy
        u, v = dx * ct + dy * st, -dx * st + dy * ct
        rho = math.hypot(u, v / flat)
        t = (rho - ring_in) / (ring_out - ring_in)
        if 0 <= t <= 1:
            return v > 0, t, u
        return None

    def sphere_at(x, y):
        dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
        if dx * dx + dy * dy > 1:
            return None
        return dx, dy, math.sqrt(max(0.0, 1 - dx * dx - dy * dy))

    px, kind = {}, {}
    for y in range(2 * p.rows):
        for x in range(1, 81):
            sp = sphere_at(x, y)
            ring = ring_at(x, y)
            if ring and (ring[0] or not sp):
                near, t, u = ring
                lum = 0.62 - 0.32 * (u / (ring_out * 9 / 8))  # lit from the left
                lum += 0.04 if near else -0.16
                if t > 0.5:
                    lum -= 0.18  # the outer band a tone darker
                px[(x, y)] = dither(lum, RING, x, y)
                kind[(x, y)] = "ring"
            elif sp:
                dx, dy, dz = sp
                nl = max(0.0, dx * L[0] + dy * L[1] + dz * L[2])
                spec = max(0.0, dx * H[0] + dy * H[1] + dz * H[2]) ** 40
                lum = 0.16 + 0.66 * nl ** 1.5 + 0.4 * spec
                shade = ring_at(x - 1, y - 3)  # the near ring's shadow, cast down-right
                if shade and shade[0]:
                    lum = min(lum, 0.16)
                px[(x, y)] = dither(min(1.0, lum), SPHERE, x, y, band=0.5)
                kind[(x, y)] = "sphere"

    # Two bright colours cannot share a cell: where the ring meets the
    # sphere, the ring keeps its colour and the sphere behind it steps down
    # to the dark colour under its own; within one of them the darker wins.
    for (x, y), c in list(px.items()):
        if y % 2:
            continue
        d = px.get((x, y + 1))
        if d is None or c < 8 or d < 8 or c == d:
            continue
        ka, kb = kind[(x, y)], kind[(x, y + 1)]
        if ka != kb:
            if ka == "sphere":
                px[(x, y)] = twin(c)
            else:
                px[(x, y + 1)] = twin(d)
        else:
            ramp = SPHERE if ka == "sphere" else RING
            order = [k for k, _ in ramp]
            lo = min(c, d, key=order.index)
            px[(x, y)] = px[(x, y + 1)] = lo
    for (x, y), c in px.items():
        p.set(x, y, c)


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
        p.set(x, bot - 1, WHITE if x0 + 1 < x < x1 - 1 else LGREY)
        p.set(x, bot, BLUE if x > x0 else LGREY)
    p.resolve(cv, "panel")
    for y in range(y0 + 2, y1):
        cv.put(x0, y, LEFT, WHITE, LGREY)  # the outer edge lit, the face
        cv.put(x0 + 1, y, RIGHT, DGREY, LGREY)  # the face, the inner edge in shadow
        cv.put(x1 - 1, y, LEFT, WHITE, LGREY)  # the inner edge lit, the face
        cv.put(x1, y, RIGHT, BLUE, LGREY)  # the face, the outer edge in shadow
    cv.put(x0, y0 + 1, LEFT, WHITE, LGREY)
    cv.put(x1, y0 + 1, RIGHT, BLUE, LGREY)


STARS = [(3, 12, 0xFA, DGREY), (2, 21, 0xFA, DGREY), (44, 22, 0xFA, BLUE),
         (78, 13, 0xF9, DGREY), (45, 15, 0xFA, DGREY), (5, 16, 0xF9, BLUE), (33, 12, 0xFA, DGREY),
         (79, 4, 0xFA, DGREY), (1, 6, 0xFA, DGREY), (74, 2, 0xF9, DGREY), (6, 1, 0xFA, LGREY)]


# Two brighter stars, each a small cross of light like the logo's glint:
# (column, pixel row) of their hearts.
BRIGHT_STARS = [(45, 27), (72, 3)]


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
    cv.text(77, TAG_ROW, TAG, CYAN)
    panel(cv, 50, 15, 77, 23)
    cv.blank(52, 17, 75, 22)
    cv.text(54, 17, "quilbex apply program", LGREY)
    return cv
