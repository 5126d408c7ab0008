// pxdata, the data directory's tool: its commands and what they share. A command is a file
// of its own (create.cpp, import.cpp, ...) listed in the command table of main.cpp.
//
// Texts of the tables and logs are Windows-1252; every line the tool prints goes through
// print() or the error helpers, which convert it for the terminal (platform/runtime/console.h).
// Messages are therefore composed in Windows-1252: paths and arguments enter them through
// shown() and operand(), which convert them from the platform's character set.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/table/dbf/dbf_table.h"

namespace pxdata {

using Args = std::vector<std::string>;

// Exit statuses, the same situation giving the same status in every command.
constexpr int kOk = 0;        // done, including "nothing to do"
constexpr int kFailed = 1;    // failed, or faults found: a damaged file, a refused row
constexpr int kUsage = 2;     // wrong command line
constexpr int kNotFound = 3;  // a path missing or of the wrong kind (no such directory, table)

// The options of a command as `pxdata <command> --help` names them, e.g. {"lines", 'n', true}.
struct Option {
  const char* name;  // without "--"
  char letter;       // 0 when it has no one-letter form
  bool takesValue;
};

struct Command {
  const char* name;
  const char* synopsis;          // the arguments, as `pxdata <name> <synopsis>`
  const char* description;       // one or more lines for --help
  int (*run)(const Args& args);  // the arguments after the command's name; exit status
  std::vector<Option> options;
};

// The commands, in the order --help lists them.
const std::vector<Command>& commands();

// A command line split into operands and options, in the GNU forms: "--lines=5",
// "--lines 5", "-n5", "-n 5", flags as "--all"; "--" ends the options.
struct Parsed {
  Args operands;
  std::map<std::string, std::string> options;  // by long name; flags map to ""
  bool has(const std::string& name) const { return options.count(name) != 0; }
};
// Parses a command's arguments; on an unknown option or a missing value prints the reason
// and the usage line and answers false.
bool parse(const char* command, const Args& args, Parsed& out);

int runCreate(const Args& args);
int runImport(const Args& args);
int runDump(const Args& args);
int runCheck(const Args& args);
int runRepair(const Args& args);
int runLocks(const Args& args);
int runUnlock(const Args& args);
int runLogs(const Args& args);
int runTrimLogs(const Args& args);

// Prints Windows-1252 text on the standard output, converted for the terminal (printf's
// format; keep %s arguments in Windows-1252 too).
void print(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
// Prints "pxdata: <text>" on the error output; answers kFailed.
int failure(const std::string& text);
// Prints "pxdata: <path>: <why>" on the error output; answers status.
int pathFailure(const std::string& path, const std::string& why, int status = kFailed);
// Prints "pxdata: warning: <text>" on the error output.
void warning(const std::string& text);
// The table a command works on (set by openTable): reports of the table layer and
// exceptions name it. reportTableError prints such a report, with the OS error's text.
const std::string& currentPath();
void reportTableError(const std::string& text, int osCode);

// Prints "pxdata: <text>" and the command's usage line on the error output; answers kUsage.
int usage(const char* command, const std::string& text = "");
// Says, at the end, how many characters the terminal could not show, if any.
void noteUnshown();

// A path for a message: absolute, in Windows-1252.
std::string shown(const std::string& path);
// An operand that names something in the tables (an operator, a table, a tag) in
// Windows-1252; false, after saying why, when Windows-1252 cannot hold it.
bool operand(const std::string& arg, const char* what, std::string& out);

// The path of a table: <dir>/<table in lower case>.dbf, or the argument itself when it
// names a .dbf file.
std::string tablePath(const std::string& dir, const std::string& table);
bool namesDbf(const std::string& path);
// Whether dir is an existing directory; when not, says why ("no such directory", "a file,
// not a directory") and answers false (the status is then kNotFound).
bool needDirectory(const std::string& dir);
// Says why a file that was looked for is not there: its directory missing or a file, the
// path a directory, or no such file. Answers kNotFound.
int missing(const std::string& path, const char* kind);
// Opens a table for a command; on a missing directory or table, or a damaged file, prints
// a message that names the path and says why, sets status (kNotFound or kFailed) and
// answers nullptr.
std::unique_ptr<px::table::dbf::DbfTable> openTable(const std::string& path, bool readOnly,
                                                    int& status);

// A progress bar on the error output: shown only for long work (at least `threshold`
// steps), redrawn when the percentage changes, ended by a line end.
class Progress {
 public:
  Progress(std::string label, uint64_t total, uint64_t threshold = 5000);
  ~Progress();
  void step(uint64_t done);

 private:
  std::string label_;
  uint64_t total_;
  bool shown_;
  int percent_ = -1;
};

}  // namespace pxdata
