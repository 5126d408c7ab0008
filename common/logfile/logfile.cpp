#include "common/logfile/logfile.h"

#include <cstdio>

#include "platform/runtime/datetime.h"
#include "platform/runtime/debug.h"
#include "platform/runtime/numtext.h"

namespace px::logfile {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr int kOpenAttempts = 10;
// How long an appender waits for one trim of its log to end before it writes all the same
// (a trim ends by itself within seconds: it gives up a swap that does not succeed in 2 s).
constexpr uint64_t kTrimWaitMs = 30000;

// The position of the dot that starts the extension of a path's last component.
size_t extensionDot(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t sep = path.rfind(rt::pathSeparator());
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return std::string::npos;
  return dot;
}

// The path with its extension replaced by ext, or ".ext" added when it has none.
std::string withExtension(const std::string& path, const char* ext) {
  size_t dot = extensionDot(path);
  if (dot == std::string::npos) return path + "." + ext;
  return path.substr(0, dot + 1) + ext;
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

rt::OpenOptions appendOptions() {
  rt::OpenOptions o = rt::OpenOptions::appendOnly();
  o.read = true;  // byte-range locks need read or write access on Windows
  return o;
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

std::string hex8(uint32_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(n));
  return buf;
}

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
  return sep == std::string::npos ? exe : exe.substr(0, sep + 1);
}

std::string serverLogDirectoryFrom(const rt::RegistryRead& reg, const std::string& systemDir,
                                   const std::optional<std::string>& systemRoot) {
  if (!reg.opened) return {};
  const std::string& v = reg.value;
  if (v.empty())
    return systemDir.empty() ? std::string() : systemDir + rt::pathSeparator() + "LogFiles";
  static const std::string kToken = "%systemroot%";
  size_t at = lowerAscii(v).find(kToken);
  if (at == std::string::npos) return v;
  std::string root = systemRoot ? *systemRoot : std::string("c:\\\\winnt");  // 9 characters
  return root + v.substr(at + kToken.size());
}

std::string serverLogDirectory() {
  rt::RegistryRead reg = rt::registryReadLocalMachine(
      "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters", "LogFileDirectory", 260);
  return serverLogDirectoryFrom(reg, reg.opened ? rt::systemDirectory() : std::string(),
                                rt::environment("SystemRoot"));
}

namespace {
// At most kOpenAttempts tries of an open, 1 ms apart, while failures are network errors.
template <typename Open>
auto withRetry(Open open) -> decltype(open()) {
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    if (auto f = open()) return f;
    if (!rt::networkError()) break;
    if (attempt < kOpenAttempts) rt::sleepMilliseconds(1);
  }
  return {};
}
}  // namespace

std::unique_ptr<rt::File> openWithRetry(const std::string& path, const rt::OpenOptions& options) {
  return withRetry([&] { return rt::fileSystem().open(path, options); });
}

std::string trimMarkerName(const std::string& logPath) {
  return logPath + ".trim";
}

bool trimRunning(const std::string& logPath) {
  std::string marker = trimMarkerName(logPath);
  rt::FileSystem& fs = rt::fileSystem();
  // A plain open: cheaper than a directory search, and a missing marker fails it at once.
  auto m = fs.open(marker, rt::OpenOptions::readOnly());
  if (!m) return false;  // none, or gone meanwhile: no trim runs
  // The trim holds the marker's gate for as long as it runs.
  if (m->lock(kGateOffset, kGateLength, false, false)) {
    m->unlock(kGateOffset, kGateLength);
    return false;
  }
  return true;
}

namespace {
// The gate, exclusively: tried again at once a few times, then every millisecond, until the
// deadline. A waiting lock would do the same, but under Wine it wakes up late.
bool takeGate(rt::File& f, uint64_t deadline) {
  for (int attempt = 0;; ++attempt) {
    if (f.lock(kGateOffset, kGateLength, true, false)) return true;
    if (rt::monotonicMilliseconds() >= deadline) return false;
    if (attempt < 20) {
      rt::sleepMilliseconds(0);
    } else {
      rt::sleepMilliseconds(1);
    }
  }
}
}  // namespace

size_t appendToLog(const std::string& path, std::string_view bytes) {
  uint64_t deadline = rt::monotonicMilliseconds() + kTrimWaitMs;
  std::unique_ptr<rt::File> f;
  bool first = true;
  // Where a rename replaces an open log, the trim swaps the log while it holds the gate,
  // and an appender that then holds the gate of the replaced log sees that it has no name
  // left: the marker need not be looked at. Where it does not (Windows), the trim swaps
  // after letting the log go, and the live marker keeps appenders off meanwhile.
  const bool watchMarker = !rt::fileSystem().renameReplacesOpenFiles();
  for (;;) {
    // While a trim runs, keep off the log: Windows can swap a log only when no handle of it
    // is open.
    // The first attempt goes straight to the log: the check under the gate below is the
    // one that counts, this one only keeps waiting appenders from holding handles open.
    if (first) {
      first = false;
    } else if (!watchMarker || !trimRunning(path)) {
      deadline = rt::monotonicMilliseconds() + kTrimWaitMs;  // counts one trim's hold only
    } else if (rt::monotonicMilliseconds() < deadline) {
      rt::sleepMilliseconds(1);
      continue;
    }
    f = openWithRetry(path, appendOptions());
    if (!f) return 0;
    // The gate is taken exclusively, waiting for the writer before: appends from several
    // processes are not atomic everywhere (Wine, and network shares, may place two at the
    // same end), so one writer at a time holds the end of the log.
    if (takeGate(*f, deadline)) {
      // Still the log (not a file the trim has just replaced) and no trim between its
      // swap and its end: the line may go.
      if (f->linkCount() > 0 && (!watchMarker || !trimRunning(path))) break;
      f->unlock(kGateOffset, kGateLength);
    }
    f.reset();
    if (rt::monotonicMilliseconds() >= deadline) {
      // A trim that holds the log this long is stuck: write all the same.
      f = openWithRetry(path, appendOptions());
      if (!f) return 0;
      size_t n = f->write(bytes.data(), bytes.size());
      return n;
    }
    rt::sleepMilliseconds(1);
  }
  // Closing the file releases the gate.
  return f->write(bytes.data(), bytes.size());
}

std::string versionText() {
  return "px runtime 1.0 (C++20, " + std::string(rt::pathSeparator() == '\\' ? "Win32" : "POSIX") +
         ")";
}

LogFile::LogFile(const rt::Value& name, const rt::Value& serverFlag, const rt::Value& appendFlag) {
  serverPath_ = executableDirectory();
  bool server = serverFlag.isLogic() && serverFlag.asLogic();
  const char sep = rt::pathSeparator();

  std::string base;
  if (name.isString() && !name.asString().empty()) {
    const std::string& n = name.asString();
    base = n.find(sep) != std::string::npos ? n : serverPath_ + n;
  } else {
    base = rt::executablePath();
  }

  if (server) {
    size_t lastSep = base.rfind(sep);
    size_t from = lastSep == std::string::npos ? 0 : lastSep;
    size_t dot = extensionDot(base);
    std::string component =
        base.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    if (component.empty() || component[0] != sep) component.insert(component.begin(), sep);
    fName_ = serverLogDirectory() + component + ".log";
  } else {
    fName_ = withExtension(base, "log");
  }

  append_ = appendFlag.isLogic() ? appendFlag.asLogic() : true;

  rt::FileSystem& fs = rt::fileSystem();
  if (append_) {
    // Opened as it is, or created when absent, and closed at once; never emptied: another
    // workstation may have created it and written to it meanwhile.
    log2File_ = withRetry([&] { return fs.openable(fName_); }) || rt::networkError();
    return;
  }
  std::unique_ptr<rt::File> f;
  if (fs.exists(fName_)) {
    if (backupName_.empty()) backupName_ = withExtension(fName_, "bak");
    fs.copy(fName_, backupName_);  // not verified: the log starts afresh all the same
    f = openWithRetry(fName_, rt::OpenOptions::createNew());
  } else {
    // Created when absent, but never emptied: another workstation may have created it
    // and written to it since the test above.
    rt::OpenOptions create = rt::OpenOptions::readWrite();
    create.create = true;
    f = openWithRetry(fName_, create);
  }
  log2File_ = f ? true : rt::networkError();
}

bool LogFile::DebugMsg(const rt::Value& text) {
  if (!log2File_) {
    std::string line = text.isString() ? text.asString() : rt::toText(text);
    rt::debugOutput(line);
    return !line.empty();
  }
  std::string line;
  if (text.isString()) {
    line.reserve(text.asString().size() + 2);
    line = text.asString();
  } else {
    line = rt::toText(text);
  }
  line += kCrLf;
  return appendToLog(fName_, line) != 0;
}

LogFile& LogFile::DumpError(const rt::ErrorInfo& e) {
  std::string r;
  auto add = [&r](std::string_view label, std::string_view value) {
    r.append(label);
    r.append(value);
    r.append(kCrLf);
  };
  auto num = [](int64_t n) { return rt::toText(rt::Value::integer(n)); };
  const char* nil = rt::typeName(rt::Type::Nil);
  add("***********************ERROR********************************", "");
  add(versionText(), "");
  add(rt::dateText(rt::today()) + " " + rt::timeText(), "");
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
  return *this;
}

const std::string& LogFile::FName(const rt::Value& v) {
  if (v.isString()) fName_ = v.asString();
  return fName_;
}
const std::string& LogFile::BackupName(const rt::Value& v) {
  if (v.isString()) backupName_ = v.asString();
  return backupName_;
}
bool LogFile::Log2File(const rt::Value& v) {
  if (v.isLogic()) log2File_ = v.asLogic();
  return log2File_;
}
bool LogFile::Append(const rt::Value& v) {
  if (v.isLogic()) append_ = v.asLogic();
  return append_;
}

std::string LogFile::LogPath() const {
  size_t sep = fName_.rfind(rt::pathSeparator());
  return sep == std::string::npos ? fName_ : fName_.substr(0, sep);
}

}  // namespace px::logfile
