// The start of every marltool test: no terminal at all (marltool must never reach for one),
// exits trapped as exceptions, storage reset, and a fresh temporary directory made the
// current directory. Tool() runs marltool's whole command line and keeps what it wrote.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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

// Runs marltool's whole command line in this process and keeps what it wrote, for tests
// whose fixture is not ToolTest (a storage failure's exit is not caught here).
inline ToolRun RunToolInProcess(const std::vector<std::string>& args) {
  ToolRun run;
  std::ostringstream out, err;
  ToolIo io{out, err};
  run.code = RunMarltool(args, io);
  run.out = out.str();
  run.err = err.str();
  return run;
}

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

  // Runs marltool in a child process in which an exit really ends the process, with the
  // `nth` host file operation of kind `op` failing with `code`; returns the child's exit
  // status, or -1 when it did not exit.
  int ExitStatusWithFault(const std::vector<std::string>& args, platform::FileOp op, int nth, int code) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
      platform::TrapExit(false);
      platform::InjectFileFault(op, nth, code);
      Tool(args);
      ::_exit(99);  // not reached when the failure ends the process
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  const std::filesystem::path& Dir() const { return dir_.Path(); }

 private:
  TestDirectory dir_;
};
