// The log writer: appends text lines to a log file that several workstations share. A log
// object is made for one use: its constructor settles the file's full name, prepares the
// file (continuing it, or starting it afresh after a backup copy) and decides whether the
// lines go to the file or, when the file cannot be used, to the debugger output.
//
// Each line is one open, append and close, with a short bounded retry while the file is
// held elsewhere. The file is opened for appending (Windows FILE_APPEND_DATA, Linux
// O_APPEND) and every write takes part in the lock convention of docs/logs.md, so that
// lines of concurrent writers never overwrite nor interleave each other, a line lands whole
// or not at all, and the trim rewrites the log in place without losing a line appended
// meanwhile. Only a regular file is ever opened as a log.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/error.h"
#include "platform/runtime/files.h"
#include "platform/runtime/system.h"
#include "platform/runtime/value.h"

namespace px::logfile {

class LogFile {
 public:
  // name: the log's name (a string; a name without a directory is placed beside the
  // running executable; an extension is replaced by "log"); serverFlag: true places the
  // log in the server log directory; appendFlag: false starts the log afresh after copying
  // it to its backup. Each may be missing (NIL) or of another type.
  explicit LogFile(const rt::Value& name = {}, const rt::Value& serverFlag = {},
                   const rt::Value& appendFlag = {});

  // Appends text and CR LF to the file (Log2File true: answers whether the write wrote
  // anything), or sends the text to the debugger output (answers whether it is not empty).
  bool DebugMsg(const rt::Value& text);
  // Appends a report about the error, whatever Log2File holds, when the file opens.
  LogFile& DumpError(const rt::ErrorInfo& error);

  // Properties. A setter accepts only a value of the property's type and leaves the
  // property as it was otherwise; getters and setters answer the current value.
  const std::string& FName() const { return fName_; }
  const std::string& FName(const rt::Value& v);
  const std::string& BackupName() const { return backupName_; }
  const std::string& BackupName(const rt::Value& v);
  const std::string& ServerPath() const { return serverPath_; }
  bool Log2File() const { return log2File_; }
  bool Log2File(const rt::Value& v);
  bool Append() const { return append_; }
  bool Append(const rt::Value& v);
  // FName up to, not including, its last separator; the whole FName when it has none.
  std::string LogPath() const;

 private:
  std::string fName_;
  std::string backupName_;
  std::string serverPath_;
  bool log2File_ = false;
  bool append_ = true;
};

// The directory of the running executable with its trailing separator (a path without a
// separator is taken whole).
std::string executableDirectory();

// The log directory of the local web server, from the registry value LogFileDirectory.
std::string serverLogDirectory();
// The same rules over given inputs: the registry read, the system directory and the
// environment variable SystemRoot.
std::string serverLogDirectoryFrom(const rt::RegistryRead& reg, const std::string& systemDir,
                                   const std::optional<std::string>& systemRoot);

// Opens a file, at most 10 attempts 1 millisecond apart while the network-error indicator
// tells that the failure may pass; nullptr when no attempt succeeded.
std::unique_ptr<rt::File> openWithRetry(const std::string& path, const rt::OpenOptions& options);

// The lock convention of a shared log (docs/logs.md): one-byte ranges far beyond any log's
// end, locked without waiting, never waited for beyond a bounded count of attempts, released
// with the handle. The gate: held exclusively by whoever changes the log, an appender for one
// write, the trim for its rewrite. The trim lock: held exclusively by a trim from its read to
// its end, so that one trim of a log runs at a time. The end lock: held shared by an appender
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

// The platform's version text, the first line of an error report.
std::string versionText();

}  // namespace px::logfile
