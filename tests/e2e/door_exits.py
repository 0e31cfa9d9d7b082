"""Every way a door call ends early, with its exit code and what the caller
or the sysop reads: the door on one end of a socket pair, this script on the
other as the caller's client."""
import os
import socket
import subprocess
import sys
import tempfile

binary = os.path.abspath(sys.argv[1])
tmp = tempfile.mkdtemp(prefix='qbx-exits-')
inbox = os.path.join(tmp, 'inbox')
os.mkdir(inbox)


def door32(emulation=b'1', minutes=b'30'):
    path = os.path.join(tmp, 'door32-%d.sys' % len(os.listdir(tmp)))
    with open(path, 'wb') as f:
        f.write(b'\n'.join([b'0', b'0', b'38400', b'Cold Static BBS', b'7', b'Zoe Ann', b'Zyx', b'20', minutes,
                            emulation, b'2']) + b'\n')
    return path


def call(args, size=b'25;80', then=b'', close=False, close_on=None, first=b''):
    """Runs the door; sends `first` at once; answers its size probe with
    `size` (None: no answer), sends `then`, closes the line if `close`, or
    once `close_on` has been sent. Returns (code, caller's bytes, stderr)."""
    ours, theirs = socket.socketpair()
    proc = subprocess.Popen([binary] + args, stdin=theirs, stdout=theirs, stderr=subprocess.PIPE, cwd=tmp)
    theirs.close()
    if first:
        ours.sendall(first)
    seen = b''
    answered = False
    while True:
        data = ours.recv(65536)
        if not data:
            break
        seen += data
        if not answered and b'\x1b[6n' in seen:
            answered = True
            if size is not None:
                ours.sendall(b'\x1b[' + size + b'R' + then)
            if close:
                ours.shutdown(socket.SHUT_WR)
        if close_on and close_on in seen:
            close_on = None
            ours.shutdown(socket.SHUT_WR)
    code = proc.wait()
    err = proc.stderr.read().decode()
    ours.close()
    return code, seen, err


failures = []


def check(name, cond, detail):
    if not cond:
        failures.append('%s: %s' % (name, detail))


cases = [
    # name, args, size, then, close, code, in caller's bytes, in stderr
    ('missing drop file', ['--door', 'nowhere.sys', '--inbox', inbox], None, b'', False, 1, b'',
     'cannot read the drop file nowhere.sys'),
    ('no inbox', ['--door', door32()], None, b'', False, 1, b'', 'need --inbox'),
    ('inbox missing', ['--telnet', '--inbox', 'nope'], None, b'', False, 1, b'', 'the inbox nope is not a directory'),
    ('bad argument', ['--dor', 'x'], None, b'', False, 2, b'', "unknown option '--dor'"),
    ('screen too small', ['--telnet', '--inbox', inbox], b'24;80', b'', False, 13,
     b'needs a screen of 80 x 25; yours is 80 x 24', ''),
    ('line dropped', ['--door', door32(), '--inbox', inbox], b'25;80', b'', True, 10, b'', ''),
    ('idle', ['--door', door32(), '--inbox', inbox, '--idle', '0.02'], b'25;80', b'', False, 12,
     b'No key for too long', ''),
    # Boards write 9999 minutes for "no limit": a day, and the call goes on.
    ('9999 minutes left', ['--door', door32(minutes=b'9999'), '--inbox', inbox], b'25;80', b'', True, 10, b'', ''),
    # A broken line is shown escaped and cut, never as it is.
    ('escapes in the drop file', ['--door', door32(minutes=b'\x1b]0;owned\x07' + b'9' * 60000), '--inbox', inbox],
     None, b'', False, 1, b'', 'line 9 (minutes left): "\\x1b]0;owned\\x07' + '9' * 30 + '"... (60010 bytes) is not'),
]
for name, args, size, then, close, code, shown, said in cases:
    got_code, seen, err = call(args, size, then, close)
    check(name, got_code == code, 'exit code %d, not %d (stderr %r)' % (got_code, code, err))
    check(name, shown in seen, '%r not shown to the caller' % shown)
    check(name, said in err, '%r not on stderr: %r' % (said, err[:300]))
    check(name, len(err) < 4000 and not any(c in err for c in '\x1b\x07'), 'stderr: %r' % err[:300])

# A caller without ANSI gets the questions as lines of text, never a
# probe or an escape: quitting at once shows the exit lines.
got_code, seen, err = call(['--door', door32(emulation=b'0'), '--inbox', inbox], size=None, first=b'4\r')
check('ascii caller', got_code == 0 and b'1. apply for artist\r\n' in seen and b'Code by : mrk/quilbex\r\n' in seen
      and b'\x1b' not in seen, (got_code, seen))
# Its line dropped, or idle: the same ends as on the screen.
got_code, seen, err = call(['--door', door32(emulation=b'0'), '--inbox', inbox], size=None, close_on=b'1 to 4: ')
check('ascii caller, line dropped', got_code == 10, (got_code, err))
got_code, seen, err = call(['--door', door32(emulation=b'0'), '--inbox', inbox, '--idle', '0.02'], size=None)
check('ascii caller, idle', got_code == 12 and b'\r\nNo key for too long. Back to the board.\r\n' in seen
      and b'\x1b' not in seen, (got_code, seen[-200:]))
# DOOR.SYS on standard input and output, with 2 seconds left.
door_sys = os.path.join(tmp, 'DOOR.SYS')
with open(door_sys, 'wb') as f:
    lines = [b'0'] * 52
    lines[0], lines[1], lines[3], lines[9], lines[17], lines[18], lines[19] = (
        b'COM0:', b'2400', b'3', b'Rick Rolle', b'2', b'0', b'GR')
    f.write(b'\r\n'.join(lines) + b'\r\n')
got_code, seen, err = call(['--door', door_sys, '--inbox', inbox, '--idle', '0'])
check('time up', got_code == 11 and b'Your time on the board is up' in seen, (got_code, err))
# A client that never reports its size is drawn for 80 x 25 after a while.
got_code, seen, err = call(['--door', door32(), '--inbox', inbox], size=None, close_on=b'\x1b[2J')
check('no size reply', got_code == 10 and b'\x1b[2J' in seen, (got_code, err))
# No caller ever left a directory behind.
check('inbox', os.listdir(inbox) == [], os.listdir(inbox))

for f in failures:
    print('FAIL:', f)
if failures:
    sys.exit(1)
print('ok')
