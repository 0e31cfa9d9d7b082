// The keyboard state handler: KeyDown fed by the bytes of port 60h while our
// routine serves vector 09h, and the BIOS buffer around it.
#include <gtest/gtest.h>

#include "hosts/scripted/scripted_host.h"
#include "platform/pc.h"

namespace qbx {
namespace {

class KeyboardHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { PowerOn(host); }
  void TearDown() override {
    if (KeyboardHandlerInstalled()) RemoveKeyboardHandler();
  }
  // Lets the scripted keys due by now reach the machine.
  void Deliver() { WaitVerticalRetrace(); }
  // Feeds one raw byte to the routine, as the keyboard would: a byte below
  // 80h arrives as a make code, the rest as a break code, each in a frame
  // of its own (a key goes down or up at most once a frame).
  void SendByte(uint8_t byte) {
    WaitVerticalRetrace();
    KeyStroke k;
    k.scan = byte & 0x7F;
    k.action = byte & 0x80 ? KeyStroke::Action::Release : KeyStroke::Action::Press;
    DeliverKeyStroke(k);
  }
  int HeldCount() {
    int n = 0;
    for (int i = 0; i < 128; ++i) n += KeyDown[i];
    return n;
  }
  ScriptedHost host;
};

TEST_F(KeyboardHandlerTest, InstallClearsTheTableAndTakesVector09) {
  for (auto& k : KeyDown) k = 1;
  InstallKeyboardHandler();
  EXPECT_EQ(HeldCount(), 0);
  EXPECT_EQ(GetIntVec(0x09), &KeyboardInterrupt);
  EXPECT_TRUE(KeyboardHandlerInstalled());
  EXPECT_TRUE(host.keyboard_handler_installed());
  RemoveKeyboardHandler();
  EXPECT_EQ(GetIntVec(0x09), &BiosKeyboardRoutine);
  EXPECT_FALSE(host.keyboard_handler_installed());
}

TEST_F(KeyboardHandlerTest, EveryByteWritesExactlyTheEntryOfItsLow7Bits) {
  InstallKeyboardHandler();
  PortOut(0x61, 0x30);
  for (int byte = 0; byte < 256; ++byte) {
    const int entry = byte & 0x7F;
    const uint8_t other = static_cast<uint8_t>((entry + 1) & 0x7F);
    KeyDown[entry] = byte & 0x80 ? 1 : 0;  // the opposite of what the byte says
    KeyDown[other] = 1;
    SendByte(static_cast<uint8_t>(byte));
    EXPECT_EQ(KeyDown[entry], byte & 0x80 ? 0 : 1) << "byte " << byte;
    EXPECT_EQ(KeyDown[other], 1) << "byte " << byte;
    KeyDown[other] = 0;
  }
  // The acknowledge pulse leaves port 61h as it was.
  EXPECT_EQ(PortIn(0x61), 0x30);
}

TEST_F(KeyboardHandlerTest, PrefixBytesAreTakenAsCodesOfTheirOwn) {
  InstallKeyboardHandler();
  SendByte(0x60);
  SendByte(0x61);
  ASSERT_EQ(KeyDown[0x60], 1);
  // Grey Up: E0h 48h. The prefix clears entry 60h, the code sets 48h.
  host.Press(PcKey::Up);
  Deliver();
  EXPECT_EQ(KeyDown[0x60], 0);
  EXPECT_EQ(KeyDown[ScanCode(PcKey::Up)], 1);
  // Pause opens with E1h, which is a break code for entry 61h.
  SendByte(0xE1);
  EXPECT_EQ(KeyDown[0x61], 0);
  EXPECT_EQ(KeyDown[ScanCode(PcKey::Up)], 1);
}

TEST_F(KeyboardHandlerTest, HeldKeysAreIndependentAndGreyKeysShareWithTheKeypad) {
  InstallKeyboardHandler();
  host.Press(PcKey::Up).Press(PcKey::Kp3).Press(PcKey::Kp8);
  Deliver();
  EXPECT_EQ(KeyDown[ScanCode(PcKey::Up)], 1);
  EXPECT_EQ(KeyDown[ScanCode(PcKey::PgDn)], 1);
  // Keypad Up let go while grey Up is still held: the entry reads up.
  host.AfterFrames(1).Release(PcKey::Kp8);
  Deliver();
  EXPECT_EQ(KeyDown[ScanCode(PcKey::Up)], 0);
  EXPECT_EQ(KeyDown[ScanCode(PcKey::PgDn)], 1);
  // A typematic repeat of the grey key is a make code again.
  host.AfterFrames(1).Press(PcKey::Up);
  Deliver();
  EXPECT_EQ(KeyDown[ScanCode(PcKey::Up)], 1);
  EXPECT_EQ(HeldCount(), 2);
}

TEST_F(KeyboardHandlerTest, AKeyHeldAtInstallReadsUpUntilItsNextMakeCode) {
  InstallKeyboardHandler();
  host.Press(PcKey::Kp2);
  Deliver();
  RemoveKeyboardHandler();
  EXPECT_EQ(KeyDown[ScanCode(PcKey::Down)], 1);  // the table is kept after removal
  InstallKeyboardHandler();
  EXPECT_EQ(KeyDown[ScanCode(PcKey::Down)], 0);
  host.AfterFrames(1).Press(PcKey::Kp2);
  Deliver();
  EXPECT_EQ(KeyDown[ScanCode(PcKey::Down)], 1);
}

TEST_F(KeyboardHandlerTest, NoKeyReachesTheBufferWhileInstalledAndRemovalEmptiesIt) {
  host.Type("ab");
  ASSERT_TRUE(KeyWaiting());
  InstallKeyboardHandler();
  host.Type("cd").Press(PcKey::Home).CtrlBreak();
  Deliver();
  // Only the keys from before the install can be read, and Ctrl-Break did
  // nothing.
  EXPECT_EQ(ReadKeyChar(), 'a');
  EXPECT_EQ(KeyDown[ScanCode(PcKey::Home)], 1);
  const uint64_t discards = host.discards();
  RemoveKeyboardHandler();
  EXPECT_GT(host.discards(), discards);  // the host's unread input goes too
  EXPECT_FALSE(KeyWaiting());
  // A key let go after the removal is only a break code for the BIOS.
  host.AfterFrames(1).Release(PcKey::Home).Release(PcKey::Kp8);
  Deliver();
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(KeyDown[ScanCode(PcKey::Home)], 1);
  // The console reads keys again, and no Ctrl-Break is left pending.
  host.AfterFrames(1).Type("z");
  EXPECT_EQ(ReadKeyChar(), 'z');
}

}  // namespace
}  // namespace qbx
