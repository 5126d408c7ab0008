// The gate of a shared log: how appenders and the trim change a log that several workstations
// write at once (docs/logs.md). Both halves live here because they must change together: the
// lock convention, the appender's deadline and attempts, the trim's steps. An append lands
// whole at the log's end or not at all; the trim rewrites the log in place to its last lines
// without losing a line appended meanwhile. Only a regular file is ever opened as a log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/files.h"
#include "platform/runtime/system.h"

namespace px::logfile {

// An open's attempts, 1 millisecond apart, while the failure may pass.
inline constexpr int kOpenAttempts = 10;

// At most kOpenAttempts tries of an operation, 1 ms apart, while its failures are network
// errors (the network-error indicator); answers the first success or the last failure.
template <typename Op>
auto withRetry(Op op) -> decltype(op()) {
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    if (auto r = op()) return r;
    if (!rt::networkError()) break;
    if (attempt < kOpenAttempts) rt::sleepMilliseconds(1);
  }
  return {};
}

// Opens a file, at most 10 attempts 1 millisecond apart while the network-error indicator
// tells that the failure may pass; nullptr when no attempt succeeded.
std::unique_ptr<rt::File> openWithRetry(const std::string& path, const rt::OpenOptions& options);

// The lock convention of a shared log: one-byte ranges far beyond any log's end, locked
// without waiting, never waited for beyond a bounded count of attempts, released with the
// handle. The gate: held exclusively by whoever changes the log, an appender for one write,
// the trim for its rewrite. The trim lock: held exclusively by a trim from its read to its
// end, so that one trim of a log runs at a time. The end lock: held shared by an appender
// that writes without the gate, exclusively by whoever looks at or cuts the log's end holding
// the gate (the trim's rewrite, an appender closing a fragment or cutting back its part).
inline constexpr uint64_t kGateOffset = uint64_t{1} << 40;
inline constexpr uint64_t kTrimLockOffset = kGateOffset + 1;
inline constexpr uint64_t kEndLockOffset = kGateOffset + 2;
// The priority mark, where a line cannot be written without the gate: held exclusively by a
// writer that has waited past its attempts at the gate, tested (taken shared and let go) by
// a writer before its own attempts, who waits while it is held.
inline constexpr uint64_t kPriorityOffset = kGateOffset + 3;
inline constexpr uint64_t kLockLength = 1;
// An appender's attempts at the gate, 1 millisecond apart.
inline constexpr int kGateAttempts = 10;
// A trim's attempts at the gate and the end lock, 1 millisecond apart: an appender holds
// them for one write.
inline constexpr int kTrimGateAttempts = 1000;

// Takes the lock at offset without waiting: at most `attempts` tries 1 millisecond apart.
bool lockWithin(rt::File& f, uint64_t offset, bool exclusive, int attempts);

// What an append did: the bytes are in the log whole, or not at all, with the reason.
struct Appended {
  bool ok = false;
  std::string error;  // the file, what failed and the OS error
};
// Appends bytes to the log at path under the lock convention: one open (with the retries of
// openWithRetry), one write at the end, close; its waits, for the gate or for a trim's
// rewrite, end 90 ms after the call began. A log that does not end with a line end (a
// writer died in the middle of its line) gets CR LF first, so that no line is glued to a
// fragment. A short write is undone (the log cut back to where the bytes began).
Appended appendToLog(const std::string& path, std::string_view bytes);

// What one trim did.
struct TrimResult {
  bool opened = false;                    // the log could be opened and read
  bool busy = false;                      // another trim ran, or the gate stayed held
  bool rewritten = false;                 // the log was shortened
  size_t dropped = 0;                     // count of lines dropped from the front
  std::vector<std::string> droppedLines;  // filled when asked for
  std::string error;                      // why it did not trim: file, what, OS error
};
// The steps of a trim, where a test may stop it (atStep).
enum class TrimStep { Locked, Read, Gated, Written, Truncated };
// Trims the log at path to its last keep lines (as they were when the trim read it), in
// place: the file stays the same (its owner, mode, links and others' open handles), lines
// appended meanwhile all survive, every line kept ends with CR LF. Only one trim of a log
// runs at a time: another one finds it busy and does nothing. A log that is not a regular
// file is not opened.
TrimResult trimLog(const std::string& path, size_t keep = 500, bool listDropped = false,
                   const std::function<void(TrimStep)>& atStep = {});

}  // namespace px::logfile
