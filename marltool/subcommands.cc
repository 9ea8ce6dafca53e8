// The table of marltool's subcommands, in the order `marltool --help` lists them, with the
// whole help text of each.
#include <algorithm>

#include "marltool/commands.h"
#include "marltool/subcommand.h"

namespace {

// WriteSubcommandHelp prints this right after "Usage: marltool " and the synopsis, so this text
// and the ones below carry no usage line of their own and end with a newline. The compiler joins
// the literals with nothing between them: a line that lost its \n would run into the next one. The
// options described here must agree with the synopsis in the table, since nothing ties the two
// together.
constexpr std::string_view kCheckHelp =
    "Verifies the four files of GROUP and changes nothing. Every problem found is reported\n"
    "on a line of its own (the file, the slot or page, what is wrong), then a summary and\n"
    "what to do: \"run Rebuild Indexes\" when only the indexes are wrong, \"run marlconv\"\n"
    "when numbers are not four wide or programs have no tape, \"run marltool reclaim\"\n"
    "when slots are free but not on the free chain (a delete was stopped half way: no\n"
    "record is lost, but their space is not reused), \"the data file is damaged at slot\n"
    "N\" when records are. It checks the headers (record size, slot count against the\n"
    "file length, and the free chain: every link inside the file, no loop, as many slots\n"
    "as the header counts); both indexes (page fill, order, depth, links, every page used\n"
    "or free once); that every index entry names a record in use that carries its key,\n"
    "and every record in use is in its index exactly once; and tape numbers or program\n"
    "keys that two records carry, programs whose tape has no record, numbers not four\n"
    "wide, and length bytes above a field's capacity.\n"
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

// Exit code 2 names only the .TDT and .PDT files as missing, because the indexes are made from
// them and are deleted on the way. Between deleting an old index and writing the new header the
// group is not whole, which is the stretch StopSignalsHeld describes for a rebuild.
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

// An example of the justification: "12" is stored as two blanks and "12", four characters in all.
// That is why a second run finds nothing to do: each number is already four wide, and each tape
// number the programs use got a record in the first run.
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

// Slots go back at the head of the chain: if slot 4 and then slot 9 are put back, 9 is handed out
// first, then 4, then whatever was on the chain before. Until the header is written it still names
// the old head, so links already written into slots have no effect and the run can be repeated. As
// other problems make it refuse, a rebuild or convert that check advises has to come first.
constexpr std::string_view kReclaimHelp =
    "Puts the slots of GROUP's data files that are free but not on their file's free\n"
    "chain back on it, as a delete puts a slot there, so that new records reuse their\n"
    "space; the last of them is reused first. A program stopped in the middle of a delete\n"
    "(killed, or ended by a failed disk step) can leave such slots: no record is lost, but\n"
    "marltool check reports them, and no rebuild changes them. Nothing else is changed,\n"
    "and nothing at all unless they are the only problems check finds in the group: mend\n"
    "the others first. A file's free chain changes with the one write of its header at the\n"
    "end, so a run stopped on the way leaves that file's slots off the chain, and running\n"
    "reclaim again puts them back. While another program has the group open, nothing is\n"
    "done.\n"
    "\n"
    "Options:\n"
    "  --help   show this text and exit\n"
    "\n"
    "Exit codes: 0 the slots put back (or none off a chain), 1 the group has other\n"
    "problems or is open in another program (nothing done), 2 bad usage or a file that\n"
    "cannot be read or may not be written (nothing done).\n";

// The accented letters are the only characters here outside ASCII, and they are written out as the
// bytes the literal holds, so this file has to stay in UTF-8. Dispatch looks for --help among all
// arguments before the subcommand runs, so a TEXT of exactly "--help" shows this help and searches
// for nothing.
constexpr std::string_view kFindHelp =
    "Lists the programs of GROUP whose title holds TEXT, in the order of the program\n"
    "index (tape by tape, program by program), as a table of tape number, program number,\n"
    "title, subtitle, star, length and recorded date. Letters are compared without regard\n"
    "to case, also accented and Greek ones: \"é\" finds \"É\". Changes nothing.\n"
    "\n"
    "Options:\n"
    "  --field FIELD  search another field: title (the default), subtitle, star, costar,\n"
    "                 guests (both lines), category, notes (all three lines), any (all of\n"
    "                 these), or tape: the tape titles, listing tapes\n"
    "  --tape N       only the programs (or the tape) with tape number N\n"
    "  --csv          write the rows as CSV, with a header row, instead of a table\n"
    "  --wait         wait while another program changes the group, instead of\n"
    "                 exiting with 1\n"
    "  --help         show this text and exit\n"
    "\n"
    "The group is read under a shared lock: never in the middle of another program's change.\n"
    "\n"
    "Exit codes: 0 found, 1 nothing matches or the group is being changed, 2 bad usage or\n"
    "a file that cannot be read.\n";

// The promise that import gives back every record rests on the cell layout described in
// record_rows.h: "1990-02-31" keeps its three parts, and a date of three zeros becomes an empty
// cell. A change to that layout has to be made in both directions, and in this text.
constexpr std::string_view kExportHelp =
    "Writes the tapes and the programs of GROUP to two CSV files (RFC 4180, UTF-8, lines\n"
    "ended by CR LF), by default NAME-tapes.csv and NAME-programs.csv in the current\n"
    "directory. Each file starts with a header row of field names and has one row per\n"
    "record in use, in the order of the index, with every field of the record. Numbers\n"
    "are written without the blanks in front; dates are YYYY-MM-DD and times HH:MM (the\n"
    "PM flag a column of its own), which spreadsheets read, and a stored value that makes\n"
    "no real date (month 0, 31 February) keeps the same layout with its own parts, so\n"
    "that import gives back every record. Text is written in Unicode. An existing file is\n"
    "never overwritten without --force. Changes nothing in the group.\n"
    "\n"
    "Options:\n"
    "  --tapes FILE     write the tapes to FILE\n"
    "  --programs FILE  write the programs to FILE\n"
    "  --force          overwrite files that exist\n"
    "  --wait           wait while another program changes the group, instead of\n"
    "                   exiting with 1\n"
    "  --help           show this text and exit\n"
    "\n"
    "The group is read under a shared lock: never in the middle of another program's change.\n"
    "\n"
    "An index that disagrees with its data file refuses the export and nothing is left\n"
    "behind: marltool rebuild GROUP makes the group exportable again.\n"
    "\n"
    "Exit codes: 0 written, 1 refused (a file exists, the group is being changed, an\n"
    "index disagrees with its data file), 2 bad usage or a file that cannot be read or\n"
    "written.\n";

// Only the number columns are required by RowLayout; a field whose column is left out becomes zero
// and is not reported as a problem. A number "7" in a cell becomes three blanks and "7", which is
// the form it is compared in with numbers stored four wide.
constexpr std::string_view kImportHelp =
    "Adds the rows of CSV files as export writes them to GROUP, creating the group when\n"
    "it does not exist: by default NAME-tapes.csv and NAME-programs.csv in the current\n"
    "directory; with --tapes or --programs only the files given. Columns may come in any\n"
    "order and may be left out, except the numbers. Numbers are made four wide, as\n"
    "marlconv makes them; a program needs its tape in the group or in the tapes file.\n"
    "Every row is checked first: if any is wrong (a bad number or date, a field too long\n"
    "for its record, a character with no code page 437 form, a program of an unknown tape,\n"
    "a number already in the group without --replace, a malformed CSV line), nothing is\n"
    "changed and every wrong row is listed with its line, column and reason. Rows are\n"
    "stored tapes first, in file order, and flushed at least once a second and at the end.\n"
    "\n"
    "Options:\n"
    "  --tapes FILE     read the tapes from FILE\n"
    "  --programs FILE  read the programs from FILE\n"
    "  --replace        a row whose number is in the group replaces that record, as Add\n"
    "                   Tape and Add Program do on Y; a replaced tape keeps its programs\n"
    "                   unless the file brings programs for it\n"
    "  --wait           wait while another program has the group open, instead of\n"
    "                   exiting with 1\n"
    "  --help           show this text and exit\n"
    "\n"
    "The group is locked for the whole import: a group open in another program is refused.\n"
    "\n"
    "Exit codes: 0 imported, 1 refused (a wrong row, or the group open in another program;\n"
    "nothing changed), 2 bad usage or a file that cannot be read.\n";

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep
// references and pointers into it. Being local to the function, it is also ready if code that runs
// before main asks for it.
const std::vector<Subcommand>& AllSubcommands() {
  // Each entry is filled by position: name, synopsis, summary, help, function. The first four have
  // the same type, so two that are swapped still compile. MarltoolUsageText pads two blanks plus
  // the synopsis to 26 characters: "rebuild GROUP" makes 15 and gets 11 blanks, while the synopsis
  // of check makes 31 and is followed by just two. An entry named "help", "--help" or "--version"
  // would never be reached, as Dispatch tests those words first.
  static const std::vector<Subcommand> kAll = {
      {"check", "check GROUP [--json] [--wait]", "verify a group's four files and report every problem", kCheckHelp,
       RunCheck},
      {"rebuild", "rebuild GROUP", "rebuild a group's indexes (File > Rebuild Indexes)", kRebuildHelp, RunRebuild},
      {"convert", "convert GROUP", "convert a group for version 1.1 (marlconv)", kConvertHelp, RunConvert},
      {"reclaim", "reclaim GROUP", "put free slots that are off the free chain back on it", kReclaimHelp,
       RunReclaim},
      {"find", "find GROUP TEXT [OPTIONS]", "list the programs (or tapes) whose text holds TEXT",
       kFindHelp, RunFind},
      {"export", "export GROUP [OPTIONS]", "write a group's tapes and programs to two CSV files",
       kExportHelp, RunExport},
      {"import", "import GROUP [OPTIONS]", "add the rows of CSV files to a group",
       kImportHelp, RunImport},
  };
  // Handed out by reference, without a copy; FindSubcommand depends on this for the pointer it
  // returns.
  return kAll;
}

// Tries the entries one after the other, which is enough for a table this short. Dispatch uses it
// both for the word after "help" and for the first argument, and turns nullptr into a usage error.
const Subcommand* FindSubcommand(std::string_view name) {
  // This has to stay a reference: with a copy of the vector, the pointer returned below would
  // point into a local that is gone once the function returns.
  const std::vector<Subcommand>& all = AllSubcommands();
  // The whole name must match, letter case included: "Check" and "che" find nothing, and neither
  // does an empty name.
  auto it = std::find_if(all.begin(), all.end(), [name](const Subcommand& sub) { return sub.name == name; });
  // &*it turns the iterator into the address of the entry itself, which the caller does not own
  // and must not delete. The end test comes first because the end iterator may not be
  // dereferenced.
  return it == all.end() ? nullptr : &*it;
}
