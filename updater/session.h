// The updater's start-up: the program-wide values read from the command line and the
// program's own directory, the check of the parameters, the decision whether the update
// is due, and the log routine LogG with the lines of upvesk.log.
#pragma once

#include <string>
#include <string_view>

#include "platform/gui/dialog/program.h"
#include "updater/cmdline.h"

namespace px::upd {

// What the program is started with.
struct StartContext {
  std::string commandLine;
  std::string executableDirectory;  // with its trailing separator
  gui::ParameterRule rule = gui::ParameterRule::AfterExe;
};

// The program-wide values, set once at start-up. main is the updater's own directory,
// lower-cased: the text that Loc is compared with and that the log lines show. mainDir is
// the same directory as it is named: the source of the copy and the directory of the log
// (on a file system whose names depend on case, the lower-cased text may name no
// directory at all).
struct Session {
  Parameters p;
  std::string main;
  std::string mainDir;
};

Session readSession(const StartContext& context);

enum class Decision { Invalid, NotDue, Due };
// Invalid: Loc empty, or no file matches Loc followed by "*". Due: Loc differs from Main
// (as text, exactly) and the value of Lic is above the value of Old.
Decision decide(const Session& s);

// Writes one line, "[" date "-" time "] - " text, to upvesk.log in the updater's
// directory. kind has no effect.
void LogG(const Session& s, std::string_view kind, std::string_view text);

// The texts of the log lines of start-up.
std::string parameterErrorLine(const Session& s);
std::string notDueLine(const Session& s);
// "<head> [TagA:TagB]", the head of every line.
std::string lineHead(const Session& s, std::string_view head);

}  // namespace px::upd
