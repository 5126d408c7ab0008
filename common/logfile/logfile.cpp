/*
 * Resolves the log's full name, prepares the file and writes lines and error reports to it. The
 * constructor builds the name from the given name, its placement and, for the server placement,
 * serverLogDirectory, which reads the registry, system directory and SystemRoot and hands them to
 * serverLogDirectoryFrom. It then either probes the file to continue it or copies it over its
 * backup and starts it afresh, and sets log2File_ from the outcome. write and writeError each pass
 * their text to appendToLog in a single call. LogFile converts host values into the typed
 * arguments and setters of LogWriter.
 */
#include "common/logfile/logfile.h"

#include <cstdio>

#include "platform/runtime/datetime.h"
#include "platform/runtime/debug.h"
#include "platform/runtime/numtext.h"

namespace px::logfile {

namespace {

constexpr const char* kCrLf = "\r\n";

// The position of the dot that starts the extension of a path's last component.
size_t extensionDot(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t sep = path.rfind(rt::pathSeparator());
  // A dot before the last separator belongs to a directory, so "a.d/log" has no extension and
  // gives npos.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return std::string::npos;
  return dot;
}

// The path with its extension replaced by ext, or ".ext" added when it has none.
std::string withExtension(const std::string& path, const char* ext) {
  size_t dot = extensionDot(path);
  // For example "app.exe" with "log" gives "app.log", and "app" gives "app.log".
  if (dot == std::string::npos) return path + "." + ext;
  return path.substr(0, dot + 1) + ext;
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The platform's message text of a generic error code.
const char* genCodeText(int32_t code) {
  switch (code) {
    case rt::kErrArg:
      return "Argument error";
    case rt::kErrBound:
      return "Bound error";
    case rt::kErrOpen:
      return "Open error";
    case rt::kErrWrite:
      return "Write error";
    case rt::kErrCorrupt:
      return "Data corruption detected";
    case rt::kErrInternal:
      return "Internal error";
    default:
      return "";
  }
}

// Eight zero-padded uppercase hex digits, so 255 gives "000000FF".
std::string hex8(uint32_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(n));
  return buf;
}

// Each byte becomes two uppercase hex digits and a space; empty input gives an empty string.
std::string hexBytes(std::string_view s) {
  std::string out;
  char buf[8];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

}  // namespace

std::string executableDirectory() {
  std::string exe = rt::executablePath();
  size_t sep = exe.rfind(rt::pathSeparator());
  // For example "/opt/px/app" gives "/opt/px/", keeping the separator.
  return sep == std::string::npos ? exe : exe.substr(0, sep + 1);
}

std::string serverLogDirectoryFrom(const rt::RegistryRead& reg, const std::string& systemDir,
                                   const std::optional<std::string>& systemRoot) {
  // When the key could not be opened, the answer is empty and no other input is looked at.
  if (!reg.opened) return {};
  const std::string& v = reg.value;
  if (v.empty())
    return systemDir.empty() ? std::string() : systemDir + rt::pathSeparator() + "LogFiles";
  static const std::string kToken = "%systemroot%";
  // The token is matched in a lowered copy of the same length, so its position holds in v. Text
  // before the token is dropped: "%SystemRoot%\System32\LogFiles" with root "C:\WINDOWS" gives
  // "C:\WINDOWS\System32\LogFiles".
  size_t at = lowerAscii(v).find(kToken);
  if (at == std::string::npos) return v;
  std::string root = systemRoot ? *systemRoot : std::string("c:\\\\winnt");  // 9 characters
  return root + v.substr(at + kToken.size());
}

std::string serverLogDirectory() {
  rt::RegistryRead reg = rt::registryReadLocalMachine(
      "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters", "LogFileDirectory", 260);
  // The system directory is asked for only when the key opened, since it is ignored otherwise.
  return serverLogDirectoryFrom(reg, reg.opened ? rt::systemDirectory() : std::string(),
                                rt::environment("SystemRoot"));
}

std::string versionText() {
  return "px runtime 1.0 (C++20, " + std::string(rt::pathSeparator() == '\\' ? "Win32" : "POSIX") +
         ")";
}

LogWriter::LogWriter(const std::string& name, LogPlace place, LogStart start) {
  serverPath_ = executableDirectory();
  const char sep = rt::pathSeparator();

  std::string base;
  if (!name.empty()) {
    // A name holding a separator is taken as it is; any other name goes beside the executable.
    base = name.find(sep) != std::string::npos ? name : serverPath_ + name;
  } else {
    base = rt::executablePath();
  }

  if (place == LogPlace::ServerDirectory) {
    size_t lastSep = base.rfind(sep);
    // The component starts at the last separator, keeping it; without one it starts at 0 and gets
    // one added. For example "/opt/px/app.exe" gives "/app", so the log is the server directory +
    // "/app.log".
    size_t from = lastSep == std::string::npos ? 0 : lastSep;
    size_t dot = extensionDot(base);
    std::string component =
        base.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    if (component.empty() || component[0] != sep) component.insert(component.begin(), sep);
    fName_ = serverLogDirectory() + component + ".log";
  } else {
    fName_ = withExtension(base, "log");
  }

  // Continue only checks that the file can be opened or created. A last failure that was a network
  // error still counts as usable, because each append retries on its own.
  append_ = start == LogStart::Continue;
  rt::FileSystem& fs = rt::fileSystem();
  if (append_) {
    // Opened as it is, or created when absent, and closed at once; never emptied: another
    // workstation may have created it and written to it meanwhile.
    log2File_ = withRetry([&] { return fs.openable(fName_); }) || rt::networkError();
    return;
  }
  std::unique_ptr<rt::File> f;
  rt::OpenOptions probe = rt::OpenOptions::readOnly();
  probe.regularOnly = true;
  // The probe opens only a regular file. A failure with no network error while something exists at
  // the name means a non-regular file is there.
  bool regular = fs.open(fName_, probe) != nullptr;
  if (!regular && !rt::networkError() && (fs.exists(fName_) || fs.isDirectory(fName_))) {
    // A directory, a FIFO or a device: never copied nor emptied, the lines go to the
    // debugger output.
    log2File_ = false;
    return;
  }
  if (regular || fs.exists(fName_)) {
    // The backup is the log's name with "bak" as its extension, e.g. "app.log" gives "app.bak".
    if (backupName_.empty()) backupName_ = withExtension(fName_, "bak");
    fs.copy(fName_, backupName_);  // not verified: the log starts afresh all the same
    rt::OpenOptions afresh = rt::OpenOptions::createNew();
    afresh.regularOnly = true;
    f = openWithRetry(fName_, afresh);
  } else {
    // Created when absent, but never emptied: another workstation may have created it
    // and written to it since the test above.
    rt::OpenOptions create = rt::OpenOptions::readWrite();
    create.create = true;
    create.regularOnly = true;
    f = openWithRetry(fName_, create);
  }
  // The handle closes when f leaves scope; every later line reopens the file through appendToLog.
  // A network error again counts as usable.
  log2File_ = f ? true : rt::networkError();
}

bool LogWriter::write(std::string_view text) {
  if (!log2File_) {
    rt::debugOutput(std::string(text));
    // Empty text is still sent, but the answer is false.
    return !text.empty();
  }
  std::string line;
  line.reserve(text.size() + 2);
  // CR LF is joined to the text so the line and its end go in one append.
  line = text;
  line += kCrLf;
  Appended r = appendToLog(fName_, line);
  if (!r.ok) {
    // The line is lost to the log; the debugger output tells why, and keeps it.
    rt::debugOutput("LogFile: " + r.error + ": " + std::string(text));
  }
  return r.ok;
}

void LogWriter::writeError(const rt::ErrorInfo& e) {
  std::string r;
  auto add = [&r](std::string_view label, std::string_view value) {
    r.append(label);
    r.append(value);
    r.append(kCrLf);
  };
  // Integers take the runtime's text form, as a numeric value would.
  auto num = [](int64_t n) { return rt::toText(rt::Value::integer(n)); };
  const char* nil = rt::typeName(rt::Type::Nil);
  add("***********************ERROR********************************", "");
  add(versionText(), "");
  const rt::LocalTime now = rt::now();
  add(rt::dateText(rt::dateOf(now)) + " " + rt::timeText(now), "");
  add(" ", "");
  add("Error Object created:", "");
  add("--------------------", "");
  add("SubSystem       :", e.subsystem);
  add("SubCode         :", num(e.subCode));
  add("GenCode         :", genCodeText(e.genCode));
  // The runtime's errors carry no call stack, argument nor function symbol: those items
  // show their empty values.
  if (e.subCode == 5333) {
    add("ExceptionCode   :", hex8(static_cast<uint32_t>(e.osCode)));
    add("ExceptionFlags  :", hex8(0));
    add("ExceptionAddress:", hex8(0));
    add("ParamNumber     :", num(0));
    add("ExceptionInfo   :", hexBytes(""));
  } else {
    add("OsCode          :", num(e.osCode));
    add("ArgType         :", nil);
    add("FuncPtr         :", num(0));
    add("ArgNum          :", num(0));
    add("FuncSym         :", "");
  }
  add("Severity        :", num(2));
  add("CanDefault      :", rt::toText(rt::Value::logic(false)));
  add("CanRetry        :", rt::toText(rt::Value::logic(false)));
  add("CanSubstitute   :", rt::toText(rt::Value::logic(false)));
  add("Operation       :", e.operation);
  add("Description     :", e.description);
  add("FileName        :", "");
  add("Tries           :", num(0));
  add("FileHandle      :", num(0));
  add("SubCodeText     :", "");
  add("Arg             :", rt::toText(rt::Value()));
  add("ArgTypeReq      :", nil);
  add("MaxSize         :", num(0));
  add("SubstituteType  :", nil);
  add("CallFuncSym     :", "");
  add("--------------------", "");
  // The whole report in one append, so that lines of other writers cannot split it.
  appendToLog(fName_, r);
}

std::string LogWriter::logPath() const {
  // For example "/var/log/app.log" gives "/var/log".
  size_t sep = fName_.rfind(rt::pathSeparator());
  return sep == std::string::npos ? fName_ : fName_.substr(0, sep);
}

namespace {
// A non-string name gives an empty name, so the writer uses the executable's own path.
std::string nameOf(const rt::Value& name) {
  return name.isString() ? name.asString() : std::string();
}
LogPlace placeOf(const rt::Value& serverFlag) {
  // Only a logic true selects the server directory; NIL and other types keep placement by name.
  return serverFlag.isLogic() && serverFlag.asLogic() ? LogPlace::ServerDirectory
                                                      : LogPlace::ByName;
}
LogStart startOf(const rt::Value& appendFlag) {
  // Only a logic false starts afresh; NIL and other types continue the log.
  return appendFlag.isLogic() && !appendFlag.asLogic() ? LogStart::Afresh : LogStart::Continue;
}
}  // namespace

LogFile::LogFile(const rt::Value& name, const rt::Value& serverFlag, const rt::Value& appendFlag)
    : core_(nameOf(name), placeOf(serverFlag), startOf(appendFlag)) {}

bool LogFile::DebugMsg(const rt::Value& text) {
  // A string is written as it is; any other value goes through its text form.
  if (text.isString()) return core_.write(text.asString());
  return core_.write(rt::toText(text));
}

LogFile& LogFile::DumpError(const rt::ErrorInfo& e) {
  core_.writeError(e);
  return *this;
}

const std::string& LogFile::FName(const rt::Value& v) {
  // Setting the name only changes where later lines go; the new file is not probed nor backed up.
  if (v.isString()) core_.setFileName(v.asString());
  return core_.fileName();
}
const std::string& LogFile::BackupName(const rt::Value& v) {
  if (v.isString()) core_.setBackupName(v.asString());
  return core_.backupName();
}
bool LogFile::Log2File(const rt::Value& v) {
  // Setting Log2File true does not check the file; later lines go to appendToLog all the same.
  if (v.isLogic()) core_.setToFile(v.asLogic());
  return core_.toFile();
}
bool LogFile::Append(const rt::Value& v) {
  if (v.isLogic()) core_.setAppends(v.asLogic());
  return core_.appends();
}

}  // namespace px::logfile
