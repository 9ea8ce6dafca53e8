// A fresh directory for one test under the temporary directory, named after the process, a
// running count and the test, and made the current directory. Leaving goes back to the old
// current directory and removes the test's one unless the test failed, so that a failure's
// files can still be looked at.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

class TestDirectory {
 public:
  // Makes <temp>/<prefix>-<pid>-<count>-<suite>.<test> afresh and enters it.
  void Enter(const std::string& prefix) {
    static std::atomic<int> counter{0};
    old_dir_ = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() /
           (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  // Goes back; the directory is kept when `keep` (a failed test).
  void Leave(bool keep) {
    std::filesystem::current_path(old_dir_);
    if (!keep) std::filesystem::remove_all(dir_);
  }
  const std::filesystem::path& Path() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path old_dir_;
};
