/*
 * Keeps a process-wide registry of table classes, keyed by upper-cased name, plus one default
 * driver, and opens tables through them. openTable tries a registered class first, then the
 * driver, and otherwise builds a failed BlankTable, so callers get a table object rather than
 * null. BlankTable stands for a table with no records: it is either plain and empty or carries the
 * failure that stopped its opening. A repair callback is held under a mutex and called outside it.
 * The remaining functions turn a Failure into text or into the runtime's ErrorInfo codes.
 */
#include <map>
#include <mutex>

#include "platform/runtime/error.h"
#include "platform/runtime/numtext.h"
#include "platform/table/table.h"

namespace px::table {

namespace {

// A function-local static, so it is built on first use; the driver is consulted only when no class
// of the name is registered.
struct Registry {
  std::map<std::string, TableFactory> classes;  // by name in capitals
  DefaultDriver driver;
};
Registry& registry() {
  static Registry r;
  return r;
}

// Reports eof and record 0, reads give default values and moves do nothing; when given a failure
// it is a failed table from the start and the failure is noted on it.
class BlankTable final : public Table {
 public:
  explicit BlankTable(std::string name, Failure f = {}) : name_(std::move(name)) {
    if (f) {
      failed_ = true;
      noteFailure(std::move(f));
    }
  }
  std::string text() override { return name_; }
  bool setOrder(std::string_view) override { return false; }
  bool seek(std::string_view) override { return false; }
  bool locate(const std::function<bool()>&) override { return false; }
  void orderScope(int, std::string_view) override {}
  void goTop() override {}
  void skip(int32_t) override {}
  bool eof() override { return true; }
  uint32_t recNo() override { return 0; }
  void goTo(uint32_t) override {}
  rt::Value fieldGet(std::string_view) override { return {}; }
  void fieldPut(std::string_view, const rt::Value&) override {}
  bool append() override { return refuse("APPEND"); }
  bool deleteRecord() override { return refuse("DELETE"); }
  void commit() override {}
  void close() override {}
  // True for a plain blank table, false for one whose opening failed.
  bool lockFile() override { return !failed_; }

 private:
  // A write to a table that was never opened: its opening's failure when there was one.
  bool refuse(const char* op) {
    if (!failed())
      noteFailure({FailureKind::ReadOnly, 0, name_ + ": " + op + " on a table that holds nothing"});
    return false;
  }
  std::string name_;
  bool failed_ = false;  // stands for a table that could not be opened
};

}  // namespace

// The text and each record's field both pass through rt::trimRight before comparing, so padding it
// strips does not count against a match.
bool Table::locateEqual(std::string_view field, std::string_view text) {
  const std::string_view wanted = rt::trimRight(text);
  return locate([&] { return rt::trimRight(fieldGet(field).asString()) == wanted; });
}

void registerClass(const std::string& name, TableFactory factory) {
  // Any earlier factory under the same name in any letter case is replaced: "Orders" and "ORDERS"
  // are one class.
  registry().classes[rt::upper(name)] = std::move(factory);
}
void unregisterClass(const std::string& name) {
  registry().classes.erase(rt::upper(name));
}
void clearClasses() {
  registry().classes.clear();
}
void setDefaultDriver(DefaultDriver driver) {
  registry().driver = std::move(driver);
}

namespace {
std::mutex gNoticeMutex;
// Guarded by gNoticeMutex, both when set and when read.
RepairNotice gNotice;
}  // namespace

void setRepairNotice(RepairNotice notice) {
  std::lock_guard<std::mutex> g(gNoticeMutex);
  gNotice = std::move(notice);
}

void noteRepair(const std::string& table, const std::string& what) {
  RepairNotice n;
  {
    std::lock_guard<std::mutex> g(gNoticeMutex);
    // Copied under the lock and called outside it, so the callback may itself call setRepairNotice
    // without deadlock and a replacement does not touch a call in progress.
    n = gNotice;
  }
  if (n) n(table, what);
}

const char* failureKindText(FailureKind kind) {
  switch (kind) {
    case FailureKind::None:
      return "none";
    case FailureKind::NotFound:
      return "not found";
    case FailureKind::Io:
      return "I/O error";
    case FailureKind::Damaged:
      return "damaged";
    case FailureKind::Busy:
      return "busy";
    case FailureKind::ReadOnly:
      return "read-only";
    case FailureKind::Invalid:
      return "invalid";
  }
  // Reached only for a value outside the enum's cases.
  return "?";
}

rt::ErrorInfo failureInfo(const Failure& f, const std::string& operation) {
  rt::ErrorInfo e;
  e.subsystem = "DBF";
  e.operation = operation;
  e.osCode = f.osCode;
  e.description = f.reason;
  switch (f.kind) {
    // A failure of kind None is reported as a table not found; an I/O failure maps to the write
    // code whether it came from a read or a write.
    case FailureKind::None:
    case FailureKind::NotFound:
      e.genCode = rt::kErrOpen;
      e.subCode = rt::kSubTableNotFound;
      break;
    case FailureKind::Io:
      e.genCode = rt::kErrWrite;
      e.subCode = rt::kSubTableIo;
      break;
    case FailureKind::Damaged:
      e.genCode = rt::kErrCorrupt;
      e.subCode = rt::kSubTableDamaged;
      break;
    case FailureKind::Busy:
      e.genCode = rt::kErrLock;
      e.subCode = rt::kSubTableBusy;
      break;
    case FailureKind::ReadOnly:
      e.genCode = rt::kErrWrite;
      e.subCode = rt::kSubTableReadOnly;
      break;
    case FailureKind::Invalid:
      e.genCode = rt::kErrArg;
      e.subCode = rt::kSubTableArg;
      break;
  }
  return e;
}

TablePtr blankTable(std::string name) {
  return std::make_unique<BlankTable>(std::move(name));
}

TablePtr failedTable(std::string name, Failure f) {
  // A failure that tests false is replaced, so the table is always failed with some reason.
  if (!f) f = {FailureKind::NotFound, 0, "the table cannot be found"};
  return std::make_unique<BlankTable>(std::move(name), std::move(f));
}

std::vector<rt::Value> hostOpenArguments(const OpenMode& mode) {
  // The leading count, negatives taken as zero, gives default values before the two flags: leading
  // 2 gives four arguments, two defaults, shared, readOnly.
  std::vector<rt::Value> args(static_cast<size_t>(mode.leading > 0 ? mode.leading : 0));
  args.push_back(rt::Value::logic(mode.shared));
  args.push_back(rt::Value::logic(mode.readOnly));
  return args;
}

TablePtr openTable(std::string_view className, const OpenMode& mode) {
  std::string name = rt::upper(className);
  TablePtr t;
  // The reason follows the path taken: no class and no driver gives "no table class of that name";
  // a class or driver that returns null gives its own text.
  const char* why = "no table class of that name";
  auto it = registry().classes.find(name);
  if (it != registry().classes.end()) {
    t = it->second(hostOpenArguments(mode));
    why = "the host's table class answered no instance";
  } else if (registry().driver) {
    t = registry().driver(name, mode);
    why = "the table cannot be found";
  }
  if (!t) t = failedTable(name, {FailureKind::NotFound, 0, why});
  if (t->failed()) {
    // An opening that failed: reported with the driver's reason, the table stays failed.
    rt::ErrorInfo e = failureInfo(t->failure(), "open " + name);
    // Whatever the failure's kind, the report uses the opening codes; the OS code comes from
    // failureInfo and the failed table is still returned to the caller.
    e.genCode = rt::kErrOpen;
    e.subCode = rt::kSubTableOpen;
    e.description = "table class " + name + " cannot be opened: " + t->failure().reason;
    rt::reportError(e);
  }
  return t;
}

}  // namespace px::table
