"""A BBS caller's screen and the clients that reach the door.

Screen models an ANSI-BBS terminal the way ANSI.SYS and its heirs draw:
code page 437 bytes, SGR 0/1/30-37/40-47 (bold makes the foreground
bright), CUP, CUU/CUD/CUF/CUB, ED 2, EL, CR, BS, LF (on the last row it
scrolls the screen), and the wrap that moves the cursor at once after
column 80 (scrolling at the bottom right: `scrolled` counts those, which the
door must never cause). Anything else fails the test. It answers the cursor
position report (CSI 6n), clamping the cursor to the screen as terminals do.

PtyClient runs a real client program (Debian's telnet) in a
pseudo-terminal of 80 x 25 whose output feeds a Screen; SocketClient is a
bare socket for many callers at once or a board's line (telnet commands
skipped).
"""
import fcntl
import os
import re
import select
import socket
import struct
import subprocess
import tempfile
import termios
import threading
import time


class ScreenError(AssertionError):
    pass


class Screen:
    def __init__(self, cols=80, rows=25):
        self.cols, self.rows = cols, rows
        self.cells = [[(' ', 7, 0)] * cols for _ in range(rows)]
        self.row = self.col = 0
        self.fg, self.bg, self.bold = 7, 0, False
        self.cursor_visible = True
        self.scrolled = 0
        self.replies = b''
        self.bytes = 0
        self.errors = []
        self._pending = b''

    def feed(self, data):
        self.bytes += len(data)
        data = self._pending + data
        self._pending = b''
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1B:
                m = re.compile(rb'\x1b\[([0-9;?]*)([@-~])').match(data, i)
                if not m:
                    if len(data) - i < 32 and not re.search(rb'[@-~]', data[i + 2:]):
                        self._pending = data[i:]
                        return
                    self.errors.append('unexpected escape %r' % data[i:i + 8])
                    i += 1
                    continue
                self._csi(m.group(1).decode(), chr(m.group(2)[0]))
                i = m.end()
            elif b == 0x0D:
                self.col = 0
                i += 1
            elif b == 0x0A:  # a line feed on the last row scrolls on purpose
                self._line_feed(counted=False)
                i += 1
            elif b == 0x08:
                self.col = max(0, self.col - 1)
                i += 1
            elif b < 0x20:
                self.errors.append('unexpected control %#x' % b)
                i += 1
            else:
                self._put(bytes([b]).decode('cp437'))
                i += 1

    def _line_feed(self, counted=True):
        if self.row == self.rows - 1:
            self.scrolled += counted
            self.cells = self.cells[1:] + [[(' ', self.fg, self.bg)] * self.cols]
        else:
            self.row += 1

    def _put(self, ch):
        fg = self.fg + (8 if self.bold else 0)
        self.cells[self.row][self.col] = (ch, fg, self.bg)
        self.col += 1
        if self.col == self.cols:  # ANSI-BBS: the wrap happens at once
            self.col = 0
            self._line_feed()

    def _csi(self, params, final):
        if params.startswith('?'):
            if params == '?25' and final in 'hl':
                self.cursor_visible = final == 'h'
            else:
                self.errors.append('unexpected private mode %s%s' % (params, final))
            return
        args = [int(p) if p else 0 for p in params.split(';')] if params else []
        arg = lambda k, d: args[k] if len(args) > k and args[k] > 0 else d
        if final in 'Hf':
            self.row = min(arg(0, 1), self.rows) - 1
            self.col = min(arg(1, 1), self.cols) - 1
        elif final == 'A':
            self.row = max(0, self.row - arg(0, 1))
        elif final == 'B':
            self.row = min(self.rows - 1, self.row + arg(0, 1))
        elif final == 'C':
            self.col = min(self.cols - 1, self.col + arg(0, 1))
        elif final == 'D':
            self.col = max(0, self.col - arg(0, 1))
        elif final == 'J' and arg(0, 0) == 2:
            self.cells = [[(' ', self.fg, self.bg)] * self.cols for _ in range(self.rows)]
            self.row = self.col = 0
        elif final == 'K':
            for c in range(self.col, self.cols):
                self.cells[self.row][c] = (' ', self.fg, self.bg)
        elif final == 'm':
            for v in args or [0]:
                if v == 0:
                    self.fg, self.bg, self.bold = 7, 0, False
                elif v == 1:
                    self.bold = True
                elif 30 <= v <= 37:
                    self.fg = v - 30
                elif 40 <= v <= 47:
                    self.bg = v - 40
                else:
                    self.errors.append('unexpected SGR %d' % v)
        elif final == 'n' and args == [6]:
            self.replies += b'\x1b[%d;%dR' % (self.row + 1, self.col + 1)
        else:
            self.errors.append('unexpected CSI %s%s' % (params, final))

    def text(self, row):  # 1-based
        return ''.join(c[0] for c in self.cells[row - 1])

    def dump(self):
        return '\n'.join(self.text(r) for r in range(1, self.rows + 1))

    def contains(self, s):
        return any(s in self.text(r) for r in range(1, self.rows + 1))

    def attr(self, col, row):  # (fg 0-15 ANSI order, bg 0-7)
        c = self.cells[row - 1][col - 1]
        return c[1], c[2]


class _Reader:
    """Feeds a Screen from a file descriptor on a thread of its own."""

    def __init__(self, screen, read, write):
        self.screen, self._read, self._write = screen, read, write
        self.lock = threading.Lock()
        self.closed = False
        self.raw = b''  # every byte read, in order (a plain caller's transcript)
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while True:
            data = self._read()
            if data is None:
                self.closed = True
                return
            with self.lock:
                self.raw += data
                self.screen.feed(data)
                replies, self.screen.replies = self.screen.replies, b''
            if replies:
                self._write(replies)

    def wait(self, what, condition, timeout=60):
        end = time.monotonic() + timeout
        while True:
            with self.lock:
                if condition(self.screen):
                    return
                if self.screen.errors:
                    raise ScreenError('%s: %s' % (what, self.screen.errors))
            if time.monotonic() > end:
                with self.lock:
                    raise ScreenError('waited in vain for %s; the screen:\n%s' % (what, self.screen.dump()))
            time.sleep(0.02)

    def wait_text(self, text, timeout=60):
        self.wait(repr(text), lambda s: s.contains(text), timeout)


class PtyClient(_Reader):
    def __init__(self, argv, cols=80, rows=25):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', rows, cols, 0, 0))
        env = dict(os.environ, TERM='ansi', LC_ALL='C')
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                                     env=env, close_fds=True)
        os.close(slave)

        def read():
            try:
                return os.read(self.master, 65536) or None
            except OSError:
                return None

        super().__init__(Screen(cols, rows), read, self.send)

    def send(self, data):
        if isinstance(data, str):
            data = data.encode('cp437')
        os.write(self.master, data)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


class SocketClient(_Reader):
    """A caller without a telnet program, on loopback to `port` or on a
    socket of its own (`sock`, one end of a socket pair): IAC commands are
    skipped, the screen gets the rest (the door's doubled FFh is never
    drawn)."""

    def __init__(self, port=None, sock=None):
        self.sock = sock or socket.create_connection(('127.0.0.1', port))
        self._iac = b''

        def read():
            try:
                data = self.sock.recv(65536)
            except OSError:
                return None
            if not data:
                return None
            data = self._iac + data
            out = bytearray()
            i = 0
            while i < len(data):
                if data[i] == 0xFF:
                    if i + 1 >= len(data) or (data[i + 1] in (251, 252, 253, 254) and i + 2 >= len(data)):
                        break
                    if data[i + 1] == 0xFF:
                        out.append(0xFF)
                        i += 2
                    elif data[i + 1] in (251, 252, 253, 254):
                        i += 3
                    else:
                        i += 2
                    continue
                out.append(data[i])
                i += 1
            self._iac = data[i:]
            return bytes(out)

        super().__init__(Screen(), read, self.send)

    def send(self, data):
        if isinstance(data, str):
            data = data.encode('cp437')
        self.sock.sendall(data)

    def close(self):
        self.sock.close()


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class Board:
    """A board's side of a test: a temporary directory with an inbox and a
    DOOR32.SYS for telnet on the socket the door inherits as handle 0
    (socat's EXEC gives it as standard input and output), and socat
    listening on a loopback port, one door per caller."""

    def __init__(self, binary, node=b'1'):
        self.binary = os.path.abspath(binary)
        self.tmp = tempfile.mkdtemp(prefix='qbx-door-')
        self.inbox = os.path.join(self.tmp, 'inbox')
        os.mkdir(self.inbox)
        drop = os.path.join(self.tmp, 'door32.sys')
        with open(drop, 'wb') as f:
            f.write(b'\r\n'.join([b'2', b'0', b'38400', b'Cold Static BBS', b'7', b'Zoe Ann', b'Zyx', b'20', b'30',
                                  b'1', node]) + b'\r\n')
        self.server = Server('%s --door %s --inbox %s' % (self.binary, drop, self.inbox), self.tmp)
        self.port = self.server.port

    def doors(self):
        """This board's door processes still running."""
        found = []
        for pid in os.listdir('/proc'):
            if pid.isdigit():
                try:
                    with open('/proc/%s/cmdline' % pid, 'rb') as f:
                        cmd = f.read()
                except OSError:
                    continue
                if cmd.startswith(self.binary.encode()) and self.inbox.encode() in cmd:
                    found.append(int(pid))
        return found

    def stop(self):
        self.server.stop()
        for pid in self.doors():
            os.kill(pid, 9)


class Server:
    """socat listening on a loopback port, one door process per caller."""

    def __init__(self, command, cwd):
        self.port = free_port()
        self.proc = subprocess.Popen(
            ['socat', 'TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr,fork,backlog=64' % self.port, 'EXEC:%s' % command],
            cwd=cwd, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # its notes on each door's exit
        # Listening, as the kernel sees it (a trial connection would start
        # a door).
        end = time.monotonic() + 30
        while time.monotonic() < end:
            with open('/proc/net/tcp') as f:
                if any(l.split()[1].endswith(':%04X' % self.port) and l.split()[3] == '0A' for l in f.readlines()[1:]):
                    return
            time.sleep(0.05)
        raise RuntimeError('socat did not listen')

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
