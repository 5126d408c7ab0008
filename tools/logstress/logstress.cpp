// Stress of the shared operation log: appenders through LogG and a trimmer through the
// trim of LogCle, each its own process, and a checker of the result.
//   logstress append <dir> <id> <count>   appends count lines to <dir>veskl.log
//   logstress trim <dir>                  trims until <dir>stop exists; each trim appends
//                                         the lines it dropped to <dir>dropped.txt
//   logstress check <dir> <procs> <count> counts torn, duplicated and lost lines
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "library/frame/settings.h"
#include "library/logging/logg.h"
#include "platform/runtime/files.h"
#include "platform/runtime/system.h"

namespace {

using namespace px;

bool readFile(const std::string& path, std::string& out) {
  auto f = rt::fileSystem().open(path, rt::OpenOptions::readOnly());
  if (!f) return false;
  out.resize(static_cast<size_t>(f->size()));
  out.resize(f->readAt(0, out.data(), out.size()));
  return true;
}

// Each line of a text, without its end; CR LF must end every line.
bool eachLine(const std::string& text, long& torn, auto&& fn) {
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find("\r\n", at);
    if (nl == std::string::npos) {
      ++torn;
      return false;
    }
    fn(text.substr(at, nl - at));
    at = nl + 2;
  }
  return true;
}

int check(const std::string& dir, int procs, int count) {
  std::string log, dropped;
  readFile(dir + "veskl.log", log);
  readFile(dir + "dropped.txt", dropped);
  std::map<std::string, int> seen;
  long torn = 0, kept = 0, trimmed = 0;
  auto note = [&](const std::string& line, long& n) {
    size_t dash = line.find("] STRESS - ");
    if (dash == std::string::npos || line.size() != dash + 11 + 24) {
      ++torn;
      return;
    }
    ++seen[line.substr(dash + 11, 12)];
    ++n;
  };
  eachLine(log, torn, [&](const std::string& l) { note(l, kept); });
  eachLine(dropped, torn, [&](const std::string& l) { note(l, trimmed); });
  long duplicated = 0, lost = 0;
  for (int p = 0; p < procs; ++p)
    for (int i = 0; i < count; ++i) {
      char key[32];
      std::snprintf(key, sizeof key, "P%02d N%07d", p, i);
      auto it = seen.find(key);
      if (it == seen.end())
        ++lost;
      else if (it->second > 1)
        duplicated += it->second - 1;
    }
  std::printf(
      "appended %ld, kept %ld, trimmed on purpose %ld, torn %ld, duplicated %ld, lost %ld\n",
      static_cast<long>(procs) * count, kept, trimmed, torn, duplicated, lost);
  return torn == 0 && duplicated == 0 && lost == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string mode = argv[1], dir = argv[2];
  frame::settings().cDirLog = dir;
  frame::settings().cUtente = "STRESS";
  if (mode == "append" && argc == 5) {
    int id = std::atoi(argv[3]), count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
      char text[48];
      std::snprintf(text, sizeof text, "P%02d N%07d ...........", id, i);  // 24 characters
      logging::logG("l", text);
    }
    return 0;
  }
  if (mode == "trim") {
    long trims = 0;
    while (!rt::fileSystem().exists(dir + "stop")) {
      logging::TrimResult r = logging::trimLog(dir + "veskl.log", 500, true);
      if (r.rewritten) {
        ++trims;
        std::string out;
        for (const std::string& l : r.droppedLines)
          out += l + "\r\n";
        rt::OpenOptions o = rt::OpenOptions::appendOnly();
        o.create = true;
        auto f = rt::fileSystem().open(dir + "dropped.txt", o);
        if (f) f->write(out.data(), out.size());
      }
      rt::sleepMilliseconds(5);
    }
    std::printf("trims that rewrote the log: %ld\n", trims);
    return 0;
  }
  if (mode == "check" && argc == 5) return check(dir, std::atoi(argv[3]), std::atoi(argv[4]));
  return 2;
}
