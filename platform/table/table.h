// The host table interface: what the library does with a table (and with the host objects
// it is given, such as articles). A table is opened by creating an instance of its class
// (openTable) and closed before the operation that opened it returns.
//
// Navigation sees the records of the active order within its scope. At end-of-file every
// field reads as the blank value of its type. A table's text form is its name in capitals.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/value.h"

namespace px::table {

class Table : public rt::Object {
 public:
  // Makes the named order (case-insensitive) active; false when there is none.
  virtual bool setOrder(std::string_view order) = 0;
  // Positions on the first record whose key in the active order begins with key; when
  // none, answers false and stands at end-of-file.
  virtual bool seek(std::string_view key) = 0;
  // Scans from the first record for one for which predicate is true (evaluated with this
  // record current); true when found, else at end-of-file.
  virtual bool locate(const std::function<bool()>& predicate) = 0;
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
  // Adds a blank record and makes it current.
  virtual bool append() = 0;
  // Deletes the current record; true when that succeeded.
  virtual bool deleteRecord() = 0;
  // Writes pending changes so that other workstations see them.
  virtual void commit() = 0;
  // Closes the table; further operations read blank and do nothing. Idempotent.
  virtual void close() = 0;
  // The table's own lock, shared between workstations: held by one opener at a time;
  // waits for it. Appends, writes and commits through this instance go on while it is
  // held. A table that has no such lock answers true and locks nothing.
  virtual bool lockFile() { return true; }
  virtual void unlockFile() {}
};

using TablePtr = std::unique_ptr<Table>;

// Opens a table of a class with its open arguments, and hands out a Table.
using TableFactory = std::function<TablePtr(const std::vector<rt::Value>& args)>;
// The embedded default: opens a class that the host did not register; nullptr when it
// cannot.
using DefaultDriver =
    std::function<TablePtr(std::string_view className, const std::vector<rt::Value>& args)>;

// Host classes, by name without regard to case.
void registerClass(const std::string& name, TableFactory factory);
void unregisterClass(const std::string& name);
void clearClasses();
void setDefaultDriver(DefaultDriver driver);

// Opens an instance of the class. A class that cannot be opened is reported through the
// runtime's error handling and answered by a closed table that reads blank, so that the
// caller goes on as with a table that holds nothing.
TablePtr openTable(std::string_view className, const std::vector<rt::Value>& args);

// A table that holds nothing: always at end-of-file, every field blank (NIL).
TablePtr blankTable(std::string name);

}  // namespace px::table
