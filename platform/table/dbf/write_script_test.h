// For the tests of writes cut short: a series of writes to a table with two tags (appends
// that split index pages, changes of keys that empty pages, deletions, appends that take
// deleted records again) and what the table holds after each write, recorded by a run
// without faults; and the check that a table, after a write cut short and its opening,
// holds the state before or after that write and is sound.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/runtime/numtext.h"
#include "platform/table/dbf/check.h"
#include "platform/table/dbf/dbf_table.h"

namespace px::table::dbf::testing {

// Records by number: their bytes, deletion flag included.
using Records = std::map<uint32_t, std::string>;

struct Step {
  enum Kind { Append, Change, Delete } kind;
  uint32_t rec = 0;  // Change, Delete
  std::string f, n, u;
};

inline void createScriptTable(const std::string& path) {
  createTable(path, {{"F", 'C', 10, 0}, {"N", 'C', 10, 0}, {"U", 'C', 20, 0}, {"L", 'C', 1, 0}},
              {{"MAIN", "LEFT(F,8)+N+U", ""}, {"BYUSER", "U+N", "L<>\"X\""}});
}

// 40 records first, then appends whose keys fall between those there (splits in the middle
// of the tree), changes that move the first records' keys past all others (the first pages
// empty and are freed), deletions, and appends that take the deleted records again.
inline std::vector<Step> scriptSteps(bool prefill) {
  std::vector<Step> s;
  auto key = [](int i) { return rt::padLeft(std::to_string(i), 6); };
  if (prefill) {
    for (int i = 0; i < 40; ++i)
      s.push_back({Step::Append, 0, "ARTICOLI", key(i * 10), "ROSSI"});
    return s;
  }
  for (int i = 0; i < 24; ++i)
    s.push_back(
        {Step::Append, 0, "ARTICOLI", key((i * 37) % 400 + 1), i % 2 ? "BIANCHI" : "VERDI"});
  for (uint32_t r = 1; r <= 16; ++r)
    s.push_back({Step::Change, r, "ZETA", key(int(r)), "ROSSI"});
  for (uint32_t r = 20; r <= 60; r += 5)
    s.push_back({Step::Delete, r, "", "", ""});
  for (int i = 0; i < 10; ++i)
    s.push_back({Step::Append, 0, "LISTINI", key(i), "NERI"});
  return s;
}

inline std::string recordBytes(char flag, const Step& s) {
  return std::string(1, flag) + rt::padRight(s.f, 10) + rt::padRight(s.n, 10) +
         rt::padRight(s.u, 20) + " ";
}

inline Records readAll(DbfTable& t) {
  Records out;
  std::vector<uint8_t> r;
  const uint32_t n = t.dbf().refreshCount();
  for (uint32_t i = 1; i <= n; ++i)
    if (t.dbf().readRecord(i, r)) out[i] = std::string(r.begin(), r.end());
  return out;
}

// Runs one step; false when the table reports a failure.
inline bool runStep(DbfTable& t, const Step& s) {
  switch (s.kind) {
    case Step::Append:
      if (!t.append()) return false;
      t.fieldPut("F", rt::Value::string(s.f));
      t.fieldPut("N", rt::Value::string(s.n));
      t.fieldPut("U", rt::Value::string(s.u));
      break;
    case Step::Change:
      t.goTo(s.rec);
      if (t.eof()) return false;
      t.fieldPut("F", rt::Value::string(s.f));
      t.fieldPut("N", rt::Value::string(s.n));
      break;
    case Step::Delete:
      t.goTo(s.rec);
      if (t.eof() || !t.deleteRecord()) return false;
      break;
  }
  t.commit();
  return !t.failed();
}

inline std::unique_ptr<DbfTable> openScriptTable(const std::string& path) {
  auto t = DbfTable::open(path, {});
  t->setReuseDeleted(true);
  t->setOrder("");
  return t;
}

// What a step cut short may leave: the records before it, and the record it writes (rec 0
// when it is not known: an append whose record the table had not answered).
struct InFlight {
  size_t step = 0;  // the index of the step; the count of steps when all were done
  Records before;
  uint32_t rec = 0;
  std::string bytes;
};

// Runs the steps on the table, keeping what it must hold after each one done; after(i) is
// called once step i is done. Answers the step that failed, with what it may leave.
inline InFlight runTracked(DbfTable& t, const std::vector<Step>& steps, Records model,
                           const std::function<void(size_t)>& after = {}) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    InFlight f{i, model, s.rec, ""};
    if (s.kind == Step::Append) {
      f.bytes = recordBytes(' ', s);
    } else {
      f.bytes = model.at(s.rec);
      if (s.kind == Step::Delete) {
        f.bytes[0] = '*';
      } else {
        f.bytes.replace(1, 10, rt::padRight(s.f, 10));
        f.bytes.replace(11, 10, rt::padRight(s.n, 10));
      }
    }
    if (!runStep(t, s)) return f;
    model[s.kind == Step::Append ? t.recNo() : s.rec] = f.bytes;
    if (after) after(i);
  }
  return {steps.size(), model, 0, ""};
}

// Every record as before the step cut short or as the step writes it (at most one record
// differs; a record that was not there before may also be deleted), every live record of
// before still there, and the table sound.
inline void expectBeforeOrAfter(DbfTable& t, const InFlight& f) {
  Records now = readAll(t);
  int changed = 0;
  for (const auto& [rec, bytes] : now) {
    auto b = f.before.find(rec);
    if (b != f.before.end() && b->second == bytes) continue;
    if (b == f.before.end() && bytes[0] == '*') continue;
    ++changed;
    const bool written = !f.bytes.empty() && bytes == f.bytes && (f.rec == 0 || f.rec == rec);
    EXPECT_TRUE(written) << "record " << rec << " holds '" << bytes << "'"
                         << (b == f.before.end() ? " (new)" : ", before '" + b->second + "'")
                         << ", the step writes '" << f.bytes << "'";
  }
  EXPECT_LE(changed, 1);
  for (const auto& [rec, bytes] : f.before)
    if (bytes[0] != '*') {
      EXPECT_TRUE(now.count(rec)) << "record " << rec << " lost";
    }
  CheckReport r = checkTable(t);
  EXPECT_TRUE(r.ok()) << (r.faults.empty() ? "" : r.faults.front());
}

}  // namespace px::table::dbf::testing
