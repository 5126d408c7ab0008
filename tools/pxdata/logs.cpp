// pxdata logs <logdir> [kind] [--lines N | --all], pxdata trimlogs <logdir>: the operation
// logs shown and trimmed. The trim is the library's own (LogCle's), linked, not redone.
#include <cstdio>
#include <cstdlib>

#include "library/logging/logg.h"
#include "platform/runtime/files.h"
#include "platform/runtime/system.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {
namespace {

struct LogKind {
  const char* kind;  // as LogG takes it
  const char* name;  // the file's base name
  const char* what;
};
constexpr LogKind kLogs[] = {{"e", "vesk", "kind e, the general log"},
                             {"l", "veskl", "kind l, lock contention"},
                             {"a", "veska", "kind a"},
                             {"v", "veskv", "kind v"}};

std::string logPath(const std::string& dir, const char* name) {
  std::string d = dir;
  if (!d.empty() && d.back() != '/' && d.back() != '\\') d += px::rt::pathSeparator();
  return d + name + ".log";
}

constexpr const char* kNotWritten = "not written yet";

// The lines of a log, without their ends. Anything but a regular file (a directory, a
// FIFO, a device) is not opened: why is in `why`.
bool readLines(const std::string& path, std::vector<std::string>& lines, std::string& why) {
  px::rt::OpenOptions o = px::rt::OpenOptions::readOnly();
  o.regularOnly = true;
  auto f = px::rt::fileSystem().open(path, o);
  if (!f) {
    bool absent = !px::rt::fileSystem().exists(path) && !px::rt::fileSystem().isDirectory(path);
    why = absent ? kNotWritten
                 : "not a regular file or not readable (OS error " +
                       std::to_string(px::rt::lastOsError()) + "), skipped";
    return false;
  }
  px::rt::LineReader in(*f);
  std::string line;
  while (in.readLine(line))
    lines.push_back(line);
  return true;
}

}  // namespace

int runLogs(const Args& a) {
  std::string dir, kind;
  long tail = 20;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == "--all") {
      tail = -1;
    } else if (a[i] == "--lines" || a[i] == "-n") {
      char* end = nullptr;
      if (i + 1 >= a.size()) return usage("logs");
      tail = std::strtol(a[++i].c_str(), &end, 10);
      if (*end || tail < 0) return failure("--lines takes a number of lines, not " + a[i]);
    } else if (dir.empty()) {
      dir = a[i];
    } else if (kind.empty()) {
      kind = a[i];
    } else {
      return usage("logs");
    }
  }
  if (dir.empty()) return usage("logs");
  if (!px::rt::fileSystem().isDirectory(dir)) return failure("no directory " + dir);
  bool any = false, found = false;
  for (const LogKind& l : kLogs) {
    if (!kind.empty() && kind != l.kind && kind != l.name && kind != std::string(l.name) + ".log")
      continue;
    any = true;
    std::string path = logPath(dir, l.name);
    std::vector<std::string> lines;
    std::string why;
    if (!readLines(path, lines, why)) {
      if (!kind.empty()) return failure(why == kNotWritten ? "no log " + path : path + ": " + why);
      std::printf("== %s.log (%s): %s ==\n", l.name, l.what, why.c_str());
      continue;
    }
    found = true;
    size_t from = tail < 0 || lines.size() <= static_cast<size_t>(tail)
                      ? 0
                      : lines.size() - static_cast<size_t>(tail);
    std::printf("== %s.log (%s): %zu line%s", l.name, l.what, lines.size(),
                lines.size() == 1 ? "" : "s");
    if (from) std::printf(", the last %zu", lines.size() - from);
    std::printf(" ==\n");
    for (size_t i = from; i < lines.size(); ++i)
      std::printf("%s\n", lines[i].c_str());
  }
  if (!any) return failure("no log kind '" + kind + "' (e, l, a, v or vesk, veskl, veska, veskv)");
  if (!found) return failure("no operation log in " + dir);
  return kOk;
}

int runTrimLogs(const Args& a) {
  if (a.size() != 1) return usage("trimlogs");
  if (!px::rt::fileSystem().isDirectory(a[0])) return failure("no directory " + a[0]);
  bool ok = true;
  for (const char* name : {"veskl", "veska"}) {  // the two LogCle trims
    std::string path = logPath(a[0], name);
    std::vector<std::string> lines;
    std::string why;
    if (!readLines(path, lines, why)) {
      std::printf("%s.log: %s\n", name, why.c_str());
      continue;
    }
    px::logging::TrimResult r = px::logging::trimLog(path, 500);
    if (r.rewritten) {
      std::printf("%s.log: %zu lines dropped from the front, the last 500 kept\n", name, r.dropped);
    } else if (r.busy) {
      ok = false;
      std::printf("%s.log: not trimmed, %s; try again\n", name, r.error.c_str());
    } else if (!r.error.empty()) {
      ok = false;
      std::printf("%s.log: not trimmed: %s\n", name, r.error.c_str());
    } else {
      std::printf("%s.log: %zu lines, nothing to trim (it keeps 500)\n", name, lines.size());
    }
  }
  return ok ? kOk : kFailed;
}

}  // namespace pxdata
