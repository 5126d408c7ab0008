// Through the shared log-file writer: a new writer for every line, without the server
// log directory, with its default append setting.
#include "updater/logline.h"

#include "common/logfile/logfile.h"

namespace px::upd {

void writeLogLine(const std::string& name, const std::string& line) {
  logfile::LogWriter log(name);
  log.write(line);
}

}  // namespace px::upd
