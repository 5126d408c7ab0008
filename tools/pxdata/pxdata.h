// pxdata, the data directory's tool: its commands and what they share. A command is a file
// of its own (create.cpp, import.cpp, ...) listed in the command table of main.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/table/dbf/dbf_table.h"

namespace pxdata {

using Args = std::vector<std::string>;

struct Command {
  const char* name;
  const char* synopsis;          // the arguments, as `pxdata <name> <synopsis>`
  const char* description;       // one or more lines for --help
  int (*run)(const Args& args);  // the arguments after the command's name; exit status
};

// The commands, in the order --help lists them.
const std::vector<Command>& commands();

int runCreate(const Args& args);
int runImport(const Args& args);
int runDump(const Args& args);
int runCheck(const Args& args);
int runLocks(const Args& args);
int runUnlock(const Args& args);
int runLogs(const Args& args);
int runTrimLogs(const Args& args);

// Exit statuses: 0 done, 1 failed (or faults found), 2 wrong command line.
constexpr int kOk = 0, kFailed = 1, kUsage = 2;

// Prints "pxdata: <text>" on the error output; answers kFailed.
int failure(const std::string& text);
// Prints the command's usage line on the error output; answers kUsage.
int usage(const char* command);

// The path of a table: <dir>/<table in lower case>.dbf, or the argument itself when it
// names a .dbf file.
std::string tablePath(const std::string& dir, const std::string& table);
// Opens a table for a command; on a missing directory or table, or a damaged file, prints
// a message that says which and answers nullptr.
std::unique_ptr<px::table::dbf::DbfTable> openTable(const std::string& path, bool readOnly);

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
