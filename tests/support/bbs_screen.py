"""A BBS caller's screen for the door's tests: the tests' one model of an
ANSI-BBS client (VtScreen in tests/support/vt_screen.h, played as
ANSI.SYS and its heirs draw), run as the helper program bbs_screen, whose
path the test is given in the environment (QBX_BBS_SCREEN; ctest sets it).

The client takes code page 437 bytes, SGR 0/1/30-37/40-47 (bold makes the
foreground bright), CUP, CUU/CUD/CUF/CUB, ED 2, EL, CR, BS, LF (on the
last row it scrolls the screen), and the wrap that moves the cursor at
once after the last column (scrolling at the bottom right: `scrolled`
counts those, which the door must never cause). Anything else lands in
`errors`. It answers the cursor position report (CSI 6n) in `replies`.

Cells are (character, foreground 0-15, background 0-7); the characters
are decoded with Python's own cp437 codec.
"""
import os
import struct
import subprocess

_HEADER = struct.Struct('<8i')


class Screen:
    def __init__(self, cols=80, rows=25):
        tool = os.environ.get('QBX_BBS_SCREEN')
        if not tool:
            raise RuntimeError('QBX_BBS_SCREEN names no bbs_screen program (ctest sets it)')
        self._proc = subprocess.Popen([tool, str(cols), str(rows)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.replies = b''
        self.bytes = 0
        self.errors = []
        self._read_state()

    def feed(self, data):
        self.bytes += len(data)
        self._proc.stdin.write(struct.pack('<I', len(data)) + data)
        self._proc.stdin.flush()
        self._read_state()

    def close(self):
        if self._proc.poll() is None:
            self._proc.stdin.close()
            self._proc.wait()

    def _read(self, n):
        data = b''
        while len(data) < n:
            more = self._proc.stdout.read(n - len(data))
            if not more:
                raise RuntimeError('bbs_screen ended (status %s)' % self._proc.poll())
            data += more
        return data

    def _read_state(self):
        (self.cols, self.rows, self.row, self.col, shown, self.scrolled, n_replies,
         n_unknown) = _HEADER.unpack(self._read(_HEADER.size))
        self.cursor_visible = bool(shown)
        self.replies += self._read(n_replies)
        self.errors += ['unknown to the client: %r' % s for s in self._read(n_unknown).decode('latin-1').splitlines()]
        n = self.cols * self.rows
        cells = self._read(3 * n)
        self._chars = cells[:n].decode('cp437')
        self._fg, self._bg = cells[n:2 * n], cells[2 * n:]
        self._cells = None

    @property
    def cells(self):
        """Rows of (character, foreground, background)."""
        if self._cells is None:
            c = self.cols
            self._cells = [list(zip(self._chars[r * c:(r + 1) * c], self._fg[r * c:(r + 1) * c],
                                    self._bg[r * c:(r + 1) * c])) for r in range(self.rows)]
        return self._cells

    def text(self, row):  # 1-based
        return self._chars[(row - 1) * self.cols:row * self.cols]

    def dump(self):
        return '\n'.join(self.text(r) for r in range(1, self.rows + 1))

    def contains(self, s):
        return any(s in self.text(r) for r in range(1, self.rows + 1))

    def attr(self, col, row):  # (fg 0-15 ANSI order, bg 0-7)
        i = (row - 1) * self.cols + col - 1
        return self._fg[i], self._bg[i]
