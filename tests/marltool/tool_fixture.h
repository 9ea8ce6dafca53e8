// The start of every marltool test: no terminal at all (marltool must never reach for one),
// exits trapped as exceptions, storage reset, and a fresh temporary directory made the
// current directory. Tool() runs marltool's whole command line and keeps what it wrote.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "marltool/tool.h"
#include "platform/host_file.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "storage/storage.h"
#include "tests/support/test_directory.h"

struct ToolRun {
  int code = -1;
  std::string out, err;
};

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetTerminal(nullptr);
    platform::TrapExit(true);
    platform::InitProcess();
    platform::ClearFileFaults();
    InitStorage();
    dir_.Enter("marltool-test");
  }
  void TearDown() override {
    platform::ClearFileFaults();
    dir_.Leave(HasFailure());
  }

  // Runs marltool with these arguments; a storage failure's exit is caught and its code
  // kept, with what it wrote on the process's standard error added to `err`.
  ToolRun Tool(const std::vector<std::string>& args) {
    ToolRun run;
    std::ostringstream out, err;
    ToolIo io{out, err};
    ::testing::internal::CaptureStderr();
    try {
      run.code = RunMarltool(args, io);
    } catch (const platform::ProgramExit& e) {
      run.code = e.code;
    }
    run.out = out.str();
    run.err = err.str() + ::testing::internal::GetCapturedStderr();
    return run;
  }

  const std::filesystem::path& Dir() const { return dir_.Path(); }

 private:
  TestDirectory dir_;
};
