// EditField on the scripted host, driven by random keys.
//
// The input chooses the field (column, row and N within the callers' rules:
// column + N - 1 <= 80, N 1..255), the initial value, fill, mask, allowed
// set, initial cursor index (-1 and up) and insert mode; the rest is keys:
// a byte is a character, a 0 byte and the byte after it an extended key.
// Whenever editing ends, EditField is called again on its result with the
// remaining keys, as the forms do.
//
// A small model of the key table follows the keys. Before every key is read
// (ScriptedHost::on_wait), and when editing ends, checked:
// - the text is at most N long, the cursor index at most N - 1 and at most
//   the length, and the hardware cursor stands, shown, on column + index;
// - the field's cells show the text (or the mask) then the fill character,
//   in attribute 08h; no cell outside the field has changed, nor the
//   console's attribute;
// - editing ends on the first exit key and on no other, with that exit key,
//   returns the text (after Esc the initial text cut to N), and the key that
//   ends it changes nothing on the screen.
// A few calls break the callers' rules (any column, row, N and index): then
// nothing may crash and the result is still at most 255 characters long.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "forms/field_editor.h"
#include "hosts/scripted/scripted_host.h"
#include "platform/pc.h"
#include "fuzz_check.h"

using qbx::CharSet;
using qbx::TextCell;

namespace {

constexpr uint8_t kFieldAttribute = 0x08;
constexpr uint8_t kConsoleAttribute = 0x1F;  // must stay as it is

struct Key {
  uint8_t first;
  uint8_t scan;  // only for first == 0
};

struct Field {
  int column, row, n, cursor;
  std::string fill, mask;
  CharSet allowed;
  uint8_t insert;
};

using Screen = std::vector<TextCell>;

Screen TakeScreen() { return Screen(&qbx::VideoText[0][0], &qbx::VideoText[0][0] + qbx::kScreenColumns * qbx::kScreenRows); }

// The codes the editor acts on, from the keyboard model.
constexpr int kCtrlY = qbx::BiosWord(qbx::PcKey::Y, qbx::kModCtrl) & 0xFF;
constexpr int kBackspace = qbx::BiosWord(qbx::PcKey::Backspace) & 0xFF;
constexpr int kHome = qbx::ExtendedCode(qbx::PcKey::Home);
constexpr int kLeft = qbx::ExtendedCode(qbx::PcKey::Left);
constexpr int kRight = qbx::ExtendedCode(qbx::PcKey::Right);
constexpr int kEnd = qbx::ExtendedCode(qbx::PcKey::End);
constexpr int kIns = qbx::ExtendedCode(qbx::PcKey::Insert);
constexpr int kDel = qbx::ExtendedCode(qbx::PcKey::Delete);

bool IsExitScan(int scan) {
  return (scan >= qbx::kExitF1 && scan <= qbx::kExitF10) || scan == qbx::kExitUp || scan == qbx::kExitPgUp ||
         scan == qbx::kExitDown || scan == qbx::kExitPgDn;
}

// The key table, written out from the editor's rules.
class Model {
 public:
  explicit Model(const Field& f) : f_(f) {
    fill_ = f.fill.empty() ? ' ' : f.fill[0];
    masked_ = !f.mask.empty();
    mask_ = masked_ ? f.mask[0] : 0;
  }

  void Start(const std::string& value) {
    initial_ = value.substr(0, static_cast<size_t>(f_.n));
    text_ = initial_;
    const int l0 = Length();
    int c = f_.cursor;
    if (l0 < c) c = l0;
    if (c == -1) c = l0;
    if (c >= f_.n) c = f_.n - 1;
    p_ = c;
    insert_ = f_.insert != 0;
    CheckInvariant();
  }

  // Applies one key; returns the exit key when it ends editing.
  std::optional<uint8_t> Apply(const Key& key) {
    const int n = f_.n;
    int scan = key.first == 0 ? key.scan : -1;
    if (key.first == qbx::kExitEsc) {
      text_ = initial_;
      return qbx::kExitEsc;
    }
    if (f_.allowed.test(key.first)) {
      Type(static_cast<char>(key.first));
      CheckInvariant();
      return std::nullopt;
    }
    switch (key.first) {
      case kCtrlY:
        text_.clear();
        p_ = 0;
        break;
      case kBackspace:
        if (p_ == 0) break;
        if (p_ == n - 1 && p_ < Length()) {
          scan = kDel;
          break;
        }
        text_.erase(static_cast<size_t>(p_ - 1), 1);
        --p_;
        break;
      case qbx::kExitTab:
      case qbx::kExitEnter:
        return key.first;
      default:
        break;
    }
    switch (scan) {
      case kHome: p_ = 0; break;
      case kLeft: if (p_ > 0) --p_; break;
      case kRight: if (p_ < Length() && p_ + 1 < n) ++p_; break;
      case kEnd: p_ = std::min(Length(), n - 1); break;
      case kIns: insert_ = !insert_; break;
      case kDel: if (p_ < Length()) text_.erase(static_cast<size_t>(p_), 1); break;
      default:
        if (IsExitScan(scan)) return static_cast<uint8_t>(scan);
        break;
    }
    CheckInvariant();
    return std::nullopt;
  }

  // The field shows the text, the cursor stands on it; nothing else changed.
  void CheckScreen(const Screen& before) const {
    const Screen now = TakeScreen();
    const int start = (f_.row - 1) * qbx::kScreenColumns + (f_.column - 1);
    for (int i = 0; i < static_cast<int>(now.size()); ++i) {
      if (i < start || i >= start + f_.n) {
        CHECK(now[static_cast<size_t>(i)] == before[static_cast<size_t>(i)]);
        continue;
      }
      const int k = i - start;
      const char shown = k < Length() ? (masked_ ? mask_ : text_[static_cast<size_t>(k)]) : fill_;
      CHECK(now[static_cast<size_t>(i)].ch == static_cast<uint8_t>(shown));
      CHECK(now[static_cast<size_t>(i)].attr == kFieldAttribute);
    }
    CHECK(qbx::Cursor().visible());
    CHECK(qbx::CursorRow() == f_.row);
    CHECK(qbx::CursorColumn() == f_.column + p_);
    CHECK(qbx::TextAttribute == kConsoleAttribute);
  }

  const std::string& text() const { return text_; }

 private:
  int Length() const { return static_cast<int>(text_.size()); }

  void Type(char ch) {
    const int n = f_.n;
    const int l = Length();
    bool ignored = false;
    if (p_ == l && l < n)
      text_.push_back(ch);
    else if (l < n && insert_)
      text_.insert(static_cast<size_t>(p_), 1, ch);
    else if (l == n && insert_)
      ignored = true;
    else
      text_[static_cast<size_t>(p_)] = ch;
    if (!ignored) ++p_;
    if (p_ > n - 1) p_ = n - 1;
  }

  void CheckInvariant() const {
    CHECK(Length() <= f_.n);
    CHECK(p_ >= 0 && p_ <= Length() && p_ <= f_.n - 1);
  }

  Field f_;
  char fill_, mask_;
  bool masked_;
  std::string initial_, text_;
  int p_ = 0;
  bool insert_ = false;
};

CharSet RandomAllowed(FuzzedDataProvider& fdp) {
  switch (fdp.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      return qbx::CharRange(32, 175);  // the forms' set
    case 1: {
      const auto a = fdp.ConsumeIntegral<uint8_t>();
      const auto b = fdp.ConsumeIntegral<uint8_t>();
      return qbx::CharRange(std::min(a, b), std::max(a, b));
    }
    default: {
      CharSet set;
      for (int i = 0; i < 256; ++i) set[static_cast<size_t>(i)] = fdp.ConsumeBool();
      return set;
    }
  }
}

std::vector<Key> ParseKeys(const std::string& bytes) {
  std::vector<Key> keys;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b != 0) {
      keys.push_back({b, 0});
    } else {
      keys.push_back({0, i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) : uint8_t{0}});
      ++i;
    }
  }
  return keys;
}

void Script(qbx::ScriptedHost& host, const std::vector<Key>& keys) {
  // 1 ms apart: the editor waits for each key, so on_wait runs before each.
  for (const Key& k : keys) {
    host.After(1);
    host.Key(k.first, k.scan);
  }
}

// Outside the callers' rules: only memory safety and the length limit.
void RunWild(FuzzedDataProvider& fdp) {
  const auto column = fdp.ConsumeIntegral<uint8_t>();
  const auto row = fdp.ConsumeIntegral<uint8_t>();
  const auto n = fdp.ConsumeIntegral<int16_t>();
  const auto cursor = fdp.ConsumeIntegral<int16_t>();
  const auto insert = fdp.ConsumeIntegral<uint8_t>();
  const CharSet allowed = RandomAllowed(fdp);
  const std::string fill = fdp.ConsumeRandomLengthString(3);
  const std::string mask = fdp.ConsumeRandomLengthString(2);
  std::string value = fdp.ConsumeRandomLengthString(300);
  const std::vector<Key> keys = ParseKeys(fdp.ConsumeRemainingBytesAsString());

  qbx::ScriptedHost host;
  qbx::PowerOn(host);
  Script(host, keys);
  for (size_t calls = 0; calls <= keys.size(); ++calls) {
    bool returned = false;
    uint8_t exitKey = 0;
    const auto end = qbx::RunUntilEnd([&] {
      value = qbx::EditField(column, row, value, fill, mask, n, cursor, allowed, insert, exitKey);
      returned = true;
    });
    CHECK(!end);
    if (!returned) break;
    CHECK(value.size() <= 255);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  if (fdp.ConsumeIntegralInRange<int>(0, 15) == 0) {
    RunWild(fdp);
    return 0;
  }

  Field f;
  f.column = fdp.ConsumeIntegralInRange<int>(1, 80);
  f.row = fdp.ConsumeIntegralInRange<int>(1, 25);
  f.n = fdp.ConsumeIntegralInRange<int>(1, 81 - f.column);
  f.cursor = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<int>(-1, f.n + 1) : fdp.ConsumeIntegralInRange<int>(-1, 32767);
  f.insert = fdp.ConsumeIntegral<uint8_t>();
  f.allowed = RandomAllowed(fdp);
  f.fill = fdp.ConsumeRandomLengthString(3);
  f.mask = fdp.ConsumeBool() ? std::string() : fdp.ConsumeRandomLengthString(2);
  std::string value = fdp.ConsumeRandomLengthString(300);
  const std::vector<Key> keys = ParseKeys(fdp.ConsumeRemainingBytesAsString());

  qbx::ScriptedHost host;
  qbx::PowerOn(host);
  // A screen in which every cell differs from its neighbours, and a console
  // attribute the editor must not use.
  for (int i = 0; i < qbx::kScreenColumns * qbx::kScreenRows; ++i)
    (&qbx::VideoText[0][0])[i] = {static_cast<uint8_t>(i * 37 + 11), static_cast<uint8_t>(0x10 + i % 0x6F)};
  qbx::TextAttribute = kConsoleAttribute;
  Script(host, keys);

  const Screen outside = TakeScreen();
  Model model(f);
  size_t next = 0;       // keys handed to the editor so far
  bool pending = false;  // the last of them is not yet in the model
  Screen seen;           // the screen before the last key
  qbx::CursorState seenCursor{};

  host.on_wait = [&] {
    if (pending) CHECK(!model.Apply(keys[next - 1]));  // an exit key would have ended editing
    model.CheckScreen(outside);
    seen = TakeScreen();
    seenCursor = qbx::Cursor();
    pending = true;
    ++next;
  };

  for (;;) {
    model.Start(value);
    pending = false;
    bool returned = false;
    uint8_t exitKey = 0;
    const auto end = qbx::RunUntilEnd([&] {
      value = qbx::EditField(static_cast<uint8_t>(f.column), static_cast<uint8_t>(f.row), value, f.fill, f.mask,
                             static_cast<int16_t>(f.n), static_cast<int16_t>(f.cursor), f.allowed, f.insert, exitKey);
      returned = true;
    });
    CHECK(!end);
    if (!returned) break;  // the keys ran out while editing
    // Editing ended on the key just read: it must be the model's first exit
    // key, and it draws nothing and leaves the cursor.
    CHECK(pending && next <= keys.size());
    const std::optional<uint8_t> expected = model.Apply(keys[next - 1]);
    CHECK(expected.has_value());
    CHECK(exitKey == *expected);
    CHECK(value == model.text());
    CHECK(TakeScreen() == seen);
    CHECK(qbx::Cursor().column == seenCursor.column && qbx::Cursor().row == seenCursor.row);
    CHECK(qbx::Cursor().shape == seenCursor.shape);
  }
  CHECK(next == keys.size() + 1);  // every key was read, and one more wait for the next
  host.on_wait = nullptr;
  return 0;
}
