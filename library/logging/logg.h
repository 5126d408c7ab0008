// The operation logs: four shared logs of one line per event (kinds "e", "l", "a", "v"),
// and their trim to the last 500 lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace px::logging {

// Appends "[date-time] operator - text" to the log of that kind; a kind that is none of
// the four goes to the log named after the running executable.
void logG(std::string_view kind, std::string_view text);
// The same line; answers whether the log writer took it (LogG itself answers nothing).
bool logLine(std::string_view kind, std::string_view text);
// The file name (directory value, name) that logG hands to the log writer for a kind.
std::string logBaseName(std::string_view kind);

// What one trim did.
struct TrimResult {
  bool opened = false;                    // the log could be opened and read
  bool busy = false;                      // another trim ran, or the gate stayed held
  bool rewritten = false;                 // the log was shortened
  size_t dropped = 0;                     // count of lines dropped from the front
  std::vector<std::string> droppedLines;  // filled when asked for
  std::string error;                      // why it did not trim: file, what, OS error
};
// The steps of a trim, where a test may stop it (atStep).
enum class TrimStep { Locked, Read, Gated, Written, Truncated };
// Trims the log at path to its last keep lines (as they were when the trim read it), in
// place: the file stays the same (its owner, mode, links and others' open handles), lines
// appended meanwhile all survive, every line kept ends with CR LF. Only one trim of a log
// runs at a time: another one finds it busy and does nothing (docs/logs.md). A log that is
// not a regular file is not opened.
TrimResult trimLog(const std::string& path, size_t keep = 500, bool listDropped = false,
                   const std::function<void(TrimStep)>& atStep = {});
// LogCle: trims veskl and veska in cDirLog.
void logCle();

}  // namespace px::logging
