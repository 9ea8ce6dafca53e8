// The common start of every screen test.
#include "tests/support/scripted_session.h"

#include <unistd.h>

#include <atomic>
#include <memory>

#include "console/console.h"
#include "forms/forms.h"
#include "platform/host_file.h"
#include "platform/terminal.h"
#include "storage/storage.h"

namespace {
std::atomic<int> g_dir_counter{0};
}

void ScriptedSession::SetUp() {
  std::unique_ptr<platform::ScriptedTerminal> term = MakeTerminal();
  term_ = term.get();
  platform::SetTerminal(std::move(term));
  platform::ResetKeyboard();
  platform::TrapExit(true);
  platform::InitProcess();
  platform::ClearFileFaults();

  old_dir_ = std::filesystem::current_path();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  dir_ = std::filesystem::temp_directory_path() /
         ("marlova-test-" + std::to_string(::getpid()) + "-" + std::to_string(g_dir_counter++) + "-" + name);
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  std::filesystem::current_path(dir_);

  InitConsole();
  InitForms();
  InitStorage();
}

void ScriptedSession::TearDown() {
  platform::ClearFileFaults();
  std::filesystem::current_path(old_dir_);
  if (!HasFailure()) std::filesystem::remove_all(dir_);
}

std::string ScriptedSession::Row(int row) const { return RowText(row); }

uint8_t ScriptedSession::Attr(int col, int row) const { return AttrAt(col, row); }

std::string ScriptedSession::Text(int col, int row, int len) const { return RowText(row).substr(col - 1, len); }

std::string ScriptedSession::ScreenText() const {
  std::string text;
  for (int r = 1; r <= platform::kScreenRows; ++r) text += RowText(r) + "\n";
  return text;
}

const platform::ScreenShot& ScriptedSession::ShotWith(std::string_view needle) const {
  const auto& shots = term_->Shots();
  for (auto it = shots.rbegin(); it != shots.rend(); ++it)
    if (it->Text().find(needle) != std::string::npos) return *it;
  ADD_FAILURE() << "no screen showed \"" << needle << "\"";
  static platform::ScreenShot empty;
  return empty;
}

bool ScriptedSession::AnyShotShows(std::string_view needle) const {
  for (const platform::ScreenShot& shot : term_->Shots())
    if (shot.Text().find(needle) != std::string::npos) return true;
  return false;
}
