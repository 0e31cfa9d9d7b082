"""The main menu: quilbex in steel over a ringed planet, the menu's panel
beside it."""

import math

from qbxart import *  # noqa: F403
import faces
import font
from solid import Material, Solid, chrome, drop_shadow

TAG = "ozk"
FACE = faces.MID
LOGO_Y, XT = 3, faces.MID.asc
TAG_ROW, RULE_ROW = 10, 11
X = 6
TIGHT = {i: -1 for i in range(1, 7)}  # each letter's wall against the next

# Polished steel with red side walls, lit from the upper left.
STEEL = Material(edge=WHITE, upper=LGREY, lower=DGREY, rim_upper=WHITE, rim_lower=LGREY,
                 wall_upper=RED, wall_lower=RED, horizon=5, soften={WHITE: LGREY}, tilt=2)


def logo(cv):
    s = Solid(font.word("quilbex", FACE, TIGHT))
    col = 41 - s.w // 2
    p = Paint(cv.rows)
    face, wall = chrome(s, LOGO_Y, XT, STEEL, open_crotch=(X,))
    s.paint(p, col, LOGO_Y, face, wall, soften=STEEL.soften)
    p.resolve(cv, "menu logo")
    drop_shadow(cv, s.cells(col, LOGO_Y))
    return s


# ---------------------------------------------------------------- planet

LIGHT = (-0.55, -0.6, 0.58)  # towards the light: left, up and out of the screen
SPHERE = {BLACK: 0.0, BLUE: 0.28, LBLUE: 0.52, CYAN: 0.72, LCYAN: 0.86, WHITE: 1.0}
SPHERE_SHADES = [(SHADE1, BLUE, BLACK), (SHADE2, LBLUE, BLUE)]
RING = {BLACK: 0.0, RED: 0.35, LRED: 0.72, WHITE: 1.0}
RING_SHADES = []
PALETTES = {"sphere": (SPHERE, SPHERE_SHADES), "ring": (RING, RING_SHADES)}


def planet(cv, cx, cy, ry, ring_in, ring_out, elev, tilt):
    """A lit sphere with a broad ring around it, in pixels (one column by
    half a row; a pixel is 9 screen dots wide and 8 tall, so the sphere is
    8/9 as many columns wide as it is pixels tall). The ring lies in a plane
    seen from a little above: its far half passes behind the sphere, its
    near half in front of it; the sphere's shadow falls on the far ring, the
    ring's on the sphere. The ring has a dark gap a third of the way out."""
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

    pix = {}
    for y in range(2 * cv.rows):
        for x in range(1, 81):
            sp = sphere_at(x, y)
            ring = ring_at(x, y)
            if ring and (ring[0] or not sp):
                near, t, u = ring
                lum = 0.55 - 0.25 * (u / (ring_out * 9 / 8))  # lit from the left
                lum += 0.1 if near else -0.05
                lum -= 0.12 * t  # the outer band a tone darker
                if 0.3 < t < 0.4:
                    lum = 0.0  # the gap
                if not near and 0 < u < 1.15 * rx * 9 / 8:
                    lum = min(lum, 0.12)  # the sphere's shadow on the far ring
                pix[(x, y)] = ("ring", lum)
            elif sp:
                dx, dy, dz = sp
                nl = max(0.0, dx * L[0] + dy * L[1] + dz * L[2])
                spec = max(0.0, dx * H[0] + dy * H[1] + dz * H[2]) ** 30
                lum = 0.2 + 0.44 * nl ** 1.2 + 0.65 * spec
                shade = ring_at(x - 1, y - 3)  # the near ring's shadow, cast down-right
                if shade and shade[0]:
                    lum = min(lum, 0.22)
                pix[(x, y)] = ("sphere", min(1.0, lum))
    cells = sorted({(x, y // 2) for (x, y) in pix})
    for x, r in cells:
        t, b = pix.get((x, 2 * r)), pix.get((x, 2 * r + 1))
        fam = (t or b)[0]
        if (t is None or t[0] == fam) and (b is None or b[0] == fam):
            levels, shades = PALETTES[fam]
            cv.put(x, r + 1, *quantize(t and t[1], b and b[1], levels, shades))
        else:
            ct = nearest(PALETTES[t[0]][0], t[1])
            cb = nearest(PALETTES[b[0]][0], b[1])
            if cb < 8:
                cv.put(x, r + 1, UPPER, ct, cb) if ct != cb else cv.put(x, r + 1, FULL, ct)
            elif ct < 8:
                cv.put(x, r + 1, LOWER, cb, ct)
            else:
                cv.put(x, r + 1, UPPER, ct, twin(cb))


def nearest(levels, v):
    return min(levels, key=lambda c: abs(levels[c] - v))


# ---------------------------------------------------------------- panel

def panel(cv, x0, y0, x1, y1):
    """A steel frame around the menu, raised: lit along its outer top and
    left, in shadow along its outer bottom and right, the other way round
    on its inner edges; the black well inside is left to the menu."""
    p = Paint(cv.rows)
    top, bot = 2 * y0 - 1, 2 * y1 - 1  # pixel rows of the frame's outer top and bottom
    for x in range(x0, x1 + 1):
        p.set(x, top, WHITE if x < x0 + 2 * (x1 - x0) // 3 else LGREY)
        p.set(x, top + 1, DGREY if x0 < x < x1 else LGREY if x == x0 else DGREY)
        p.set(x, bot - 1, LGREY if x0 < x < x1 else DGREY)
        p.set(x, bot, DGREY)
    for y in range(top + 1, bot):
        p.set(x0, y, LGREY)
        p.set(x1, y, DGREY)
    p.resolve(cv, "panel")
    for y in range(y0 + 1, y1 + 1):
        cv.put(x1 + 1, y, SHADE1, DGREY)
    for x in range(x0 + 1, x1 + 2):
        if cv.inside(x, y1 + 1):
            cv.put(x, y1 + 1, SHADE1, DGREY)


STARS = [(3, 12, 0xFA, DGREY), (47, 12, 0xF9, LGREY), (2, 21, 0xFA, DGREY), (44, 22, 0xFA, BLUE),
         (78, 13, 0xF9, DGREY), (45, 15, 0xFA, DGREY), (5, 16, 0xF9, BLUE), (33, 12, 0xFA, DGREY),
         (79, 4, 0xFA, DGREY), (1, 6, 0xFA, DGREY), (74, 2, 0xF9, DGREY), (6, 1, 0xFA, LGREY)]


def menu():
    cv = Canvas(23)
    for x, y, ch, fg in STARS:
        cv.put(x, y, ch, fg)
    planet(cv, cx=23.5, cy=34, ry=9, ring_in=12.5, ring_out=19, elev=0.36, tilt=-0.12)
    logo(cv)
    dashed_rule(cv, RULE_ROW)
    cv.text(77, TAG_ROW, TAG, RED)
    panel(cv, 50, 15, 77, 23)
    cv.blank(52, 18, 75, 22)
    cv.text(54, 17, "quilbex apply program", LGREY)
    return cv
