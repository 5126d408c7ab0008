// pxdata: creates a data directory, imports rows from CSV, dumps a table in the order of a
// tag, checks tables against their indexes and repairs them, lists and cleans the lock
// register, shows and trims the operation logs. `pxdata --help` lists the commands.
#include <cstdio>
#include <exception>

#include "platform/runtime/console.h"
#include "platform/runtime/error.h"
#include "platform/table/table.h"
#include "px_version.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {

// The tool's release, as --version prints it.
constexpr char kVersion[] = PX_VERSION;

// The list is built on the first call and kept for the program's life; main searches it by name
// and help prints it. Each entry holds the name, the synopsis, a description with its lines split
// by '\n', the run function, then the options the command accepts. Judging by the synopses, each
// option is a long name, a short letter (0 for none), and whether it takes a value.
const std::vector<Command>& commands() {
  static const std::vector<Command> list{
      {"create",
       "<dir> [--sample]",
       "Creates the data directory's six tables (IVA, ANAGRAFI, TSCONTI, ARTICOLI, CONOP,\n"
       "LOCK) with their indexes in <dir>, empty or with a few sample rows. Never replaces\n"
       "a table.\n"
       "Example: pxdata create build/demo/dati --sample",
       runCreate,
       {{"sample", 0, false}}},
      {"import",
       "<dir> <table> <file.csv> [--encoding=utf-8|cp1252] [--quiet]",
       "Appends the rows of a CSV file to a table, keeping its index. The first line names\n"
       "the fields; fields are separated by ',' or ';' (as the first line has them),\n"
       "values may be quoted with \"; N takes 12.5 (or 12,5 with ';'), D takes YYYYMMDD,\n"
       "YYYY-MM-DD or DD/MM/YYYY, L takes T/F, Y/N, S, 1/0. The file may be UTF-8 or\n"
       "Windows-1252 (told apart by its bytes, or named by --encoding); a character that\n"
       "Windows-1252 cannot hold refuses its row. Every row is checked before the first\n"
       "is added: a bad row adds nothing. Keys that a tag already holds, or that two rows\n"
       "share, are named in warnings. Long imports show a progress bar (--quiet: none).\n"
       "`pxdata dump --csv` writes what import reads back.\n"
       "Example: pxdata import build/demo/dati ARTICOLI articoli.csv",
       runImport,
       {{"encoding", 0, true}, {"quiet", 'q', false}}},
      {"dump",
       "<dir> <table> [tag] [--csv]   (or: pxdata dump <file.dbf> [tag] [--csv])",
       "Prints the live records of a table, '|'-separated with their record numbers, in\n"
       "the order of the tag if given, else in record order. Deleted records are left out.\n"
       "With --csv: the fields as CSV, without record numbers, as import reads them back\n"
       "(blank numbers, dates and logic values stay blank).\n"
       "Example: pxdata dump build/demo/dati ANAGRAFI NOME\n"
       "         pxdata dump --cp1252 build/demo/dati ARTICOLI --csv >articoli.csv",
       runDump,
       {{"csv", 0, false}}},
      {"check",
       "<dir> [table]   (or: pxdata check <file.dbf>)",
       "Checks a table and its index (every table of <dir> when none is named): the\n"
       "records against the header, every tag's keys in order, each key naming a live\n"
       "record with that key, each live record indexed.\n"
       "Says for each table whether it is sound; status 1 when a fault is found or a table\n"
       "of the directory is missing or damaged. Run it while no one writes the tables.\n"
       "Example: pxdata check build/demo/dati",
       runCheck,
       {}},
      {"repair",
       "<dir> [table]   (or: pxdata repair <file.dbf>)",
       "Repairs a table (every table of <dir> when none is named): a record count larger\n"
       "than the file holds is cut to the records it holds, blank entries of the lock\n"
       "register (left by an interrupted append) are deleted, and the index is rebuilt\n"
       "from the records, with the same tags. Says for each table what was done. Refused\n"
       "while another program holds a lock of the table (it is in use): close the\n"
       "programs using it and run it again. Long tables show a progress bar.\n"
       "Example: pxdata repair build/demo/dati ARTICOLI",
       runRepair,
       {}},
      {"locks",
       "<dir>",
       "Lists the lock register (<dir>/lock.dbf) by table, record and operator: for each\n"
       "entry whether it is a record lock or a file lock, the table (or the file's\n"
       "designation), the record, the operator, when the entry was written and how old\n"
       "it is. Locking a whole table writes one record entry per record.\n"
       "Example: pxdata locks build/demo/dati",
       runLocks,
       {}},
      {"unlock",
       "<dir> <operator>",
       "Removes every entry of an operator from the lock register, as ACLock does\n"
       "(operator names compared without trailing blanks), and says how many. Use it for\n"
       "a workstation that stopped dead: run it only when the operator's workstations\n"
       "are closed, or they lose their locks.\n"
       "Example: pxdata unlock build/demo/dati BIANCHI",
       runUnlock,
       {}},
      {"logs",
       "<logdir> [kind] [--lines=N | -n N | --all]",
       "Shows the last 20 lines (N with --lines, every line with --all) of the operation\n"
       "logs vesk.log, veskl.log (lock contention), veska.log and veskv.log, or of one of\n"
       "them: kind e, l, a, v or the log's name.\n"
       "Example: pxdata logs build/demo/log l --lines=5",
       runLogs,
       {{"lines", 'n', true}, {"all", 0, false}}},
      {"trimlogs",
       "<logdir>",
       "Trims veskl.log and veska.log to their last 500 lines, as LogCle does (lines\n"
       "appended meanwhile are kept), and says how many lines each lost.\n"
       "Example: pxdata trimlogs build/demo/log",
       runTrimLogs,
       {}},
  };
  return list;
}

namespace {

// Writes to stderr when no argument was given (status 2) and to stdout for --help (status 0).
void help(std::FILE* out) {
  std::fprintf(out,
               "usage: pxdata [--cp1252 | --terminal] <command> <arguments>\n"
               "       pxdata --version | --help | <command> --help\n\ncommands:\n");
  for (const Command& c : commands()) {
    std::fprintf(out, "\n  pxdata %s %s\n", c.name, c.synopsis);
    std::string d = c.description;
    // Each description line is printed on its own, indented six spaces; a last line without '\n'
    // is printed too, and an empty description prints nothing.
    for (size_t start = 0; start < d.size();) {
      size_t end = d.find('\n', start);
      if (end == std::string::npos) end = d.size();
      std::fprintf(out, "      %s\n", d.substr(start, end - start).c_str());
      start = end + 1;
    }
  }
  std::fprintf(
      out,
      "\nA <table> is a class name of the data directory (LOCK is <dir>/lock.dbf).\n"
      "Options take the GNU forms: --lines=5, --lines 5, -n5, -n 5.\n"
      "\nTexts of the tables and logs are Windows-1252. They are shown in the terminal's\n"
      "character set (Linux: the locale's; Windows: the console's, and the bytes as stored\n"
      "when the output goes to a file). --cp1252 prints the bytes as stored, --terminal\n"
      "converts even when the output is redirected. Operator and table names typed on the\n"
      "command line are converted to Windows-1252.\n"
      "\nExit status, the same in every command:\n"
      "  0  done (also when there was nothing to do)\n"
      "  1  failed, or faults found: a damaged table, a refused row, a failed write\n"
      "  2  wrong command line\n"
      "  3  a path missing or of the wrong kind: no such directory, table or log\n");
}

}  // namespace
}  // namespace pxdata

// The handlers are installed before any command runs, so reports from opening a table already
// reach the error output.
int main(int argc, char** argv) {
  using namespace pxdata;
  // The table layer's reports (a value refused, a write that failed) go to the error output,
  // naming the table's path.
  px::rt::setErrorHandler(
      [](const px::rt::ErrorInfo& e) { reportTableError(px::rt::errorText(e), e.osCode); });
  // What the driver repairs by itself on opening a table (an update that a workstation left
  // half done) is said, as a warning.
  px::table::setRepairNotice([](const std::string& table, const std::string& what) {
    // A repair made while opening a table is reported as a warning; it does not change the
    // command's status.
    warning(table + " repaired on opening: " + what);
  });
  // The output options, anywhere before "--".
  Args a;
  // --cp1252 and --terminal are taken out wherever they stand before "--", even after the command
  // name. So "pxdata dump --cp1252 ..." works. After "--" they stay as arguments, and "--" itself
  // is kept for the command's own parser.
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    if (s == "--") optionsEnd = true;
    // Each occurrence sets the output charset again, so the last of --cp1252 and --terminal wins.
    if (!optionsEnd && s == "--cp1252")
      px::rt::setOutputCharset(px::rt::OutputCharset::Stored);
    else if (!optionsEnd && s == "--terminal")
      px::rt::setOutputCharset(px::rt::OutputCharset::Terminal);
    else
      a.push_back(std::move(s));
  }
  if (a.empty()) {
    help(stderr);
    return kUsage;
  }
  // Only the first argument is checked for help and version; "help" also works as a command word.
  if (a[0] == "--help" || a[0] == "-h" || a[0] == "help") {
    help(stdout);
    return kOk;
  }
  if (a[0] == "--version") {
    std::printf("pxdata %s\n", kVersion);
    return kOk;
  }
  // The first command whose name equals the first argument exactly is run.
  for (const Command& c : commands()) {
    if (a[0] != c.name) continue;
    Args rest(a.begin() + 1, a.end());
    // --help or -h anywhere among the command's arguments before "--" prints that command's usage
    // and exits with status 0 without running it.
    for (const std::string& r : rest) {
      if (r == "--") break;
      if (r == "--help" || r == "-h") {
        std::printf("usage: pxdata %s %s\n\n%s\n", c.name, c.synopsis, c.description);
        return kOk;
      }
    }
    int status = kFailed;
    // An exception escaping a command is reported the way table errors are, with OS code 0, and
    // gives status 1.
    try {
      status = c.run(rest);
    } catch (const std::exception& e) {
      reportTableError(e.what(), 0);
      status = kFailed;
    }
    // Called after every command, failed or not; stdout is flushed before the status is returned.
    noteUnshown();
    std::fflush(stdout);
    return status;
  }
  // An unknown command name is a usage error, status 2.
  std::fprintf(stderr, "pxdata: no command '%s' (pxdata --help lists them)\n", a[0].c_str());
  return kUsage;
}
