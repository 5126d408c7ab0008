// The operation logs: four shared logs of one line per event (kinds "e", "l", "a", "v"),
// and their trim to the last 500 lines. What is the library's: the kinds, the files they
// name, the line's shape; the appends and the trim themselves are the log writer's
// (common/logfile/gate.h).
#pragma once

#include <string>
#include <string_view>

namespace px::logging {

// Appends "[date-time] operator - text" to the log of that kind; a kind that is none of
// the four goes to the log named after the running executable.
void logG(std::string_view kind, std::string_view text);
// The same line; answers whether the log writer took it (LogG itself answers nothing).
bool logLine(std::string_view kind, std::string_view text);
// The file name (directory value, name) that logG hands to the log writer for a kind.
std::string logBaseName(std::string_view kind);

// LogCle: trims veskl and veska in cDirLog to their last 500 lines.
void logCle();

}  // namespace px::logging
