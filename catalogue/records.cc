// Reading and writing the fields of the catalogue's records.
#include "catalogue/records.h"

#include <algorithm>

std::string GetShortString(const uint8_t* record, int offset, int capacity) {
  // The smaller of length byte and capacity wins: a length byte of 9 in a field of capacity 4
  // yields 4 characters.
  int length = std::min<int>(record[offset], capacity);
  return std::string(reinterpret_cast<const char*>(record + offset + 1), length);
}

void PutShortString(uint8_t* record, int offset, int capacity, std::string_view text) {
  int length = std::min<int>(static_cast<int>(text.size()), capacity);
  record[offset] = static_cast<uint8_t>(length);
  std::memcpy(record + offset + 1, text.data(), length);
  // Clears what a longer earlier text left behind: "12" over "1234" in capacity 4 leaves 2, '1',
  // '2', 0, 0.
  std::memset(record + offset + 1 + length, 0, capacity - length);
}

void PutInt16(uint8_t* record, int offset, int16_t value) {
  uint16_t u = static_cast<uint16_t>(value);
  record[offset] = static_cast<uint8_t>(u & 0xFF);
  record[offset + 1] = static_cast<uint8_t>(u >> 8);
}

// Blanks in front keep keys of digits in numeric order: "   9" sorts before "  12", while "9"
// would sort after "12".
std::string NormaliseNumber(std::string_view number) {
  if (number.size() >= 4) return std::string(number.substr(0, 4));
  return std::string(4 - number.size(), ' ') + std::string(number);
}

std::string MakeProgramKey(std::string_view tape_number, std::string_view program_number) {
  // No padding happens here, so a tape number shorter than 4 characters would shift the program
  // number forward in the key.
  std::string key = std::string(tape_number) + std::string(program_number);
  if (key.size() > kProgramKeyLength) key.resize(kProgramKeyLength);
  return key;
}
