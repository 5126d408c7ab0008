// The host table interface: what the library does with a table (and with the host objects
// it is given, such as articles). A table is opened by creating an instance of its class
// (openTable) and closed before the operation that opened it returns.
//
// Navigation sees the records of the active order within its scope. At end-of-file every
// field reads as the blank value of its type. A table's text form is its name in capitals.
//
// Failures. An operation that cannot be carried out (the file cannot be read or written,
// the table or its index is damaged, a lock cannot be had in time, a write to a table
// opened read-only) leaves the table at end-of-file for reads and is kept as the table's
// failure: its kind, the operating-system error and the driver's own reason. The first
// failure since the table was opened (or since clearFailure) stays until cleared, so that
// a caller may run a series of operations and look once: end-of-file, a blank field or a
// missed seek mean "no such record" only while failed() is false. A table that could not
// be opened at all is a closed table whose failure says why (openTable).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/error.h"
#include "platform/runtime/value.h"

namespace px::table {

enum class FailureKind {
  None,
  NotFound,  // the table, its index or a file it needs does not exist
  Io,        // a read, write or flush of a file failed
  Damaged,   // the table or its index does not hold what its format says
  Busy,      // a lock of the table could not be had in time, or another program holds it
  ReadOnly,  // a write to a table that cannot be written
  Invalid,   // a field that does not exist, a value that the field cannot hold
};

struct Failure {
  FailureKind kind = FailureKind::None;
  int osCode = 0;      // the operating system's error code, 0 when none
  std::string reason;  // what failed, naming the file (and the page or record)
  explicit operator bool() const { return kind != FailureKind::None; }
};

// The failure as the runtime's error handling carries it (subsystem "DBF").
rt::ErrorInfo failureInfo(const Failure& f, const std::string& operation);
const char* failureKindText(FailureKind kind);  // "io", "damaged", ...

class Table : public rt::Object {
 public:
  // The first failure since the table was opened or since clearFailure.
  const Failure& failure() const { return failure_; }
  bool failed() const { return failure_.kind != FailureKind::None; }
  void clearFailure() { failure_ = {}; }
  // Keeps f as the table's failure unless an earlier one is kept.
  void noteFailure(Failure f) {
    if (!failed()) failure_ = std::move(f);
  }

  // Makes the named order (case-insensitive) active; false when there is none.
  virtual bool setOrder(std::string_view order) = 0;
  // Positions on the first record whose key in the active order begins with key; when
  // none, answers false and stands at end-of-file.
  virtual bool seek(std::string_view key) = 0;
  // Scans from the first record for one for which predicate is true (evaluated with this
  // record current); true when found, else at end-of-file.
  virtual bool locate(const std::function<bool()>& predicate) = 0;
  // locate with the predicate "the text field holds text", trailing blanks aside on both
  // sides: stands on the same record as that walk, or at end-of-file when there is none. The
  // default walks; a driver may answer from an index of the field instead, with the same
  // result.
  virtual bool locateEqual(std::string_view field, std::string_view text);
  // 0 sets the top, 1 the bottom of the active order's scope; navigation then sees only
  // the records whose key lies between them (a bound matching as a prefix).
  virtual void orderScope(int which, std::string_view key) = 0;
  virtual void goTop() = 0;
  virtual void skip(int32_t n = 1) = 0;
  virtual bool eof() = 0;
  virtual uint32_t recNo() = 0;
  virtual void goTo(uint32_t record) = 0;
  // Field read and write by name (also FIELDGET, a name built at run time).
  virtual rt::Value fieldGet(std::string_view name) = 0;
  virtual void fieldPut(std::string_view name, const rt::Value& value) = 0;
  // Adds a blank record and makes it current; false (a failure kept) when it cannot.
  virtual bool append() = 0;
  // Deletes the current record; true when that succeeded.
  virtual bool deleteRecord() = 0;
  // Writes pending changes so that other workstations see them; a failure is kept.
  virtual void commit() = 0;
  // Closes the table; further operations read blank and do nothing. Idempotent.
  virtual void close() = 0;
  // The table's own lock, shared between workstations: held by one opener at a time;
  // waits for it, for a bounded time (false, a Busy failure kept, when it cannot be had).
  // Appends, writes and commits through this instance go on while it is held. A table
  // that has no such lock answers true and locks nothing.
  virtual bool lockFile() { return true; }
  virtual void unlockFile() {}

 private:
  Failure failure_;
};

using TablePtr = std::unique_ptr<Table>;

// How the library opens a table: shared with the other workstations (or not), for reading
// only (or for writing too).
struct OpenMode {
  bool shared = true;
  bool readOnly = false;
  // The arguments that come before the two flags in a host class's open arguments, each
  // left to the class's default (NIL): one for most classes, two for TSCONTI.
  int leading = 1;
};
// The library's two ways of opening: to read, and to read and write (the lock register).
inline constexpr OpenMode kSharedReadOnly{true, true, 1};
inline constexpr OpenMode kSharedReadWrite{true, false, 1};
// The host class's open arguments for a mode: `leading` NILs, the shared flag and the
// read-only flag, the last two always.
std::vector<rt::Value> hostOpenArguments(const OpenMode& mode);

// A host class: opens an instance with the class's open arguments (hostOpenArguments),
// nullptr or a table whose failure is set (failedTable) when it cannot.
using TableFactory = std::function<TablePtr(const std::vector<rt::Value>& args)>;
// The embedded default: opens a class that the host did not register; nullptr when it
// cannot, or a failed table that says why.
using DefaultDriver = std::function<TablePtr(std::string_view className, const OpenMode& mode)>;

// Host classes, by name without regard to case.
void registerClass(const std::string& name, TableFactory factory);
void unregisterClass(const std::string& name);
void clearClasses();
void setDefaultDriver(DefaultDriver driver);

// Opens an instance of the class: the host's class of that name when there is one, given
// the mode as its open arguments, else the embedded default. A class that cannot be opened
// is reported through the runtime's error handling and answered by a closed table that
// reads blank and whose failure says why: a lookup goes on as with a table that holds
// nothing, and a caller that must not (the lock register) looks at failed().
TablePtr openTable(std::string_view className, const OpenMode& mode);

// Told of every repair that a driver makes by itself (an index update that a process left
// half done, rebuilt before the table is read): the table's name and what was done. The
// library writes it to its error log; none by default.
using RepairNotice = std::function<void(const std::string& table, const std::string& what)>;
void setRepairNotice(RepairNotice notice);
void noteRepair(const std::string& table, const std::string& what);

// A table that holds nothing: always at end-of-file, every field blank (NIL).
TablePtr blankTable(std::string name);
// A blank table whose failure is f: what a table that cannot be opened is answered by.
// Its writes fail; lockFile answers false.
TablePtr failedTable(std::string name, Failure f);

}  // namespace px::table
