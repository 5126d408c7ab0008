#include "common/logfile/gate.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace px::logfile {

namespace {

constexpr const char* kCrLf = "\r\n";
using Clock = std::chrono::steady_clock;
// The longest a line waits, from the start of its append to its write: for the gate (which
// goes from writer to writer), or for a trim's rewrite (bounded work). Short of 100 ms, so
// that the open, the write and the close fit in a tenth of a second too.
constexpr auto kLineBudget = std::chrono::milliseconds(90);

rt::OpenOptions appendOptions() {
  rt::OpenOptions o = rt::OpenOptions::appendOnly();
  o.read = true;  // byte-range locks need read or write access on Windows
  o.regularOnly = true;
  return o;
}

}  // namespace

std::unique_ptr<rt::File> openWithRetry(const std::string& path, const rt::OpenOptions& options) {
  return withRetry([&] { return rt::fileSystem().open(path, options); });
}

bool lockWithin(rt::File& f, uint64_t offset, bool exclusive, int attempts) {
  for (int attempt = 1;; ++attempt) {
    if (f.lock(offset, kLockLength, exclusive, false)) return true;
    if (attempt >= attempts) return false;
    rt::sleepMilliseconds(1);
  }
}

namespace {

// The lock at offset without waiting: at least one try, then more 1 millisecond apart, at
// most `attempts`, none after the deadline.
bool lockBefore(rt::File& f, uint64_t offset, bool exclusive, int attempts,
                Clock::time_point deadline) {
  for (int attempt = 1;; ++attempt) {
    if (f.lock(offset, kLockLength, exclusive, false)) return true;
    if (attempt >= attempts || Clock::now() >= deadline) return false;
    rt::sleepMilliseconds(1);
  }
}

Appended failure(const std::string& path, const std::string& what, bool osError = true) {
  Appended r;
  r.error = path + ": " + what;
  if (osError) r.error += " (OS error " + std::to_string(rt::lastOsError()) + ")";
  return r;
}

// Cuts the log back to size after a short write. An appending handle may not be allowed to
// truncate (Windows needs write access for it): then a second handle does it.
bool cutBack(rt::File& f, const std::string& path, int64_t size) {
  if (f.truncate(size)) return true;
  rt::OpenOptions o = rt::OpenOptions::readWrite();
  o.regularOnly = true;
  auto w = rt::fileSystem().open(path, o);
  return w && w->truncate(size);
}

// The append with the gate held: no other gated writer, no trim changes the log meanwhile;
// a writer without the gate may still append (where appends are whole).
Appended appendGated(rt::File& f, const std::string& path, std::string_view bytes) {
  int64_t start = f.size();
  if (start < 0) return failure(path, "size unknown");
  bool endHeld = false;
  auto releaseEnd = [&] {
    if (endHeld) f.unlock(kEndLockOffset, kLockLength);
  };
  std::string closed;
  std::string_view out = bytes;
  char last = '\n';
  if (start > 0 && f.readAt(start - 1, &last, 1) == 1 && last != '\n') {
    // A fragment at the end: a line being written without the gate, or one whose writer
    // died in the middle of it. Looked at again with the end lock, which waits for the
    // former; the latter is closed as a line.
    if (!lockWithin(f, kEndLockOffset, true, kGateAttempts))
      return failure(path, "end held by a writer without the gate, line given up", false);
    endHeld = true;
    start = f.size();
    if (start > 0 && f.readAt(start - 1, &last, 1) == 1 && last != '\n') {
      closed.reserve(bytes.size() + 2);
      closed = kCrLf;
      closed.append(bytes);
      out = closed;
    }
  }
  size_t n = f.write(out.data(), out.size());
  if (n == out.size()) {
    releaseEnd();
    return {true, {}};
  }
  Appended r = failure(path, "written in part, " + std::to_string(n) + " of " +
                                 std::to_string(out.size()) + " bytes");
  // Cut back with the end lock, and only when nothing was appended after the part.
  if (n > 0) {
    if (!endHeld) endHeld = lockWithin(f, kEndLockOffset, true, kGateAttempts);
    if (!endHeld || f.size() != start + static_cast<int64_t>(n) || !cutBack(f, path, start))
      r.error += "; the part could not be cut back, the next line closes it";
  }
  releaseEnd();
  return r;
}

}  // namespace

Appended appendToLog(const std::string& path, std::string_view bytes) {
  // Every wait of the line is measured against one deadline, from the start of the call.
  const auto deadline = Clock::now() + kLineBudget;
  auto f = openWithRetry(path, appendOptions());
  if (!f) return failure(path, "cannot be opened for appending");
  // The file's size asked once before the gate: under Wine the first call on a handle that
  // reaches the file itself is a round trip to the Wine server, which then is not made while
  // the gate is held and other appenders wait for it.
  f->size();
  const bool whole = rt::fileSystem().appendsAreWhole();
  // Where a line cannot be written without the gate, a writer that has waited long for it
  // marks so, and those that come after it let it pass first: the gate goes to whoever tries
  // it first, and an unlucky writer could otherwise miss it until its deadline.
  if (!whole && lockBefore(*f, kPriorityOffset, false, std::numeric_limits<int>::max(), deadline))
    f->unlock(kPriorityOffset, kLockLength);
  // Closing the file releases the gate (and the mark).
  if (lockBefore(*f, kGateOffset, true, kGateAttempts, deadline))
    return appendGated(*f, path, bytes);
  // The gate stays held beyond the attempts: a writer stopped or descheduled in the middle
  // of its write, or a trim rewriting the log (bounded work, waited for up to the deadline).
  if (!whole) {
    // Without the gate the line could land on another one: the gate is waited for up to the
    // deadline, then the line is given up. One try at the mark: another writer waiting long
    // may hold it already.
    f->lock(kPriorityOffset, kLockLength, true, false);
    if (lockBefore(*f, kGateOffset, true, std::numeric_limits<int>::max(), deadline))
      return appendGated(*f, path, bytes);
    return failure(path, "gate held by another writer, line given up", false);
  }
  // Where one write lands whole at the end by itself, the line goes all the same, holding
  // the end lock shared so that no rewrite of a trim runs under it.
  if (!lockBefore(*f, kEndLockOffset, false, std::numeric_limits<int>::max(), deadline))
    return failure(path, "gate held by a trim rewriting the log, line given up", false);
  size_t n = f->write(bytes.data(), bytes.size());
  f->unlock(kEndLockOffset, kLockLength);
  if (n == bytes.size()) return {true, {}};
  Appended r = failure(path, "written in part without the gate, " + std::to_string(n) + " of " +
                                 std::to_string(bytes.size()) + " bytes");
  // Undone when the gate and the end lock come free and the part is still the log's end.
  int64_t size = -1;
  std::string tail(n, '\0');
  bool undone = n > 0 && lockWithin(*f, kGateOffset, true, kGateAttempts) &&
                lockWithin(*f, kEndLockOffset, true, kGateAttempts) && (size = f->size()) >= 0 &&
                static_cast<uint64_t>(size) >= n &&
                f->readAt(size - static_cast<int64_t>(n), tail.data(), n) == n &&
                tail == bytes.substr(0, n) && cutBack(*f, path, size - static_cast<int64_t>(n));
  if (n > 0 && !undone) r.error += "; the part stays, the next line closes it";
  return r;  // closing the file releases what is held
}

namespace {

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
    if (f.lock(kGateOffset, kLockLength, true, false)) {
      if (f.lock(kEndLockOffset, kLockLength, true, false)) return true;
      f.unlock(kGateOffset, kLockLength);
    }
    if (attempt >= kTrimGateAttempts) return false;
    rt::sleepMilliseconds(1);
  }
}

}  // namespace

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
  if (!log->lock(kTrimLockOffset, kLockLength, true, false)) {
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
  log->unlock(kEndLockOffset, kLockLength);
  log->unlock(kGateOffset, kLockLength);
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

}  // namespace px::logfile
