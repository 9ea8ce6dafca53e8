// A sort test's own directory: each test runs in a fresh temporary directory, where the work
// file SOWRK.$$$ appears, starts and ends with a clean sort state and no file faults armed,
// and checks at its end that no work file was left behind.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/host_file.h"
#include "sort/sort.h"
#include "tests/support/test_directory.h"

inline bool WorkFileExists() { return std::filesystem::exists(SortWorkFileName); }

class SortDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_.Enter("marlova-sort");
    platform::ClearFileFaults();
    InitSort();
  }
  void TearDown() override {
    EXPECT_FALSE(WorkFileExists()) << "the work file was left behind";
    platform::ClearFileFaults();
    InitSort();
    directory_.Leave(HasFailure());
  }

 private:
  TestDirectory directory_;
};
