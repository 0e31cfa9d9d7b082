"""A board's caller through Debian's telnet client: the door behind socat on
loopback, the client in a pseudo-terminal whose screen decodes code page 437.

1. A full artist application, confirmed: the file lands in the caller's own
   directory in the inbox byte for byte; the alias from the drop file
   started in the handle field; the info screen pages; quitting shows the
   exit lines with the received line, the screen never scrolled.
2. The line dropped mid-form: no file, no directory, no process left.
"""
import glob
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from door_client import Board, PtyClient, ScreenError  # noqa: E402

board = Board(sys.argv[1], b'2')
binary, inbox, doors = board.binary, board.inbox, board.doors


def wait_until(what, condition, timeout=60):
    end = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > end:
            raise ScreenError('waited in vain for ' + what)
        time.sleep(0.05)


def at_field(c, col, row):
    c.wait('the cursor at %d,%d' % (col, row),
           lambda s: s.cursor_visible and s.row == row - 1 and s.col == col - 1)


def answer(c, col, row, text):
    at_field(c, col, row)
    if text:
        c.send(text)
    c.send('\r')


def seen(s):
    """Every cell as the caller sees it: a blank has no foreground, a full
    block no background (the door may leave either as it was)."""
    return [[(ch, fg if ch != ' ' else None, bg if ch != '\u2588' else None) for ch, fg, bg in row]
            for row in s.cells]


def visible(s):
    return sum(ch != ' ' for r in s.cells for ch, _, _ in r)


# The artist form: where the cursor waits (None: a field the form skips
# for a caller who is not a sysop), the label in the file, what is typed.
# The handle field starts with the alias; the cursor stands after it.
FIELDS = [((23, 13), 'handle', ''), ((20, 14), 'abbreviation', 'ZA'), ((20, 15), 'real name', 'Zo\u00eb Annerstedt'),
          ((20, 16), 'age', '17'), ((20, 17), 'street address', 'Storgatan 5'),
          ((20, 18), 'city, country', 'Malm\u00f6, Sweden'), ((20, 19), 'phone number', '+46 40 555 0123'),
          ((20, 20), 'e-mail', 'zoe@example.se'), ((22, 13), 'are you a sysop', 'n'), (None, 'boardname', ''),
          (None, 'board number', ''), ((22, 16), 'previous groups', ''), ((22, 17), 'active groups', 'quilbex'),
          ((22, 18), 'years drawing', '5'), ((22, 20), 'what do you draw', 'ansi'),
          ((2, 17), 'info #1', 'I draw logos.'), ((2, 18), 'info #2', ''), ((2, 19), 'info #3', ''),
          ((2, 20), 'info #4', 'Thanks!')]

failed = False
try:
    # ---------------------------------------------------------------- 1
    c = PtyClient(['telnet', '127.0.0.1', str(board.port)])
    c.wait('the title', lambda s: visible(s) > 400)
    c.send(' ')
    c.wait_text('view quilbex nfo')
    c.send('\r')
    c.wait_text('Zyx')  # the alias, in the handle field
    for place, _, typed in FIELDS:
        if place:
            answer(c, *place, typed)
    c.wait_text('Are you done?')
    c.send('\r')
    wait_until('the application file', lambda: glob.glob(os.path.join(inbox, '*', 'Zyx.QBX')))
    c.wait_text('view quilbex nfo')

    expected = b'applying for artist : \r\n'
    for place, label, typed in FIELDS:
        value = 'Zyx' if label == 'handle' else typed
        expected += label.encode('cp437') + b'\r\n    > ' + value.encode('cp437') + b'\r\n'
    [path] = glob.glob(os.path.join(inbox, '*', 'Zyx.QBX'))
    with open(path, 'rb') as f:
        got = f.read()
    assert got == expected, 'the file differs:\n%r\n%r' % (got, expected)
    assert not glob.glob(os.path.join(inbox, '*', '.*')), 'a temporary file was left'

    # The info screen, a page down and back.
    c.send('\x1b[B\x1b[B\r')
    # The whole first page: its last row, blank on the menu, is drawn last
    # (a count of cells alone can be reached half way down the picture).
    c.wait('the info screen', lambda s: not s.contains('view quilbex nfo') and visible(s) > 300
           and s.text(25).strip())
    with c.lock:
        first = c.screen.dump()
        first_cells = seen(c.screen)
    # A row down (the screen scrolls by a line feed), a row up (redrawn):
    # the same screen again, glyphs and colours.
    c.send('\x1b[B')
    c.wait('a row down', lambda s: s.dump() != first and s.text(2) == first.split('\n')[2])
    c.send('\x1b[A')
    c.wait('a row up', lambda s: seen(s) == first_cells)
    # Eight taps of Down arriving together, in one packet: eight rows and no
    # more (a tap of Up after them leaves it seven rows down).
    rows = first.split('\n')

    def down_by(k):
        return lambda s: all(s.text(r) == rows[r + k - 1] for r in range(2, 26 - k))
    c.send('\x1b[B' * 8)
    c.wait('eight rows down', down_by(8))
    c.send('\x1b[A')
    c.wait('seven rows down after Up', down_by(7))
    with c.lock:
        before = c.screen.dump()
    c.send('\x1b[6~')
    c.wait('the next page', lambda s: s.dump() != before)
    c.send('\x1b')
    c.wait_text('view quilbex nfo')

    # Quit: the exit lines, the received line, the credits; nothing scrolled.
    c.send('\x1b')
    c.wait_text('Code by')
    c.wait_text('Your application was received by Cold Static BBS')
    assert c.screen.scrolled == 0, 'the screen scrolled %d times' % c.screen.scrolled
    assert c.screen.errors == [], c.screen.errors
    wait_until('the door to end', lambda: not doors())
    wait_until('the client to end', lambda: c.proc.poll() is not None)
    c.kill()

    # ---------------------------------------------------------------- 2
    dirs_before = sorted(os.listdir(inbox))
    c = PtyClient(['telnet', '127.0.0.1', str(board.port)])
    c.wait('the title', lambda s: visible(s) > 400)
    c.send(' ')
    c.wait_text('view quilbex nfo')
    c.send('\r')
    at_field(c, 23, 13)
    c.send('\x19Mid Form\r')  # Ctrl-Y clears the alias
    at_field(c, 20, 14)
    wait_until('the door', lambda: len(doors()) == 1)
    c.kill()  # the line drops
    wait_until('the door to end', lambda: not doors())
    assert sorted(os.listdir(inbox)) == dirs_before, 'the dropped caller left %s' % os.listdir(inbox)
except Exception as e:  # noqa: BLE001
    failed = True
    print('FAIL:', e)
finally:
    board.stop()
if failed:
    sys.exit(1)
print('ok')
