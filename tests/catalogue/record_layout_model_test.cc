// The tape and program records against a plain model of their byte layout, written from the
// layout tables alone (offsets, widths and kinds below, not the record types' constants):
// long seeded runs set fields of zero-filled records in any order, again and again, with
// strings of every length from 0 to past their capacity and numbers over the whole 16-bit
// range, and after every store the record's bytes must be the model's and every field read
// back must be the model's. Old files may hold anything, so records of random bytes are
// read field by field too. The number rule and the program key are checked the same way.
//
// The layout as stored: a short string of capacity n is a length byte (the text's length,
// cut to n) and n character bytes, the text's and then zeros; an integer is 16-bit signed,
// least significant byte first; a flag or code letter is one byte. A length byte above the
// capacity is read as the capacity.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "catalogue/records.h"

namespace {

enum class Kind { Text, Int, Flag, Letter };

struct FieldModel {
  const char* Name;
  int Offset;
  Kind How;
  int Capacity;  // texts only
};

// TapeRec, 100 bytes: status word 0-3, reserved 59-99.
const FieldModel kTapeFields[] = {
    {"TapeNumber", 4, Kind::Text, 4},   {"Brand", 9, Kind::Text, 10},      {"PurchaseYear", 20, Kind::Int, 0},
    {"PurchaseMonth", 22, Kind::Int, 0}, {"PurchaseDay", 24, Kind::Int, 0}, {"TapeLength", 26, Kind::Int, 0},
    {"Title", 28, Kind::Text, 30},
};

// ProgRec, 496 bytes: status word 0-3, reserved 455-495.
const FieldModel kProgramFields[] = {
    {"TapeNumber", 4, Kind::Text, 4},       {"ProgramNumber", 9, Kind::Text, 4},
    {"StartPosition", 14, Kind::Text, 4},   {"EndPosition", 19, Kind::Text, 4},
    {"Format", 24, Kind::Letter, 0},        {"Length", 25, Kind::Int, 0},
    {"Title", 27, Kind::Text, 30},          {"SubTitle", 58, Kind::Text, 30},
    {"RecordedYear", 89, Kind::Int, 0},     {"RecordedMonth", 91, Kind::Int, 0},
    {"RecordedDay", 93, Kind::Int, 0},      {"RecordedHour", 95, Kind::Int, 0},
    {"RecordedMinute", 97, Kind::Int, 0},   {"RecordedPM", 99, Kind::Flag, 0},
    {"Rating", 100, Kind::Letter, 0},       {"Category", 101, Kind::Text, 15},
    {"Star", 117, Kind::Text, 30},          {"CoStar", 148, Kind::Text, 30},
    {"Guests1", 179, Kind::Text, 30},       {"Guests2", 210, Kind::Text, 30},
    {"Notes1", 241, Kind::Text, 70},        {"Notes2", 312, Kind::Text, 70},
    {"Notes3", 383, Kind::Text, 70},        {"Keep", 454, Kind::Flag, 0},
};

// A value of any field kind: the text, or the number (a flag's or letter's byte).
struct Value {
  std::string Text;
  int Number = 0;
};

// The model's store and read of one field.
void ModelStore(std::vector<uint8_t>& rec, const FieldModel& f, const Value& v) {
  switch (f.How) {
    case Kind::Text: {
      const size_t len = std::min(v.Text.size(), static_cast<size_t>(f.Capacity));
      rec[f.Offset] = static_cast<uint8_t>(len);
      for (int i = 0; i < f.Capacity; ++i)
        rec[f.Offset + 1 + i] = i < static_cast<int>(len) ? static_cast<uint8_t>(v.Text[i]) : 0;
      break;
    }
    case Kind::Int:
      rec[f.Offset] = static_cast<uint8_t>(v.Number & 0xFF);
      rec[f.Offset + 1] = static_cast<uint8_t>((v.Number >> 8) & 0xFF);
      break;
    case Kind::Flag:
      rec[f.Offset] = v.Number != 0 ? 1 : 0;
      break;
    case Kind::Letter:
      rec[f.Offset] = static_cast<uint8_t>(v.Number);
      break;
  }
}

Value ModelRead(const std::vector<uint8_t>& rec, const FieldModel& f) {
  Value v;
  switch (f.How) {
    case Kind::Text: {
      const int len = std::min<int>(rec[f.Offset], f.Capacity);
      v.Text.assign(reinterpret_cast<const char*>(&rec[f.Offset + 1]), static_cast<size_t>(len));
      break;
    }
    case Kind::Int:
      v.Number = static_cast<int16_t>(rec[f.Offset] | (rec[f.Offset + 1] << 8));
      break;
    case Kind::Flag:
      v.Number = rec[f.Offset] != 0 ? 1 : 0;
      break;
    case Kind::Letter:
      v.Number = rec[f.Offset];
      break;
  }
  return v;
}

// The record types' own store and read of a field, by its name.
#define TEXT_FIELD(Field)                        \
  if (name == #Field) {                          \
    if (store) rec->Set##Field(v->Text);         \
    else out.Text = crec->Field();               \
    return out;                                  \
  }
#define INT_FIELD(Field)                                       \
  if (name == #Field) {                                        \
    if (store) rec->Set##Field(static_cast<int16_t>(v->Number)); \
    else out.Number = crec->Field();                           \
    return out;                                                \
  }

Value TapeField(TapeRec* rec, const TapeRec* crec, const std::string& name, const Value* v) {
  const bool store = rec != nullptr;
  Value out;
  TEXT_FIELD(TapeNumber) TEXT_FIELD(Brand) INT_FIELD(PurchaseYear) INT_FIELD(PurchaseMonth)
  INT_FIELD(PurchaseDay) INT_FIELD(TapeLength) TEXT_FIELD(Title)
  ADD_FAILURE() << "no tape field " << name;
  return out;
}

Value ProgramField(ProgRec* rec, const ProgRec* crec, const std::string& name, const Value* v) {
  const bool store = rec != nullptr;
  Value out;
  TEXT_FIELD(TapeNumber) TEXT_FIELD(ProgramNumber) TEXT_FIELD(StartPosition) TEXT_FIELD(EndPosition)
  INT_FIELD(Length) TEXT_FIELD(Title) TEXT_FIELD(SubTitle) INT_FIELD(RecordedYear) INT_FIELD(RecordedMonth)
  INT_FIELD(RecordedDay) INT_FIELD(RecordedHour) INT_FIELD(RecordedMinute) TEXT_FIELD(Category)
  TEXT_FIELD(Star) TEXT_FIELD(CoStar) TEXT_FIELD(Guests1) TEXT_FIELD(Guests2) TEXT_FIELD(Notes1)
  TEXT_FIELD(Notes2) TEXT_FIELD(Notes3)
  if (name == "Format" || name == "Rating") {
    if (store) (name == "Format" ? rec->SetFormat(static_cast<char>(v->Number)) : rec->SetRating(static_cast<char>(v->Number)));
    else out.Number = static_cast<uint8_t>(name == "Format" ? crec->Format() : crec->Rating());
    return out;
  }
  if (name == "RecordedPM" || name == "Keep") {
    if (store) (name == "Keep" ? rec->SetKeep(v->Number != 0) : rec->SetRecordedPM(v->Number != 0));
    else out.Number = (name == "Keep" ? crec->Keep() : crec->RecordedPM()) ? 1 : 0;
    return out;
  }
  ADD_FAILURE() << "no program field " << name;
  return out;
}
#undef TEXT_FIELD
#undef INT_FIELD

void Store(TapeRec& rec, const std::string& name, const Value& v) { TapeField(&rec, nullptr, name, &v); }
Value Read(const TapeRec& rec, const std::string& name) { return TapeField(nullptr, &rec, name, nullptr); }
void Store(ProgRec& rec, const std::string& name, const Value& v) { ProgramField(&rec, nullptr, name, &v); }
Value Read(const ProgRec& rec, const std::string& name) { return ProgramField(nullptr, &rec, name, nullptr); }

// A random value for a field: texts of any length from 0 to three past the capacity (the
// ends most often) of any bytes, zero included; numbers often at the ends of the range.
Value RandomValue(std::mt19937& rng, const FieldModel& f) {
  Value v;
  if (f.How == Kind::Text) {
    const unsigned pick = rng() % 8;
    const int len = pick == 0 ? 0 : pick == 1 ? f.Capacity : pick == 2 ? f.Capacity + 1 + static_cast<int>(rng() % 3)
                                                                      : static_cast<int>(rng() % (f.Capacity + 1));
    for (int i = 0; i < len; ++i) v.Text.push_back(static_cast<char>(rng()));
    return v;
  }
  static const int kEnds[] = {-32768, -32767, -1, 0, 1, 32766, 32767};
  if (f.How == Kind::Int) v.Number = rng() % 3 == 0 ? kEnds[rng() % 7] : static_cast<int16_t>(rng());
  else if (f.How == Kind::Flag) v.Number = static_cast<int>(rng() % 2);
  else v.Number = static_cast<int>(rng() % 256);
  return v;
}

template <typename Rec, size_t N>
void RunRecordModel(const FieldModel (&fields)[N], uint32_t seed) {
  std::mt19937 rng(seed);
  for (int record = 0; record < 60; ++record) {
    Rec rec;  // zero-filled, as every record the catalogue writes starts
    std::vector<uint8_t> model(Rec::kSize, 0);
    for (int step = 0; step < 60; ++step) {
      const FieldModel& f = fields[rng() % N];
      const Value v = RandomValue(rng, f);
      Store(rec, f.Name, v);
      ModelStore(model, f, v);
      const std::vector<uint8_t> got(rec.Bytes, rec.Bytes + Rec::kSize);
      for (int i = 0; i < Rec::kSize; ++i)
        ASSERT_EQ(got[i], model[i]) << "seed " << seed << ", record " << record << ", step " << step << ": "
                                    << f.Name << " stored, byte " << i << " differs";
      for (const FieldModel& g : fields) {
        const Value want = ModelRead(model, g), have = Read(rec, g.Name);
        ASSERT_EQ(have.Text, want.Text) << g.Name;
        ASSERT_EQ(have.Number, want.Number) << g.Name;
      }
    }
    EXPECT_EQ(rec.StatusWord(), 0);
  }
  // What an old or damaged file may hold: every byte random, length bytes above the
  // capacity included.
  for (int record = 0; record < 200; ++record) {
    Rec rec;
    for (int i = 0; i < Rec::kSize; ++i) rec.Bytes[i] = static_cast<uint8_t>(rng());
    if (record % 2) rec.Bytes[fields[rng() % N].Offset] = static_cast<uint8_t>(200 + rng() % 56);
    const std::vector<uint8_t> bytes(rec.Bytes, rec.Bytes + Rec::kSize);
    EXPECT_EQ(rec.StatusWord(), static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                                     static_cast<uint32_t>(bytes[3]) << 24));
    for (const FieldModel& g : fields) {
      const Value want = ModelRead(bytes, g), have = Read(rec, g.Name);
      ASSERT_EQ(have.Text, want.Text) << "seed " << seed << ", random record " << record << ", " << g.Name;
      ASSERT_EQ(have.Number, want.Number) << "seed " << seed << ", random record " << record << ", " << g.Name;
    }
  }
}

TEST(RecordLayoutModelTest, TapeRecordsBuiltFieldByFieldAreTheLayoutsBytes) {
  static_assert(TapeRec::kSize == 100);
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) RunRecordModel<TapeRec>(kTapeFields, seed);
}

TEST(RecordLayoutModelTest, ProgramRecordsBuiltFieldByFieldAreTheLayoutsBytes) {
  static_assert(ProgRec::kSize == 496);
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) RunRecordModel<ProgRec>(kProgramFields, seed);
}

// The number rule: 0 to 3 characters get blanks in front up to 4, 4 stay as they are, more
// are cut to their first 4; the program key is the two numbers end to end, cut to 8.
TEST(RecordLayoutModelTest, NumbersAndKeysFollowTheRule) {
  std::mt19937 rng(99);
  auto random_text = [&](size_t max) {
    std::string s(rng() % (max + 1), ' ');
    for (char& c : s) c = rng() % 3 == 0 ? ' ' : static_cast<char>(rng());
    return s;
  };
  for (int i = 0; i < 5000; ++i) {
    const std::string n = random_text(6);
    const std::string want = n.size() < 4 ? std::string(4 - n.size(), ' ') + n : n.substr(0, 4);
    ASSERT_EQ(NormaliseNumber(n), want) << '"' << n << '"';
    const std::string t = random_text(5), p = random_text(5);
    ASSERT_EQ(MakeProgramKey(t, p), (t + p).substr(0, 8)) << '"' << t << "\" \"" << p << '"';
  }
}

}  // namespace
