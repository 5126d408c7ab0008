// pxdata logs <logdir> [kind] [--lines N | --all], pxdata trimlogs <logdir>: the operation
// logs shown and trimmed. The trim is the library's own (LogCle's), linked, not redone.
#include <cstdio>
#include <cstdlib>
#include <fstream>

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

bool readLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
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
    if (!readLines(path, lines)) {
      if (!kind.empty()) return failure("no log " + path);
      std::printf("== %s.log (%s): not written yet ==\n", l.name, l.what);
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
    if (!px::rt::fileSystem().exists(path)) {
      std::printf("%s.log: not written yet\n", name);
      continue;
    }
    std::vector<std::string> lines;
    readLines(path, lines);
    px::logging::TrimResult r = px::logging::trimLog(path, 500);
    if (!r.opened) {
      ok = false;
      std::printf("%s.log: cannot be read\n", name);
    } else if (r.rewritten) {
      std::printf("%s.log: %zu lines dropped from the front, the last 500 kept\n", name, r.dropped);
    } else if (lines.size() <= 500) {
      std::printf("%s.log: %zu lines, nothing to trim (it keeps 500)\n", name, lines.size());
    } else {
      ok = false;
      std::printf(
          "%s.log: not trimmed (another trim runs, or the directory cannot be "
          "written); try again\n",
          name);
    }
  }
  return ok ? kOk : kFailed;
}

}  // namespace pxdata
