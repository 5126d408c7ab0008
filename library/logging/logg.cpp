#include "library/logging/logg.h"

#include <algorithm>

#include "common/logfile/logfile.h"
#include "library/frame/settings.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/debug.h"
#include "platform/runtime/files.h"
#include "platform/runtime/system.h"

namespace px::logging {

namespace {

// A trim's attempts at the gate, 1 millisecond apart: an appender holds it for one write.
constexpr int kTrimGateAttempts = 1000;

// The byte offsets where lines start, and the count of bytes of whole lines.
struct Lines {
  std::vector<size_t> starts;
  size_t end = 0;
};

Lines splitLines(const std::string& data) {
  Lines l;
  size_t at = 0;
  while (at < data.size()) {
    size_t nl = data.find('\n', at);
    l.starts.push_back(at);
    if (nl == std::string::npos) {
      at = data.size();
    } else {
      at = nl + 1;
    }
  }
  l.end = at;
  return l;
}

bool readAll(rt::File& f, int64_t from, std::string& out) {
  int64_t size = f.size();
  if (size < 0) return false;
  out.clear();
  if (size <= from) return true;
  out.resize(static_cast<size_t>(size - from));
  return f.readAt(from, out.data(), out.size()) == out.size();
}

// The gate and the end lock together, never holding one while waiting for the other: the
// gate held while the end lock is waited for would send every appender past its attempts.
bool takeGateAndEnd(rt::File& f) {
  for (int attempt = 1;; ++attempt) {
    if (f.lock(logfile::kGateOffset, logfile::kLockLength, true, false)) {
      if (f.lock(logfile::kEndLockOffset, logfile::kLockLength, true, false)) return true;
      f.unlock(logfile::kGateOffset, logfile::kLockLength);
    }
    if (attempt >= kTrimGateAttempts) return false;
    rt::sleepMilliseconds(1);
  }
}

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
  logfile::LogFile log(rt::Value::string(logBaseName(kind)), rt::Value::logic(false));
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
  return log.DebugMsg(rt::Value::string(std::move(line)));
}

TrimResult trimLog(const std::string& path, size_t keep, bool listDropped,
                   const std::function<void(TrimStep)>& atStep) {
  TrimResult r;
  auto step = [&](TrimStep s) {
    if (atStep) atStep(s);
  };
  auto fail = [&](const std::string& what) {
    r.error = path + ": " + what + " (OS error " + std::to_string(rt::lastOsError()) + ")";
    return r;
  };
  rt::OpenOptions o = rt::OpenOptions::readWrite();
  o.regularOnly = true;
  auto log = rt::fileSystem().open(path, o);  // one attempt
  if (!log) return fail("cannot be opened for reading and writing");
  // One trim at a time.
  if (!log->lock(logfile::kTrimLockOffset, logfile::kLockLength, true, false)) {
    r.busy = true;
    r.error = path + ": another trim of the log is running";
    return r;
  }
  step(TrimStep::Locked);
  // The read, without the gate: appenders go on meanwhile. Only a trim changes the bytes
  // before the log's end, so all but the line being written at the end stay as read.
  std::string data;
  if (!readAll(*log, 0, data)) return fail("cannot be read");
  r.opened = true;
  step(TrimStep::Read);
  Lines lines = splitLines(data);
  if (lines.starts.size() <= keep) return r;  // left untouched
  const size_t first = lines.starts.size() - keep;
  const size_t cut = lines.starts[first];  // where the kept lines begin

  // Appenders wait for the rewrite 100 ms at most, then give their line up: the rewrite
  // should not be descheduled while it holds the gate. Waking up from a sleep, a process is
  // given the processor for a while, far longer than the rewrite takes.
  rt::sleepMilliseconds(1);
  if (!takeGateAndEnd(*log)) {
    r.busy = true;
    r.error = path + ": the gate stayed held by a writer";
    return r;
  }
  step(TrimStep::Gated);
  // With the gate nobody writes: the kept lines and those appended since the read, read
  // again whole (a line that was being written is complete now).
  std::string kept;
  int64_t size = log->size();
  if (size < static_cast<int64_t>(cut)) return fail("shrank while it was read");
  if (!readAll(*log, static_cast<int64_t>(cut), kept)) return fail("cannot be read");
  // The new content: each kept line ended by CR LF whatever its end was (LF alone, or none
  // for a last line whose writer died).
  std::string fresh;
  fresh.reserve(kept.size() + keep + 2);
  std::vector<size_t> oldStarts(lines.starts.begin(), lines.starts.begin() + first);
  for (size_t b = 0; b < kept.size();) {
    oldStarts.push_back(cut + b);
    size_t nl = kept.find('\n', b);
    size_t e = nl == std::string::npos ? kept.size() : nl;
    size_t next = nl == std::string::npos ? kept.size() : nl + 1;
    if (e > b && kept[e - 1] == '\r') --e;
    fresh.append(kept, b, e - b);
    fresh += "\r\n";
    b = next;
  }
  const size_t end = cut + kept.size();
  if (!kept.empty() && kept.back() == '\n') oldStarts.push_back(end);
  // The rewrite is one write at the front and one truncation. So that a trim that dies
  // between the two leaves whole lines only, the write reaches a line start of the old
  // content: the new lines, then a line of blanks up to that start, then old lines.
  const size_t length = fresh.size();
  std::string out = fresh;
  for (size_t q : oldStarts) {
    if (q == length) break;
    if (q >= length + 2) {
      out.append(q - length - 2, ' ');
      out += "\r\n";
      break;
    }
  }
  size_t n = log->writeAt(0, out.data(), out.size());
  if (n != out.size()) {
    r = fail("rewrite failed");
    // The bytes overwritten are put back: the log stays as it was.
    std::string old = data.substr(0, cut) + kept;
    if (log->writeAt(0, old.data(), std::min(n, old.size())) != std::min(n, old.size()))
      r.error += "; its first " + std::to_string(n) + " bytes could not be put back";
    return r;
  }
  step(TrimStep::Written);
  if (!log->truncate(static_cast<int64_t>(length))) {
    r = fail("cannot be shortened");
    std::string old = data.substr(0, cut) + kept;
    if (log->writeAt(0, old.data(), old.size()) != old.size())
      r.error += "; its old content could not be put back";
    return r;
  }
  step(TrimStep::Truncated);
  log->unlock(logfile::kEndLockOffset, logfile::kLockLength);
  log->unlock(logfile::kGateOffset, logfile::kLockLength);
  r.rewritten = true;
  r.dropped = first;
  if (listDropped) {
    for (size_t i = 0; i < first; ++i) {
      size_t b = lines.starts[i], e = lines.starts[i + 1];
      std::string l = data.substr(b, e - b);
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
        l.pop_back();
      r.droppedLines.push_back(std::move(l));
    }
  }
  return r;
}

void logCle() {
  for (const char* name : {"veskl", "veska"}) {
    // A log that cannot be opened (not written yet) is skipped quietly, as is one that
    // another trim is trimming; what went wrong with an opened log goes to the debugger.
    TrimResult r = trimLog(frame::settings().cDirLog + name + ".log");
    if (r.opened && !r.error.empty()) rt::debugOutput("LogCle: " + r.error);
  }
}

}  // namespace px::logging
