#include "common/logfile/logfile.h"

#include <chrono>
#include <cstdio>
#include <limits>

#include "platform/runtime/datetime.h"
#include "platform/runtime/debug.h"
#include "platform/runtime/numtext.h"

namespace px::logfile {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr int kOpenAttempts = 10;
using Clock = std::chrono::steady_clock;
// The longest a line waits, from the start of its append to its write: for the gate (which
// goes from writer to writer), or for a trim's rewrite (bounded work). Short of 100 ms, so
// that the open, the write and the close fit in a tenth of a second too.
constexpr auto kLineBudget = std::chrono::milliseconds(90);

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
  o.regularOnly = true;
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
  rt::OpenOptions probe = rt::OpenOptions::readOnly();
  probe.regularOnly = true;
  bool regular = fs.open(fName_, probe) != nullptr;
  if (!regular && !rt::networkError() && (fs.exists(fName_) || fs.isDirectory(fName_))) {
    // A directory, a FIFO or a device: never copied nor emptied, the lines go to the
    // debugger output.
    log2File_ = false;
    return;
  }
  if (regular || fs.exists(fName_)) {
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
  Appended r = appendToLog(fName_, line);
  if (!r.ok) {
    // The line is lost to the log; the debugger output tells why, and keeps it.
    line.resize(line.size() - 2);
    rt::debugOutput("LogFile: " + r.error + ": " + line);
  }
  return r.ok;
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
