// Terminal input, first step: bytes in, tokens out, the same for any split.
#include "hosts/ansi/input_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qbx::term {
namespace {

// A token as a short word: kind, then what it holds; "+" marks alt, "p"
// pasted, "!" alone, "#" overflow.
std::string Describe(const Token& t) {
  // Indexed by the integer value of Token::Kind, so these names must stay in the enum's order.
  static constexpr const char* kKinds[] = {"text", "ctl", "esc", "csi", "ss3", "linux", "osc",
                                           "dcs",  "apc", "pm",  "sos", "paste{", "}paste"};
  std::string s = kKinds[static_cast<int>(t.kind)];
  // Only text, control and linux tokens print their code, in decimal. The bytes C3 A9 give
  // text:233, CR gives ctl:13, and the F1 form ESC [ [ A gives linux:65.
  if (t.kind == Token::Kind::Text || t.kind == Token::Kind::Control || t.kind == Token::Kind::LinuxFunction)
    s += ":" + std::to_string(static_cast<uint32_t>(t.ch));
  // The body comes before the final byte, so ESC [ 1 ; 5 A reads csi:1;5:A, and ESC O P, with no
  // body, reads ss3:P.
  if (!t.body.empty()) s += ":" + std::string(t.body);
  if (t.final != 0) s += std::string(":") + t.final;
  if (t.alt) s += "+";
  if (t.pasted) s += "p";
  if (t.alone) s += "!";
  if (t.overflow) s += "#";
  return s;
}

// Feeds the pieces, then flushes; the tokens as words.
std::string Tokens(const std::vector<std::string>& pieces) {
  InputTokenizer tokenizer;
  std::string out;
  // Words are joined by single spaces with none in front, so a stream that yields no token gives
  // "", as in the unfinished case.
  const TokenSink sink = [&](const Token& t) { out += (out.empty() ? "" : " ") + Describe(t); };
  for (const std::string& p : pieces) {
    tokenizer.Feed(p, sink);
    // After every piece, what is held back stays within one sequence's limit plus one byte, even
    // while an over-limit sequence is still arriving.
    EXPECT_LE(tokenizer.PendingBytes(), InputTokenizer::kMaxSequenceBytes + 1);
  }
  // Flush ends the input. A trailing lone ESC comes out as esc!, an unfinished sequence is
  // dropped, and nothing may stay pending.
  tokenizer.Flush(sink);
  EXPECT_EQ(tokenizer.PendingBytes(), 0u);
  return out;
}

std::string Times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  std::string expect;
};

const std::vector<Case> kCases = {
    {"text and controls", "a\r\x7f", "text:97 ctl:13 ctl:127"},
    {"utf-8, broken and stray bytes", "\xc3\xa9\xc3" "a\x80\xf0\x9f\x98\x80",
     "text:233 text:0 text:97 text:0 text:128512"},
    {"csi with parameters and a private marker", "\x1b[1;5A\x1b[?62;22c", "csi:1;5:A csi:?62;22:c"},
    {"ss3", "\x1bOP\x1bO5Q", "ss3:P ss3:5:Q"},
    {"osc with bel and st", "\x1b]4;1;rgb:0/0/0\x07\x1b]11;?\x1b\\", "osc:4;1;rgb:0/0/0 osc:11;?"},
    {"dcs, apc, pm, sos", "\x1bP1$r\x1b\\\x1b_Gi=1\x1b\\\x1b^x\x1b\\\x1bXy\x1b\\", "dcs:1$r apc:Gi=1 pm:x sos:y"},
    {"alt: esc and a key or a sequence", "\x1bx\x1b\r\x1b\x1b[A", "text:120+ ctl:13+ csi:A+"},
    {"esc esc is two", "\x1b\x1b", "esc esc!"},
    {"lone esc", "\x1b", "esc!"},
    {"linux console f1", "\x1b[[A", "linux:65"},
    {"rxvt shift form", "\x1b[5$", "csi:5:$"},
    {"a sequence broken by a control code", "\x1b[1;\r", "ctl:13"},
    {"a string broken by a new sequence", "\x1b]4;1\x1b[B", "csi:B"},
    {"unfinished at the end: dropped", "\x1b[1;", ""},
    {"csi past the limit", "\x1b[" + Times("1;", 200) + "m" + "a", "csi# text:97"},
    {"osc past the limit", "\x1b]2;" + Times("t", 300) + "\x1b\\" + "b", "osc# text:98"},
    {"a paste: esc, cr lf, sequences", "\x1b[200~a\r\n\x1bx\x1b[A\x1b[201~b",
     "paste{ text:97p ctl:13p escp text:120p csi:Ap }paste text:98"},
    {"a paste whose end never comes: a lone esc", "\x1b[200~a\x1b", "paste{ text:97p escp!"},
};

TEST(InputTokenizerTest, TokensOfEachKind) {
  // Each case is fed whole, as one read.
  for (const Case& c : kCases) EXPECT_EQ(Tokens({c.bytes}), c.expect) << c.name;
}

// A read may end anywhere: every split point, and byte by byte, gives the
// same tokens.
TEST(InputTokenizerTest, AnySplitGivesTheSameTokens) {
  for (const Case& c : kCases) {
    // The split point runs from 1 to size - 1, so neither piece is empty; a 3-byte case is split
    // after byte 1 and after byte 2.
    for (size_t at = 1; at < c.bytes.size(); ++at)
      EXPECT_EQ(Tokens({c.bytes.substr(0, at), c.bytes.substr(at)}), c.expect) << c.name << " split at " << at;
    std::vector<std::string> bytes;
    // Each byte becomes a piece of its own.
    for (char b : c.bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(Tokens(bytes), c.expect) << c.name << " byte by byte";
  }
}

// A string that never ends is never kept whole.
TEST(InputTokenizerTest, LongStringsAreNotKept) {
  InputTokenizer tokenizer;
  int tokens = 0;
  const TokenSink sink = [&](const Token&) { ++tokens; };
  tokenizer.Feed("\x1bP", sink);
  // 800,000 body bytes arrive in all, far past the limit, yet the pending count stays bounded at
  // every step and no token is given while the string is open.
  for (int i = 0; i < 100'000; ++i) {
    tokenizer.Feed("abcdefgh", sink);
    ASSERT_LE(tokenizer.PendingBytes(), InputTokenizer::kMaxSequenceBytes + 1);
  }
  EXPECT_EQ(tokens, 0);
  // The terminator closes the string, and exactly one token comes out for all of it.
  tokenizer.Feed("\x1b\\", sink);
  EXPECT_EQ(tokens, 1);
}

}  // namespace
}  // namespace qbx::term
