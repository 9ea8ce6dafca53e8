// The common start of every screen test.
#include "tests/support/scripted_session.h"

#include <unistd.h>

#include <memory>

#include "console/console.h"
#include "forms/forms.h"
#include "platform/host_file.h"
#include "platform/terminal.h"
#include "storage/storage.h"

void ScriptedSession::SetUp() {
  std::unique_ptr<platform::ScriptedTerminal> term = MakeTerminal();
  // The raw pointer is taken before the move, since `term` is null afterwards; `term_` only
  // observes the terminal and never frees it.
  term_ = term.get();
  platform::SetTerminal(std::move(term));
  platform::ResetKeyboard();
  platform::TrapExit(true);
  platform::InitProcess();
  platform::ClearFileFaults();

  dir_.Enter("marlova-test");

  InitConsole();
  InitForms();
  InitStorage();
}

void ScriptedSession::TearDown() {
  platform::ClearFileFaults();
  dir_.Leave(HasFailure());
}

std::string ScriptedSession::Row(int row) const { return RowText(row); }

uint8_t ScriptedSession::Attr(int col, int row) const { return AttrAt(col, row); }

// Columns count from 1 and `substr` from 0, so col 5 with len 3 takes offsets 4 to 6; a length
// past the row's end is cut short.
std::string ScriptedSession::Text(int col, int row, int len) const { return RowText(row).substr(col - 1, len); }

std::string ScriptedSession::ScreenText() const {
  std::string text;
  for (int r = 1; r <= platform::kScreenRows; ++r) text += RowText(r) + "\n";
  return text;
}

const platform::ScreenShot& ScriptedSession::ShotWith(std::string_view needle) const {
  const auto& shots = term_->Shots();
  // Walks backwards so that the newest of several matching shots wins.
  for (auto it = shots.rbegin(); it != shots.rend(); ++it)
    if (it->Text().find(needle) != std::string::npos) return *it;
  // Marks the test failed without throwing or returning, so a reference is still owed to the
  // caller; the static shot outlives the call.
  ADD_FAILURE() << "no screen showed \"" << needle << "\"";
  static platform::ScreenShot empty;
  return empty;
}

bool ScriptedSession::AnyShotShows(std::string_view needle) const {
  for (const platform::ScreenShot& shot : term_->Shots())
    if (shot.Text().find(needle) != std::string::npos) return true;
  return false;
}
