// Until the shared log-file writer is in, a plain append of one line.
#include "updater/logline.h"

#include "platform/runtime/files.h"

namespace px::upd {

void writeLogLine(const std::string& name, const std::string& line) {
  rt::OpenOptions o = rt::OpenOptions::appendOnly();
  o.create = true;
  if (auto f = rt::fileSystem().open(name + ".log", o)) rt::writeLine(*f, line);
}

}  // namespace px::upd
