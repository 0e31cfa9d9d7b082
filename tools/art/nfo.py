"""The info screen: quilbex in ice, the group's story and how to apply,
and a small closing logo."""

import textwrap

from qbxart import *  # noqa: F403
import faces
import nfo_text
from logo import LIT_ICE as ICE, NIGHT_COL, Q_TAIL, put_logo

ICE_RAMP = (LCYAN, CYAN, BLUE)

NOTE_COL, BODY_COL, HEAD_COL, BODY_WIDTH = 2, 9, 3, 67
MARGIN = 75  # the text's right margin


TIMELINE_COL = 7
LOGO_Y = 5  # the logo's top pixel row: the title's and the menu's, a row lower


# Where the story turns from the years to now, a pack of ours: a small
# disk in the set's blue, its shutter light grey with the slot dark, its
# label white, the top right corner cut as a disk's is; pixel rows from
# the lower half of the turn's first row.
DISK = [
    "bwwK.",
    "bwwKb",
    "bbbbb",
    "bWWWb",
]


def ornament(cv, y):
    """A small break in the text's middle, on three rows from y, half a row
    of black left over and under it: the disk, and dashes running out from
    it either side on its middle row, light grey near it fading to the
    set's dark grey at their ends, so they show in the text, with a cyan
    dot next to it, in the ice of the timeline's squares."""
    mid = (BODY_COL + MARGIN) // 2
    p = Paint(cv.rows)
    p.sprite(mid - len(DISK[0]) // 2, 2 * (y - 1) + 1, DISK)
    p.resolve(cv, "disk")
    out = [(0xFA, CYAN), (None, 0), (HLINE, LGREY), (HLINE, LGREY), (None, 0), (HLINE, DGREY)]
    for k, (ch, fg) in enumerate(out, len(DISK[0]) // 2 + 2):
        if ch is not None:
            cv.put(mid - k, y + 1, ch, fg)
            cv.put(mid + k, y + 1, ch, fg)


def paragraphs(cv, y, paras, last, breaks=()):
    """Paragraphs with a blank line between them, each with its note in
    the margin beside its first line. The notes hang on a thin dark grey
    line down the margin, a small square of ice at each, like a timeline:
    the years, then now, then what we look for; where the last paragraph
    has no note, the line runs on down to it and turns into its first
    line. breaks: the notes whose paragraph has the ornament on the blank
    line over it, where the story turns."""
    first = end = y
    for k, (note, text) in enumerate(paras):
        if k == len(paras) - 1 and not note:
            cv.put(TIMELINE_COL, y + 1, 0xC0, DGREY)
            cv.put(TIMELINE_COL + 1, y + 1, HLINE, DGREY)
            end = y
        if k:
            if note in breaks:
                # The break stands on a line of its own, a blank line
                # either side of it, not squeezed between two paragraphs.
                ornament(cv, y)
                y += 2
            y += 1
        if note:
            cv.text(NOTE_COL + 4 - len(note), y, note, LCYAN)
            cv.put(TIMELINE_COL, y, 0xFE, CYAN)
            end = y
        for line in textwrap.wrap(text, BODY_WIDTH):
            assert y <= last, "text runs past row %d" % last
            assert BODY_COL + len(line) - 1 <= MARGIN
            cv.text(BODY_COL, y, line, LGREY)
            y += 1
    for row in range(first, end + 1):
        if cv.is_empty(TIMELINE_COL, row):
            cv.put(TIMELINE_COL, row, 0xB3, DGREY)
    return y


def emphasise(cv, rows, words, fg):
    """Sets each of the words, wherever it stands as a word of its own on
    the rows, in fg."""
    for y in rows:
        line = "".join(chr(cv.get(x, y)[0]) for x in range(1, WIDTH + 1))
        for w in words:
            at = line.find(w)
            while at >= 0:
                before = line[at - 1] if at else " "
                after = line[at + len(w)] if at + len(w) < WIDTH else " "
                if not before.isalnum() and not (after.isalnum() or after in "'@."):
                    for x in range(at + 1, at + len(w) + 1):
                        cv.put(x, y, cv.get(x, y)[0], fg)
                at = line.find(w, at + 1)


# Between the story and how to apply, where it began: the attic desk, its
# top lit and its front edge dark, and on it a 386 lying flat with the
# monitor standing on it, a text-mode screen on the monitor with a small
# logo being drawn in ice, the keyboard a low slab in front, and a mug of
# coffee gone cold; lit from the upper left like everything in the
# set; they stand on the desk, so they cast no shadow into the night round
# it. The viewer pages the screen 25 rows at a time, its last page starting
# on row 50, so the whole scene stands on that page, in its first six
# rows, over how to apply, the story's page ending in a blank row, one
# blank row under it. The monitor a box, its lit bezel round the screen,
# its right side dark, sitting on the case; . is black, s the screen's,
# written in from SCREEN_TEXT.
MONITOR = [
    ".WWWWWWWWWWw.",
    "WwssssssssswK",
    "WwssssssssswK",
    "WwssssssssswK",
    "WwssssssssswK",
    "WwssssssssswK",
    "WwwwwwwwwwwwK",
]
# The screen in text mode, black: a prompt in light grey on it, the
# group's name typed after it in light cyan, and under it the next prompt
# with the cursor waiting, the screen's glow the brightest thing on the
# desk (text, one line a row, from the screen's second column).
SCREEN_TEXT = [
    [("C:\\>", LGREY), ("qbx", LCYAN)],
    [("C:\\>", LGREY), ("_", LCYAN)],
]
# The computer, a 386 desktop lying flat under the monitor, a little
# wider than it: its lit top edge, white at the left end, and on its light
# grey front a drive slot in dark grey and the turbo lamp in green; its
# right end turned from the light.
CASE = [
    "WWwwwwwwwwwwwwK",
    "wwKKKKwwwwwwgwK",
    "wwwwwwwwwwwwwwK",
]
# The mug a little lower than the monitor's screen, three columns wide,
# two cells tall: its lit left side white, light grey across, its right
# side turned from the light, its rim a lit line, and its handle a dark
# grey loop off its right side; the coffee long gone cold.
MUG = [
    "WWw",
    "WwK",
    "WwK",
    "WwK",
]
KEYBOARD_W = 11  # narrower than the monitor, as a keyboard seen end on
SCENE_ROW = 51  # the scene's first row, the last page's second
STORY_END = 49  # the story's page ends here
# The scene centred under the text's column (from BODY_COL to MARGIN).
CASE_AT, KEYBOARD_AT, MUG_AT = 18, 38, 56
MONITOR_AT = CASE_AT + 1
DESK_FROM, DESK_TO = 12, 66
def desk(cv, y):
    p = Paint(cv.rows)
    top = 2 * (y - 1) + 1
    surface = top + 7  # the desk's lit top, its pixel row
    case_top = surface - len(CASE)
    screen_top = case_top - len(MONITOR)
    p.sprite(CASE_AT, case_top, CASE)
    p.sprite(MONITOR_AT, screen_top, MONITOR, {"s": BLACK})
    p.sprite(MUG_AT, surface - len(MUG), MUG)
    # The keyboard a low slab lying on the desk, one cell: its top a row
    # of light grey keys with dark grey between them, its front edge under
    # them, turned from the light; its left end lit, its right end dark.
    k0, k1 = KEYBOARD_AT, KEYBOARD_AT + KEYBOARD_W - 1
    for x in range(k0, k1 + 1):
        p.set(x, surface - 2, DGREY if (x - k0) % 2 == 0 else LGREY)
        p.set(x, surface - 1, LGREY)
    p.set(k0, surface - 2, WHITE)
    p.set(k0, surface - 1, WHITE)
    p.set(k1, surface - 2, DGREY)
    p.set(k1, surface - 1, DGREY)
    for x in range(DESK_FROM, DESK_TO + 1):
        if p.get(x, surface) is None:
            p.set(x, surface, LGREY)
    # The desk's front edge under its lit top, turned from the light.
    for x in range(DESK_FROM, DESK_TO + 1):
        p.set(x, surface + 1, DGREY)
    # Bevelled as the rest of the set: the top's left end catches the
    # light in white over a lit light grey end, its right end turns from
    # it in dark grey.
    p.set(DESK_FROM, surface, WHITE)
    p.set(DESK_FROM, surface + 1, LGREY)
    p.set(DESK_TO, surface, DGREY)
    p.resolve(cv, "desk")
    for k, line in enumerate(SCREEN_TEXT):
        x = MONITOR_AT + 3
        for text, fg in line:
            cv.text(x, (screen_top + 2) // 2 + 1 + k, text, fg)
            x += len(text)
    handle = (surface - len(MUG)) // 2 + 1
    cv.put(MUG_AT + 3, handle, 0xBF, DGREY)  # the handle's loop: ┐ over ┘
    cv.put(MUG_AT + 3, handle + 1, 0xD9, DGREY)


def labelled_rule(cv, y, label):
    """The set's rule with a label in brackets in its middle."""
    dashed_rule(cv, y)
    bracketed(cv, 41 - (len(label) + 4) // 2, y, label, LCYAN)


# The set's stars in the sky around the logo, a few dim ones and a small
# cross of light at the upper left, where the light comes from, clear of
# the q (its heart: column, pixel row).
STARS = [(14, 3, 0xFA, DGREY), (23, 4, 0xF9, DGREY), (55, 3, 0xFA, DGREY), (64, 3, 0xF9, DGREY),
         (59, 4, 0xFA, LGREY), (79, 4, 0xFA, DGREY), (2, 9, 0xFA, DGREY)]
CROSS = (2, 5)  # at the screen's edge, clear of the q's shoulder


# The small q's tail two pixel rows, the stem run straight down under the
# bowl, ending just over the closing remarks' row.
QBX_TAIL = [
    "......###",
    "......###",
]


# The small x's arms slant out, and their white caps, two pixels deep
# along the slope, stood up off them as horns: the caps' outer tips and the
# pixel under the left cap's inner end in light cyan, so the white is a
# square on each arm. Cells (column, row) whose white half turns light cyan.
QBX_X_TIPS = [(46, 67), (54, 67), (48, 68)]


def cool_tips(cv, cells):
    for x, y in cells:
        ch, a = cv.get(x, y)
        assert a & 15 == WHITE, (x, y)
        cv.put_raw(x, y, ch, a & 0xF0 | LCYAN)


def nfo():
    cv = Canvas(73)
    # The title's and the menu's logo cell for cell, a whole row lower
    # (rows 1 and 2 are blank), the q's tail hanging down to the rule and
    # ending on its line, half a row shorter than theirs, so it stops half
    # a row clear of the heading under it.
    p = Paint(cv.rows)
    cross_star(p, *CROSS)
    p.resolve(cv, "stars")
    put_logo(cv, "quilbex", faces.MID, ICE, LOGO_Y, col=NIGHT_COL, tail=Q_TAIL, floor=2 * 12 - 1, notch=True)
    dot_stars(cv, STARS)
    labelled_rule(cv, 12, "apply v1.0")
    tag(cv, 11, CYAN)

    # The story's heading stands right under the logo's rule, so it draws
    # no rule of its own (two rules a row apart read as one doubled by
    # mistake).
    heading(cv, HEAD_COL, 13, nfo_text.HISTORY_HEADING, ICE_RAMP, 0)
    # The story turns from the years to now.
    paragraphs(cv, 15, nfo_text.HISTORY, STORY_END, breaks=("now",))
    desk(cv, SCENE_ROW)
    # Drawn as the story's heading is: its bar fading out, no rule.
    heading(cv, HEAD_COL, 57, nfo_text.APPLY_HEADING, ICE_RAMP, 0)
    y = 59
    for line in nfo_text.HOW_TO_APPLY:
        indent = line[:len(line) - len(line.lstrip())]
        for part in textwrap.wrap(line, BODY_WIDTH, initial_indent=indent) if line else [""]:
            assert y <= 64
            cv.text(BODY_COL, y, part, LGREY)
            y += 1
    # The names in the story in white, where to send the file in ice.
    emphasise(cv, range(15, 65), nfo_text.NAMES, WHITE)
    for y in range(59, 65):
        line = "".join(chr(cv.get(x, y)[0]) for x in range(1, WIDTH + 1))
        if " : " in line:
            at = line.index(" : ") + 3
            for x in range(at + 1, len(line.rstrip()) + 1):
                cv.put(x, y, cv.get(x, y)[0], LCYAN)

    # The closing rule and the small logo standing under it, the b's top
    # rising through it as the q's tail hangs through the rule at the top,
    # its letters and the q's tail ending a row over the closing remarks,
    # which stand at either end of their row.
    dashed_rule(cv, 65)
    put_logo(cv, "qbx", faces.SMALL, ICE, 2 * 64 + 1, kern={1: 1, 2: 1}, tail=QBX_TAIL, floor=2 * 71)
    cool_tips(cv, QBX_X_TIPS)
    # The rule stands back two columns either side of the b, so the b
    # rises through a gap in it rather than touching it.
    through = [x for x in range(1, WIDTH + 1) if cv.get(x, 65)[0] in (FULL, UPPER, LOWER)]
    for x in range(min(through) - 2, max(through) + 3):
        if cv.get(x, 65)[0] == HLINE:
            cv.put(x, 65, 0x20, 0)
    cv.text(3, 73, nfo_text.CLOSING_LEFT, DGREY)
    cv.text(78 - len(nfo_text.CLOSING_RIGHT), 73, nfo_text.CLOSING_RIGHT, DGREY)
    return cv
