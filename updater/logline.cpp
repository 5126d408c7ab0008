// Through the shared log-file writer: a new writer for every line, without the server
// log directory, with its default append setting.
#include "updater/logline.h"

#include "common/logfile/logfile.h"

namespace px::upd {

void writeLogLine(const std::string& name, const std::string& line) {
  logfile::LogFile log(rt::Value::string(name), rt::Value::logic(false));
  log.DebugMsg(rt::Value::string(line));
}

}  // namespace px::upd
