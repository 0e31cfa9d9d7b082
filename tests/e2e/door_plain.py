"""A board's caller whose client shows no ANSI (DOOR.SYS graphics "NG"),
through Debian's telnet client, the door behind socat on loopback with
--telnet: the plain mode's questions as lines of code page 437 text, the
line echoed and edited by the door (Backspace, Ctrl-U), an answer refused
and asked again, "yes", the receipt line, and the application in the
caller's own directory of the inbox, byte for byte. Not one escape byte
reaches the caller. The whole transcript is printed with -v.
"""
import glob
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from door_client import PtyClient, ScreenError, Server  # noqa: E402

binary = os.path.abspath(sys.argv[1])
verbose = '-v' in sys.argv[2:]
board_dir = __import__('tempfile').mkdtemp(prefix='qbx-plain-door-')
inbox = os.path.join(board_dir, 'inbox')
os.mkdir(inbox)
# DOOR.SYS, 52 lines: a serial caller on the door's standard input and
# output (socat's socket), 30 minutes left, no graphics, alias Zyx.
lines = [b''] * 52
lines[0], lines[1], lines[3], lines[9], lines[10], lines[14] = b'COM1:', b'38400', b'3', b'Zoe Ann', b'Malmo', b'20'
lines[17], lines[18], lines[19], lines[35] = b'1800', b'30', b'NG', b'Zyx'
drop = os.path.join(board_dir, 'DOOR.SYS')
with open(drop, 'wb') as f:
    f.write(b'\r\n'.join(lines) + b'\r\n')
server = Server('%s --door %s --telnet --inbox %s' % (binary, drop, inbox), board_dir)


def wait_until(what, condition, timeout=60):
    end = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > end:
            raise ScreenError('waited in vain for ' + what)
        time.sleep(0.02)


# The artist form: the question as the caller reads it, what is typed
# (with the door's own line editing), and the answer stored.
QUESTIONS = [
    ('handle (at most 25 characters, now "Zyx"): ', '', 'Zyx'),
    ('abbreviation (at most 3 characters): ', 'ZAq\x7f', 'ZA'),
    ('real name (at most 25 characters): ', 'Wrong\x15Zo\u00eb Annerstedt', 'Zo\u00eb Annerstedt'),
    ('age (at most 2 characters): ', '17', '17'),
    ('street address (at most 59 characters): ', 'Storgatan 5', 'Storgatan 5'),
    ('city, country (at most 59 characters): ', 'Malm\u00f6, Sweden', 'Malm\u00f6, Sweden'),
    ('phone number (at most 25 characters): ', '+46 40 555 0123', '+46 40 555 0123'),
    ('e-mail (at most 59 characters): ', 'zoe@example.se', 'zoe@example.se'),
    ('are you a sysop (y for yes, at most 1 character): ', 'n', 'n'),
    ('previous groups (at most 58 characters): ', '', ''),
    ('active groups (at most 58 characters): ', 'quilbex', 'quilbex'),
    ('years drawing (at most 3 characters): ', '5', '5'),
    ('what do you draw (at most 58 characters): ', 'ansi', 'ansi'),
    ('info, row 1 of 4 (at most 78 characters): ', 'I draw logos.', 'I draw logos.'),
    ('info, row 2 of 4 (at most 78 characters): ', '', ''),
    ('info, row 3 of 4 (at most 78 characters): ', '', ''),
    ('info, row 4 of 4 (at most 78 characters): ', 'Thanks!', 'Thanks!'),
]
LABELS = ['handle', 'abbreviation', 'real name', 'age', 'street address', 'city, country', 'phone number', 'e-mail',
          'are you a sysop', 'boardname', 'board number', 'previous groups', 'active groups', 'years drawing',
          'what do you draw', 'info #1', 'info #2', 'info #3', 'info #4']

failed = False
c = None
try:
    c = PtyClient(['telnet', '127.0.0.1', str(server.port)])
    mark = [0]

    def ask(question, typed):
        """Waits for `question` after the last one, then types `typed` and
        Enter."""
        q = question.encode('cp437')
        wait_until(repr(question), lambda: c.raw.find(q, mark[0]) >= 0)
        mark[0] = c.raw.find(q, mark[0]) + len(q)
        c.send(typed + '\r')

    ask('Your choice, a number from 1 to 4: ', '1')
    for question, typed, _ in QUESTIONS:
        if question.startswith('age'):
            ask(question, '123')  # one too many: refused, asked again
            wait_until('the refusal', lambda: b'The answer has 3 characters; age takes at most 2.\r\n' in c.raw)
        ask(question, typed)
    ask('Are you done? (yes/nah): ', 'yes')
    wait_until('the receipt', lambda: c.raw.find(
        b'\r\nYour application was received by the board: nothing to upload.\r\n', mark[0]) >= 0)
    wait_until('the application', lambda: glob.glob(os.path.join(inbox, '*', 'Zyx.QBX')))
    ask('Your choice, a number from 1 to 4: ', '4')
    wait_until('the credits line', lambda: b'\r\nCode by : mrk/quilbex\r\n' in c.raw)
    wait_until('the client to end', lambda: c.proc.poll() is not None)

    answers = dict(zip([q for q, _, _ in QUESTIONS], [a for _, _, a in QUESTIONS]))
    stored = [answers[q] for q, _, _ in QUESTIONS]
    stored[9:9] = ['', '']  # boardname and board number, skipped for a caller who is not a sysop
    expected = b'applying for artist : \r\n'
    for label, value in zip(LABELS, stored):
        expected += label.encode('cp437') + b'\r\n    > ' + value.encode('cp437') + b'\r\n'
    [path] = glob.glob(os.path.join(inbox, '*', 'Zyx.QBX'))
    with open(path, 'rb') as f:
        got = f.read()
    assert got == expected, 'the file differs:\n%r\n%r' % (got, expected)
    assert not glob.glob(os.path.join(inbox, '*', '.*')), 'a temporary file was left'

    door = c.raw[c.raw.find(b'quilbex-apply: apply'):]
    assert b'\x1b' not in door, 'an escape byte reached the caller'
    assert c.screen.errors == [], c.screen.errors
    # The line as edited shows as the caller typed it, edits taken back.
    assert b'abbreviation (at most 3 characters): ZAq\b \b\r\n' in door, door
    assert b'Wrong' + b'\b \b' * 5 + 'Zo\u00eb Annerstedt'.encode('cp437') + b'\r\n' in door, door
    # The board, never a path on the server (DOOR.SYS names no board).
    assert inbox.encode() not in door and b'saved' not in door
    if verbose:
        sys.stdout.write(door.decode('cp437'))
except Exception as e:  # noqa: BLE001
    failed = True
    print('FAIL:', e)
    if c is not None:
        print(c.raw.decode('cp437', 'replace')[-3000:])
finally:
    if c is not None:
        c.kill()
    server.stop()
if failed:
    sys.exit(1)
print('ok')
