// The tape and program records as the data files hold them, byte for byte, and the keys
// of the two indexes. Every record the catalogue writes is zero-filled before its fields are
// stored, so the status word and the bytes after each string's length are zero.
//
// Short strings are a length byte followed by `capacity` characters. Reading is defensive:
// a length byte above the capacity is read as the capacity, never past the field.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// ---- codec -------------------------------------------------------------------------------
std::string GetShortString(const uint8_t* record, int offset, int capacity);
// Stores `text` cut to `capacity`; the unused characters of the field become zero.
void PutShortString(uint8_t* record, int offset, int capacity, std::string_view text);
// Numbers are stored least significant byte first. The readers are inline: sorts and
// searches call them for every record.
inline int16_t GetInt16(const uint8_t* record, int offset) {
  return static_cast<int16_t>(record[offset] | (record[offset + 1] << 8));
}
void PutInt16(uint8_t* record, int offset, int16_t value);
inline int32_t GetInt32(const uint8_t* record, int offset) {
  const uint32_t u = static_cast<uint32_t>(record[offset]) | (static_cast<uint32_t>(record[offset + 1]) << 8) |
                     (static_cast<uint32_t>(record[offset + 2]) << 16) | (static_cast<uint32_t>(record[offset + 3]) << 24);
  return static_cast<int32_t>(u);
}

// ---- TapeRec, 100 bytes ----------------------------------------------------------------------
//   offset size field
//      0     4  status word (0 while in use)
//      4     5  TapeNumber     short string, capacity 4 (key of the tape index)
//      9    11  Brand          capacity 10
//     20     2  PurchaseYear   16-bit signed
//     22     2  PurchaseMonth
//     24     2  PurchaseDay
//     26     2  TapeLength
//     28    31  Title          capacity 30
//     59    41  reserved, zero
struct TapeRec {
  static constexpr int kSize = 100;
  static constexpr int kStatusOffset = 0;
  static constexpr int kTapeNumberOffset = 4, kTapeNumberCap = 4;
  static constexpr int kBrandOffset = 9, kBrandCap = 10;
  static constexpr int kPurchaseYearOffset = 20;
  static constexpr int kPurchaseMonthOffset = 22;
  static constexpr int kPurchaseDayOffset = 24;
  static constexpr int kTapeLengthOffset = 26;
  static constexpr int kTitleOffset = 28, kTitleCap = 30;

  uint8_t Bytes[kSize] = {};

  void Clear() { std::memset(Bytes, 0, kSize); }
  int32_t StatusWord() const { return GetInt32(Bytes, kStatusOffset); }
  std::string TapeNumber() const { return GetShortString(Bytes, kTapeNumberOffset, kTapeNumberCap); }
  void SetTapeNumber(std::string_view v) { PutShortString(Bytes, kTapeNumberOffset, kTapeNumberCap, v); }
  std::string Brand() const { return GetShortString(Bytes, kBrandOffset, kBrandCap); }
  void SetBrand(std::string_view v) { PutShortString(Bytes, kBrandOffset, kBrandCap, v); }
  int16_t PurchaseYear() const { return GetInt16(Bytes, kPurchaseYearOffset); }
  void SetPurchaseYear(int16_t v) { PutInt16(Bytes, kPurchaseYearOffset, v); }
  int16_t PurchaseMonth() const { return GetInt16(Bytes, kPurchaseMonthOffset); }
  void SetPurchaseMonth(int16_t v) { PutInt16(Bytes, kPurchaseMonthOffset, v); }
  int16_t PurchaseDay() const { return GetInt16(Bytes, kPurchaseDayOffset); }
  void SetPurchaseDay(int16_t v) { PutInt16(Bytes, kPurchaseDayOffset, v); }
  int16_t TapeLength() const { return GetInt16(Bytes, kTapeLengthOffset); }
  void SetTapeLength(int16_t v) { PutInt16(Bytes, kTapeLengthOffset, v); }
  std::string Title() const { return GetShortString(Bytes, kTitleOffset, kTitleCap); }
  void SetTitle(std::string_view v) { PutShortString(Bytes, kTitleOffset, kTitleCap, v); }
};

// ---- ProgRec, 496 bytes ----------------------------------------------------------------------
//   offset size field
//      0     4  status word
//      4     5  TapeNumber     capacity 4
//      9     5  ProgramNumber  capacity 4
//     14     5  StartPosition  capacity 4 (tape counter, as text)
//     19     5  EndPosition    capacity 4
//     24     1  Format         'S', 'L', 'E' or ' '
//     25     2  Length
//     27    31  Title          capacity 30
//     58    31  SubTitle       capacity 30
//     89     2  RecordedYear
//     91     2  RecordedMonth
//     93     2  RecordedDay
//     95     2  RecordedHour
//     97     2  RecordedMinute
//     99     1  RecordedPM     flag
//    100     1  Rating         'G', 'P', 'M', 'R', 'X' or 'N'
//    101    16  Category       capacity 15
//    117    31  Star           capacity 30
//    148    31  CoStar
//    179    31  Guests1
//    210    31  Guests2
//    241    71  Notes1         capacity 70
//    312    71  Notes2
//    383    71  Notes3
//    454     1  Keep           flag
//    455    41  reserved, zero
struct ProgRec {
  static constexpr int kSize = 496;
  static constexpr int kStatusOffset = 0;
  static constexpr int kTapeNumberOffset = 4, kNumberCap = 4;
  static constexpr int kProgramNumberOffset = 9;
  static constexpr int kStartPositionOffset = 14;
  static constexpr int kEndPositionOffset = 19;
  static constexpr int kFormatOffset = 24;
  static constexpr int kLengthOffset = 25;
  static constexpr int kTitleOffset = 27, kTitleCap = 30;
  static constexpr int kSubTitleOffset = 58;
  static constexpr int kRecordedYearOffset = 89;
  static constexpr int kRecordedMonthOffset = 91;
  static constexpr int kRecordedDayOffset = 93;
  static constexpr int kRecordedHourOffset = 95;
  static constexpr int kRecordedMinuteOffset = 97;
  static constexpr int kRecordedPMOffset = 99;
  static constexpr int kRatingOffset = 100;
  static constexpr int kCategoryOffset = 101, kCategoryCap = 15;
  static constexpr int kStarOffset = 117, kNameCap = 30;
  static constexpr int kCoStarOffset = 148;
  static constexpr int kGuests1Offset = 179;
  static constexpr int kGuests2Offset = 210;
  static constexpr int kNotes1Offset = 241, kNotesCap = 70;
  static constexpr int kNotes2Offset = 312;
  static constexpr int kNotes3Offset = 383;
  static constexpr int kKeepOffset = 454;

  uint8_t Bytes[kSize] = {};

  void Clear() { std::memset(Bytes, 0, kSize); }
  int32_t StatusWord() const { return GetInt32(Bytes, kStatusOffset); }

#define MARLOVA_STRING_FIELD(Name, offset, cap)                                     \
  std::string Name() const { return GetShortString(Bytes, offset, cap); }          \
  void Set##Name(std::string_view v) { PutShortString(Bytes, offset, cap, v); }
#define MARLOVA_INT_FIELD(Name, offset)                       \
  int16_t Name() const { return GetInt16(Bytes, offset); }    \
  void Set##Name(int16_t v) { PutInt16(Bytes, offset, v); }
#define MARLOVA_BYTE_FIELD(Name, Type, offset)                     \
  Type Name() const { return static_cast<Type>(Bytes[offset]); } \
  void Set##Name(Type v) { Bytes[offset] = static_cast<uint8_t>(v); }

  MARLOVA_STRING_FIELD(TapeNumber, kTapeNumberOffset, kNumberCap)
  MARLOVA_STRING_FIELD(ProgramNumber, kProgramNumberOffset, kNumberCap)
  MARLOVA_STRING_FIELD(StartPosition, kStartPositionOffset, kNumberCap)
  MARLOVA_STRING_FIELD(EndPosition, kEndPositionOffset, kNumberCap)
  MARLOVA_BYTE_FIELD(Format, char, kFormatOffset)
  MARLOVA_INT_FIELD(Length, kLengthOffset)
  MARLOVA_STRING_FIELD(Title, kTitleOffset, kTitleCap)
  MARLOVA_STRING_FIELD(SubTitle, kSubTitleOffset, kTitleCap)
  MARLOVA_INT_FIELD(RecordedYear, kRecordedYearOffset)
  MARLOVA_INT_FIELD(RecordedMonth, kRecordedMonthOffset)
  MARLOVA_INT_FIELD(RecordedDay, kRecordedDayOffset)
  MARLOVA_INT_FIELD(RecordedHour, kRecordedHourOffset)
  MARLOVA_INT_FIELD(RecordedMinute, kRecordedMinuteOffset)
  MARLOVA_BYTE_FIELD(RecordedPM, bool, kRecordedPMOffset)
  MARLOVA_BYTE_FIELD(Rating, char, kRatingOffset)
  MARLOVA_STRING_FIELD(Category, kCategoryOffset, kCategoryCap)
  MARLOVA_STRING_FIELD(Star, kStarOffset, kNameCap)
  MARLOVA_STRING_FIELD(CoStar, kCoStarOffset, kNameCap)
  MARLOVA_STRING_FIELD(Guests1, kGuests1Offset, kNameCap)
  MARLOVA_STRING_FIELD(Guests2, kGuests2Offset, kNameCap)
  MARLOVA_STRING_FIELD(Notes1, kNotes1Offset, kNotesCap)
  MARLOVA_STRING_FIELD(Notes2, kNotes2Offset, kNotesCap)
  MARLOVA_STRING_FIELD(Notes3, kNotes3Offset, kNotesCap)
  MARLOVA_BYTE_FIELD(Keep, bool, kKeepOffset)

#undef MARLOVA_STRING_FIELD
#undef MARLOVA_INT_FIELD
#undef MARLOVA_BYTE_FIELD
};

// ---- numbers and keys -----------------------------------------------------------------------
// Key lengths of the tape index (the tape number) and the program index (tape number and
// program number).
constexpr uint8_t kTapeKeyLength = 4;
constexpr uint8_t kProgramKeyLength = 8;
// A tape or program number shorter than 4 characters gets blanks in front up to 4; a
// longer one is cut to 4 (as stored); 4 characters stay as they are.
std::string NormaliseNumber(std::string_view number);
// Tape number followed by program number, cut to 8 characters.
std::string MakeProgramKey(std::string_view tape_number, std::string_view program_number);
