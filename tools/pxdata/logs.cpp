// pxdata logs <logdir> [kind] [--lines=N | --all], pxdata trimlogs <logdir>: the operation
// logs shown and trimmed. The trim is the library's own (LogCle's), linked, not redone.
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "common/logfile/gate.h"
#include "platform/runtime/files.h"
#include "platform/runtime/system.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {
namespace {

// A kind given on the command line matches this entry by the letter, by the base name, or by the
// base name with ".log".
struct LogKind {
  const char* kind;  // as LogG takes it
  const char* name;  // the file's base name
  const char* what;
};
// This order is the order the logs are printed in when no kind is given.
constexpr LogKind kLogs[] = {{"e", "vesk", "kind e, the general log"},
                             {"l", "veskl", "kind l, lock contention"},
                             {"a", "veska", "kind a"},
                             {"v", "veskv", "kind v"}};

// A separator is added only when dir does not already end in '/' or '\\'. "log" gives
// "log/vesk.log" on Linux, and an empty dir gives "vesk.log".
std::string logPath(const std::string& dir, const char* name) {
  std::string d = dir;
  if (!d.empty() && d.back() != '/' && d.back() != '\\') d += px::rt::pathSeparator();
  return d + name + ".log";
}

// The lines of a log; false when it cannot be opened (lastOsError says why). Anything but
// a regular file (a directory, a FIFO, a device) is not opened.
bool readLines(const std::string& path, std::vector<std::string>& lines) {
  // regularOnly makes the open fail for anything but a regular file. The whole log is then read
  // into lines, which is appended to, not cleared.
  px::rt::OpenOptions o = px::rt::OpenOptions::readOnly();
  o.regularOnly = true;
  auto f = px::rt::fileSystem().open(path, o);
  if (!f) return false;
  px::rt::LineReader in(*f);
  std::string line;
  while (in.readLine(line))
    lines.push_back(line);
  return true;
}

}  // namespace

int runLogs(const Args& args) {
  Parsed a;
  if (!parse("logs", args, a)) return kUsage;
  const Args& o = a.operands;
  if (o.empty() || o.size() > 2) return usage("logs");
  const std::string& dir = o[0];
  const std::string kind = o.size() == 2 ? o[1] : "";
  long tail = 20;
  if (a.has("lines")) {
    const std::string& n = a.options["lines"];
    // --lines takes a whole decimal number of 0 or more with nothing after it. --lines=0 prints
    // only the headers.
    auto r = std::from_chars(n.data(), n.data() + n.size(), tail);
    if (n.empty() || r.ec != std::errc() || r.ptr != n.data() + n.size() || tail < 0)
      return usage("logs", "--lines takes a number of lines, not '" + n + "'");
  }
  // --all wins over --lines, whatever order they came in.
  if (a.has("all")) tail = -1;
  bool any = false;
  // The kind is checked before the directory, so a misspelt kind is a usage error (status 2) even
  // when the directory is missing.
  for (const LogKind& l : kLogs)
    any = any || kind.empty() || kind == l.kind || kind == l.name ||
          kind == std::string(l.name) + ".log";
  if (!any)
    return usage("logs", "no log kind '" + kind + "' (e, l, a, v or vesk, veskl, veska, veskv)");
  if (!needDirectory(dir)) return kNotFound;
  std::string absent;
  bool found = false;
  for (const LogKind& l : kLogs) {
    if (!kind.empty() && kind != l.kind && kind != l.name && kind != std::string(l.name) + ".log")
      continue;
    std::string path = logPath(dir, l.name);
    std::vector<std::string> lines;
    // With a kind named, a missing or unreadable log fails the command; with none, the log is
    // noted and the others are still shown.
    if (!px::rt::fileSystem().exists(path)) {
      if (!kind.empty()) return missing(path, "log");
      absent += std::string(absent.empty() ? "" : ", ") + l.name + ".log";
      print("== %s.log (%s): not written yet ==\n", l.name, l.what);
      continue;
    }
    if (!readLines(path, lines)) {
      std::string why =
          "not a regular file or not readable: " + px::rt::osErrorText(px::rt::lastOsError());
      if (!kind.empty()) return pathFailure(path, why);
      print("== %s.log (%s): %s, skipped ==\n", l.name, l.what, why.c_str());
      continue;
    }
    found = true;
    // from is the first line printed. 120 lines with tail 20 give from 100 and ", the last 20";
    // with --all, or a log of 20 lines or fewer, from is 0.
    size_t from = tail < 0 || lines.size() <= static_cast<size_t>(tail)
                      ? 0
                      : lines.size() - static_cast<size_t>(tail);
    print("== %s.log (%s): %zu line%s", l.name, l.what, lines.size(), lines.size() == 1 ? "" : "s");
    if (from) print(", the last %zu", lines.size() - from);
    print(" ==\n");
    for (size_t i = from; i < lines.size(); ++i)
      print("%s\n", lines[i].c_str());
  }
  // Fails only when no log could be read; absent lists the missing logs, not the unreadable ones.
  if (!found) return pathFailure(dir, "no operation log in it (" + absent + ")", kNotFound);
  return kOk;
}

int runTrimLogs(const Args& args) {
  Parsed a;
  if (!parse("trimlogs", args, a)) return kUsage;
  if (a.operands.size() != 1) return usage("trimlogs");
  const std::string& dir = a.operands[0];
  if (!needDirectory(dir)) return kNotFound;
  bool ok = true, found = false;
  for (const char* name : {"veskl", "veska"}) {  // the two LogCle trims
    std::string path = logPath(dir, name);
    if (!px::rt::fileSystem().exists(path)) {
      print("%s.log: not written yet\n", name);
      continue;
    }
    found = true;
    std::vector<std::string> lines;
    // The read only checks that the log is a regular, readable file and counts its lines for the
    // "nothing to trim" message; the trim itself reads the file again.
    if (!readLines(path, lines)) {
      ok = false;
      pathFailure(path, "not a regular file or not readable, skipped: " +
                            px::rt::osErrorText(px::rt::lastOsError()));
      continue;
    }
    // There are four outcomes: rewritten (dropped says how many lines), busy, another error, or
    // nothing to trim.
    px::logfile::TrimResult r = px::logfile::trimLog(path, 500);
    if (r.rewritten) {
      print("%s.log: %zu lines dropped from the front, the last 500 kept\n", name, r.dropped);
    } else if (r.busy) {
      ok = false;
      pathFailure(path, "not trimmed, " + r.error + "; try again");
    } else if (!r.error.empty()) {
      ok = false;
      pathFailure(path, "not trimmed: " + r.error);
    } else {
      print("%s.log: %zu lines, nothing to trim (it keeps 500)\n", name, lines.size());
    }
  }
  // Missing logs fail the command only when both are missing; any failed log makes the status
  // kFailed.
  if (!found)
    return pathFailure(dir, "no operation log to trim in it (veskl.log, veska.log)", kNotFound);
  return ok ? kOk : kFailed;
}

}  // namespace pxdata
