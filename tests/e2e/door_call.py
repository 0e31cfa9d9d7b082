"""The sysop calls their own door with quilbex-apply-call from a UTF-8
terminal: the door behind socat on loopback (--telnet), the call in tmux.

1. The menu over the title shows cell for cell what a code page 437 BBS
   client shows (a second caller, decoded with Python's cp437 codec, is
   the reference): the block characters and the bullets, no Latin-1 or
   replacement characters in their place.
2. Keys reach the door in code page 437: a handle typed with an e-diaeresis
   in the UTF-8 terminal lands in the inbox's file as byte 89h.
3. Quitting: the door hangs up, the call ends with status 0, and the
   terminal's settings, modes, cursor and colours are as before.
4. Ctrl-] mid-form hangs up: the call ends with status 0, the door drops
   its line and leaves nothing, the terminal as before. SIGTERM likewise,
   the call dying of it.

    python3 door_call.py <quilbex-apply> <quilbex-apply-call>
"""
import glob
import os
import re
import shlex
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from door_client import ScreenError, Server, SocketClient  # noqa: E402

binary, call = (os.path.abspath(p) for p in sys.argv[1:3])
tmp = tempfile.mkdtemp(prefix='qbx-call-')
inbox = os.path.join(tmp, 'inbox')
os.mkdir(inbox)
server = Server('%s --telnet --inbox %s' % (binary, inbox), tmp)
sock = 'qbx-call-%d' % os.getpid()
MODES = ('alternate_on', 'cursor_flag', 'keypad_flag', 'keypad_cursor_flag', 'insert_flag', 'origin_flag',
         'wrap_flag', 'mouse_any_flag', 'scroll_region_upper', 'scroll_region_lower')


def tmux(*args):
    return subprocess.run(['tmux', '-u', '-L', sock] + list(args), check=True, capture_output=True,
                          text=True).stdout


def wait_until(what, condition, timeout=60):
    end = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > end:
            raise ScreenError('waited in vain for ' + what)
        time.sleep(0.05)


def doors():
    found = []
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open('/proc/%s/cmdline' % pid, 'rb') as f:
                cmd = f.read().split(b'\0')
        except OSError:
            continue
        if cmd[0] == binary.encode() and inbox.encode() in cmd:
            found.append(int(pid))
    return found


class Call:
    """quilbex-apply-call in a fresh 80 x 25 tmux pane; the pane's shell
    records the tty settings before and after, the exit status, then
    prints END in the pane's current colours."""

    def __init__(self, name):
        self.dir = os.path.join(tmp, name)
        os.mkdir(self.dir)
        self.target = name
        with open(os.path.join(self.dir, 'run.sh'), 'w') as f:
            f.write('tmux -L %s wait-for go-%s\n' % (sock, name) +
                    'stty -g >before\n'
                    '%s 127.0.0.1 %d 2>stderr\n' % (shlex.quote(call), server.port) +
                    'echo $? >rc.tmp\nstty -g >after\nprintf "\\r\\nEND"\nmv rc.tmp rc\nexec sleep 100000\n')
        conf = os.path.join(tmp, 'tmux.conf')
        with open(conf, 'w') as f:
            f.write('set -sg escape-time 10\nset -g status off\nset -g default-terminal tmux-256color\n')
        tmux('-f', conf, 'new-session', '-d', '-s', name, '-x', '80', '-y', '25', '-c', self.dir, 'bash run.sh')
        self.modes_before = self.modes()
        tmux('wait-for', '-S', 'go-' + name)

    def pid(self):
        """quilbex-apply-call's process."""
        for pid in filter(str.isdigit, os.listdir('/proc')):
            try:
                with open('/proc/%s/cmdline' % pid, 'rb') as f:
                    if f.read().split(b'\0')[0] == call.encode() and os.readlink('/proc/%s/cwd' % pid) == self.dir:
                        return int(pid)
            except OSError:
                continue
        raise ScreenError('no quilbex-apply-call running in ' + self.dir)

    def modes(self):
        return tmux('display', '-p', '-t', self.target, ' '.join('#{%s}' % m for m in MODES))

    def screen(self):
        rows = tmux('capture-pane', '-p', '-t', self.target).split('\n')[:25]
        return [r.rstrip() for r in rows] + [''] * (25 - len(rows))

    def send(self, *keys):
        tmux('send-keys', '-t', self.target, *keys)

    def wait_text(self, text):
        wait_until(repr(text), lambda: any(text in r for r in self.screen()))

    def ended(self):
        """The call's exit status, once the terminal is as it was."""
        path = os.path.join(self.dir, 'rc')
        wait_until('the call to end', lambda: os.path.exists(path))
        with open(os.path.join(self.dir, 'before')) as f, open(os.path.join(self.dir, 'after')) as g:
            assert f.read() == g.read(), 'tty settings not restored'
        assert self.modes() == self.modes_before, 'modes %s, before %s' % (self.modes(), self.modes_before)
        # END comes in the default colours: no SGR but resets before it.
        wait_until('END', lambda: any(r.startswith('END') for r in self.screen()))
        [line] = [r for r in tmux('capture-pane', '-p', '-e', '-t', self.target).split('\n') if 'END' in r]
        sgr = re.findall(r'\x1b\[([0-9;]*)m', line[:line.index('END')])
        assert all(p in ('', '0', '39', '49', '39;49') for p in sgr), 'END drawn after %r' % line
        with open(os.path.join(self.dir, 'rc')) as f:
            return int(f.read())


def blocks(rows):
    return sum(0x2580 <= ord(ch) <= 0x259F for r in rows for ch in r)


def visible(rows):
    return sum(ch != ' ' for r in rows for ch in r)


failed = False
try:
    # ---------------------------------------------------------------- 1
    c = Call('call')
    reference = SocketClient(server.port)
    for s in (lambda: c.screen(), lambda: [reference.screen.text(r) for r in range(1, 26)]):
        wait_until('the title', lambda: blocks(s()) > 100)
    c.send('Space')
    reference.send(' ')
    wait_until('the menu', lambda: any('quit this shit' in r for r in c.screen()))
    ref_rows = lambda: [reference.screen.text(r).rstrip() for r in range(1, 26)]  # noqa: E731
    try:
        wait_until('the same screen as the reference caller', lambda: c.screen() == ref_rows(), timeout=30)
    except ScreenError:
        print('through quilbex-apply-call:\n%s\nthe reference caller:\n%s' % ('\n'.join(c.screen()), '\n'.join(ref_rows())))
        raise
    assert reference.screen.errors == [], reference.screen.errors
    shown = set(''.join(c.screen()))
    assert blocks(c.screen()) > 100, 'few block characters'
    assert shown & set('\u00b7\u2219'), 'no bullet on the menu'
    assert not shown & set('\ufffd\u00db\u00dc\u00df\u00b0\u00b1\u00b2'), 'stand-ins for glyphs: %s' % shown
    reference.sock.shutdown(socket.SHUT_RDWR)  # its reader thread holds the socket open
    reference.close()

    # ---------------------------------------------------------------- 2
    c.send('Enter')
    c.wait_text('apply for artist, page 1/3')
    c.send('-l', 'Zo\u00eb')
    c.wait_text('Zo\u00eb')
    c.send('Tab')  # Esc in a field drops its edit: leave it first
    c.send('Escape')
    c.wait_text('Are you done?')
    c.send('Enter')
    wait_until('the application in the inbox', lambda: glob.glob(os.path.join(inbox, '*', '*.QBX')))
    [path] = glob.glob(os.path.join(inbox, '*', '*.QBX'))
    assert os.path.basename(path) == 'Zo\u00eb.QBX', path
    with open(path, 'rb') as f:
        assert b'handle\r\n    > Zo\x89\r\n' in f.read(), 'the handle is not Zo+89h in %s' % path

    # ---------------------------------------------------------------- 3
    c.wait_text('view quilbex nfo')
    c.send('Escape')
    c.wait_text('Code by')
    assert c.ended() == 0
    with open(os.path.join(c.dir, 'stderr')) as f:
        said = f.read()
    assert 'the door hung up' in said, said
    wait_until('the door to end', lambda: not doors())

    # ---------------------------------------------------------------- 4
    # Hung up mid-form by Ctrl-], or ended by SIGTERM (then it dies of it).
    for name, hang_up, status in (('hangup', lambda c: c.send('C-]'), 0),
                                  ('sigterm', lambda c: os.kill(c.pid(), signal.SIGTERM), 128 + signal.SIGTERM)):
        c = Call(name)
        wait_until('the title', lambda: blocks(c.screen()) > 100)
        c.send('Space')
        c.wait_text('quit this shit')
        c.send('Enter')
        c.wait_text('apply for artist, page 1/3')
        c.send('-l', 'Half')
        c.wait_text('Half')
        hang_up(c)
        assert c.ended() == status, name
        wait_until('the door to end', lambda: not doors())
        assert len(os.listdir(inbox)) == 1, 'the hung-up caller left %s' % os.listdir(inbox)
except Exception as e:  # noqa: BLE001
    failed = True
    print('FAIL:', e)
    if 'c' in dir():
        print('--- the pane:\n' + '\n'.join(c.screen()))
finally:
    server.stop()
    for pid in doors():
        os.kill(pid, 9)
    subprocess.run(['tmux', '-L', sock, 'kill-server'], capture_output=True)
    subprocess.run(['rm', '-rf', tmp])
if failed:
    sys.exit(1)
print('ok')
