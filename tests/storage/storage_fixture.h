// What the data-file and error-report tests share: a scripted session in a fresh directory,
// whole-file byte access for checking layouts and for making damaged files by hand, and
// the report file's text.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "storage/storage.h"
#include "storage/storage_internal.h"
#include "tests/support/scripted_session.h"

class StorageTest : public ScriptedSession {
 protected:
  static std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Slot n of a file with slots of `size` bytes, read on its own; empty if the file ends
  // before the slot does.
  static std::vector<uint8_t> SlotBytes(const std::string& path, int size, int32_t n) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(n) * size);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (in.gcount() != size) bytes.clear();
    return bytes;
  }
  static int32_t Int32At(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<int32_t>(bytes.at(offset) | bytes.at(offset + 1) << 8 | bytes.at(offset + 2) << 16 |
                                static_cast<uint32_t>(bytes.at(offset + 3)) << 24);
  }
  static void PutInt32At(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
  }
  // The StatusWord of slot n of a file with the given slot size, as on disk.
  static int32_t StatusOnDisk(const std::string& path, int slot_size, int n) {
    return Int32At(ReadBytes(path), static_cast<size_t>(n) * slot_size);
  }
  // A record in use: status word 0, then `fill` in every other byte.
  static std::vector<uint8_t> Record(int size, uint8_t fill) {
    std::vector<uint8_t> rec(size, fill);
    for (int i = 0; i < 4; ++i) rec[i] = 0;
    return rec;
  }
  static std::string ReportText() {
    std::ifstream in("STORAGE.ERR", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Runs a body that is expected to end the program through StorageFatal, with one key
  // ready for the box; returns the exit code.
  template <typename F>
  int RunFatal(F&& body) {
    Type("{Enter}");
    return Run(body);
  }
};
