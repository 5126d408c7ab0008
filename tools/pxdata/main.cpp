// pxdata: creates a data directory, imports rows from CSV, dumps a table in the order of a
// tag, checks tables against their indexes, lists and cleans the lock register, shows and
// trims the operation logs. `pxdata --help` lists the commands.
#include <cstdio>
#include <exception>

#include "platform/runtime/error.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {

const std::vector<Command>& commands() {
  static const std::vector<Command> list{
      {"create", "<dir> [--sample]",
       "Creates the data directory's six tables (IVA, ANAGRAFI, TSCONTI, ARTICOLI, CONOP,\n"
       "LOCK) with their indexes in <dir>, empty or with a few sample rows. Never replaces\n"
       "a table.\n"
       "Example: pxdata create build/demo/dati --sample",
       runCreate},
      {"import", "<dir> <table> <file.csv> [--quiet]",
       "Appends the rows of a CSV file (Windows-1252) to a table, keeping its index. The\n"
       "first line names the fields; fields are separated by ',' or ';' (as the first line\n"
       "has them), values may be quoted with \"; N takes 12.5 or 12,5, D takes YYYYMMDD,\n"
       "YYYY-MM-DD or DD/MM/YYYY, L takes T/F, Y/N, S, 1/0. Every row is checked before\n"
       "the first is added: a bad row adds nothing. Long imports show a progress bar.\n"
       "Example: pxdata import build/demo/dati ARTICOLI articoli.csv",
       runImport},
      {"dump", "<dir> <table> [tag]   (or: pxdata dump <file.dbf> [tag])",
       "Prints the live records of a table, '|'-separated with their record numbers, in\n"
       "the order of the tag if given, else in record order. Deleted records are left out.\n"
       "Example: pxdata dump build/demo/dati ANAGRAFI NOME",
       runDump},
      {"check", "<dir> [table]   (or: pxdata check <file.dbf>)",
       "Checks a table and its index (every table of <dir> when none is named): the\n"
       "records against the header, every tag's keys in order, each key naming a live\n"
       "record with that key, each live record indexed.\n"
       "Says for each table whether it is sound. Exit status 1 when a fault is found or\n"
       "a table is missing or damaged. Run it while no one writes the tables.\n"
       "Example: pxdata check build/demo/dati",
       runCheck},
      {"locks", "<dir>",
       "Lists the lock register (<dir>/lock.dbf): for each entry whether it is a record\n"
       "lock or a file lock, the table (or the file's designation), the record, the\n"
       "operator, when the entry was written and how old it is. Locking a whole table\n"
       "writes one record entry per record.\n"
       "Example: pxdata locks build/demo/dati",
       runLocks},
      {"unlock", "<dir> <operator>",
       "Removes every entry of an operator from the lock register, as ACLock does\n"
       "(operator names compared without trailing blanks), and says how many. Use it for\n"
       "a workstation that stopped dead: run it only when the operator's workstations\n"
       "are closed, or they lose their locks.\n"
       "Example: pxdata unlock build/demo/dati BIANCHI",
       runUnlock},
      {"logs", "<logdir> [kind] [--lines N | --all]",
       "Shows the last 20 lines (N with --lines, every line with --all) of the operation\n"
       "logs vesk.log, veskl.log (lock contention), veska.log and veskv.log, or of one of\n"
       "them: kind e, l, a, v or the log's name.\n"
       "Example: pxdata logs build/demo/log l --lines 5",
       runLogs},
      {"trimlogs", "<logdir>",
       "Trims veskl.log and veska.log to their last 500 lines, as LogCle does (lines\n"
       "appended meanwhile are kept), and says how many lines each lost.\n"
       "Example: pxdata trimlogs build/demo/log",
       runTrimLogs},
  };
  return list;
}

namespace {

void help(std::FILE* out) {
  std::fprintf(out, "usage: pxdata <command> <arguments>\n\ncommands:\n");
  for (const Command& c : commands()) {
    std::fprintf(out, "\n  pxdata %s %s\n", c.name, c.synopsis);
    std::string d = c.description;
    for (size_t start = 0; start < d.size();) {
      size_t end = d.find('\n', start);
      if (end == std::string::npos) end = d.size();
      std::fprintf(out, "      %s\n", d.substr(start, end - start).c_str());
      start = end + 1;
    }
  }
  std::fprintf(out,
               "\nA <table> is a class name of the data directory (LOCK is <dir>/lock.dbf).\n"
               "Exit status: 0 done, 1 failed or faults found, 2 wrong command line.\n");
}

}  // namespace
}  // namespace pxdata

int main(int argc, char** argv) {
  using namespace pxdata;
  // The table layer's reports (a value refused, a write that failed) go to the error output.
  px::rt::setErrorHandler([](const px::rt::ErrorInfo& e) {
    std::fprintf(stderr, "pxdata: %s\n", px::rt::errorText(e).c_str());
  });
  Args a(argv + 1, argv + argc);
  if (a.empty()) {
    help(stderr);
    return kUsage;
  }
  if (a[0] == "--help" || a[0] == "-h" || a[0] == "help") {
    help(stdout);
    return kOk;
  }
  for (const Command& c : commands()) {
    if (a[0] != c.name) continue;
    Args rest(a.begin() + 1, a.end());
    if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
      std::printf("usage: pxdata %s %s\n\n%s\n", c.name, c.synopsis, c.description);
      return kOk;
    }
    try {
      return c.run(rest);
    } catch (const std::exception& e) {
      return failure(e.what());
    }
  }
  std::fprintf(stderr, "pxdata: no command '%s'\n\n", a[0].c_str());
  help(stderr);
  return kUsage;
}
