"""The clients that reach the door, each with a caller's screen (Screen,
the tests' model of an ANSI-BBS client: tests/support/bbs_screen.py).

PtyClient runs a real client program (Debian's telnet) in a
pseudo-terminal of 80 x 25 whose output feeds a Screen; SocketClient is a
bare socket for many callers at once or a board's line (telnet commands
skipped).
"""
import fcntl
import os
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from bbs_screen import Screen  # noqa: E402


class ScreenError(AssertionError):
    pass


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
                with self.lock:
                    self.closed = True
                    self.screen.close()  # what it shows stays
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
