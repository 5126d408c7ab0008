// The writer of the updater's log lines (the shared log-file writer): the line goes to the log file named name + ".log"
// (created when absent) as one line ending in CR LF. A line that cannot be written is
// lost; the operator is never told.
#pragma once

#include <string>

namespace px::upd {

void writeLogLine(const std::string& name, const std::string& line);

}  // namespace px::upd
