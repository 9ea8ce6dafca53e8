// The table of marltool's subcommands, in the order `marltool --help` lists them, with the
// whole help text of each.
#include <algorithm>

#include "marltool/commands.h"
#include "marltool/subcommand.h"

namespace {

constexpr std::string_view kCheckHelp =
    "Verifies the four files of GROUP and changes nothing. Every problem found is reported\n"
    "on a line of its own (the file, the slot or page, what is wrong), then a summary and\n"
    "what to do: \"run Rebuild Indexes\" when only the indexes are wrong, \"run marlconv\"\n"
    "when numbers are not four wide or programs have no tape, \"the data file is damaged\n"
    "at slot N\" when records are. It checks:\n"
    "  - the headers: record size, slot count against the file length, and the free chain\n"
    "    (every link inside the file, no loop, as many slots as the header counts);\n"
    "  - both indexes: page fill, order, depth, links, every page used or free once;\n"
    "  - every index entry names a record in use that carries its key, and every record\n"
    "    in use is in its index exactly once;\n"
    "  - tape numbers or program keys that two records carry, programs whose tape has no\n"
    "    record, numbers not four wide, and length bytes above a field's capacity.\n"
    "Of each kind of problem in a file the first 100 are listed and the rest counted.\n"
    "While another program changes the group (it holds the group's lock), check does\n"
    "not read it: it says so and exits with 1, or waits with --wait.\n"
    "\n"
    "Options:\n"
    "  --json   write the same report as one JSON object\n"
    "  --wait   wait until no other program is changing the group\n"
    "  --help   show this text and exit\n"
    "\n"
    "Exit codes: 0 the group is sound, 1 problems found or the group is being changed,\n"
    "2 bad usage or a file that cannot be read.\n";

constexpr std::string_view kRebuildHelp =
    "Rebuilds the two indexes of GROUP from its data files, as marlova's File > Rebuild\n"
    "Indexes does, and leaves the same files: each old index is deleted and made again,\n"
    "and every record in use is entered under its number as stored. Of two records with\n"
    "the same key only the first (lower slot) is entered; the other stays in its file.\n"
    "While another program has the group open, nothing is done.\n"
    "\n"
    "Options:\n"
    "  --help   show this text and exit\n"
    "\n"
    "Exit codes: 0 both indexes rebuilt, 1 the group is open in another program,\n"
    "2 bad usage or a file that cannot be read (GROUP.TDT or GROUP.PDT missing: nothing\n"
    "done).\n";

constexpr std::string_view kConvertHelp =
    "Converts GROUP to the form marlova 1.1 expects, as marlconv does, and leaves the\n"
    "same files: every tape and program number shorter than four characters is\n"
    "right-justified with blanks and its record written back, both indexes are rebuilt,\n"
    "and a tape record \"GENERATED\" with today's date is added for every tape number that\n"
    "programs use but no tape record carries, with a line \"Tape number ... has been\n"
    "generated\" for each. A second run changes no record and generates no tape.\n"
    "While another program has the group open, nothing is done.\n"
    "\n"
    "Options:\n"
    "  --help   show this text and exit\n"
    "\n"
    "Exit codes: 0 converted, 1 the group is open in another program, 2 bad usage or\n"
    "a file that cannot be read (GROUP.TDT or GROUP.PDT missing: nothing done).\n";

}  // namespace

const std::vector<Subcommand>& AllSubcommands() {
  static const std::vector<Subcommand> kAll = {
      {"check", "check GROUP [--json] [--wait]", "verify a group's four files and report every problem", kCheckHelp,
       RunCheck},
      {"rebuild", "rebuild GROUP", "rebuild a group's indexes (File > Rebuild Indexes)", kRebuildHelp, RunRebuild},
      {"convert", "convert GROUP", "convert a group for version 1.1 (marlconv)", kConvertHelp, RunConvert},
  };
  return kAll;
}

const Subcommand* FindSubcommand(std::string_view name) {
  const std::vector<Subcommand>& all = AllSubcommands();
  auto it = std::find_if(all.begin(), all.end(), [name](const Subcommand& sub) { return sub.name == name; });
  return it == all.end() ? nullptr : &*it;
}
