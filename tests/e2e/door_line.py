"""The line a door is handed, with the real binary on sockets: a socket
pair, and TCP on 127.0.0.1 with this script as both the board and the
caller.

1. A caller who stops reading is dropped as a lost line (exit 10) once they
   have taken nothing for the idle time (which is shorter than a minute
   here); one whose time runs out while a write waits ends with exit 11,
   the farewell given up rather than waited for.
2. The board takes its line back on every way out: the door leaves the
   socket's flags and options as the board gave them, never shuts it down,
   and the board's words still reach the caller after the door.
3. ANSI-BBS clients' own keys: ESC [ H Home, ESC [ K End, ESC [ @ Ins in a
   field, ESC [ U PgDn and ESC [ V PgUp on the info screen.
4. Ctrl-C: one "^C" and a line break, exit 255.
5. A signal just before the application's file is renamed into place
   leaves no temporary file and no caller's directory behind.
"""
import fcntl
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from door_client import ScreenError, SocketClient  # noqa: E402

binary = os.path.abspath(sys.argv[1])
build = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.dirname(binary)
tmp = tempfile.mkdtemp(prefix='qbx-line-')
inbox = os.path.join(tmp, 'inbox')
os.mkdir(inbox)
# How long a test waits for what must come; a guard against a hang.
LIMIT = 60

failures = []


def check(name, cond, detail):
    if not cond:
        failures.append('%s: %s' % (name, detail))


def door32(handle=0, comm=b'0', minutes=b'30'):
    path = os.path.join(tmp, 'door32-%d.sys' % handle)
    with open(path, 'wb') as f:
        f.write(b'\r\n'.join([comm, str(handle).encode(), b'38400', b'Cold Static BBS', b'7', b'Zoe Ann', b'Zyx',
                              b'20', minutes, b'1', b'2']) + b'\r\n')
    return path


def door_sys(seconds):
    path = os.path.join(tmp, 'DOOR.SYS')
    lines = [b'0'] * 52
    lines[0], lines[1], lines[3], lines[9], lines[17], lines[18], lines[19] = (
        b'COM0:', b'2400', b'3', b'Rick Rolle', str(seconds).encode(), b'0', b'GR')
    with open(path, 'wb') as f:
        f.write(b'\r\n'.join(lines) + b'\r\n')
    return path


def wait_exit(proc, name):
    try:
        return proc.wait(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        failures.append('%s: still running after %d s' % (name, LIMIT))
        return None


def visible(s):
    return sum(ch != ' ' for r in s.cells for ch, _, _ in r)


def cursor_at(col, row):
    return lambda s: s.cursor_visible and s.row == row - 1 and s.col == col - 1


def to_menu(c):
    c.wait('the title', lambda s: visible(s) > 400)
    c.send(' ')
    c.wait_text('view quilbex nfo')


def pair_door(args, sndbuf=None):
    """The door on one end of a socket pair (standard input and output);
    the caller's end back."""
    ours, theirs = socket.socketpair()
    if sndbuf:
        theirs.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, sndbuf)
    proc = subprocess.Popen([binary] + args, stdin=theirs, stdout=theirs, stderr=subprocess.PIPE, cwd=tmp)
    theirs.close()
    return ours, proc


def type_without_reading(ours, proc):
    """Answers the door's size probe, then keeps moving through the menu
    and reads no more, until the door ends: its output has nowhere to go."""
    seen = b''
    while b'\x1b[6n' not in seen:
        data = ours.recv(65536)
        if not data:
            break
        seen += data
    ours.sendall(b'\x1b[25;80R ')
    ours.setblocking(False)
    end = time.monotonic() + LIMIT
    while proc.poll() is None and time.monotonic() < end:
        try:
            ours.send(b'\x1b[B')  # one step at a time: every one redraws
        except BlockingIOError:
            pass  # the door reads no more either
        except OSError:
            break
        time.sleep(0.01)


# ------------------------------------------------------------------ 1
# Small buffers on the way, so that the menu's frames fill them soon.
for transport in ('socket pair', 'tcp'):
    name = 'stalled caller, ' + transport
    if transport == 'socket pair':
        ours, proc = pair_door(['--door', door32(), '--inbox', inbox, '--idle', '0.05'], sndbuf=4096)
    else:
        listener = socket.create_server(('127.0.0.1', 0))
        ours = socket.socket()
        ours.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        ours.connect(listener.getsockname())
        line, _ = listener.accept()
        listener.close()
        line.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
        proc = subprocess.Popen([binary, '--door', door32(line.fileno(), b'2'), '--inbox', inbox, '--idle', '0.05'],
                                pass_fds=[line.fileno()], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, cwd=tmp)
        line.close()
    type_without_reading(ours, proc)
    code = wait_exit(proc, name)
    check(name, code == 10, 'exit code %s, not 10 (a lost line)' % code)
    ours.close()

# Five seconds left and no idle limit: the time runs out while the door
# waits to write, and the call ends at once.
ours, proc = pair_door(['--door', door_sys(5), '--inbox', inbox, '--idle', '0'], sndbuf=4096)
type_without_reading(ours, proc)
code = wait_exit(proc, 'time up while writing')
check('time up while writing', code == 11, 'exit code %s, not 11' % code)
ours.close()

# ------------------------------------------------------------------ 2
LINE_FLAGS = [(socket.SOL_SOCKET, socket.SO_SNDBUF), (socket.SOL_SOCKET, socket.SO_RCVBUF),
              (socket.SOL_SOCKET, socket.SO_KEEPALIVE), (socket.SOL_SOCKET, socket.SO_LINGER),
              (socket.IPPROTO_TCP, socket.TCP_NODELAY)]


def line_state(line):
    return (fcntl.fcntl(line.fileno(), fcntl.F_GETFL), fcntl.fcntl(line.fileno(), fcntl.F_GETFD),
            [line.getsockopt(level, opt) for level, opt in LINE_FLAGS])


def removed_inbox(c):
    """The inbox goes while the caller fills in the form: a run-time error."""
    to_menu(c)
    c.send('\r')
    c.wait('the handle field', cursor_at(23, 13))
    os.rename(board_inbox, board_inbox + '.gone')
    c.send('\x1b')
    c.wait_text('Are you done?')
    c.send('\r')
    c.wait_text('Runtime error 003 at ')


def way_quit(c):
    to_menu(c)
    c.send('\x1b')
    c.wait_text('Code by')


WAYS = [
    # name, drop file (None: DOOR32.SYS for the socket), options, non-blocking, what the caller does, exit code
    ('quit', None, [], False, way_quit, 0),
    ('quit, a non-blocking line', None, [], True, way_quit, 0),
    ('ctrl-c', None, [], False, lambda c: (to_menu(c), c.send('\x03')), 255),
    ('run-time error', None, [], True, removed_inbox, 3),
    ('idle', None, ['--idle', '0.02'], False, lambda c: c.wait_text('No key for too long'), 12),
    # No key at all: the limit comes whenever it comes.
    ('time up, the line on standard input and output', 'door.sys', ['--idle', '0'], False,
     lambda c: c.wait_text('Your time on the board is up'), 11),
]
for name, drop, options, nonblocking, way, expected in WAYS:
    name = 'the line handed back after ' + name
    board_inbox = os.path.join(tmp, 'board-inbox')
    os.makedirs(board_inbox, exist_ok=True)
    listener = socket.create_server(('127.0.0.1', 0))
    c = SocketClient(listener.getsockname()[1])
    line, _ = listener.accept()
    listener.close()
    line.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    line.setblocking(not nonblocking)
    before = line_state(line)
    if drop:
        proc = subprocess.Popen([binary, '--door', door_sys(2), '--inbox', board_inbox] + options, stdin=line,
                                stdout=line, stderr=subprocess.PIPE, cwd=tmp)
    else:
        proc = subprocess.Popen([binary, '--door', door32(line.fileno(), b'2'), '--inbox', board_inbox] + options,
                                pass_fds=[line.fileno()], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, cwd=tmp)
    try:
        way(c)
        code = wait_exit(proc, name)
        check(name, code == expected, 'exit code %s, not %d: %s' % (code, expected, proc.stderr.read()))
        check(name, line_state(line) == before, 'the line was %r and is %r' % (before, line_state(line)))
        line.setblocking(True)
        line.sendall(b'\r\n\x1b[0mBack at Cold Static BBS.\r\n')
        c.wait_text('Back at Cold Static BBS.', LIMIT)
    except (OSError, ScreenError) as e:
        failures.append('%s: %s' % (name, e))
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        line.close()
        c.close()
    if os.path.exists(board_inbox + '.gone'):
        os.rename(board_inbox + '.gone', board_inbox)

# ------------------------------------------------------------------ 3
ours, proc = pair_door(['--door', door32(), '--inbox', inbox])
c = SocketClient(sock=ours)
try:
    to_menu(c)
    # The info screen: a page down and back up with the client's own keys.
    c.send('\x1b[B\x1b[B\r')
    c.wait('the info screen', lambda s: not s.contains('view quilbex nfo') and visible(s) > 300)
    with c.lock:
        first = c.screen.dump()
    c.send('\x1b[U')
    c.wait('the next page (ESC [ U)', lambda s: s.dump() != first)
    c.send('\x1b[V')
    c.wait('the first page again (ESC [ V)', lambda s: s.dump() == first)
    c.send('\x1b')
    c.wait_text('view quilbex nfo')
    # A field: Home, Ins (insert is on: now overwrite), End.
    c.send('\r')
    c.wait('the handle field after Zyx', cursor_at(23, 13))
    c.send('\x1b[H')
    c.wait('Home (ESC [ H)', cursor_at(20, 13))
    c.send('\x1b[@')
    c.send('Q')
    c.wait('Q over Z after Ins (ESC [ @)', lambda s: s.text(13)[19:23] == 'Qyx.' and cursor_at(21, 13)(s))
    c.send('\x1b[K')
    c.wait('End (ESC [ K)', cursor_at(23, 13))
    check('keys', c.screen.errors == [], c.screen.errors)
except ScreenError as e:
    failures.append('keys: %s' % e)
finally:
    if proc.poll() is None:
        proc.kill()
    proc.wait()
    c.close()

# ------------------------------------------------------------------ 4
# Ctrl-C in a field and at the menu: "^C" once, the cursor at the start of
# the line after it.
for where in ('field', 'menu'):
    ours, proc = pair_door(['--door', door32(), '--inbox', inbox])
    c = SocketClient(sock=ours)
    try:
        to_menu(c)
        if where == 'field':
            c.send('\r')
            c.wait('the handle field', cursor_at(23, 13))
        c.send('\x03')
        code = wait_exit(proc, 'ctrl-c')
        check('ctrl-c', code == 255, 'exit code %s, not 255' % code)
        c.wait('the end of the line', lambda s: c.closed)
        with c.lock:
            count = sum(c.screen.text(r).count('^C') for r in range(1, 26))
            row = next((r for r in range(1, 26) if '^C' in c.screen.text(r)), 0)
            check('ctrl-c in the ' + where, count == 1, '"^C" %d times:\n%s' % (count, c.screen.dump()))
            check('ctrl-c in the ' + where, (c.screen.row + 1, c.screen.col) == (row + 1, 0) and c.screen.cursor_visible,
                  'the cursor at %d,%d, "^C" on row %d' % (c.screen.col + 1, c.screen.row + 1, row))
    except ScreenError as e:
        failures.append('ctrl-c in the %s: %s' % (where, e))
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        c.close()

# ------------------------------------------------------------------ 5
shim = os.path.join(build, 'tests', 'libqbx_signal_at_rename.so')
for sig in ('SIGHUP', 'SIGTERM'):
    name = 'a signal before the rename (%s)' % sig
    ours, theirs = socket.socketpair()
    env = dict(os.environ, LD_PRELOAD=shim, QBX_SIGNAL_AT_RENAME=str(int(getattr(signal, sig))),
               ASAN_OPTIONS='verify_asan_link_order=0')
    proc = subprocess.Popen([binary, '--door', door32(), '--inbox', inbox], stdin=theirs, stdout=theirs,
                            stderr=subprocess.PIPE, cwd=tmp, env=env)
    theirs.close()
    c = SocketClient(sock=ours)
    try:
        to_menu(c)
        c.send('\r')
        c.wait('the handle field', cursor_at(23, 13))
        c.send('\x1b')
        c.wait_text('Are you done?')
        c.send('\r')
        code = wait_exit(proc, name)
        check(name, code == -getattr(signal, sig), 'exit code %s' % code)
    except ScreenError as e:
        failures.append('%s: %s' % (name, e))
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        c.close()
    left = [os.path.join(d, f) for d, _, files in os.walk(inbox) for f in files] + \
           [d for d, _, _ in os.walk(inbox) if d != inbox]
    check(name, left == [], 'left in the inbox: %s' % left)

for f in failures:
    print('FAIL:', f)
if failures:
    sys.exit(1)
print('ok')
