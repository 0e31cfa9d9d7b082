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
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from door_client import PtyClient, Server, ScreenError  # noqa: E402

binary = os.path.abspath(sys.argv[1])
tmp = tempfile.mkdtemp(prefix='qbx-door-')
inbox = os.path.join(tmp, 'inbox')
os.mkdir(inbox)
drop = os.path.join(tmp, 'door32.sys')
with open(drop, 'wb') as f:
    # Telnet on the socket the door inherits as handle 0 (socat's EXEC
    # gives it as standard input and output).
    f.write(b'\r\n'.join([b'2', b'0', b'38400', b'Cold Static BBS', b'7', b'Zoe Ann', b'Zyx', b'20', b'30', b'1',
                          b'2']) + b'\r\n')

server = Server('%s --door %s --inbox %s' % (binary, drop, inbox), tmp)


def doors():
    """Door processes of this test still running."""
    found = []
    for pid in os.listdir('/proc'):
        if pid.isdigit():
            try:
                with open('/proc/%s/cmdline' % pid, 'rb') as f:
                    cmd = f.read()
            except OSError:
                continue
            if cmd.startswith(binary.encode()) and inbox.encode() in cmd:
                found.append(int(pid))
    return found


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


def visible(s):
    return sum(ch != ' ' for r in s.cells for ch, _, _ in r)


failed = False
try:
    # ---------------------------------------------------------------- 1
    c = PtyClient(['telnet', '127.0.0.1', str(server.port)])
    c.wait('the title', lambda s: visible(s) > 400)
    c.send(' ')
    c.wait_text('view quilbex nfo')
    c.send('\r')
    c.wait_text('Zyx')  # the alias, in the handle field
    answer(c, 23, 13, '')  # the cursor after the alias
    answer(c, 20, 14, 'ZA')
    answer(c, 20, 15, 'Zo\u00eb Annerstedt')
    answer(c, 20, 16, '17')
    answer(c, 20, 17, 'Storgatan 5')
    answer(c, 20, 18, 'Malm\u00f6, Sweden')
    answer(c, 20, 19, '+46 40 555 0123')
    answer(c, 20, 20, 'zoe@example.se')
    answer(c, 22, 13, 'n')
    for row in (16,):  # not a sysop: no board asked for
        answer(c, 22, row, '')
    answer(c, 22, 17, 'quilbex')
    answer(c, 22, 18, '5')
    answer(c, 22, 20, 'ansi')
    answer(c, 2, 17, 'I draw logos.')
    answer(c, 2, 18, '')
    answer(c, 2, 19, '')
    answer(c, 2, 20, 'Thanks!')
    c.wait_text('Are you done?')
    c.send('\r')
    wait_until('the application file', lambda: glob.glob(os.path.join(inbox, '*', 'Zyx.QBX')))
    c.wait_text('view quilbex nfo')

    expected = b'applying for artist : \r\n'
    for label, value in [('handle', 'Zyx'), ('abbreviation', 'ZA'), ('real name', 'Zo\u00eb Annerstedt'),
                         ('age', '17'), ('street address', 'Storgatan 5'), ('city, country', 'Malm\u00f6, Sweden'),
                         ('phone number', '+46 40 555 0123'), ('e-mail', 'zoe@example.se'),
                         ('are you a sysop', 'n'), ('boardname', ''), ('board number', ''), ('previous groups', ''),
                         ('active groups', 'quilbex'), ('years drawing', '5'), ('what do you draw', 'ansi'),
                         ('info #1', 'I draw logos.'), ('info #2', ''), ('info #3', ''), ('info #4', 'Thanks!')]:
        expected += label.encode('cp437') + b'\r\n    > ' + value.encode('cp437') + b'\r\n'
    [path] = glob.glob(os.path.join(inbox, '*', 'Zyx.QBX'))
    with open(path, 'rb') as f:
        got = f.read()
    assert got == expected, 'the file differs:\n%r\n%r' % (got, expected)
    assert not glob.glob(os.path.join(inbox, '*', '.*')), 'a temporary file was left'

    # The info screen, a page down and back.
    c.send('\x1b[B\x1b[B\r')
    c.wait('the info screen', lambda s: not s.contains('view quilbex nfo') and visible(s) > 300)
    time.sleep(0)  # the screen is read, not timed
    with c.lock:
        first = c.screen.dump()
    c.send('\x1b[6~')
    c.wait('the next page', lambda s: s.dump() != first)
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
    c = PtyClient(['telnet', '127.0.0.1', str(server.port)])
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
    server.stop()
    for pid in doors():
        os.kill(pid, 9)
if failed:
    sys.exit(1)
print('ok')
