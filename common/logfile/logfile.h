// The log writer: appends text lines to a log file that several workstations share. A log
// object is made for one use: its constructor settles the file's full name, prepares the
// file (continuing it, or starting it afresh after a backup copy) and decides whether the
// lines go to the file or, when the file cannot be used, to the debugger output.
//
// Each line is one open, append and close through the log's gate (gate.h), with a short
// bounded retry while the file is held elsewhere: lines of concurrent writers never
// overwrite nor interleave each other, a line lands whole or not at all, and the trim
// rewrites the log in place without losing a line appended meanwhile. Only a regular file is
// ever opened as a log.
#pragma once

#include <optional>
#include <string>

#include "common/logfile/gate.h"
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

// The platform's version text, the first line of an error report.
std::string versionText();

}  // namespace px::logfile
