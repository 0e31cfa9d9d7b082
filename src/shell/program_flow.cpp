/*
 * Runs the whole program: it sets where files go, seeds the handle fields, plays the intro, then
 * loops on the main menu. Each menu pick runs a form or the info viewer and comes back to a
 * cleared menu. Only the quit choice leaves, through the exit sequence, which ends the process.
 */
#include "shell/program_flow.h"

#include "display/images.h"
#include "display/palette.h"
#include "forms/form_navigation.h"
#include "forms/form_tables.h"
#include "platform/files.h"
#include "platform/pc.h"
#include "shell/credits.h"
#include "shell/main_menu.h"
#include "viewer/nfo_viewer.h"

namespace qbx {

namespace {

void RunIntro() {
  HideCursor();
  ClearScreen();
  // Reads all 256 palette entries into SavedPalette before BlackOut changes them.
  for (int i = 0; i < 256; ++i) {
    auto& e = SavedPalette[i];
    GetRGB(static_cast<uint8_t>(i), e.red, e.green, e.blue);
  }
  BlackOut();
  PutImage(TitleImage, 1, 24, 1);
  FadeIn();
  ReadKeyChar();
}

[[noreturn]] void RunExitSequence(const ProgramOptions& options) {
  KeepConsoleText();
  SetTextColor(8);
  // The received line shows only when a receiver is named, at least one file was saved, and
  // all_received is either absent or reports true.
  if (!options.received_by.empty() && !Files().saved.empty() && (!options.all_received || options.all_received())) {
    // The application reached the group already: nothing to upload or mail.
    WriteLine(ReceivedText(options.received_by));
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

void StartWithHandle(std::string_view handle) {
  std::string value;
  for (unsigned char c : handle)
    if (c >= kFirstFieldCharacter && c <= kLastFieldCharacter) value.push_back(static_cast<char>(c));
  for (FormField* field : {&ArtistForm.Field(1, 1), &BoardForm.Field(1, 1)})
    field->value = value.substr(0, static_cast<size_t>(field->width));
}

std::string ReceivedText(std::string_view receiver) {
  return "\xFE Your application was received by " + std::string(receiver) + ": nothing to upload.";
}

void RunProgram(const ProgramOptions& options) {
  SetFilePlace(options.files);
  if (!options.handle.empty()) StartWithHandle(options.handle);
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
        // Needs no break: RunExitSequence never returns.
        RunExitSequence(options);
      case 3:
        // Set afresh on each visit, since NfoViewer adds 1 to it on entry.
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
