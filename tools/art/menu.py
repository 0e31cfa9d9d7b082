"""The main menu: quilbex in ice over a ringed planet, the menu's panel
beside it, in one blue family and greys: the title's letters in the
title's place, so that only the scene round them changes."""

import math

from qbxart import *  # noqa: F403
import faces
from logo import LIT_ICE as ICE, NIGHT_COL, Q_TAIL, put_logo

FACE = faces.MID
LOGO_Y = 3
TAG_ROW, RULE_ROW = 10, 11

def logo(cv):
    # The q's tail hangs through the rule, its wall cut under it.
    return put_logo(cv, "quilbex", FACE, ICE, LOGO_Y, col=NIGHT_COL, tail=Q_TAIL, floor=2 * RULE_ROW,
                    notch=True)





# ---------------------------------------------------------------- planet

LIGHT = (-0.42, -0.48, 0.77)  # towards the light: left, up and mostly out of the screen
# The sphere's tones from its night side to its lit face, each over its
# own range of light: the lines between them are circles around the point
# the light falls on: the light cyan only a lit cap round it, the body in
# cyan, the limb away from the light in blue, so the ball stays quieter
# than the letters and the menu.
SPHERE = [(BLUE, 0.0), (CYAN, 0.5), (LCYAN, 0.84)]
# Where one tone gives way to the next, a band a cell or two wide in a
# medium shade of the two (light: how far either side of the line).
BAND = 0.045


class Planet:
    """A lit sphere with a ring around it, in pixels (one column by half a
    row; a pixel is 9 screen dots wide and 8 tall, so the sphere is 8/9 as
    many columns wide as it is pixels tall). The ring lies in a plane seen
    from a little above: its far half passes behind the sphere, its near
    half in front of it. The sphere: a light cyan cap where the light
    falls, with one white cell of glint ringed by it, its body cyan, and blue along
    its limb away from the light. The ring: a
    band of ice, light grey, lit along its upper edge on the side towards
    the light, darker where the sphere's shadow falls on it behind."""

    def __init__(self, rows, cx, cy, ry, ring_in, ring_out, elev, tilt):
        self.cx, self.cy, self.ry, self.rx = cx, cy, ry, ry * 8 / 9
        self.ring_in, self.ring_out = ring_in, ring_out
        n = math.sqrt(sum(c * c for c in LIGHT))
        self.L = tuple(c / n for c in LIGHT)
        self.ct, self.st, self.flat = math.cos(tilt), math.sin(tilt), math.sin(elev)
        self.sphere, self.ring, self.lum = {}, {}, {}
        for y in range(2 * rows):
            for x in range(1, 81):
                sp = self.sphere_at(x, y)
                r = self.ring_at(x, y)
                if r and (r[0] or not sp):
                    self.ring[(x, y)] = r
                elif sp:
                    self.lum[(x, y)] = self.light(x + 0.5, y + 0.5)
                    self.sphere[(x, y)] = tone(self.lum[(x, y)])

    def ring_at(self, x, y):
        """(near, t, u) of a ring pixel: t from 0 (inner edge) to 1, u
        along the ring's long axis (negative on the left)."""
        dx, dy = (x + 0.5 - self.cx) * 9 / 8, y + 0.5 - self.cy
        u, v = dx * self.ct + dy * self.st, -dx * self.st + dy * self.ct
        rho = math.hypot(u, v / self.flat)
        t = (rho - self.ring_in) / (self.ring_out - self.ring_in)
        if 0 <= t < 1:
            return v > 0, t, u
        return None

    def sphere_at(self, x, y):
        return self.normal(x + 0.5, y + 0.5)

    def normal(self, fx, fy):
        dx, dy = (fx - self.cx) / self.rx, (fy - self.cy) / self.ry
        if dx * dx + dy * dy > 1:
            return None
        return dx, dy, math.sqrt(max(0.0, 1 - dx * dx - dy * dy))

    def light(self, fx, fy):
        n = self.normal(fx, fy)
        return max(0.0, sum(a * b for a, b in zip(n, self.L))) if n else None

    def paint(self, p):
        sphere = dict(self.sphere)
        # The near ring's shadow on the sphere under it, a pixel deep.
        for (x, y), c in self.sphere.items():
            if any(self.ring.get((x - k, y - k), (False,))[0] for k in (1,)) and c != SPHERE[0][0]:
                sphere[(x, y)] = SPHERE[[t for t, _ in SPHERE].index(c) - 1][0]
        # Under the near ring its shine: the light it throws back lifts the
        # sphere a tone in a band just under its shadow, short of the limb.
        for (x, y), c in self.sphere.items():
            near = any(self.ring.get((x, y - k), (False,))[0] for k in (2, 3, 4))
            inside = all(q in self.sphere for q in ((x, y + 1), (x + 1, y), (x - 1, y), (x, y + 2)))
            if near and inside and c != SPHERE[-1][0] and sphere[(x, y)] == c:
                sphere[(x, y)] = SPHERE[[t for t, _ in SPHERE].index(c) + 1][0]
        # The highlight: a glint of white where the light falls straight
        # back, one cell of white (a cell holds one bright colour, so it
        # takes both halves) ringed by the cap's light cyan, so it reads as
        # a point of light on the ball, not a pane.
        best = max(sphere, key=lambda q: self.lum[q])
        hx, hy = best[0], best[1] - best[1] % 2
        for dx, dy in ((-1, 0), (1, 0), (-1, 1), (1, 1), (0, -1), (0, 2)):
            if (hx + dx, hy + dy) in sphere:
                sphere[(hx + dx, hy + dy)] = LCYAN
        sphere[(hx, hy)], sphere[(hx, hy + 1)] = WHITE, WHITE
        self.highlight = (hx, hy // 2 + 1)

        px = dict(sphere)
        for (x, y), (near, t, u) in self.ring.items():
            side = u / (self.ring_out * 9 / 8)  # -1 at the left tip, 1 at the right
            # The far half, behind the ball, a step darker than the near
            # half, so the ring has depth: dark grey, its lit upper edge
            # light grey; the near half light grey, lit white along its top.
            base = LGREY if near else DGREY
            below = self.ring.get((x, y + 1))
            if near and (below is None or not below[0]):
                base = DGREY  # the near ring's outer rim, turned from the light
            above = self.ring.get((x, y - 1))
            top = above is None or above[0] != near
            if not near and (x, y - 1) in sphere:
                top = False
            if not near and self.in_shadow(x, y):
                base = DGREY
            elif top and (side < 0.2 or not near):
                base = {LGREY: WHITE, DGREY: LGREY}[base] if near else LGREY
                if near and side < -0.78:
                    # Towards the left tip the near ring turns away and its
                    # lit edge fades to light grey, so it curves off rather
                    # than stopping short.
                    base = LGREY if base == WHITE else base
            px[(x, y)] = base

        # Two bright colours cannot share a cell: the ring keeps its colour
        # and the sphere behind it steps down to the dark colour under its
        # own; within the ring the darker gives way to the lighter grey.
        for (x, y), c in list(px.items()):
            if y % 2:
                continue
            d = px.get((x, y + 1))
            if d is None or c < 8 or d < 8 or c == d:
                continue
            ka, kb = (x, y) in self.ring, (x, y + 1) in self.ring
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

    def highlights(self):
        hx, row = self.highlight
        return ((hx - 1, row), (hx, row), (hx + 1, row))

    def in_shadow(self, x, y):
        """Whether the far ring at (x, y) lies in the sphere's shadow, which
        falls away from the light, just right of the sphere."""
        return abs(y + 0.5 - self.cy) < self.ry * 0.7 and (x - 1, y) in self.sphere

    def bands(self, cv):
        """The soft edges between the sphere's tones: a cell of the sphere
        (both halves, no ring) whose middle lies close to where one tone
        gives way to the next takes a medium shade of the two, where the
        line runs steeply enough for the band to stay a cell or two wide
        (elsewhere the half blocks step along it)."""
        band = {}
        for (x, y) in sorted(self.sphere):
            if y % 2 or (x, y + 1) not in self.sphere or (x, y // 2 + 1) in self.highlights():
                continue
            lum = self.light(x + 0.5, y + 1.0)
            for (lo, _), (hi, at) in zip(SPHERE, SPHERE[1:]):
                if abs(lum - at) < BAND:
                    band[(x, y // 2 + 1)] = (hi, twin(lo))
        for (x, row), (hi, lo) in band.items():
            run = [x]
            for step in (-1, 1):
                k = x + step
                while (k, row) in band:
                    run.append(k)
                    k += step
            if len(run) <= 2:
                cv.put(x, row, SHADE2, hi, lo)


def tone(lum):
    c = SPHERE[0][0]
    for t, at in SPHERE:
        if lum >= at:
            c = t
    return c


# ---------------------------------------------------------------- panel

CAPTION = "quilbex apply program"
CAPTION_COL, CAPTION_ROW = 54, 17


def ice_edge(i):
    """The lit top edge's colour, i cells from its left end: the headings'
    ice bar, a glint of light cyan where it meets the lit column, cyan
    the rest of the way."""
    return LCYAN if i <= 3 else CYAN


def panel(cv, x0, y0, x1, y1):
    """The menu's frame built as the title's plate, in the set's dark ice:
    its top edge and its left edge a whole column wide catch the light in
    cyan and meet in a solid corner, its face and its right wall blue, its
    bottom edge half a row of blue over its shadow, the lit edge running unbroken along the
    top to the right wall and stopping where the bottom begins; the right
    wall one column, as slim as the left's blue, and beside it on the black
    its shadow in the set's blue, a column of blue dither down its right
    side, which gives the panel its depth. Its top bar is two rows deep, the caption
    sunk into a slot in its lower row, as a window carries its title, the
    slot's inside flush with the well's; the well under it is left to the
    menu."""
    for x in range(x0, x1 + 1):
        cv.put(x, y0, UPPER, ice_edge(x - x0), BLUE)  # the lit edge over the face
        cv.put(x, y0 + 1, FULL, BLUE)
        # The bottom edge half a row, as slim as the lit top's (the
        # picture ends under it).
        cv.put(x, y1, UPPER, BLUE)
    for y in range(y0 + 1, y1):
        cv.put(x0, y, FULL, CYAN)
        cv.put(x0 + 1, y, FULL, BLUE)
        cv.put(x1, y, FULL, BLUE)
    # Its corners built as the title's plate's: the lit column runs up
    # into the lit edge, solid, and the lit edge runs on to the right wall
    # over its blue; the bottom left corner is the lit column's end.
    cv.put(x0, y0, FULL, CYAN)
    cv.put(x1, y0, UPPER, CYAN, BLUE)
    cv.put(x0, y1, UPPER, CYAN)
    # The caption's slot, cut into the bar's lower row from the well's
    # left side, a cell clear after the caption.
    cv.blank(x0 + 2, y0 + 1, CAPTION_COL + len(CAPTION), y0 + 1)
    cv.text(CAPTION_COL, y0 + 1, CAPTION, LGREY)
    # It stands off the sky with its shadow cast down and right, as the
    # logo's and the title's plate's are, in blue.
    half_shadow(cv, x0, y0, x1, y1)


STARS = [(3, 12, 0xFA, DGREY), (62, 13, 0xFA, DGREY), (44, 22, 0xFA, BLUE),
         (78, 13, 0xF9, DGREY), (45, 15, 0xFA, LGREY), (5, 16, 0xF9, BLUE), (33, 12, 0xFA, DGREY),
         (79, 4, 0xFA, DGREY), (1, 6, 0xFA, DGREY), (53, 2, 0xF9, DGREY), (6, 1, 0xFA, LGREY),
         (69, 14, 0xF9, DGREY), (55, 13, 0xFA, DGREY), (4, 20, 0xFA, DGREY),
         # the sky between the moon and the rule, a step brighter
         (48, 14, 0xF9, LGREY), (74, 12, 0xFA, LGREY)]


# The set's small cross of light, high in clear sky right of the e, as on
# the title, so it never sits over a letter as an accent: (column, pixel
# row) of its heart.
CROSS = (67, 1)


def touches(p):
    """The hand's last touches on the planet: its lit limb a column further
    out where it is widest, so its left side is round rather than a straight
    edge, and its crown a pixel wider each side, so its top is round; the near ring's front dropped half a row in its middle, so it
    bends round the ball as the front of an ellipse, the ball just over it
    in the cyan of its shade."""
    # The crown a pixel wider each side, so the top steps out a column
    # a half row down the whole way round, not two at once from a flat
    # lid: the lit side in the cap's cyan, the far side in the limb's blue.
    p.set(20, 24, CYAN)
    p.set(26, 24, BLUE)
    # The lit side over the near ring stays in the body's cyan to its limb.
    p.set(15, 37, CYAN)
    for y in range(32, 36):
        if p.get(14, y) is None:
            p.set(14, y, p.get(15, y))
    for x in range(18, 24):
        if p.get(x, 40) == LGREY:
            p.set(x, 41, LGREY)
        p.set(x, 38, CYAN)
        p.set(x, 39, WHITE)
        p.set(x, 40, LGREY)


# The night side's crescent: how many pixels of blue the sphere's limb
# away from the light takes, pixel row by pixel row, thin at the top,
# widest a little under the middle, where the near ring crosses it.
NIGHT = {24: 1, 25: 1, 26: 2, 27: 2, 28: 2, 29: 3, 30: 3, 31: 3, 32: 4, 33: 4, 34: 4, 35: 4}


def night(p):
    """Draws the line between the lit ice and the night side as a crescent
    of blue along the far limb, not a straight edge."""
    lit = (CYAN, BLUE, LCYAN)
    for y, width in NIGHT.items():
        xs = [x for x in range(14, 34) if p.get(x, y) in lit]
        if not xs:
            continue
        r = max(xs)
        for x in xs:
            if x > r - width:
                p.set(x, y, BLUE)
            elif p.get(x, y) == BLUE:
                p.set(x, y, CYAN)


def ring_tip(p):
    """The ring's right tip tapered to a point, one half row at its end, as
    the left tip is, instead of a blunt stub: its outer rim turned dark on
    the near half's last columns as before."""
    for q in ((41, 30), (41, 32), (40, 29), (40, 33)):
        p.px.pop(q, None)
    p.set(40, 32, DGREY)
    p.set(39, 33, DGREY)


# The planet's small moon, out in the sky between the ball and the
# panel, lit from the upper left as everything is: a light cyan cap, its
# body cyan, its far side blue (pixel rows, from column MOONLET_AT[0]).
MOONLET = [
    ".Ccc.",
    "CCccb",
    "Cccbb",
    "ccbbb",
    ".bbb.",
]
MOONLET_AT = (64, 23)


def menu():
    cv = Canvas(23)
    dot_stars(cv, STARS)
    p = Paint(23)
    world = Planet(23, cx=23.5, cy=34, ry=10, ring_in=13.5, ring_out=21, elev=0.3, tilt=-0.12)
    world.paint(p)
    touches(p)
    night(p)
    ring_tip(p)
    p.sprite(*MOONLET_AT, MOONLET)
    cross_star(p, *CROSS)
    p.resolve(cv, "planet")
    logo(cv)
    dashed_rule(cv, RULE_ROW)
    tag(cv, TAG_ROW, CYAN)
    panel(cv, 50, CAPTION_ROW - 1, 76, 23)
    return cv
