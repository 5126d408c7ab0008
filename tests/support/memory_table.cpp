/*
 * Implements the in-memory table: each MemoryTable is a cursor (order, scope, current record) over
 * one MemoryTableData that every cursor on it shares, so rows, deletion flags and counters changed
 * by one are seen by all. Record numbers are 1-based indexes into rows, and deleted rows stay in
 * place, only left out of view(). Every navigation step rebuilds view() from the current order and
 * scope, so changes made between calls, for instance through onOperation, show at the next step.
 * Failures listed in failOn are kept through noteFailure, and registerMemoryClass hands these
 * cursors to the table registry.
 */
#include "tests/support/memory_table.h"

#include <algorithm>

#include "platform/runtime/numtext.h"

namespace px::testing {

void MemoryTableData::addOrder(const std::string& order,
                               std::function<std::string(const Row&)> key) {
  orders[rt::upper(order)] = std::move(key);
  // The first order added is the one new cursors start in; later orders do not replace it.
  if (controllingOrder.empty()) controllingOrder = rt::upper(order);
}

void MemoryTableData::addRow(Row row) {
  // Missing declared fields take their blank value, so every row holds each declared field;
  // undeclared fields are kept as given.
  for (auto& [field, blank] : blanks)
    if (!row.count(field)) row[field] = blank;
  rows.push_back(std::move(row));
  // deleted runs parallel to rows, one flag per record number.
  deleted.push_back(false);
}

MemoryTable::MemoryTable(std::shared_ptr<MemoryTableData> data) : data_(std::move(data)) {
  ++data_->opens;
  order_ = data_->controllingOrder;
}

bool MemoryTable::faulted(const char* operation) {
  auto it = data_->failOn.find(operation);
  if (it == data_->failOn.end()) return false;
  noteFailure(it->second);
  return true;
}

std::string MemoryTable::keyOf(uint32_t record) {
  auto it = data_->orders.find(order_);
  if (it == data_->orders.end()) return {};
  // With no such order every key is empty, so view() keeps record-number order, since the sort is
  // stable.
  return it->second(data_->rows[record - 1]);
}

std::vector<uint32_t> MemoryTable::view() {
  std::vector<std::pair<std::string, uint32_t>> keyed;
  for (uint32_t r = 1; r <= data_->rows.size(); ++r) {
    if (data_->deleted[r - 1]) continue;
    std::string k = keyOf(r);
    // Only the key's prefix of the bound's length is compared: with top "AB" and bottom "AB", a
    // key "ABZ" is kept.
    if (hasTop_ && k.substr(0, top_.size()) < top_) continue;
    if (hasBottom_ && k.substr(0, bottom_.size()) > bottom_) continue;
    keyed.emplace_back(k, r);
  }
  // The stable sort keeps equal keys in record-number order, the same tie-break that skip uses for
  // a lost record.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint32_t> out;
  for (auto& [k, r] : keyed)
    out.push_back(r);
  return out;
}

bool MemoryTable::setOrder(std::string_view order) {
  if (closed_) return false;
  std::string o = rt::upper(order);
  if (!data_->orders.count(o)) return false;
  order_ = o;
  return true;
}

bool MemoryTable::seek(std::string_view key) {
  if (data_->onOperation) data_->onOperation("seek");
  // current_ is cleared before any check, so a closed, failed or missed seek leaves the cursor at
  // end-of-file.
  current_ = 0;
  if (closed_ || faulted("seek")) return false;
  for (uint32_t r : view()) {
    // The first key in order that starts with the given text wins, so a partial key finds its
    // first match.
    if (keyOf(r).starts_with(key)) {
      current_ = r;
      return true;
    }
  }
  return false;
}

bool MemoryTable::locate(const std::function<bool()>& predicate) {
  if (closed_) return false;
  for (uint32_t r : view()) {
    // The predicate takes no record, so the cursor is moved to each record before the test; with
    // no match it ends at end-of-file.
    current_ = r;
    if (predicate()) return true;
  }
  current_ = 0;
  return false;
}

void MemoryTable::orderScope(int which, std::string_view key) {
  // which 0 sets the top bound and any other value the bottom; a bound stays in force once set.
  if (which == 0) {
    top_ = key;
    hasTop_ = true;
  } else {
    bottom_ = key;
    hasBottom_ = true;
  }
}

void MemoryTable::goTop() {
  if (data_->onOperation) data_->onOperation("goTop");
  if (faulted("goTop")) {
    current_ = 0;
    return;
  }
  auto v = view();
  current_ = closed_ || v.empty() ? 0 : v.front();
}

void MemoryTable::skip(int32_t n) {
  // At end-of-file skip does nothing and fires no onOperation.
  if (current_ == 0) return;
  if (data_->onOperation) data_->onOperation("skip");
  if (faulted("skip")) {
    current_ = 0;
    return;
  }
  auto v = view();
  auto it = std::find(v.begin(), v.end(), current_);
  if (it == v.end()) {
    // The current record left the view (deleted meanwhile): go on from its place.
    std::string k = keyOf(current_);
    uint32_t here = current_;
    auto after = std::find_if(v.begin(), v.end(), [&](uint32_t r) {
      std::string kr = keyOf(r);
      // The way on is the first record whose key sorts after the lost one, or is equal with a
      // higher number; landing there counts as one step. With view [1,3] and record 2 deleted
      // meanwhile, skip(1) from 2 reaches 3.
      return kr > k || (kr == k && r > here);
    });
    // A backward or zero skip from a lost record, or no later record, ends at end-of-file.
    if (n <= 0 || after == v.end()) {
      current_ = 0;
      return;
    }
    it = after;
    --n;
  }
  auto pos = (it - v.begin()) + n;
  // Going before the first or past the last view entry both end at end-of-file; there is no
  // separate begin-of-file state.
  current_ = pos < 0 || pos >= static_cast<long>(v.size()) ? 0 : v[pos];
}

bool MemoryTable::lockFile() {
  if (data_->failFileLocks) {
    // failFileLocks is checked ahead of failOn, and a refused lock is not counted in fileLocks.
    noteFailure({table::FailureKind::Busy, 0, "LOCK: the table's lock cannot be had"});
    return false;
  }
  if (faulted("lockFile")) return false;
  ++data_->fileLocks;
  data_->fileLocked = true;
  return true;
}

void MemoryTable::unlockFile() {
  data_->fileLocked = false;
}

bool MemoryTable::eof() {
  return closed_ || current_ == 0;
}
uint32_t MemoryTable::recNo() {
  // At end-of-file the number is one past the last row, deleted rows included.
  return current_ == 0 ? static_cast<uint32_t>(data_->rows.size() + 1) : current_;
}
void MemoryTable::goTo(uint32_t record) {
  // Deletion and scope are not checked here, so a deleted or out-of-scope record can still become
  // current.
  current_ = record >= 1 && record <= data_->rows.size() ? record : 0;
}

rt::Value MemoryTable::fieldGet(std::string_view name) {
  std::string f = rt::upper(name);
  // With no current record, or on failure, the field's blank value is answered, and an empty Value
  // for an undeclared field.
  if (current_ == 0 || closed_ || faulted("fieldGet")) {
    auto it = data_->blanks.find(f);
    return it == data_->blanks.end() ? rt::Value() : it->second;
  }
  auto& row = data_->rows[current_ - 1];
  auto it = row.find(f);
  return it == row.end() ? rt::Value() : it->second;
}

void MemoryTable::fieldPut(std::string_view name, const rt::Value& value) {
  if (current_ == 0 || closed_ || faulted("fieldPut")) return;
  // The write lands straight in the shared row, so other cursors see it before any commit; the
  // name is upper-cased as fieldGet does.
  data_->rows[current_ - 1][rt::upper(name)] = value;
}

bool MemoryTable::append() {
  if (closed_) return false;
  if (faulted("append")) {
    current_ = 0;
    return false;
  }
  data_->addRow({});
  current_ = static_cast<uint32_t>(data_->rows.size());
  return true;
}

bool MemoryTable::deleteRecord() {
  if (current_ == 0 || closed_ || faulted("delete")) return false;
  // failDeletes is checked after failOn, and it keeps its own Io failure.
  if (data_->failDeletes) {
    noteFailure({table::FailureKind::Io, 0, "LOCK: the record cannot be written"});
    return false;
  }
  data_->deleted[current_ - 1] = true;
  return true;
}

void MemoryTable::commit() {
  if (faulted("commit")) return;
  // commit only counts, because writes have already landed in the shared rows.
  ++data_->commits;
}

void MemoryTable::close() {
  // A second close neither counts nor fails.
  if (closed_) return;
  closed_ = true;
  ++data_->closes;
}

void registerMemoryClass(const std::string& className, std::shared_ptr<MemoryTableData> data) {
  table::registerClass(className, [data](const std::vector<rt::Value>& args) -> table::TablePtr {
    // Arguments of every open are recorded, failing ones too, before the failOn check.
    data->openArgs.push_back(args);
    auto open = data->failOn.find("open");
    // A failed open builds no MemoryTable, so opens is not counted.
    if (open != data->failOn.end()) return table::failedTable(data->name, open->second);
    return std::make_unique<MemoryTable>(data);
  });
}

}  // namespace px::testing
