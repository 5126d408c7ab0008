#include "library/logging/logg.h"

#include "common/logfile/logfile.h"
#include "library/frame/settings.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/debug.h"

namespace px::logging {

namespace {
// LogCle keeps the last 500 lines of each log it trims.
constexpr size_t kKeptLines = 500;
}  // namespace

std::string logBaseName(std::string_view kind) {
  const frame::StdSettings& s = frame::settings();
  if (kind == "e") return s.cDirLogGen + "vesk";
  if (kind == "l") return s.cDirLog + "veskl";
  if (kind == "a") return s.cDirLog + "veska";
  if (kind == "v") return s.cDirLog + "veskv";
  return {};
}

void logG(std::string_view kind, std::string_view text) {
  logLine(kind, text);  // the answer is not used
}

bool logLine(std::string_view kind, std::string_view text) {
  logfile::LogWriter log(logBaseName(kind));
  const std::string& user = frame::settings().cUtente;
  std::string line;
  line.reserve(32 + user.size() + text.size());
  const rt::LocalTime now = rt::now();  // one reading: the date and time of one moment
  line += '[';
  line += rt::dateText(rt::dateOf(now));
  line += '-';
  line += rt::timeText(now);
  line += "] ";
  line += user;
  line += " - ";
  line += text;
  return log.write(line);
}

void logCle() {
  for (const char* name : {"veskl", "veska"}) {
    // A log that cannot be opened (not written yet) is skipped quietly, as is one that
    // another trim is trimming; what went wrong with an opened log goes to the debugger.
    logfile::TrimResult r = logfile::trimLog(frame::settings().cDirLog + name + ".log", kKeptLines);
    if (r.opened && !r.error.empty()) rt::debugOutput("LogCle: " + r.error);
  }
}

}  // namespace px::logging
