#include "library/logging/logg.h"

#include "common/logfile/logfile.h"
#include "library/frame/settings.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/files.h"
#include "platform/runtime/system.h"

namespace px::logging {

namespace {

constexpr uint64_t kSwapWaitMs = 2000;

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
  size_t got = f.readAt(from, out.data(), out.size());
  out.resize(got);
  return true;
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
  logfile::LogFile log(rt::Value::string(logBaseName(kind)), rt::Value::logic(false));
  const std::string& user = frame::settings().cUtente;
  std::string line;
  line.reserve(32 + user.size() + text.size());
  line += '[';
  line += rt::dateText(rt::today());
  line += '-';
  line += rt::timeText();
  line += "] ";
  line += user;
  line += " - ";
  line += text;
  log.DebugMsg(rt::Value::string(std::move(line)));
}

TrimResult trimLog(const std::string& path, size_t keep, bool listDropped) {
  TrimResult r;
  rt::FileSystem& fs = rt::fileSystem();
  auto log = fs.open(path, rt::OpenOptions::readOnly());  // one attempt
  if (!log) return r;
  r.opened = true;
  std::string data;
  if (!readAll(*log, 0, data)) return r;
  log.reset();  // Windows cannot swap a log that has a handle open
  Lines lines = splitLines(data);
  if (lines.starts.size() <= keep) return r;  // left untouched

  // The marker, locked for as long as the trim runs, is the temporary file itself: the
  // tail is written into it and it is renamed over the log.
  const std::string tmp = logfile::trimMarkerName(path);
  rt::OpenOptions mo = rt::OpenOptions::readWrite();
  mo.create = true;
  auto marker = fs.open(tmp, mo);
  if (!marker) return r;
  if (!marker->lock(logfile::kGateOffset, logfile::kGateLength, true, false)) return r;  // busy
  auto abandon = [&] {
    marker->truncate(0);
    marker.reset();
    fs.remove(tmp);
    return r;
  };
  size_t first = lines.starts.size() - keep;
  // The last lines, each ended by CR LF whatever its end was (LF alone, or CR LF). A last
  // piece without an end is kept as it is: it may be a line that an appender is writing
  // right now, whose rest follows among the bytes appended since the read.
  std::string tail;
  tail.reserve(data.size() - lines.starts[first] + keep);
  for (size_t i = first; i < lines.starts.size(); ++i) {
    size_t b = lines.starts[i];
    size_t e = i + 1 < lines.starts.size() ? lines.starts[i + 1] : data.size();
    if (data[e - 1] != '\n') {
      tail.append(data, b, e - b);
      break;
    }
    --e;
    if (e > b && data[e - 1] == '\r') --e;
    tail.append(data, b, e - b);
    tail += "\r\n";
  }
  if (!marker->truncate(0)) return abandon();
  if (marker->writeAt(0, tail.data(), tail.size()) != tail.size()) return abandon();

  // Hold the log: appenders wait, then carry over what they appended since the read.
  auto held = fs.open(path, rt::OpenOptions::readWrite());
  if (!held || !held->lock(logfile::kGateOffset, logfile::kGateLength, true, true))
    return abandon();
  std::string later;
  if (!readAll(*held, static_cast<int64_t>(data.size()), later)) return abandon();
  if (marker->writeAt(static_cast<int64_t>(tail.size()), later.data(), later.size()) !=
      later.size())
    return abandon();
  marker->flush();

  // Swap. Linux replaces the open log; Windows refuses while any handle of the log is open,
  // so the hold ends first, and appenders keep off while the live marker exists.
  bool swapped = fs.rename(tmp, path);
  if (!swapped) {
    held.reset();
    uint64_t deadline = rt::monotonicMilliseconds() + kSwapWaitMs;
    while (!(swapped = fs.rename(tmp, path)) && rt::monotonicMilliseconds() < deadline)
      rt::sleepMilliseconds(1);
  }
  if (!swapped) return abandon();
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
  for (const char* name : {"veskl", "veska"})
    trimLog(frame::settings().cDirLog + name + ".log");
}

}  // namespace px::logging
