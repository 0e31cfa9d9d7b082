// bbs_screen: the tests' model of an ANSI-BBS client (VtScreen with
// TerminalKind::AnsiBbs) behind a pipe, so that the door's tests written
// in Python see a caller's screen through the same model as the C++ tests.
// tests/support/bbs_screen.py drives it.
//
//   bbs_screen [COLUMNS ROWS]        (80 x 25 by default)
//
// Standard input: records of a 4-byte little-endian length and that many
// bytes the client received. After each record (and once at the start) it
// writes the screen as it stands, all numbers little-endian:
//   int32 columns, rows, cursor row, cursor column (0-based), cursor shown,
//         wrap scrolls, length of the replies, length of the new unknowns
//   the replies the client sends back (cursor position reports)
//   the sequences it did not know since the last record, each ending in \n
//   columns x rows cells, row by row: the code page 437 byte of each
//   then the foreground of each (0-15), then the background (0-7).
// It ends at the end of its input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "vt_screen.h"

namespace {

using qbx::test_support::TerminalKind;
using qbx::test_support::VtScreen;

void PutInt(std::string& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

bool ReadAll(void* buf, size_t n) { return n == 0 || std::fread(buf, 1, n, stdin) == n; }

}  // namespace

int main(int argc, char** argv) {
  const int columns = argc > 2 ? std::atoi(argv[1]) : 80;
  const int rows = argc > 2 ? std::atoi(argv[2]) : 25;
  if (columns <= 0 || rows <= 0) {
    std::fprintf(stderr, "usage: bbs_screen [COLUMNS ROWS]\n");
    return 2;
  }
  VtScreen screen(columns, rows, TerminalKind::AnsiBbs());
  size_t unknown_told = 0;
  std::string received;
  for (;;) {
    std::string replies = screen.TakeReplies();
    std::string unknown;
    for (; unknown_told < screen.unknown().size(); ++unknown_told) unknown += screen.unknown()[unknown_told] + "\n";
    std::string out;
    for (int v : {columns, rows, screen.row(), screen.col(), int{screen.cursor_visible()}, screen.wrap_scrolls,
                  static_cast<int>(replies.size()), static_cast<int>(unknown.size())})
      PutInt(out, v);
    out += replies;
    out += unknown;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        const char32_t ch = screen.At(c, r).ch;
        out.push_back(static_cast<char>(ch == U' ' ? ' ' : qbx::UnicodeToCp437(ch).value_or('?')));
      }
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) out.push_back(static_cast<char>(screen.At(c, r).fg.v));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) out.push_back(static_cast<char>(screen.At(c, r).bg.v));
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) return 1;

    unsigned char length[4];
    if (!ReadAll(length, 4)) return 0;
    const uint32_t n = length[0] | (length[1] << 8) | (length[2] << 16) | (uint32_t{length[3]} << 24);
    received.resize(n);
    if (!ReadAll(received.data(), n)) return 1;
    screen.Feed(received);
  }
}
