// The start of every marltool test: no terminal at all (marltool must never reach for one),
// exits trapped as exceptions, storage reset, and a fresh temporary directory made the
// current directory. Tool() runs marltool's whole command line and keeps what it wrote.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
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
    static std::atomic<int> counter{0};
    old_dir_ = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() /
           ("marltool-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    platform::ClearFileFaults();
    std::filesystem::current_path(old_dir_);
    if (!HasFailure()) std::filesystem::remove_all(dir_);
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

  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path old_dir_;
};
