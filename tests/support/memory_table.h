// MemoryTable: a test double of the host table interface, held in memory. Instances that
// share one MemoryTableData see the same records, as the workstations share a table; the
// data counts opens and closes. Orders are key functions of a record.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/table/table.h"

namespace px::testing {

struct MemoryTableData {
  using Row = std::map<std::string, rt::Value>;
  std::string name;
  std::map<std::string, rt::Value> blanks;  // the blank value of each field
  std::vector<Row> rows;
  std::vector<bool> deleted;
  std::map<std::string, std::function<std::string(const Row&)>> orders;  // by name, upper
  std::string controllingOrder;
  int opens = 0;
  int closes = 0;
  int commits = 0;
  int fileLocks = 0;  // lockFile calls
  bool failDeletes = false;
  bool failFileLocks = false;  // lockFile answers false (the lock not to be had)
  // Operations that fail, by name ("open", "seek", "goTop", "skip", "fieldGet",
  // "fieldPut", "append", "delete", "commit", "lockFile"): each such call keeps the
  // failure as the table's and acts as the real driver does on a failure (reads end at
  // end-of-file, writes change nothing). "open" makes the class answer a failed table.
  std::map<std::string, table::Failure> failOn;
  bool fileLocked = false;
  // Called at each poll-relevant operation, so that tests can change the table between
  // two operations of the code under test (another workstation at work).
  std::function<void(const std::string& operation)> onOperation;
  std::vector<std::vector<rt::Value>> openArgs;

  void addField(const std::string& field, rt::Value blank) { blanks[field] = std::move(blank); }
  void addOrder(const std::string& order, std::function<std::string(const Row&)> key);
  void addRow(Row row);
};

class MemoryTable final : public table::Table {
 public:
  explicit MemoryTable(std::shared_ptr<MemoryTableData> data);
  std::string text() override { return data_->name; }
  bool setOrder(std::string_view order) override;
  bool seek(std::string_view key) override;
  bool locate(const std::function<bool()>& predicate) override;
  void orderScope(int which, std::string_view key) override;
  void goTop() override;
  void skip(int32_t n) override;
  bool eof() override;
  uint32_t recNo() override;
  void goTo(uint32_t record) override;
  rt::Value fieldGet(std::string_view name) override;
  void fieldPut(std::string_view name, const rt::Value& value) override;
  bool append() override;
  bool deleteRecord() override;
  void commit() override;
  void close() override;
  bool lockFile() override;
  void unlockFile() override;

 private:
  std::vector<uint32_t> view();         // record numbers in order and scope
  bool faulted(const char* operation);  // true (the failure kept) when it is to fail
  std::string keyOf(uint32_t record);
  std::shared_ptr<MemoryTableData> data_;
  std::string order_;
  std::string top_, bottom_;
  bool hasTop_ = false, hasBottom_ = false;
  uint32_t current_ = 0;  // 0 = end-of-file
  bool closed_ = false;
};

// Registers a table class served by MemoryTable instances over data.
void registerMemoryClass(const std::string& className, std::shared_ptr<MemoryTableData> data);

}  // namespace px::testing
