/*
 * Runs the program as a line-by-line conversation on a LineChannel, using the same forms,
 * navigation and save code as the full-screen forms. PlainRun loops between the menu and what the
 * user picks: a form asked one field at a time, the info text, or quitting. Each step returns a
 * Step, which either goes on or carries an exit code out through Run. The exit codes are 0 after
 * quitting, 255 after Ctrl-C, kExitInputEnded when the input ends inside a form, and the save
 * error otherwise.
 */
#include "plain/plain_mode.h"

#include <string>

#include "display/images.h"
#include "forms/application_file.h"
#include "forms/field_editor.h"
#include "forms/form_navigation.h"
#include "platform/files.h"
#include "plain/plain_text.h"
#include "shell/main_menu.h"

namespace qbx::plain {

namespace {

using Got = LineChannel::Got;

constexpr std::string_view kWelcome =
    "quilbex-apply: apply to the scene group quilbex as an artist or as a board, one question at a time.\n";
constexpr std::string_view kHowToAnswer =
    "Type each answer and press Enter. An empty line keeps the answer shown in quotes, a line with only - "
    "clears it, a line with only < goes back one question.\n";
constexpr std::string_view kDonePrompt = "Are you done? (yes/nah): ";

// What became of a step: go on, or leave the program with an exit code.
struct Step {
  // Set when the program must end; `code` is then its exit code.
  bool leave = false;
  int code = 0;
};
// The step that goes on: no leaving, code 0.
constexpr Step kGoOn{};

// Cuts blanks and tabs from both ends, so "  2 \t" gives "2"; a line of only blanks gives "".
std::string Trimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

// Lowercases ASCII letters only, so "YES" gives "yes"; bytes outside A–Z are left as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

class PlainRun {
 public:
  PlainRun(LineChannel& channel, const ProgramOptions& options) : io_(channel), options_(options) {}

  int Run() {
    // Sets where files go before any form can be saved.
    SetFilePlace(options_.files);
    if (!options_.handle.empty()) StartWithHandle(options_.handle);
    io_.Say(kWelcome);
    for (;;) {
      MenuChoice choice = 0;
      if (const Step s = Menu(choice); s.leave) return s.code;
      Step s;
      switch (choice) {
        case 1: s = RunForm(FormKind::Artist); break;
        case 2: s = RunForm(FormKind::Board); break;
        case 3: ShowInfo(); break;
        // Choice 4, and also the end of input at the menu, both quit with exit code 0.
        default: return Quit();
      }
      if (s.leave) return s.code;
    }
  }

 private:
  // Ctrl-C: as in the full-screen program, at once.
  Step Break() {
    io_.Say("^C\n");
    return {true, 255};
  }

  Step Menu(MenuChoice& choice) {
    io_.Say("Main menu:\n");
    // Lists menu items 1 to 4 from the shared menu table, with their padding blanks cut off.
    for (int i = 1; i <= 4; ++i) io_.Say(std::to_string(i) + ". " + Trimmed(MenuItems[i - 1]) + "\n");
    for (;;) {
      std::string line;
      switch (io_.Ask("Your choice, a number from 1 to 4: ", line)) {
        case Got::Break: return Break();
        case Got::End: choice = 4; return kGoOn;  // nothing is open: as quitting
        case Got::Line: break;
      }
      const std::string answer = Trimmed(line);
      // Only a single digit from 1 to 4 is taken, so "01", "1." and "5" are all refused and the
      // question is asked again.
      if (answer.size() == 1 && answer[0] >= '1' && answer[0] <= '4') {
        choice = static_cast<MenuChoice>(answer[0] - '0');
        return kGoOn;
      }
      io_.Say("Please answer with a number from 1 to 4.\n");
    }
  }

  Step InputEnded() {
    io_.Complain("quilbex-apply: the input ended before the application was confirmed; it was not written\n");
    return {true, kExitInputEnded};
  }

  // The form's fields, one question each, in the order the forms visit
  // them, until "Are you done?" is answered "yes".
  Step RunForm(FormKind form) {
    FormPlace at{1, 1};
    EnterPage(form, at.page);
    io_.Say(kHowToAnswer);
    for (;;) {
      std::string line;
      switch (io_.Ask(Question(form, at), line)) {
        case Got::Break: return Break();
        case Got::End: return InputEnded();
        case Got::Line: break;
      }
      // The field's answer is applied first; then the key decides the move, as Enter or Up would
      // in the full-screen forms.
      int16_t key = kExitEnter;  // an answer moves on as Enter does
      FormField& field = FormFieldAt(form, at);
      if (line == kBackLine) {
        // Going back from page 1, field 1 has nowhere to go, so the same question is asked again.
        if (at == FormPlace{1, 1}) {
          io_.Say("This is the first question.\n");
          continue;
        }
        key = kExitUp;
      } else if (line == kClearLine) {
        field.value.clear();
      } else if (!line.empty()) {
        const CheckedAnswer answer = CheckAnswer(line, field.width, FieldName(form, at));
        if (!answer.ok) {
          io_.Say(answer.refusal + "\n");
          continue;
        }
        field.value = answer.text;
      }

      // The shared rules decide whether this field and key reach "Are you done?". Answering "yes"
      // saves; any other accepted answer moves on, with `asked` passed so the move matches the
      // full-screen forms.
      const bool asked = AsksIfDone(form, at, key);
      if (asked) {
        bool yes = false;
        if (const Step s = AskIfDone(yes); s.leave) return s;
        if (yes) return Save(form);
      }
      const FormMove move = MoveAfterEdit(form, at, key, asked);
      // The page's heading and text are announced only when the move lands on a different page.
      if (move.pageEntered && move.place.page != at.page) EnterPage(form, move.place.page);
      at = move.place;
    }
  }

  void EnterPage(FormKind form, int16_t page) {
    io_.Say(PageAnnouncement(form, page) + "\n");
    for (const std::string& words : PageWords(form, page)) io_.Say(Cp437ToUtf8(words) + "\n");
  }

  Step AskIfDone(bool& yes) {
    for (;;) {
      std::string line;
      switch (io_.Ask(kDonePrompt, line)) {
        case Got::Break: return Break();
        case Got::End: return InputEnded();
        case Got::Line: break;
      }
      const std::string answer = Lower(Trimmed(line));
      // Accepts yes, nah, no, or the back line, in any case and with blanks around them; only
      // "yes" counts as yes.
      if (answer == "yes" || answer == "nah" || answer == "no" || answer == kBackLine) {
        yes = answer == "yes";
        return kGoOn;
      }
      io_.Say("Please answer yes or nah.\n");
    }
  }

  // "yes": the file, through the forms' own confirmation.
  Step Save(FormKind form) {
    const Confirmation done = form == FormKind::Artist ? SaveArtistApplication() : SaveBoardApplication();
    const bool remote = !options_.received_by.empty();
    // After a good save the loop goes back to the menu; a failed save ends the program with the
    // error number as its exit code.
    if (done.result) {
      // Where it went; a caller from afar is never shown a path here.
      io_.Say(remote ? Cp437ToUtf8(WithoutBullet(ReceivedText(options_.received_by))) + "\n"
                     : SavedRecordLine(done.result.path, "\n"));
      return kGoOn;
    }
    // A remote caller gets the report and where the answers are kept on the channel, while the
    // rescue line goes to the complaint stream. A local user gets both on the complaint stream.
    if (remote) {
      io_.Say(done.report + "\n" + Cp437ToUtf8(KeptForCallerLine(options_.received_by, "\n")));
      io_.Complain(RescueRecordLine("\n"));
    } else {
      io_.Complain(done.report + "\n" + RescueRecordLine("\n"));
    }
    return {true, done.result.error};
  }

  void ShowInfo() {
    io_.Say("The quilbex info screen:\n");
    for (const std::string& line : ReadableText(NfoImage)) io_.Say(Cp437ToUtf8(line) + "\n");
    io_.Say("End of the info screen.\n");
  }

  int Quit() {
    // The received text is shown only for a door's caller who saved something; everyone else gets
    // the upload and email directions. The credits follow in both cases.
    if (!options_.received_by.empty() && !Files().saved.empty()) {
      io_.Say(Cp437ToUtf8(WithoutBullet(ReceivedText(options_.received_by))) + "\n");
    } else {
      io_.Say(Cp437ToUtf8(WithoutBullet(kExitUploadText)) + "\n");
      io_.Say(Cp437ToUtf8(WithoutBullet(kExitEmailText)) + "\n");
    }
    io_.Say(Cp437ToUtf8(WithoutBullet(kCreditsText)) + "\n");
    return 0;
  }

  LineChannel& io_;
  const ProgramOptions& options_;
};

}  // namespace

int RunPlain(LineChannel& channel, const ProgramOptions& options) { return PlainRun(channel, options).Run(); }

}  // namespace qbx::plain
