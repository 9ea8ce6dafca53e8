// The common start of every screen test: a scripted terminal with virtual time, exits
// trapped as exceptions, every subsystem's state reset, and a fresh temporary directory
// made the current directory (groups, STORAGE.ERR, SOWRK.$$$ and printer files land there).
// A fixture that needs a scripted terminal of its own kind gives it through MakeTerminal.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/scripted_terminal.h"
#include "tests/support/test_directory.h"

class ScriptedSession : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Queues keys for the program (notation of platform/key_names.h).
  void Type(std::string_view keys) { term_->Type(keys); }
  platform::ScriptedTerminal& Term() { return *term_; }

  // The screen as it stands now.
  std::string Row(int row) const;
  uint8_t Attr(int col, int row) const;
  // Text of columns [col, col + len) of a row.
  std::string Text(int col, int row, int len) const;
  std::string ScreenText() const;

  // The screen when the program read its n-th key (0-based) from the script.
  const platform::ScreenShot& Shot(size_t n) const { return term_->Shots().at(n); }
  // The newest screen shot whose text contains `needle`; fails the test if none does.
  const platform::ScreenShot& ShotWith(std::string_view needle) const;
  // True when some screen shot so far contains `needle`.
  bool AnyShotShows(std::string_view needle) const;

  // Runs `body`; returns the exit code if the program ended (ExitProgram), or -1 if it
  // returned. A script that runs out fails the test with the screen at that moment.
  template <typename F>
  int Run(F&& body) {
    try {
      body();
    } catch (const platform::ProgramExit& e) {
      return e.code;
    }
    return -1;
  }

  // Runs a program's entry point as Run does, with the argument vector `program` followed
  // by `params`.
  int RunMain(int (*main)(int, char**), const std::string& program, std::vector<std::string> params) {
    params.insert(params.begin(), program);
    std::vector<char*> argv;
    for (std::string& p : params) argv.push_back(p.data());
    argv.push_back(nullptr);
    return Run([&] { main(static_cast<int>(params.size()), argv.data()); });
  }

  const std::filesystem::path& Dir() const { return dir_.Path(); }

  // The terminal SetUp installs, before any subsystem is started: a plain scripted one.
  virtual std::unique_ptr<platform::ScriptedTerminal> MakeTerminal() {
    return std::make_unique<platform::ScriptedTerminal>();
  }

 private:
  platform::ScriptedTerminal* term_ = nullptr;
  TestDirectory dir_;
};
