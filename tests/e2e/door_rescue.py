"""When the inbox cannot take a door caller's application, nothing is lost:
the real binary on a socket pair, run as a plain user (nobody, when the
suite runs as root) wherever access rules matter.

The call ends as before, with the run-time error report and its number as
the exit code; the caller is told on the next line that the board kept the
answers (never where); the sysop's log -- standard error -- names the copy
in one line. The copy lands in the rescue directory beside the inbox
(<inbox>-rescue/<the caller's directory>/), else in the state directory.

- the inbox made read-only during the call: kept beside it;
- the inbox removed during the call: kept beside it, the directory made;
- the inbox's file system full: kept in the state directory (as root, on a
  small tmpfs; skipped where no file system can be mounted);
- nowhere to keep it: the caller and the log say so.
"""
import os
import pwd
import re
import shutil
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from door_client import ScreenError, SocketClient  # noqa: E402

LIMIT = 60
root = os.geteuid() == 0
plain = pwd.getpwnam('nobody') if root else pwd.getpwuid(os.geteuid())
tmp = tempfile.mkdtemp(prefix='qbx-rescue-')
os.chmod(tmp, 0o711)
# A copy the plain user can run wherever the build directory lies.
binary = os.path.join(tmp, 'quilbex-apply')
shutil.copy(sys.argv[1], binary)
os.chmod(binary, 0o755)
drop = os.path.join(tmp, 'door32.sys')
with open(drop, 'wb') as f:
    f.write(b'\r\n'.join([b'0', b'0', b'38400', b'Cold Static BBS', b'7', b'Zoe Ann', b'Zyx', b'20', b'30', b'1',
                          b'3']) + b'\r\n')
os.chmod(drop, 0o644)
KEPT = 'Cold Static BBS kept your answers; its sysop will pass them on.'
NOT_KEPT = 'Your answers could not be kept; please apply again later.'

failures = []


def check(name, cond, detail):
    if not cond:
        failures.append('%s: %s' % (name, detail))


def directory(path, owner=True, mode=0o755):
    os.makedirs(path, exist_ok=True)
    if owner and root:
        os.chown(path, plain.pw_uid, plain.pw_gid)
    os.chmod(path, mode)
    return path


def cursor_at(col, row):
    return lambda s: s.cursor_visible and s.row == row - 1 and s.col == col - 1


def call(name, inbox, state, before_yes, as_plain=True):
    """Confirms an application (the alias as the handle) with `before_yes`
    done at the prompt: (exit code, the caller's screen rows, stderr)."""
    ours, theirs = socket.socketpair()
    run_as = ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups', '--'] if root and as_plain else []
    env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'LC_ALL': 'C', 'XDG_STATE_HOME': state}
    proc = subprocess.Popen(run_as + [binary, '--door', drop, '--inbox', inbox], stdin=theirs, stdout=theirs,
                            stderr=subprocess.PIPE, cwd=tmp, env=env)
    theirs.close()
    c = SocketClient(sock=ours)
    code, rows, err = None, [], ''
    try:
        c.wait('the title', lambda s: sum(ch != ' ' for r in s.cells for ch, _, _ in r) > 400)
        c.send(' ')
        c.wait_text('view quilbex nfo')
        c.send('\r')
        c.wait('the handle field', cursor_at(23, 13))
        c.send('\x1b')
        c.wait_text('Are you done?')
        before_yes()
        c.send('\r')
        code = proc.wait(timeout=LIMIT)
        c.wait('the end of the line', lambda s: c.closed)
        with c.lock:
            rows = [c.screen.text(r).rstrip() for r in range(1, 26)]
    except (ScreenError, subprocess.TimeoutExpired) as e:
        failures.append('%s: %s' % (name, e))
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        err = proc.stderr.read().decode(errors='replace')
        c.close()
    return code, rows, err


def expect(name, result, code, said, kept_at, inbox):
    """The report, then `said`; one line on stderr naming `kept_at` (None:
    nothing kept); the whole application there; nothing left in the inbox."""
    got_code, rows, err = result
    check(name, got_code == code, 'exit code %s, not %d (stderr %r)' % (got_code, code, err))
    at = next((i for i, r in enumerate(rows) if r.startswith('Runtime error %03d at ' % code)), None)
    check(name, at is not None and at + 1 < len(rows) and rows[at + 1] == said,
          'the report and then %r: %s' % (said, '\n'.join(rows)))
    check(name, not any('/' in r for r in rows[at or 0:]), 'a path shown to the caller: %s' % rows)
    lines = err.splitlines()
    if kept_at:
        check(name, lines == ['quilbex-apply: the answers are kept in ' + kept_at], 'stderr %r' % err)
        try:
            with open(kept_at, 'rb') as f:
                data = f.read()
            check(name, data.startswith(b'applying for artist : \r\nhandle\r\n    > Zyx\r\n') and
                  data.count(b'\r\n') == 39, 'the kept file: %r' % data[:80])
        except OSError as e:
            failures.append('%s: %s' % (name, e))
    else:
        check(name, len(lines) == 1 and lines[0].startswith(
            'quilbex-apply: the answers could not be kept elsewhere either: '), 'stderr %r' % err)
    if os.path.isdir(inbox):
        check(name, os.listdir(inbox) == [], 'left in the inbox: %s' % os.listdir(inbox))


def caller_directory(rescue):
    """The one directory in `rescue`, named as the caller's in the inbox."""
    names = os.listdir(rescue) if os.path.isdir(rescue) else []
    return os.path.join(rescue, names[0]) if len(names) == 1 else os.path.join(rescue, '(%s)' % names)


# No state directory to be had anywhere below: a file stands where it
# would be made.
blocked = os.path.join(tmp, 'blocked')
with open(blocked, 'w') as f:
    f.write('x')
blocked_state = os.path.join(blocked, 'state')

# ------------------------------------------------------------ read-only
base = directory(os.path.join(tmp, 'read-only'), owner=False)
inbox = directory(os.path.join(base, 'inbox'))
rescue = directory(os.path.join(base, 'inbox-rescue'))  # made by the sysop, as the docs say
result = call('read-only inbox', inbox, blocked_state, lambda: os.chmod(inbox, 0o555))
os.chmod(inbox, 0o755)
expect('read-only inbox', result, 5, KEPT, os.path.join(caller_directory(rescue), 'Zyx.QBX'), inbox)
check('read-only inbox', re.fullmatch(r'\d{8}-\d{6}-n3-\d+', os.path.basename(caller_directory(rescue))),
      os.listdir(rescue))

# -------------------------------------------------------------- removed
base = directory(os.path.join(tmp, 'removed'))  # the plain user may make the rescue directory here
inbox = directory(os.path.join(base, 'inbox'))
result = call('removed inbox', inbox, blocked_state, lambda: os.rename(inbox, inbox + '.gone'))
expect('removed inbox', result, 3, KEPT, os.path.join(caller_directory(os.path.join(base, 'inbox-rescue')), 'Zyx.QBX'),
       inbox)
check('removed inbox', os.listdir(inbox + '.gone') == [], os.listdir(inbox + '.gone'))

# ------------------------------------------------------------ nowhere
base = directory(os.path.join(tmp, 'nowhere'), owner=False)
inbox = directory(os.path.join(base, 'inbox'))
result = call('nowhere to keep them', inbox, blocked_state, lambda: os.chmod(inbox, 0o555))
os.chmod(inbox, 0o755)
expect('nowhere to keep them', result, 5, NOT_KEPT, None, inbox)

# ----------------------------------------------------------------- full
full = directory(os.path.join(tmp, 'full'), owner=False)
mounted = subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=256k,mode=0755', 'tmpfs', full],
                         capture_output=True, text=True) if root else None
if not mounted or mounted.returncode != 0:
    print('skip: the full file system (no tmpfs to be mounted here: %s)' %
          (mounted.stderr.strip() if mounted else 'not root'))
else:
    try:
        inbox = directory(os.path.join(full, 'inbox'))
        state = directory(os.path.join(tmp, 'full-state'))

        def fill():
            fd = os.open(os.path.join(full, 'filler'), os.O_WRONLY | os.O_CREAT, 0o644)
            try:
                while os.write(fd, b'\0' * 4096):
                    pass
            except OSError:
                pass
            os.close(fd)
        result = call('full file system', inbox, state, fill, as_plain=False)
        expect('full file system', result, 101, KEPT, os.path.join(state, 'quilbex-apply', 'Zyx.QBX'), inbox)
    finally:
        subprocess.run(['umount', full])

for f in failures:
    print('FAIL:', f)
shutil.rmtree(tmp, ignore_errors=True)
if failures:
    sys.exit(1)
print('ok')
