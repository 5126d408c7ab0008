// Stress of the shared operation log: appenders through LogG's line, trimmers through the
// trim of LogCle and a viewer, each its own process, and a checker of the result.
//   logstress append <dir> <id> <count>   appends count lines to <dir>veskl.log; writes the
//                                         lines refused and the latencies to <dir>append<id>
//   logstress trim <dir> <id>             trims until <dir>stop exists; each trim appends the
//                                         lines it dropped to <dir>dropped<id>
//   logstress view <dir>                  holds the log open, as a viewer, until <dir>stop
//   logstress check <dir> <procs> <count> <trimmers>
//                                         counts torn, duplicated, lost and refused lines
//   logstress trimdie <dir> <step>        writes a log of 600 lines and trims it, dying at
//                                         the step (locked, read, gated, written, truncated)
//   logstress killcheck <dir>             checks what the dead trim left, then appends and
//                                         trims again
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/logfile/gate.h"
#include "library/frame/settings.h"
#include "library/logging/logg.h"
#include "platform/runtime/files.h"
#include "platform/runtime/system.h"

namespace {

using namespace px;
using Clock = std::chrono::steady_clock;

// A call of LogG longer than this is a wait gone wrong (a hang), not a slow machine.
constexpr long kHangMs = 2000;

bool readFile(const std::string& path, std::string& out) {
  auto f = rt::fileSystem().open(path, rt::OpenOptions::readOnly());
  if (!f) return false;
  out.resize(static_cast<size_t>(f->size()));
  out.resize(f->readAt(0, out.data(), out.size()));
  return true;
}

bool writeFile(const std::string& path, const std::string& text, bool append) {
  rt::OpenOptions o = append ? rt::OpenOptions::appendOnly() : rt::OpenOptions::createNew();
  o.create = true;
  auto f = rt::fileSystem().open(path, o);
  return f && f->write(text.data(), text.size()) == text.size();
}

// Each line of a text, without its end; CR LF must end every line: a piece without it
// counts as torn.
void eachLine(const std::string& text, long& torn, auto&& fn) {
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find("\r\n", at);
    if (nl == std::string::npos) {
      ++torn;
      return;
    }
    fn(text.substr(at, nl - at));
    at = nl + 2;
  }
}

std::string key(int p, int i) {
  char k[32];
  std::snprintf(k, sizeof k, "P%02d N%07d", p, i);
  return k;
}

int append(const std::string& dir, int id, int count) {
  std::string refused;
  std::vector<long> us;
  us.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string text = key(id, i) + " ...........";  // 24 characters
    auto t0 = Clock::now();
    bool ok = logging::logLine("l", text);
    us.push_back(static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count()));
    if (!ok) refused += key(id, i) + "\r\n";
  }
  std::sort(us.begin(), us.end());
  long over = static_cast<long>(us.end() - std::upper_bound(us.begin(), us.end(), 100000L));
  char figures[160];
  std::snprintf(figures, sizeof figures, "latency %ld %ld %ld %ld\r\n", us.empty() ? 0 : us.back(),
                us.empty() ? 0 : us[us.size() * 999 / 1000], us.empty() ? 0 : us[us.size() / 2],
                over);
  return writeFile(dir + "append" + std::to_string(id), refused + figures, false) ? 0 : 1;
}

int trim(const std::string& dir, const std::string& id) {
  long trims = 0, busy = 0;
  std::string errors;
  // How long each trim holds the gate: what the appenders wait for.
  Clock::time_point gated;
  long maxHoldUs = 0;
  auto hold = [&](logfile::TrimStep s) {
    if (s == logfile::TrimStep::Gated) gated = Clock::now();
    if (s == logfile::TrimStep::Truncated)
      maxHoldUs = std::max(
          maxHoldUs,
          static_cast<long>(
              std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - gated).count()));
  };
  while (!rt::fileSystem().exists(dir + "stop")) {
    logfile::TrimResult r = logfile::trimLog(dir + "veskl.log", 500, true, hold);
    if (r.rewritten) {
      ++trims;
      std::string out;
      for (const std::string& l : r.droppedLines)
        out += l + "\r\n";
      if (!writeFile(dir + "dropped" + id, out, true)) {
        std::printf("trimmer %s: the dropped lines could not be recorded\n", id.c_str());
        return 1;
      }
    } else if (r.busy) {
      ++busy;
    } else if (r.opened && !r.error.empty() && errors.empty()) {  // not merely absent yet
      errors = r.error;
    }
    rt::sleepMilliseconds(5);
  }
  std::printf("trimmer %s: %ld trims, %ld found busy, the gate held %.1f ms at most%s%s\n",
              id.c_str(), trims, busy, maxHoldUs / 1000.0,
              errors.empty() ? "" : ", first error: ", errors.c_str());
  return errors.empty() ? 0 : 1;
}

// A viewer: two handles on the log, one sharing reading and writing, one sharing deletion
// too, reading it now and then.
int view(const std::string& dir) {
  const std::string log = dir + "veskl.log";
  std::unique_ptr<rt::File> a, b;
  long reads = 0;
  while (!rt::fileSystem().exists(dir + "stop")) {
    rt::OpenOptions o = rt::OpenOptions::readOnly();
    o.share = rt::Share::DenyDelete;
    if (!a) a = rt::fileSystem().open(log, o);
    o.share = rt::Share::DenyNone;
    if (!b) b = rt::fileSystem().open(log, o);
    char buf[4096];
    if (a && a->readAt(0, buf, sizeof buf) > 0) ++reads;
    rt::sleepMilliseconds(20);
  }
  std::printf("viewer: log held open, %ld reads\n", reads);
  return a && b ? 0 : 1;
}

int check(const std::string& dir, int procs, int count, int trimmers) {
  std::string log;
  readFile(dir + "veskl.log", log);
  std::map<std::string, int> seen;
  long torn = 0, kept = 0, trimmed = 0, refused = 0, maxUs = 0, p999 = 0, over = 0;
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
  for (int t = 0; t < trimmers; ++t) {
    std::string dropped;
    readFile(dir + "dropped" + std::to_string(t), dropped);
    eachLine(dropped, torn, [&](const std::string& l) { note(l, trimmed); });
  }
  std::map<std::string, int> refusedKeys;
  for (int p = 0; p < procs; ++p) {
    std::string report;
    if (!readFile(dir + "append" + std::to_string(p), report)) {
      std::printf("appender %d left no report\n", p);
      return 1;
    }
    long dummy = 0;
    eachLine(report, dummy, [&](const std::string& l) {
      long mx = 0, q = 0, med = 0, o = 0;
      if (std::sscanf(l.c_str(), "latency %ld %ld %ld %ld", &mx, &q, &med, &o) == 4) {
        maxUs = std::max(maxUs, mx);
        p999 = std::max(p999, q);
        over += o;
      } else {
        ++refusedKeys[l];
        ++refused;
      }
    });
  }
  long duplicated = 0, lost = 0;
  for (int p = 0; p < procs; ++p)
    for (int i = 0; i < count; ++i) {
      auto it = seen.find(key(p, i));
      if (it == seen.end()) {
        if (!refusedKeys.count(key(p, i))) ++lost;
      } else if (it->second > 1) {
        duplicated += it->second - 1;
      }
    }
  std::printf(
      "appended %ld, kept %ld, trimmed on purpose %ld, torn %ld, duplicated %ld, lost %ld, "
      "refused with a reported failure %ld\n",
      static_cast<long>(procs) * count, kept, trimmed, torn, duplicated, lost, refused);
  std::printf("LogG latency: max %.1f ms, 99.9th percentile %.1f ms, calls above 100 ms %ld\n",
              maxUs / 1000.0, p999 / 1000.0, over);
  // A line refused was reported to its caller (the writer answered false, the debugger
  // output has it): a figure of the run; a line missing without a report is a fault.
  bool ok = torn == 0 && duplicated == 0 && lost == 0;
  if (maxUs > kHangMs * 1000) {
    std::printf("a call of LogG took longer than %ld ms: a wait without bound\n", kHangMs);
    ok = false;
  }
  return ok ? 0 : 1;
}

std::string numbered(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i)
    s += "line " + std::to_string(i) + "\r\n";
  return s;
}

int trimDie(const std::string& dir, const std::string& step) {
  const char* names[] = {"locked", "read", "gated", "written", "truncated"};
  int at = -1;
  for (int i = 0; i < 5; ++i)
    if (step == names[i]) at = i;
  if (at < 0) return 2;
  if (!writeFile(dir + "veskl.log", numbered(1, 600), false)) return 1;
  logfile::trimLog(dir + "veskl.log", 500, false, [at](logfile::TrimStep s) {
    if (static_cast<int>(s) == at) std::_Exit(9);  // no destructor, no unlock: as a kill
  });
  return 0;  // the step was not reached
}

// After a trim died: only whole lines ("line N", or the blank line a rewrite may leave), every
// one of lines 101 to 600 still there; then LogG appends at once, and a trim runs through
// and leaves the last 500 lines.
int killCheck(const std::string& dir) {
  const std::string path = dir + "veskl.log";
  std::string log;
  if (!readFile(path, log)) return std::printf("the log is gone\n"), 1;
  long torn = 0, blank = 0;
  std::map<int, int> seen;
  eachLine(log, torn, [&](const std::string& l) {
    if (l.find_first_not_of(' ') == std::string::npos) {
      ++blank;
    } else if (l.rfind("line ", 0) == 0 && l.size() > 5 &&
               l.find_first_not_of("0123456789", 5) == std::string::npos) {
      ++seen[std::atoi(l.c_str() + 5)];
    } else {
      ++torn;
    }
  });
  long missing = 0, duplicated = 0;
  for (int i = 101; i <= 600; ++i)
    if (!seen.count(i)) ++missing;
  for (const auto& [n, c] : seen)
    duplicated += c - 1;
  auto t0 = Clock::now();
  bool appended = logging::logLine("l", "after");
  long ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
  logfile::TrimResult r = logfile::trimLog(path, 500);
  std::string after;
  readFile(path, after);
  long lines = 0, dummy = 0;
  eachLine(after, dummy, [&](const std::string&) { ++lines; });
  std::printf(
      "left: %ld lines, torn %ld, blank %ld, duplicated %ld, kept lines missing %ld; LogG "
      "after it %s in %ld ms; the next trim %s%s\n",
      static_cast<long>(seen.size()) + duplicated + blank, torn, blank, duplicated, missing,
      appended ? "written" : "REFUSED", ms, r.busy ? "found it BUSY" : "ran",
      r.error.empty() ? "" : (": " + r.error).c_str());
  bool extra = rt::fileSystem().exists(dir + "*.trim") || rt::fileSystem().exists(dir + "*.tmp");
  if (extra) std::printf("a temporary file was left beside the log\n");
  bool ok = torn == 0 && missing == 0 && appended && !r.busy && r.error.empty() && dummy == 0 &&
            lines <= 500 && !extra && ms < kHangMs;
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string mode = argv[1], dir = argv[2];
  frame::settings().cDirLog = dir;
  frame::settings().cUtente = "STRESS";
  if (mode == "append" && argc == 5) return append(dir, std::atoi(argv[3]), std::atoi(argv[4]));
  if (mode == "trim" && argc == 4) return trim(dir, argv[3]);
  if (mode == "view") return view(dir);
  if (mode == "check" && argc == 6)
    return check(dir, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  if (mode == "trimdie" && argc == 4) return trimDie(dir, argv[3]);
  if (mode == "killcheck") return killCheck(dir);
  return 2;
}
