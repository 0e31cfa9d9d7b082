#!/usr/bin/env python3
"""Bytes the door sends a BBS caller, beside the terminal host's for the
same steps, as a Markdown table (bench/run appends it to its report); then
the door with 1, 20 and 50 callers at once: how soon each sees its first
screen, and the CPU each takes at rest in the info screen.

The door runs on one end of a socket pair (a caller on standard input and
output, DOOR32.SYS comm type 0, no telnet), this script on the other,
answering the screen-size probe as an 80 x 25 client. The terminal host
runs in a pseudo-terminal of 80 x 25 (TERM=xterm-256color,
COLORTERM=truecolor, no palette answers: its costliest colours). A step's
bytes are everything sent from the key until the output has been quiet for
0.4 s.
    bench/door_bench.py [--idle SECONDS] [path/to/quilbex-apply]
"""
import os
import selectors
import pty
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import time

QUIET = 0.4
IDLE = 3.0
_args = sys.argv[1:]
for _flag in ('--idle', '--runs'):  # bench/run's; the byte figures keep their 3 runs
    if _flag in _args:
        if _flag == '--idle':
            IDLE = max(0.5, float(_args[_args.index(_flag) + 1]))
        del _args[_args.index(_flag):_args.index(_flag) + 2]
program = os.path.abspath(_args[0] if _args else 'build/quilbex-apply')
tmp = tempfile.mkdtemp(prefix='qbx-door-bench-')
inbox = os.path.join(tmp, 'inbox')
os.mkdir(inbox)
drop = os.path.join(tmp, 'door32.sys')
with open(drop, 'wb') as f:
    f.write(b'\r\n'.join([b'0', b'0', b'2400', b'Bench BBS', b'1', b'Bench', b'', b'10', b'30', b'1', b'1']) + b'\r\n')


class Door:
    def __init__(self):
        self.ours, theirs = socket.socketpair()
        self.proc = subprocess.Popen([program, '--door', drop, '--inbox', inbox], stdin=theirs, stdout=theirs,
                                     stderr=subprocess.DEVNULL, cwd=tmp)
        theirs.close()
        self.fd = self.ours.fileno()

    def write(self, b):
        self.ours.sendall(b)

    def answer(self, data):
        if b'\x1b[6n' in data:
            self.write(b'\x1b[25;80R')

    def close(self):
        self.ours.close()
        self.proc.wait()


class Terminal:
    def __init__(self):
        pid, self.fd = pty.fork()
        if pid == 0:
            os.chdir(tmp)
            env = dict(os.environ, TERM='xterm-256color', COLORTERM='truecolor', LC_ALL='C.UTF-8')
            os.execve(program, [program], env)
        import fcntl
        import struct
        import termios
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack('HHHH', 25, 80, 0, 0))
        self.pid = pid

    def write(self, b):
        os.write(self.fd, b)

    def answer(self, data):
        pass

    def close(self):
        os.close(self.fd)
        os.waitpid(self.pid, 0)


def quiet_bytes(s, first_wait=5.0, chunks=None):
    """Reads until the output has been quiet for QUIET seconds; `chunks`
    gets (time, bytes) of each read."""
    got = b''
    deadline = time.monotonic() + first_wait
    while True:
        timeout = QUIET if got else max(0.0, deadline - time.monotonic())
        r, _, _ = select.select([s.fd], [], [], timeout)
        if not r:
            return got
        try:
            data = os.read(s.fd, 65536)
        except OSError:
            return got
        if not data:
            return got
        s.answer(data)
        got += data
        if chunks is not None:
            chunks.append((time.monotonic(), data))


def first_frame_bytes(chunks):
    """The bytes up to the first pause of a frame time (14 ms) after the
    screen was cleared: the first frame; the rest is the fade."""
    total, cleared, last = 0, False, None
    for at, data in chunks:
        if cleared and last is not None and at - last > 0.014:
            return total
        total += len(data)
        cleared |= b'\x1b[2J' in data
        last = at
    return total


def run(kind):
    s = kind()
    fig = {}
    chunks = []
    fig['first'] = len(quiet_bytes(s, chunks=chunks))
    fig['fade'] = fig['first'] - first_frame_bytes(chunks)
    s.write(b' ')
    fig['menu'] = len(quiet_bytes(s))
    s.write(b'\r')
    fig['form'] = len(quiet_bytes(s))
    s.write(b'a')
    fig['typed_first'] = len(quiet_bytes(s))
    s.write(b'b')
    fig['typed'] = len(quiet_bytes(s))
    s.write(b'\x1b[6~')
    fig['page'] = len(quiet_bytes(s))
    s.close()
    # The info screen: one tap of Down scrolls a row.
    s = kind()
    quiet_bytes(s)
    s.write(b' ')
    quiet_bytes(s)
    s.write(b'\x1b[B\x1b[B\r')
    quiet_bytes(s)
    s.write(b'\x1b[B')
    fig['scroll'] = len(quiet_bytes(s))
    s.close()
    return fig


RUNS = 3
door = [run(Door) for _ in range(RUNS)]
term = [run(Terminal) for _ in range(RUNS)]
med = lambda runs, k: statistics.median(r[k] for r in runs)

rows = [
    ('First screen: start until the title stands, the fade included', 'first'),
    ('The fade: what follows the first frame until the title stands', 'fade'),
    ('Menu drawn over the title', 'menu'),
    ('Artist form page 1 drawn over the menu', 'form'),
    ('Typed character, first in the field', 'typed_first'),
    ('Typed character, cursor in place', 'typed'),
    ('Page change (artist form page 1 → 2, PgDn)', 'page'),
    ('One-row scroll (a tap of Down, info screen)', 'scroll'),
]
print('Serving a BBS caller (`--door`): the bytes the door sends for the same')
print('steps as the terminal host (24-bit colour, the palette unanswered, so')
print('its fade repaints), medians of %d runs. The door draws code page 437' % RUNS)
print('bytes in 16 colours, and its fade is a few coarse steps; with no scroll')
print('region in ANSI.SYS it scrolls the whole screen by a line feed.\n')
print('| Figure | door | terminal host |')
print('|---|--:|--:|')
for name, key in rows:
    print('| %s | %d B | %d B |' % (name, med(door, key), med(term, key)))
first = med(door, 'first')
print('\nAt 2400 bytes a second (a modem-speed caller) the door\'s first screen')
print('takes %.1f s to arrive (goal: readable in under 4 s, at most 9600 B).' % (first / 2400))


# ------------------------------------------------------------------ callers

CALLERS = (1, 20, 50)


def cpu_ns(pid):
    """CPU time of the process so far, in ns (the scheduler's own count)."""
    with open(f'/proc/{pid}/schedstat') as f:
        return int(f.read().split()[0])


class Caller:
    """A caller of a door started now: its bytes with their times."""

    def __init__(self):
        self.door = Door()
        self.started = time.monotonic()
        self.chunks = []
        self.ours = self.door.ours
        self.ours.setblocking(False)

    def take(self):
        try:
            data = self.ours.recv(65536)
        except BlockingIOError:
            return
        if data:
            self.door.answer(data)
            self.chunks.append((time.monotonic(), data))

    def first_screen_ms(self):
        """From the start until the first frame stood whole: its last bytes
        before the first pause of a frame time (14 ms) after the clear."""
        cleared, last = False, None
        for at, data in self.chunks:
            if cleared and last is not None and at - last > 0.014:
                break
            cleared |= b'\x1b[2J' in data
            last = at
        return (last - self.started) * 1000 if cleared and last else None

    def received_since(self, n):
        return sum(len(d) for _, d in self.chunks[n:])


def pump(callers, seconds, until=None):
    """Reads every caller's line for `seconds`, or until `until()` holds."""
    sel = selectors.DefaultSelector()
    for c in callers:
        sel.register(c.ours, selectors.EVENT_READ, c)
    end = time.monotonic() + seconds
    try:
        while time.monotonic() < end and not (until and until()):
            for key, _ in sel.select(max(0.0, min(0.05, end - time.monotonic()))):
                key.data.take()
    finally:
        sel.close()


def pump_quiet(callers, quiet, limit):
    """Reads until no caller has sent anything for `quiet` seconds."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        before = sum(len(c.chunks) for c in callers)
        pump(callers, quiet)
        if sum(len(c.chunks) for c in callers) == before:
            return


def crowd(n):
    """n callers at once: each one's first screen; then all of them in the
    info screen, at rest, and the CPU each takes over IDLE seconds."""
    callers = [Caller() for _ in range(n)]
    try:
        pump(callers, 10.0, until=lambda: all(c.first_screen_ms() is not None and
                                              time.monotonic() - c.chunks[-1][0] > 0.05 for c in callers))
        firsts = sorted(c.first_screen_ms() or float('inf') for c in callers)
        pump_quiet(callers, QUIET, 30.0)  # the fades end
        for keys in (b' ', b'\x1b[B\x1b[B\r'):
            for c in callers:
                c.door.write(keys)
            pump_quiet(callers, QUIET, 30.0)
        pids = [c.door.proc.pid for c in callers]
        sent = [len(c.chunks) for c in callers]
        t0, cpu0 = time.monotonic(), [cpu_ns(p) for p in pids]
        pump(callers, IDLE)
        elapsed = time.monotonic() - t0
        cpu = [100.0 * (cpu_ns(p) - c0) / 1e9 / elapsed for p, c0 in zip(pids, cpu0)]
        quiet_bytes = sum(c.received_since(k) for c, k in zip(callers, sent))
        return {'first_median': statistics.median(firsts), 'first_max': firsts[-1],
                'rest_each': statistics.mean(cpu), 'rest_all': sum(cpu), 'rest_bytes': quiet_bytes}
    finally:
        for c in callers:
            c.door.close()


crowds = {n: crowd(n) for n in CALLERS}
print()
print('The door with 1, 20 and 50 callers at once, each on a socket pair of its')
print('own, all started together: from each start until its first frame stood')
print('whole (the size probe answered at once), and the CPU each door takes')
print('while every caller sits in the info screen, over %g s, in %% of one core.' % IDLE)
print('Load average %.2f when the runs ended.\n' % os.getloadavg()[0])
print('| Figure | ' + ' | '.join('%d caller%s' % (n, '' if n == 1 else 's') for n in CALLERS) + ' | Goal |')
print('|---|' + '--:|' * len(CALLERS) + '---|')
print('| First screen, median | ' + ' | '.join('%.1f ms' % crowds[n]['first_median'] for n in CALLERS) + ' |  |')
print('| First screen, the last caller\'s | ' + ' | '.join('%.1f ms' % crowds[n]['first_max'] for n in CALLERS) + ' |  |')
missed = any(round(crowds[n]['rest_each'], 2) > 0 for n in CALLERS)
print('| CPU at rest in the info screen, each caller | ' +
      ' | '.join('%.2f %%' % crowds[n]['rest_each'] for n in CALLERS) + ' | 0%s |' % (' (missed)' if missed else ''))
print('| CPU at rest in the info screen, all callers | ' +
      ' | '.join('%.2f %%' % crowds[n]['rest_all'] for n in CALLERS) + ' |  |')
print('| Bytes sent at rest, all callers | ' + ' | '.join('%d B' % crowds[n]['rest_bytes'] for n in CALLERS) + ' | 0 |')
