#include "shell/program_flow.h"

#include "display/images.h"
#include "display/palette.h"
#include "forms/form_navigation.h"
#include "platform/files.h"
#include "platform/pc.h"
#include "shell/credits.h"
#include "shell/main_menu.h"
#include "viewer/nfo_viewer.h"

namespace qbx {

std::string InboxReceivedText;

namespace {

void RunIntro() {
  HideCursor();
  ClearScreen();
  for (int i = 0; i < 256; ++i) {
    auto& e = SavedPalette[i];
    GetRGB(static_cast<uint8_t>(i), e.red, e.green, e.blue);
  }
  BlackOut();
  PutImage(TitleImage, 1, 24, 1);
  FadeIn();
  ReadKeyChar();
}

[[noreturn]] void RunExitSequence() {
  KeepConsoleText();
  SetTextColor(8);
  if (!InboxReceivedText.empty() && !Files().saved.empty()) {
    // The application reached the group already: nothing to upload or mail.
    WriteLine(InboxReceivedText);
  } else {
    WriteLine(kExitUploadText);
    WriteLine(kExitEmailText);
  }
  HideCursor();
  WaveWrite(std::string(kCreditsText));
  SetTextColor(7);
  ShowCursor();
  EndProgram(0, ExitReason::Quit);
}

}  // namespace

void RunProgram() {
  RunIntro();
  for (;;) {
    ClearScreen();
    SetTextColor(8);
    SetTextBackground(0);
    const MenuChoice choice = MainMenu();
    ClearScreen();
    ShowCursor();
    switch (choice) {
      case 4:
        RunExitSequence();
      case 3:
        ViewerLineCount = 73;
        ViewerImage = &NfoImage;
        HideCursor();
        NfoViewer();
        break;
      case 1:
        RunArtistForm();
        break;
      case 2:
        RunBoardForm();
        break;
      default:
        break;
    }
  }
}

}  // namespace qbx
