// The log writer: appends text lines to a log file that several workstations share. Its
// core (LogWriter) takes typed arguments; LogFile is the same writer with the value-typed
// arguments and properties of the host's class. A log object is made for one use: its constructor
// settles the file's full name, prepares the file (continuing it, or starting it afresh after a
// backup copy) and decides whether the lines go to the file or, when the file cannot be used, to
// the debugger output.
//
// Each line is one open, append and close through the log's gate (gate.h), with a short
// bounded retry while the file is held elsewhere: lines of concurrent writers never
// overwrite nor interleave each other, a line lands whole or not at all, and the trim
// rewrites the log in place without losing a line appended meanwhile. Only a regular file is
// ever opened as a log.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/logfile/gate.h"
#include "platform/runtime/error.h"
#include "platform/runtime/files.h"
#include "platform/runtime/system.h"
#include "platform/runtime/value.h"

namespace px::logfile {

// Where a log is placed: by its name (a name without a directory beside the running
// executable), or in the web server's log directory (the name's last component only).
enum class LogPlace { ByName, ServerDirectory };
// How a log starts: continued as it is (created when absent), or afresh after a copy of it
// over its backup.
enum class LogStart { Continue, Afresh };

// The log writer's typed core.
class LogWriter {
 public:
  // name: the log's name; an empty one gives the running executable's own path. A name
  // without a directory is placed beside the running executable; an extension is replaced
  // by "log", or ".log" added.
  explicit LogWriter(const std::string& name = {}, LogPlace place = LogPlace::ByName,
                     LogStart start = LogStart::Continue);

  // Appends the line and CR LF to the file (toFile: answers whether the line is in the log
  // whole; when it is not, the debugger output gets the reason and the line), or sends the
  // line to the debugger output (answers whether it is not empty).
  bool write(std::string_view line);
  // Appends a report about the error, whatever toFile holds.
  void writeError(const rt::ErrorInfo& error);

  const std::string& fileName() const { return fName_; }
  void setFileName(std::string name) { fName_ = std::move(name); }
  // The backup's name, set when the log was started afresh (or by its setter).
  const std::string& backupName() const { return backupName_; }
  void setBackupName(std::string name) { backupName_ = std::move(name); }
  // The directory of the running executable, with its separator.
  const std::string& serverPath() const { return serverPath_; }
  // Whether lines go to the file (else to the debugger output).
  bool toFile() const { return log2File_; }
  void setToFile(bool toFile) { log2File_ = toFile; }
  // Whether the log was continued (else started afresh).
  bool appends() const { return append_; }
  void setAppends(bool appends) { append_ = appends; }
  // fileName up to, not including, its last separator; the whole name when it has none.
  std::string logPath() const;

 private:
  std::string fName_;
  std::string backupName_;
  std::string serverPath_;
  bool log2File_ = false;
  bool append_ = true;
};

// The log writer with the values of the host's class: arguments and properties of any type,
// each converted here (a missing or mistyped argument takes its default, a setter ignores a
// value of another type) and the work done by the typed core.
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
  // Text of another type is written as its text form.
  bool DebugMsg(const rt::Value& text);
  // Appends a report about the error, whatever Log2File holds, when the file opens.
  LogFile& DumpError(const rt::ErrorInfo& error);

  // Properties. A setter accepts only a value of the property's type and leaves the
  // property as it was otherwise; getters and setters answer the current value.
  const std::string& FName() const { return core_.fileName(); }
  const std::string& FName(const rt::Value& v);
  const std::string& BackupName() const { return core_.backupName(); }
  const std::string& BackupName(const rt::Value& v);
  const std::string& ServerPath() const { return core_.serverPath(); }
  bool Log2File() const { return core_.toFile(); }
  bool Log2File(const rt::Value& v);
  bool Append() const { return core_.appends(); }
  bool Append(const rt::Value& v);
  // FName up to, not including, its last separator; the whole FName when it has none.
  std::string LogPath() const { return core_.logPath(); }

  LogWriter& core() { return core_; }

 private:
  LogWriter core_;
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

// The platform's version text, the first line of an error report.
std::string versionText();

}  // namespace px::logfile
