// What the fuzz targets share: a working directory of their own (the files an input makes
// land there and are removed when the program ends), a fresh scripted terminal and engine
// state for every input, exits trapped as exceptions so that a fatal path ends one input
// rather than the run, a reader that takes the input apart byte by byte, and a check that
// stops the run with a message when a property fails.
#pragma once

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/host_file.h"
#include "platform/process.h"
#include "platform/scripted_terminal.h"
#include "platform/terminal.h"
#include "storage/storage.h"

namespace fuzz {

// A property that must hold whatever the input: a failure is a finding.
// The message goes where the sanitizers report, which stays open when the run closes the
// program's own standard error.
#define FUZZ_CHECK(condition, what)                                                               \
  do {                                                                                            \
    if (!(condition)) {                                                                           \
      __sanitizer_report_error_summary("FUZZ_CHECK failed at " __FILE__ ": " #condition " (" what ")"); \
      std::abort();                                                                               \
    }                                                                                             \
  } while (0)

// Makes a private directory under TMPDIR the current directory, once per process; it goes
// when the process ends.
inline void EnterWorkDirectory() {
  static std::filesystem::path dir;
  if (!dir.empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "marlova-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  dir = pattern;
  std::filesystem::current_path(dir);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::current_path(dir.parent_path(), ignored);
    std::filesystem::remove_all(dir, ignored);
  });
}

// A fresh start for one input: a new scripted terminal with `keys`, the process, console
// and storage engine reset, no file faults pending. Returns the terminal. (A target that
// uses the forms starts them itself.)
inline platform::ScriptedTerminal& StartInput(std::string_view keys = {}) {
  EnterWorkDirectory();
  auto term = std::make_unique<platform::ScriptedTerminal>();
  platform::ScriptedTerminal& ref = *term;
  platform::SetTerminal(std::move(term));
  platform::ResetKeyboard();
  platform::TrapExit(true);
  platform::InitProcess();
  platform::ClearFileFaults();
  InitConsole();
  InitStorage();
  if (!keys.empty()) ref.Type(keys);
  return ref;
}

// Runs `body`; true when it returned, false when the program ended (a fatal report, a
// malformed file) or the keys ran out. Nothing else may escape it.
template <typename F>
bool Survives(F&& body) {
  try {
    body();
    return true;
  } catch (const platform::ProgramExit&) {
    return false;
  } catch (const platform::ScriptExhausted&) {
    return false;
  }
}

// The input taken apart from the front; past its end every read gives 0.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  size_t Left() const { return size_ - pos_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  int32_t Int32() { return static_cast<int32_t>(Word() | static_cast<uint32_t>(Word()) << 16); }
  // Up to `n` bytes, fewer at the end.
  std::string Take(size_t n) {
    const size_t k = n < Left() ? n : Left();
    std::string s(reinterpret_cast<const char*>(data_ + pos_), k);
    pos_ += k;
    return s;
  }
  std::string Rest() { return Take(Left()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

inline void WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace fuzz
