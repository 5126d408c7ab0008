// The operation logs: four shared logs of one line per event (kinds "e", "l", "a", "v"),
// and their trim to the last 500 lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace px::logging {

// Appends "[date-time] operator - text" to the log of that kind; a kind that is none of
// the four goes to the log named after the running executable.
void logG(std::string_view kind, std::string_view text);
// The file name (directory value, name) that logG hands to the log writer for a kind.
std::string logBaseName(std::string_view kind);

// What one trim did.
struct TrimResult {
  bool opened = false;                    // the log could be read
  bool rewritten = false;                 // the shortened log was swapped in
  size_t dropped = 0;                     // count of lines dropped from the front
  std::vector<std::string> droppedLines;  // filled when asked for
};
// Trims the log at path to its last keep lines (as they were when the trim began); lines
// appended meanwhile all survive, and the log is at every instant either its old content
// or the new tail followed by the later lines (docs/logs.md).
TrimResult trimLog(const std::string& path, size_t keep = 500, bool listDropped = false);
// LogCle: trims veskl and veska in cDirLog.
void logCle();

}  // namespace px::logging
