// Fuzzes the catalogue's records: tape and program records made of the input's bytes (only
// the status word is set to "in use"), so that every short string carries a hostile length
// byte, are stored with their keys as a group and then worked through catalogue commands
// driven by keys from the input: Select Tape and Select Program (typed numbers and the
// pick lists), Change Tape and Change Program (the forms drawn and saved back), Delete,
// and the reports and labels with the printer captured. Fields must be shown, edited,
// stored and printed within their capacities whatever the length bytes say; a command may
// end the program only through the fatal report, and a script that runs out just ends
// the input.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/records.h"
#include "console/console.h"
#include "forms/forms.h"
#include "printing/printing.h"
#include "sort/sort.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/report_start.h"

namespace {

// Keys the script is made of, one chosen per input byte.
constexpr const char* kKeys[] = {"{Enter}", "{Enter}", "Y", "N", "?", "{Esc}", "1", "2", "{Tab}", "{Down}",
                                 "{Up}", "{End}", "{Home}", "X", "{F5}", "{Space}", "{Right}", "{PgDn}", "{Del}",
                                 "{F10}"};

void StoreGroup(fuzz::Bytes& in) {
  RecordFile tapes, programs;
  KeyIndex tape_index, program_index;
  MakeFile(tapes, "MASTER.TDT", TapeRec::kSize);
  MakeIndex(tape_index, "MASTER.TIX", 4, false);
  MakeFile(programs, "MASTER.PDT", ProgRec::kSize);
  MakeIndex(program_index, "MASTER.PIX", 8, false);
  const int tape_count = 1 + in.Byte() % 3;
  for (int t = 0; t < tape_count; ++t) {
    TapeRec tape;
    const std::string bytes = in.Take(TapeRec::kSize);
    std::memcpy(tape.Bytes, bytes.data(), bytes.size());
    std::memset(tape.Bytes, 0, 4);
    if (t == 0) tape.SetTapeNumber("   1");  // one tape the script can type
    int32_t n = 0;
    AddRec(tapes, n, tape.Bytes);
    std::string key = tape.TapeNumber();
    AddKey(tape_index, n, key);
    const int program_count = in.Byte() % 4;
    for (int p = 0; p < program_count; ++p) {
      ProgRec program;
      const std::string pbytes = in.Take(ProgRec::kSize);
      std::memcpy(program.Bytes, pbytes.data(), pbytes.size());
      std::memset(program.Bytes, 0, 4);
      program.SetTapeNumber(tape.TapeNumber());
      if (p == 0) program.SetProgramNumber("   1");
      AddRec(programs, n, program.Bytes);
      std::string pkey = MakeProgramKey(program.TapeNumber(), program.ProgramNumber());
      AddKey(program_index, n, pkey);
    }
  }
  CloseFile(tapes);
  CloseIndex(tape_index);
  CloseFile(programs);
  CloseIndex(program_index);
}

void OpenMaster() {
  Catalogue& cat = TheCatalogue();
  cat.GroupPath.clear();
  cat.GroupName = "MASTER";
  OpenFile(cat.TapeFile, "MASTER.TDT", TapeRec::kSize);
  OpenIndex(cat.TapeIndex, "MASTER.TIX", 4, false);
  OpenFile(cat.ProgramFile, "MASTER.PDT", ProgRec::kSize);
  OpenIndex(cat.ProgramIndex, "MASTER.PIX", 8, false);
  cat.FilesOpen = true;
}

void RunCommand(uint8_t which) {
  Catalogue& cat = TheCatalogue();
  switch (which % 12) {
    case 0: SelectTape(TapeSelected, cat); break;
    case 1: ChangeTape(TapeSelected, cat); break;
    case 2: DeleteTape(TapeSelected, cat); break;
    case 3: AddTape(TapeSelected, cat); break;
    case 4: SelectProgram(ProgramSelected, cat); break;
    case 5: ChangeProgram(ProgramSelected, cat); break;
    case 6: DeleteProgram(ProgramSelected, cat); break;
    case 7: PrintByTapeNumber(); break;
    case 8: PrintByTitle(); break;
    case 9: PrintLabelsSingle(); break;
    case 10: PrintLabelsDouble(); break;
    case 11: PrintTapeLabel(cat); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  // The first bytes make the key script; the group and the commands follow.
  const size_t script_length = in.Byte() % 48;
  std::string script;
  for (size_t i = 0; i < script_length; ++i) script += kKeys[in.Byte() % (sizeof kKeys / sizeof kKeys[0])];
  platform::ScriptedTerminal& term = fuzz::StartInput();
  InitForms();
  StartCatalogueForReports();
  TapeSelected = ProgramSelected = false;
  StoreGroup(in);
  OpenMaster();
  // Select tape 1 first, so that the program commands have a tape to work on.
  term.Type("1{Enter}{Enter}");
  term.Type(script);
  const uint8_t first = in.Byte(), second = in.Byte(), third = in.Byte();
  fuzz::Survives([&] {
    SelectTape(TapeSelected, TheCatalogue());
    RunCommand(first);
    RunCommand(second);
    RunCommand(third);
  });
  return 0;
}
