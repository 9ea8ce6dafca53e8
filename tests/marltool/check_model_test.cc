// marltool check, rebuild and reclaim against a plain model of a sound group. The model
// reads the four files' bytes and says, file by file, which kinds of problem they hold: the
// header and length of each file, its free chain, the slots free but off the chain, the
// index tree (fill, order, depth, links, every page used or free once), every entry against
// the record it names, every record in use against its index, and the records' own
// content (numbers two records share, numbers not four wide, programs without a tape,
// length bytes above a field's capacity). Seeded groups are built through the storage
// engine, damaged in random ways, and check's verdict, exit code and kinds of problem are
// compared with the model's; then rebuild and reclaim, which must keep every record in use
// and leave a group the model and check find sound whenever only the indexes or the free
// chains were wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/records.h"
#include "marltool/exit_codes.h"
#include "storage/storage.h"
#include "tests/marltool/tool_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ---- the model ----------------------------------------------------------------------------
// The kinds of problem the model tells apart, each found in one file.
enum class Kind {
  kHeader,      // no whole header slot, a record size other than the file's, a data file's RootPage not 0
  kLength,      // the file ends inside a slot
  kChain,       // the free chain leaves the file, loops, reaches a record in use, or miscounts
  kLeak,        // a free slot, or an index page, that is on no chain and (for a page) in no tree
  kLost,        // a slot neither in use nor holding a link a delete could have left: damage
  kTree,        // an index page out of place, overfull or underfull, keys out of order, ...
  kEntry,       // an index entry naming a slot outside the data file, free, or of another key
  kNotIndexed,  // a record in use that its index does not lead to
  kDuplicate,   // a key two records in use carry
  kOrphan,      // a program whose tape number no tape record carries
  kWidth,       // a tape or program number shorter than four characters
  kLengthByte,  // a short string's length byte above its capacity
};

const char* KindName(Kind k) {
  switch (k) {
    case Kind::kHeader: return "header";
    case Kind::kLength: return "length";
    case Kind::kChain: return "chain";
    case Kind::kLeak: return "leak";
    case Kind::kLost: return "lost";
    case Kind::kTree: return "tree";
    case Kind::kEntry: return "entry";
    case Kind::kNotIndexed: return "not-indexed";
    case Kind::kDuplicate: return "duplicate";
    case Kind::kOrphan: return "orphan";
    case Kind::kWidth: return "width";
    case Kind::kLengthByte: return "length-byte";
  }
  return "?";
}

using Found = std::set<std::pair<std::string, Kind>>;  // (file extension, kind)

std::string Describe(const Found& found) {
  std::string s;
  for (const auto& [file, kind] : found) s += file + ":" + KindName(kind) + " ";
  return s.empty() ? "(none)" : s;
}

// A whole file in one read (empty when there is none).
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  Bytes b(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return b;
}

int32_t Le32(const Bytes& b, size_t at) {
  return static_cast<int32_t>(uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
                              uint32_t{b[at + 3]} << 24);
}

// A short string read as every reader reads it: a length byte above the capacity counts as
// the capacity.
std::string Text(const Bytes& b, size_t at, int capacity) {
  const int len = std::min<int>(b[at], capacity);
  return std::string(b.begin() + static_cast<ptrdiff_t>(at) + 1, b.begin() + static_cast<ptrdiff_t>(at) + 1 + len);
}

// Keys compare byte by byte as unsigned values, a proper prefix first.
bool KeyLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// One file of slots: slot 0 the header (FreeHead, FreeCount, RootPage, RecordSize at 0, 4,
// 8, 12), slots 1 and up records or pages, each free one holding the chain link in its
// first four bytes.
struct SlotFile {
  Bytes b;
  int size = 0;
  bool usable = false;  // the header slot is whole and gives this file's slot size
  int32_t slots = 0;
  std::vector<bool> on_chain;
  bool chain_sound = true;

  int32_t Status(int32_t n) const { return Le32(b, static_cast<size_t>(n) * size); }
  size_t At(int32_t n) const { return static_cast<size_t>(n) * size; }
};

// Reads the header and free chain of a data or index file, noting their problems.
SlotFile ReadSlots(const std::string& ext, Bytes bytes, int size, bool is_index, Found& must, Found& maybe) {
  SlotFile f;
  f.b = std::move(bytes);
  f.size = size;
  if (f.b.size() < static_cast<size_t>(size) || (f.b[12] | f.b[13] << 8) != size) {
    // A file too short for its header slot ends inside slot 0.
    const bool short_file = f.b.size() < static_cast<size_t>(size);
    must.insert({ext, short_file ? Kind::kLength : Kind::kHeader});
    if (short_file) maybe.insert({ext, Kind::kHeader});
    return f;
  }
  f.usable = true;
  if (f.b.size() % size != 0) must.insert({ext, Kind::kLength});
  f.slots = static_cast<int32_t>(f.b.size() / size);
  if (!is_index && Le32(f.b, 8) != 0) must.insert({ext, Kind::kHeader});
  f.on_chain.assign(f.slots, false);
  int32_t count = 0;
  for (int32_t n = Le32(f.b, 0); n != -1; n = f.Status(n)) {
    if (n < 1 || n >= f.slots || f.on_chain[n] || f.Status(n) == 0) {
      f.chain_sound = false;
      break;
    }
    f.on_chain[n] = true;
    ++count;
  }
  if (count != Le32(f.b, 4)) f.chain_sound = false;
  if (!f.chain_sound) must.insert({ext, Kind::kChain});
  return f;
}

struct Entry {
  std::string key;
  int32_t ref;
};

// An index file's tree, walked in key order from RootPage.
struct TreeWalk {
  const SlotFile& f;
  int k;
  std::vector<bool> in_tree;
  std::vector<Entry> entries;
  int leaf_depth = -1;
  bool sound = true;
  bool on_chain = false;  // a page of the tree is on the free chain too: the chain's fault

  TreeWalk(const SlotFile& file, int key_length) : f(file), k(key_length), in_tree(file.slots, false) {
    const int32_t root = Le32(f.b, 8);
    if (root != 0) Visit(root, 1, true);
  }
  void Visit(int32_t page, int depth, bool is_root) {
    if (page < 1 || page >= f.slots || in_tree[page]) {
      sound = false;
      return;
    }
    if (f.on_chain[page]) on_chain = true;
    in_tree[page] = true;
    const size_t at = f.At(page);
    const int count = f.b[at];
    const int32_t left = Le32(f.b, at + 1);
    if (count > 86 || count < (is_root ? 1 : 43)) {
      sound = false;
      return;
    }
    // The page's own fields first: a page at fault is not descended into.
    const bool leaf = left == 0;
    auto item = [&](int i) { return at + 5 + static_cast<size_t>(i - 1) * (k + 9); };
    for (int i = 1; i <= count; ++i)
      if (f.b[item(i) + 8] > k || (Le32(f.b, item(i) + 4) == 0) != leaf) {
        sound = false;
        return;
      }
    if (leaf) {
      if (leaf_depth != -1 && leaf_depth != depth) sound = false;
      leaf_depth = depth;
    } else {
      Visit(left, depth + 1, false);
    }
    for (int i = 1; i <= count; ++i) {
      const int32_t child = Le32(f.b, item(i) + 4);
      Entry e{Text(f.b, item(i) + 8, k), Le32(f.b, item(i))};
      if (!entries.empty() && !KeyLess(entries.back().key, e.key)) sound = false;
      entries.push_back(e);
      if (!leaf) Visit(child, depth + 1, false);
    }
  }
};

// The short strings of each record: offset and capacity.
struct Field {
  int offset, capacity;
};
const Field kTapeFields[] = {{4, 4}, {9, 10}, {28, 30}};
const Field kProgramFields[] = {{4, 4},   {9, 4},    {14, 4},   {19, 4},   {27, 30},  {58, 30},  {101, 15},
                                {117, 30}, {148, 30}, {179, 30}, {210, 30}, {241, 70}, {312, 70}, {383, 70}};

struct GroupModel {
  Found must;   // problems the files hold
  Found maybe;  // problems that follow from those and that a checker may or may not name
  // Slots of the records in use, by file extension, and their keys.
  std::map<std::string, std::vector<int32_t>> in_use;
  std::map<std::string, std::vector<std::string>> keys;
  std::map<std::string, std::vector<int32_t>> leaked;
  std::map<std::string, bool> usable;
  std::map<std::string, int> depth;  // levels of each index tree
  bool Sound() const { return must.empty(); }
};

std::string KeyOf(const std::string& data_ext, const SlotFile& f, int32_t n) {
  const size_t at = f.At(n);
  if (data_ext == ".TDT") return Text(f.b, at + 4, 4);
  return (Text(f.b, at + 4, 4) + Text(f.b, at + 9, 4)).substr(0, 8);
}

GroupModel ModelOf(const std::string& stem) {
  GroupModel m;
  struct Pair {
    const char* data;
    int record_size;
    const char* index;
    int key_length;
  };
  const Pair pairs[] = {{".TDT", 100, ".TIX", 4}, {".PDT", 496, ".PIX", 8}};
  std::map<std::string, SlotFile> data;
  for (const Pair& p : pairs) {
    SlotFile d = ReadSlots(p.data, ReadAll(stem + p.data), p.record_size, false, m.must, m.maybe);
    m.usable[p.data] = d.usable;
    std::map<std::string, std::vector<int32_t>> by_key;
    if (d.usable) {
      for (int32_t n = 1; n < d.slots; ++n) {
        if (d.Status(n) != 0) {
          // A slot a delete left off the chain holds a link (-1 or another slot of the
          // file); any other status word is damage, perhaps of a record once in use.
          const int32_t link = d.Status(n);
          if (d.on_chain[n]) continue;
          if (d.chain_sound && (link == -1 || (link >= 1 && link < d.slots && link != n))) {
            m.must.insert({p.data, Kind::kLeak});
            m.leaked[p.data].push_back(n);
          } else if (d.chain_sound) {
            m.must.insert({p.data, Kind::kLost});
          } else {  // which free slots the broken chain would have reached is not known
            m.maybe.insert({p.data, Kind::kLost});
            m.maybe.insert({p.data, Kind::kLeak});
          }
          continue;
        }
        m.in_use[p.data].push_back(n);
        const std::string key = KeyOf(p.data, d, n);
        m.keys[p.data].push_back(key);
        by_key[key].push_back(n);
        const bool tape = p.record_size == 100;
        const Field* fields = tape ? kTapeFields : kProgramFields;
        const size_t field_count = tape ? std::size(kTapeFields) : std::size(kProgramFields);
        for (size_t i = 0; i < field_count; ++i)
          if (d.b[d.At(n) + fields[i].offset] > fields[i].capacity) m.must.insert({p.data, Kind::kLengthByte});
        // The tape number, and a program's number after it, four characters wide.
        for (int offset : {4, 9}) {
          if (tape && offset == 9) break;
          if (Text(d.b, d.At(n) + offset, 4).size() < 4) m.must.insert({p.data, Kind::kWidth});
        }
      }
      for (const auto& [key, slots] : by_key)
        if (slots.size() > 1) m.must.insert({p.data, Kind::kDuplicate});
    }

    const int page = 86 * p.key_length + 779;
    SlotFile x = ReadSlots(p.index, ReadAll(stem + p.index), page, true, m.must, m.maybe);
    if (!x.usable) {
      if (d.usable) m.maybe.insert({p.data, Kind::kNotIndexed});
      data[p.data] = std::move(d);
      continue;
    }
    TreeWalk tree(x, p.key_length);
    m.depth[p.index] = std::max(tree.leaf_depth, 0);
    if (!tree.sound) m.must.insert({p.index, Kind::kTree});
    if (tree.on_chain) m.must.insert({p.index, Kind::kChain});
    for (int32_t n = 1; n < x.slots; ++n)
      if (!tree.in_tree[n] && !x.on_chain[n])
        (tree.sound && x.chain_sound ? m.must : m.maybe).insert({p.index, Kind::kLeak});
    const bool entries_known = tree.sound && !tree.on_chain;
    // Entries against records, and records against entries.
    if (d.usable) {
      std::set<std::pair<std::string, int32_t>> led;
      for (const Entry& e : tree.entries) {
        // A record in use with this key, led to by no other entry.
        const bool good = e.ref >= 1 && e.ref < d.slots && d.Status(e.ref) == 0 &&
                          KeyOf(p.data, d, e.ref) == e.key && led.insert({e.key, e.ref}).second;
        if (!good) (entries_known ? m.must : m.maybe).insert({p.index, Kind::kEntry});
      }
      for (const auto& [key, slots] : by_key)
        for (int32_t n : slots)
          if (!led.count({key, n})) {
            if (slots.size() > 1) continue;  // a duplicate: only one of them can be reached
            (entries_known ? m.must : m.maybe).insert({p.data, Kind::kNotIndexed});
          }
    } else if (!tree.entries.empty()) {
      m.maybe.insert({p.index, Kind::kEntry});
    }
    data[p.data] = std::move(d);
  }
  // Programs whose tape has no record. A tape file without a whole header holds no tape at
  // all, so its programs may be named as well.
  if (!data[".TDT"].usable && data[".PDT"].usable) m.maybe.insert({".PDT", Kind::kOrphan});
  if (data[".TDT"].usable && data[".PDT"].usable) {
    const std::set<std::string> tapes(m.keys[".TDT"].begin(), m.keys[".TDT"].end());
    const SlotFile& p = data[".PDT"];
    for (int32_t n : m.in_use[".PDT"])
      if (!tapes.count(Text(p.b, p.At(n) + 4, 4))) m.must.insert({".PDT", Kind::kOrphan});
  }
  return m;
}

// ---- groups built through the storage engine ----------------------------------------------
// A random group: tapes and programs added and deleted through the engine as marlova's
// commands do (numbers four wide, every program on a tape that has a record), flushed now
// and then, closed at the end. `steps` operations; `ascending` adds tapes and programs in
// key order (the fullest three-level trees come from that).
void BuildGroup(const std::string& stem, std::mt19937& rng, int steps, int max_tapes, bool ascending) {
  RecordFile tdt, pdt;
  KeyIndex tix, pix;
  MakeFile(tdt, stem + ".TDT", TapeRec::kSize);
  MakeIndex(tix, stem + ".TIX", 4, false);
  MakeFile(pdt, stem + ".PDT", ProgRec::kSize);
  MakeIndex(pix, stem + ".PIX", 8, false);
  std::map<std::string, int32_t> tapes;     // number -> slot
  std::map<std::string, int32_t> programs;  // key -> slot
  int next_tape = 1, next_program = 1;
  auto pick = [&](const auto& map) {
    auto it = map.begin();
    std::advance(it, static_cast<long>(rng() % map.size()));
    return it->first;
  };
  auto number = [&](int& next) {
    const int n = ascending ? next++ : 1 + static_cast<int>(rng() % 9999);
    std::string text = std::to_string(n);
    if (rng() % 8 == 0 && !ascending) text = std::string(1, static_cast<char>('A' + rng() % 26)) + text.substr(0, 3);
    return NormaliseNumber(text);
  };
  for (int step = 0; step < steps; ++step) {
    const unsigned op = rng() % 100;
    if (op < 15 && static_cast<int>(tapes.size()) < max_tapes) {
      TapeRec t;
      t.SetTapeNumber(number(next_tape));
      if (tapes.count(t.TapeNumber())) continue;
      t.SetTitle(std::string(rng() % 31, static_cast<char>('a' + rng() % 26)));
      t.SetBrand(std::string(rng() % 11, 'B'));
      t.SetTapeLength(static_cast<int16_t>(rng()));
      int32_t n = 0;
      AddRec(tdt, n, t.Bytes);
      std::string key = t.TapeNumber();
      AddKey(tix, n, key);
      tapes[key] = n;
      next_program = 1;
    } else if (op < 80 && !tapes.empty()) {
      ProgRec p;
      p.SetTapeNumber(ascending ? std::prev(tapes.end())->first : pick(tapes));
      p.SetProgramNumber(number(next_program));
      std::string key = MakeProgramKey(p.TapeNumber(), p.ProgramNumber());
      if (programs.count(key)) continue;
      p.SetTitle(std::string(rng() % 31, static_cast<char>('A' + rng() % 26)));
      p.SetNotes3(std::string(rng() % 71, 'n'));
      p.SetFormat("SLE "[rng() % 4]);
      p.SetRating("GPMRXN"[rng() % 6]);
      int32_t n = 0;
      AddRec(pdt, n, p.Bytes);
      AddKey(pix, n, key);
      programs[key] = n;
    } else if (op < 95 && !programs.empty() && !ascending) {
      std::string key = pick(programs);
      int32_t n = 0;
      DeleteKey(pix, n, key);
      EXPECT_TRUE(StorageOk && n == programs[key]);
      DeleteRec(pdt, n);
      programs.erase(key);
    } else if (op < 97 && !tapes.empty() && !ascending) {
      // A tape with its programs, the programs first.
      std::string number = pick(tapes);
      for (auto it = programs.lower_bound(number); it != programs.end() && it->first.compare(0, 4, number) == 0;) {
        std::string key = it->first;
        int32_t n = 0;
        DeleteKey(pix, n, key);
        DeleteRec(pdt, n);
        it = programs.erase(it);
      }
      int32_t n = 0;
      DeleteKey(tix, n, number);
      DeleteRec(tdt, n);
      tapes.erase(number);
    } else if (op >= 98) {
      FlushIndex(tix);
      FlushFile(tdt);
      FlushIndex(pix);
      FlushFile(pdt);
    }
  }
  CloseFile(tdt);
  CloseIndex(tix);
  CloseFile(pdt);
  CloseIndex(pix);
}

const char* const kExts[] = {".TDT", ".TIX", ".PDT", ".PIX"};

struct Group {
  Bytes f[4];
  explicit Group(const std::string& stem) {
    for (int i = 0; i < 4; ++i) f[i] = ReadAll(stem + kExts[i]);
  }
  bool operator==(const Group& o) const {
    return f[0] == o.f[0] && f[1] == o.f[1] && f[2] == o.f[2] && f[3] == o.f[3];
  }
};

void WriteAll(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                                 static_cast<std::streamsize>(b.size()));
}

// check's JSON report: its verdict and the (file, kind) of every problem listed or counted.
struct CheckAnswer {
  int code = -1;
  bool sound = false;
  std::set<std::pair<std::string, std::string>> kinds;
  std::string out;
};

// marltool's whole command line; a storage failure's exit is caught and its code kept.
ToolRun Tool(const std::vector<std::string>& args) {
  ToolRun run;
  ::testing::internal::CaptureStderr();
  try {
    run = RunToolInProcess(args);
  } catch (const platform::ProgramExit& e) {
    run.code = e.code;
  }
  run.err += ::testing::internal::GetCapturedStderr();
  return run;
}

CheckAnswer Check(const std::string& stem) {
  const ToolRun run = Tool({"check", stem, "--json"});
  CheckAnswer a;
  a.code = run.code;
  a.out = run.out + run.err;
  a.sound = run.out.find("\"sound\":true") != std::string::npos;
  const std::string file_tag = "\"file\":\"" + stem;
  for (size_t at = run.out.find(file_tag); at != std::string::npos; at = run.out.find(file_tag, at + 1)) {
    const size_t ext = at + file_tag.size();
    const std::string kind_tag = "\",\"kind\":\"";
    if (run.out.compare(ext + 4, kind_tag.size(), kind_tag) != 0) continue;
    const size_t k = ext + 4 + kind_tag.size();
    a.kinds.insert({run.out.substr(ext, 4), run.out.substr(k, run.out.find('"', k) - k)});
  }
  return a;
}

// ---- damage -------------------------------------------------------------------------------
constexpr int kSlotSizes[] = {100, 1123, 496, 1467};

// One random damage to the group `stem`, given the bytes of a second group `other` to mix
// in; returns what was done. Entries are changed through the engine, so only in a group
// not yet damaged (`first`).
std::string Damage(const std::string& stem, const Group& other, std::mt19937& rng, bool first) {
  const int file = static_cast<int>(rng() % 4);
  const std::string path = stem + kExts[file];
  const int size = kSlotSizes[file];
  Bytes b = ReadAll(path);
  const int32_t slots = static_cast<int32_t>(b.size() / size);
  auto some_slot = [&] { return slots > 1 ? 1 + static_cast<int32_t>(rng() % (slots - 1)) : 0; };
  auto byte = [&] { return static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 3 : rng()); };
  std::ostringstream what;
  what << kExts[file] << ": ";
  switch (rng() % (first ? 9 : 7)) {
    case 0: {  // a byte of the header: its fields or the zeros after them
      const size_t at = rng() % 2 ? rng() % 14 : rng() % static_cast<size_t>(size);
      b[at] = byte();
      what << "header byte " << at << " := " << int(b[at]);
      break;
    }
    case 1:
    case 2: {  // a byte of a slot: its status word or link, a number, anywhere
      const int32_t n = some_slot();
      if (n == 0) return "nothing";
      const unsigned where = rng() % 3;
      const size_t off = where == 0 ? rng() % 4 : where == 1 ? 4 + rng() % 10 : rng() % static_cast<size_t>(size);
      b[static_cast<size_t>(n) * size + off] = byte();
      what << "slot " << n << " byte " << off << " := " << int(b[static_cast<size_t>(n) * size + off]);
      break;
    }
    case 3: {  // a link of the free chain, or the header's head, leading elsewhere
      std::vector<size_t> links{0};
      for (int32_t n = Le32(b, 0), k = 0; n > 0 && n < slots && k < slots; n = Le32(b, static_cast<size_t>(n) * size), ++k)
        links.push_back(static_cast<size_t>(n) * size);
      const size_t at = links[rng() % links.size()];
      const int32_t to = rng() % 3 == 0 ? -1 + static_cast<int32_t>(rng() % 3) : static_cast<int32_t>(rng() % (slots + 2));
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(to) >> (8 * i));
      what << "link at " << at << " := " << to;
      break;
    }
    case 4: {  // cut short by part of a slot, or by a slot and a part
      const size_t cut = 1 + rng() % static_cast<size_t>(rng() % 2 ? size - 1 : size + size / 2);
      if (cut >= b.size()) return "nothing";
      b.resize(b.size() - cut);
      what << "cut by " << cut;
      break;
    }
    case 5: {  // lengthened by part of a slot
      const size_t add = 1 + rng() % static_cast<size_t>(size - 1);
      for (size_t i = 0; i < add; ++i) b.push_back(rng() % 2 ? 0 : byte());
      what << "lengthened by " << add;
      break;
    }
    case 6: {  // another group's file in its place
      b = other.f[file];
      what << "the other group's file";
      break;
    }
    case 7:
    case 8: {  // an index entry removed, or pointing at a free slot or another record
      const int index = file < 2 ? 1 : 3;
      const std::string index_path = stem + kExts[index];
      KeyIndex x;
      OpenIndex(x, index_path, index == 1 ? 4 : 8, false);
      std::vector<std::pair<std::string, int32_t>> entries;
      for (;;) {
        std::string key;
        int32_t n = 0;
        NextKey(x, n, key);
        if (!StorageOk) break;
        entries.push_back({key, n});
      }
      if (entries.empty()) {
        CloseIndex(x);
        return "nothing";
      }
      auto [key, n] = entries[rng() % entries.size()];
      int32_t removed = 0;
      DeleteKey(x, removed, key);
      what << kExts[index] << " entry \"" << key << "\" ";
      if (rng() % 2) {
        const Bytes data = ReadAll(stem + kExts[index - 1]);
        const int32_t data_slots = static_cast<int32_t>(data.size() / kSlotSizes[index - 1]);
        const int32_t to = Le32(data, 0) > 0 && rng() % 2 ? Le32(data, 0) : static_cast<int32_t>(rng() % (data_slots + 1));
        AddKey(x, to, key);
        what << "now points at " << to;
      } else {
        what << "removed";
      }
      CloseIndex(x);
      return what.str();
    }
  }
  WriteAll(path, b);
  return what.str();
}

// check's kinds of problem as the model's.
bool ModelKindOf(const std::string& kind, Kind& k) {
  static const std::pair<const char*, Kind> table[] = {
      {"header-", Kind::kHeader},   {"part-slot", Kind::kLength},   {"free-", Kind::kChain},
      {"slot-lost", Kind::kLost},   {"slot-off-chain", Kind::kLeak}, {"page-unused", Kind::kLeak},
      {"page-", Kind::kTree},       {"subtree-", Kind::kTree},      {"root-", Kind::kTree},
      {"key-length", Kind::kTree},  {"tree-", Kind::kTree},       {"leaf-", Kind::kTree},
      {"entry-", Kind::kEntry},     {"not-indexed", Kind::kNotIndexed}, {"duplicate-", Kind::kDuplicate},
      {"tape-missing", Kind::kOrphan}, {"number-width", Kind::kWidth}, {"length-byte", Kind::kLengthByte},
  };
  for (const auto& [prefix, model] : table)
    if (kind.rfind(prefix, 0) == 0) {
      k = model;
      return true;
    }
  return false;
}

// The differences between check's answer and the model's, empty when they agree: the same
// verdict and exit code, every problem the model must see named, nothing named that the
// model does not allow.
std::string Compare(const GroupModel& m, const CheckAnswer& a) {
  std::ostringstream d;
  if (a.code != (m.Sound() ? kExitOk : kExitNo)) d << "exit code " << a.code << "; ";
  if (a.sound != m.Sound()) d << "verdict " << (a.sound ? "sound" : "not sound") << "; ";
  Found named;
  for (const auto& [file, kind] : a.kinds) {
    Kind k;
    if (!ModelKindOf(kind, k)) {
      d << "unknown kind " << file << ":" << kind << "; ";
      continue;
    }
    named.insert({file, k});
    if (!m.must.count({file, k}) && !m.maybe.count({file, k})) d << "named " << file << ":" << kind << "; ";
  }
  for (const auto& p : m.must)
    if (!named.count(p)) d << "missed " << p.first << ":" << KindName(p.second) << "; ";
  return d.str();
}

// After check: rebuild, then reclaim. The data files keep every record in use byte for byte
// (the rebuild never writes them; reclaim only links slots that are free); the rebuilt
// indexes lead every key of a record in use to its first record; and the group is sound
// afterwards whenever the damage was only to the indexes or to the free chains. Returns the
// differences, empty when there are none.
std::string RebuildAndReclaim(const std::string& stem, const GroupModel& before) {
  std::ostringstream d;
  const Group damaged(stem);
  const int rebuilt = Tool({"rebuild", stem}).code;
  const bool data_usable = before.usable.at(".TDT") && before.usable.at(".PDT");
  if (rebuilt != (data_usable ? kExitOk : kExitUsage)) d << "rebuild exit " << rebuilt << "; ";
  // The rebuild closes each data file, which writes its header again: the four fields as
  // they were and zeros after them. Everything else stays.
  const Group after_rebuild(stem);
  for (int i : {0, 2}) {
    Bytes want = damaged.f[i];
    if (rebuilt == kExitOk) std::fill(want.begin() + 14, want.begin() + kSlotSizes[i], 0);
    if (after_rebuild.f[i] != want) d << "rebuild changed " << kExts[i] << "; ";
  }
  if (rebuilt != kExitOk) return d.str();

  GroupModel m = ModelOf(stem);
  for (const auto& [file, kind] : m.must)
    if (file == ".TIX" || file == ".PIX" || kind == Kind::kEntry || kind == Kind::kNotIndexed)
      d << "after rebuild the model finds " << file << ":" << KindName(kind) << "; ";
  // Each key of a record in use leads to its first record, and nothing else is in the index.
  const std::pair<const char*, const char*> pairs[] = {{".TDT", ".TIX"}, {".PDT", ".PIX"}};
  for (const auto& [data, index] : pairs) {
    std::map<std::string, int32_t> want;
    for (size_t i = 0; i < m.in_use[data].size(); ++i) want.emplace(m.keys[data][i], m.in_use[data][i]);
    KeyIndex x;
    OpenIndex(x, stem + index, std::string(index) == ".TIX" ? 4 : 8, false, true);
    std::map<std::string, int32_t> got;
    for (;;) {
      std::string key;
      int32_t n = 0;
      NextKey(x, n, key);
      if (!StorageOk) break;
      got[key] = n;
    }
    CloseIndex(x);
    if (got != want) d << index << " after rebuild does not lead every key to its first record; ";
  }
  const CheckAnswer a = Check(stem);
  const std::string diff = Compare(m, a);
  if (!diff.empty()) d << "check after rebuild: " << diff << a.out << "; ";

  // reclaim: only when slots off the chains are all that is wrong.
  bool leaks_only = !m.must.empty();
  for (const auto& [file, kind] : m.must)
    if (kind != Kind::kLeak) leaks_only = false;
  const int reclaimed = Tool({"reclaim", stem}).code;
  const Group after_reclaim(stem);
  if (!leaks_only) {
    if (reclaimed != (m.must.empty() ? kExitOk : kExitNo)) d << "reclaim exit " << reclaimed << "; ";
    if (!(after_reclaim == after_rebuild)) d << "reclaim changed a group it should leave; ";
    return d.str();
  }
  if (reclaimed != kExitOk) d << "reclaim exit " << reclaimed << "; ";
  if (after_reclaim.f[1] != after_rebuild.f[1] || after_reclaim.f[3] != after_rebuild.f[3])
    d << "reclaim changed an index; ";
  const GroupModel r = ModelOf(stem);
  if (!r.Sound()) d << "after reclaim the model finds " << Describe(r.must) << "; ";
  if (r.in_use != m.in_use) d << "reclaim changed which records are in use; ";
  // The slots go on the chain in slot order, so the last of them is reused first.
  for (int i : {0, 2})
    if (!m.leaked[kExts[i]].empty() && Le32(after_reclaim.f[i], 0) != m.leaked[kExts[i]].back())
      d << kExts[i] << " FreeHead " << Le32(after_reclaim.f[i], 0) << " after reclaim; ";
  for (int i : {0, 2})
    for (int32_t n : m.in_use[kExts[i]]) {
      const size_t at = static_cast<size_t>(n) * kSlotSizes[i];
      if (!std::equal(after_reclaim.f[i].begin() + static_cast<ptrdiff_t>(at),
                      after_reclaim.f[i].begin() + static_cast<ptrdiff_t>(at) + kSlotSizes[i],
                      after_rebuild.f[i].begin() + static_cast<ptrdiff_t>(at)))
        d << kExts[i] << " slot " << n << " changed by reclaim; ";
    }
  const CheckAnswer c = Check(stem);
  if (c.code != kExitOk || !c.sound) d << "check after reclaim: " << c.out << "; ";
  return d.str();
}

using CheckModelTest = ToolTest;

// Seeds and sizes: groups with nothing in them, with one tape, with a tape index just over
// one page, with a program index of three levels, and mixed groups of a few hundred.
struct SeedRun {
  unsigned seed;
  int steps, max_tapes;
  bool ascending;
  int rounds;
};

void RunSeed(const SeedRun& run, int& compared) {
  std::mt19937 rng(run.seed);
  BuildGroup("SOUND", rng, run.steps, run.max_tapes, run.ascending);
  BuildGroup("OTHER", rng, 1 + static_cast<int>(rng() % 600), 40, false);
  const Group sound("SOUND"), other("OTHER");
  int failures = 0;
  const GroupModel built = ModelOf("SOUND");
  ASSERT_TRUE(built.Sound()) << "seed " << run.seed << ": " << Describe(built.must);
  if (run.seed == 5) {
    EXPECT_EQ(built.depth.at(".TIX"), 2);
  }
  if (run.seed == 6) {
    EXPECT_EQ(built.depth.at(".PIX"), 3);
  }
  const CheckAnswer first = Check("SOUND");
  ASSERT_EQ(Compare(built, first), "") << "seed " << run.seed << "\n" << first.out;
  for (int round = 0; round < run.rounds; ++round) {
    for (int i = 0; i < 4; ++i) WriteAll(std::string("MASTER") + kExts[i], sound.f[i]);
    std::string what = Damage("MASTER", other, rng, true);
    if (rng() % 4 == 0) what += "; " + Damage("MASTER", other, rng, false);
    const GroupModel m = ModelOf("MASTER");
    const Group damaged("MASTER");
    const CheckAnswer a = Check("MASTER");
    EXPECT_EQ(Compare(m, a), "") << "seed " << run.seed << " round " << round << ": " << what << "\nmodel "
                                 << Describe(m.must) << ", perhaps " << Describe(m.maybe) << "\n" << a.out;
    ASSERT_TRUE(Group("MASTER") == damaged) << "check wrote to the group";
    if (round % 3 == 0) {
      EXPECT_EQ(RebuildAndReclaim("MASTER", m), "") << "seed " << run.seed << " round " << round << ": " << what
                                                     << "\nmodel " << Describe(m.must);
    }
    if (::testing::Test::HasFailure() && ++failures > 15) return;
    ++compared;
  }
}

TEST_F(CheckModelTest, CheckRebuildAndReclaimAgreeWithTheModel) {
  const SeedRun runs[] = {
      {1, 0, 0, false, 20},       // headers only
      {2, 3, 1, false, 30},       // one tape, a program or two
      {3, 3000, 60, false, 60},   // a few hundred records, added and deleted
      {4, 3000, 200, false, 60},
      {5, 800, 100, true, 40},    // just over one page of tapes, in key order
      {6, 6500, 30, true, 8},     // programs in key order: a three-level program index
  };
  int compared = 0;
  for (const SeedRun& run : runs) {
    RunSeed(run, compared);
    if (HasFailure()) return;
  }
  // A longer run by hand: MARLOVA_CHECK_MODEL_SEEDS=N adds N seeds of random sizes.
  const char* more = std::getenv("MARLOVA_CHECK_MODEL_SEEDS");
  for (unsigned seed = 100; more && seed < 100 + std::strtoul(more, nullptr, 10); ++seed) {
    std::mt19937 sizes(seed);
    const bool ascending = sizes() % 4 == 0;
    RunSeed({seed, static_cast<int>(sizes() % 3000), 1 + static_cast<int>(sizes() % 300), ascending, 60}, compared);
    if (HasFailure()) return;
  }
  EXPECT_GT(compared, 0);
}

// The damages at which check and the model once differed, or that the model first read
// otherwise, as cases of their own.
TEST_F(CheckModelTest, DamagesOfNoteAgreeWithTheModel) {
  std::mt19937 rng(7);
  BuildGroup("SOUND", rng, 400, 40, false);
  const Group sound("SOUND");
  GroupModel built = ModelOf("SOUND");
  ASSERT_TRUE(built.Sound() && built.in_use[".PDT"].size() > 1);
  const size_t used = static_cast<size_t>(built.in_use[".PDT"][1]);
  auto set32 = [](Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  };
  struct Case {
    const char* what;
    int file;  // into kExts
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      // No tree to walk, and a free chain that leaves the file: both are named.
      {"the index's root and FreeHead outside the file", 1,
       [&](Bytes& b) {
         const int32_t slots = static_cast<int32_t>(b.size() / 1123);
         set32(b, 8, slots);
         set32(b, 0, slots + 1);
       }},
      {"the same with the file ending inside its last page", 3,
       [&](Bytes& b) {
         const int32_t slots = static_cast<int32_t>(b.size() / 1467);
         set32(b, 8, slots + 3);
         set32(b, 0, slots);
         b.resize(b.size() - 700);
       }},
      // Bytes after the header fields carry no meaning; the rebuild writes them as zeros.
      {"a byte after the header fields", 0, [](Bytes& b) { b[77] = 5; }},
      // A status word no delete could have left is damage, not a slot to reclaim.
      {"a record's status word neither 0 nor a link", 2, [&](Bytes& b) { set32(b, used * 496, -5); }},
      {"a record's status word a link to another slot", 2, [&](Bytes& b) { set32(b, used * 496, used == 1 ? 2 : 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 4; ++i) WriteAll(std::string("MASTER") + kExts[i], sound.f[i]);
    Bytes b = sound.f[c.file];
    c.damage(b);
    WriteAll(std::string("MASTER") + kExts[c.file], b);
    const GroupModel m = ModelOf("MASTER");
    EXPECT_FALSE(c.file == 0 ? !m.Sound() : m.Sound()) << Describe(m.must);
    const CheckAnswer a = Check("MASTER");
    EXPECT_EQ(Compare(m, a), "") << "model " << Describe(m.must) << "\n" << a.out;
    EXPECT_EQ(RebuildAndReclaim("MASTER", m), "") << "model " << Describe(m.must);
  }
}

}  // namespace
