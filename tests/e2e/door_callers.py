"""Twenty callers at once through socat on loopback, every one with the
same alias (so the same handle and the same file name), each confirming an
application with answers of their own: twenty whole files, each in its
caller's directory, none with another caller's answers. Prints the peak
resident memory of a door process."""
import glob
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(__file__))
from door_client import Board, SocketClient  # noqa: E402

CALLERS = 20
board = Board(sys.argv[1], b'1')
binary, inbox, doors = board.binary, board.inbox, board.doors


def peak_kb(pid):
    try:
        with open('/proc/%d/status' % pid) as f:
            for line in f:
                if line.startswith('VmHWM:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


errors = []
peaks = []
confirmed = threading.Barrier(CALLERS + 1, timeout=240)
lock = threading.Lock()


def cursor_at(col, row):
    return lambda s: s.cursor_visible and s.row == row - 1 and s.col == col - 1


def caller(n):
    c = SocketClient(board.port)
    try:
        c.wait('the title', lambda s: sum(ch != ' ' for r in s.cells for ch, _, _ in r) > 400, 120)
        c.send(' ')
        c.wait_text('view quilbex nfo', 120)
        c.send('\r')
        c.wait('the handle field', cursor_at(23, 13), 120)
        c.send('\r')
        c.wait('the abbreviation field', cursor_at(20, 14), 120)
        c.send('C%02d\r' % n)
        c.wait('the real name field', cursor_at(20, 15), 120)
        c.send('Caller number %02d\t' % n)
        c.wait('the age field', cursor_at(20, 16), 120)
        c.send('\x1b')
        c.wait_text('Are you done?', 120)
        c.send('\r')
        c.wait_text('view quilbex nfo', 120)
    except Exception as e:  # noqa: BLE001
        with lock:
            errors.append('caller %d: %s' % (n, e))
    confirmed.wait()  # all at the menu: the doors' peaks are read now
    confirmed.wait()
    try:
        c.send('\x1b')
        c.wait_text('Code by', 120)
    except Exception as e:  # noqa: BLE001
        with lock:
            errors.append('caller %d at the exit: %s' % (n, e))
    c.close()


threads = [threading.Thread(target=caller, args=(n,)) for n in range(1, CALLERS + 1)]
for t in threads:
    t.start()
confirmed.wait()
pids = doors()
peaks = [peak_kb(p) for p in pids]
confirmed.wait()
for t in threads:
    t.join()
board.stop()

files = glob.glob(os.path.join(inbox, '*', 'Zyx.QBX'))
if len(files) != CALLERS:
    errors.append('%d files, not %d: %s' % (len(files), CALLERS, sorted(os.listdir(inbox))))
seen = set()
for path in files:
    with open(path, 'rb') as f:
        text = f.read()
    lines = text.split(b'\r\n')
    if len(lines) != 40 or lines[2] != b'    > Zyx':
        errors.append('%s is not a whole application' % path)
        continue
    abbreviation, real_name = lines[4][6:], lines[6][6:]
    if real_name != b'Caller number ' + abbreviation[1:]:
        errors.append('%s has crossed answers: %r %r' % (path, abbreviation, real_name))
    seen.add(abbreviation)
if len(seen) != CALLERS and not errors:
    errors.append('answers of %d callers, not %d' % (len(seen), CALLERS))
print('door processes at the menu: %d; peak resident memory per caller: max %d KB, mean %d KB' %
      (len(pids), max(peaks or [0]), sum(peaks) // max(1, len(peaks))))
for e in errors:
    print('FAIL:', e)
if errors:
    sys.exit(1)
print('ok')
