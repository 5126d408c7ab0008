/*
 * Builds a CheckReport for a table. It first reads every record's deletion flag. For each tag it
 * then walks the entries forwards, checking their order, the range of their record numbers and any
 * duplicates, and, when the tag's expression can be evaluated, that each key equals the one
 * computed from its record. It then walks backwards and compares the two counts, and finally looks
 * for readable records that the tag admits but lacks. Faults caps the messages of each part at
 * kFaultsPerPart and counts the rest in the report's more. A TableError thrown during a tag's walk
 * becomes a fault of that tag.
 */
#include "platform/table/dbf/check.h"

#include <algorithm>

namespace px::table::dbf {
namespace {

// The record area is the first part, and each tag starts a new one.
constexpr size_t kFaultsPerPart = 5;

class Faults {
 public:
  explicit Faults(CheckReport& r) : r_(r) {}
  void add(std::string what) {
    // Once a part has five faults, the sixth and later ones only increment more.
    if (++inPart_ > kFaultsPerPart)
      ++r_.more;
    else
      r_.faults.push_back(std::move(what));
  }
  void nextPart() { inPart_ = 0; }

 private:
  CheckReport& r_;
  size_t inPart_ = 0;
};

// Every byte below 0x20, and 0x7F, becomes \x followed by two upper-case hex digits (a line feed
// gives "\x0A"); all other bytes, 0x80 and above included, are copied as they are.
std::string printable(const std::string& key) {
  std::string s;
  for (unsigned char c : key)
    if (c >= 0x20 && c != 0x7F)
      s += static_cast<char>(c);
    else
      s += "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
  return "\"" + s + "\"";
}

}  // namespace

CheckReport checkTable(DbfTable& t) {
  CheckReport r;
  Faults faults(r);
  Dbf& d = t.dbf();
  // refreshCount rereads the count and caps it at the whole records the file holds.
  r.records = d.refreshCount();
  std::vector<uint8_t> rec;
  // Records whose flag reads live or deleted: both keep their keys in every tag (a deleted
  // record stays in the index, as in every xBase program, until the table is packed).
  std::vector<bool> live(size_t(r.records) + 1, false), gone(size_t(r.records) + 1, false);
  for (uint32_t i = 1; i <= r.records; ++i) {
    // An unreadable record is neither live nor gone, so a key naming it is reported below.
    if (!d.readRecord(i, rec)) {
      faults.add("record " + std::to_string(i) + " cannot be read");
      continue;
    }
    if (rec[0] == '*') {
      ++r.deleted;
      gone[i] = true;
    } else if (rec[0] == ' ')
      live[i] = true;
    else
      faults.add("record " + std::to_string(i) + ": deletion flag 0x" +
                 std::to_string(static_cast<unsigned>(rec[0])) + " is neither ' ' nor '*'");
  }
  Cdx* cdx = t.cdx();
  if (!cdx) return r;
  for (size_t tag = 0; tag < cdx->tags().size(); ++tag) {
    faults.nextPart();
    const int ti = static_cast<int>(tag);
    const std::string& name = cdx->tags()[tag].name;
    const bool evaluable = t.tagEvaluable(ti);
    // seen marks the records that have a key in this tag, for the search for missing keys
    // afterwards.
    std::vector<bool> seen(live.size(), false);
    size_t count = 0;
    try {
      CdxBracket bracket(*cdx);
      cdx->beginRead();
      IndexEntry prev;
      bool first = true;
      cdx->forEach(ti, [&](const IndexEntry& e) {
        ++count;
        // Equal keys must carry strictly rising record numbers. prev advances even past a
        // misplaced entry, so each later entry is compared only with its direct predecessor.
        if (!first && compareKeys(prev.key, e.key) > 0)
          faults.add("tag " + name + ": key " + printable(e.key) + " of record " +
                     std::to_string(e.rec) + " after the greater " + printable(prev.key));
        else if (!first && prev.key == e.key && prev.rec >= e.rec)
          faults.add("tag " + name + ": record " + std::to_string(e.rec) + " after record " +
                     std::to_string(prev.rec) + " under the same key");
        first = false;
        prev = e;
        // A record number out of range cannot index seen or live, so it is reported and nothing
        // more is checked for that entry.
        if (e.rec == 0 || e.rec > r.records) {
          faults.add("tag " + name + ": key " + printable(e.key) + " names record " +
                     std::to_string(e.rec) + ", beyond the table's " + std::to_string(r.records));
          // Returning false stops the walk after 100 million entries, which bounds it.
          return count < 100000000;
        }
        if (seen[e.rec])
          faults.add("tag " + name + ": record " + std::to_string(e.rec) + " has two keys");
        seen[e.rec] = true;
        if (!live[e.rec] && !gone[e.rec]) {
          faults.add("tag " + name + ": key " + printable(e.key) + " names record " +
                     std::to_string(e.rec) + ", which cannot be read");
        } else if (evaluable && d.readRecord(e.rec, rec)) {
          const std::string which =
              (gone[e.rec] ? "deleted record " : "record ") + std::to_string(e.rec);
          try {
            auto k = t.keyOf(ti, rec, e.rec);
            if (!k)
              faults.add("tag " + name + ": " + which +
                         " is left out by the FOR clause but has a key");
            else if (*k != e.key)
              faults.add("tag " + name + ": " + which + " has key " + printable(e.key) +
                         ", its fields give " + printable(*k));
          } catch (const ExprError& x) {
            faults.add("tag " + name + ": record " + std::to_string(e.rec) + ": " + x.what());
          }
        }
        return count < 100000000;
      });
      // Backwards through the sibling links: the same number of entries.
      size_t back = 0;
      IndexEntry e;
      // The backward walk stops once back exceeds count, so it ends even if the sibling links
      // never reach a first entry.
      for (bool ok = cdx->last(ti, e); ok && back <= count; ok = cdx->before(ti, e.key, e.rec, e))
        ++back;
      if (back != count)
        faults.add("tag " + name + ": " + std::to_string(back) + " keys backwards, " +
                   std::to_string(count) + " forwards");
      // This is reached only when both walks finish without a throw; otherwise the bracket leaves
      // scope without being ended.
      bracket.end();
    } catch (const TableError& x) {
      faults.add("tag " + name + ": " + x.what());
    }
    // Even after an error, the tag's count holds the entries counted before it.
    r.tags.push_back({name, count});
    if (!evaluable) continue;
    // Missing keys are looked for only in evaluable tags. A readable record, live or deleted, that
    // no entry named but for which keyOf gives a key is a fault.
    for (uint32_t i = 1; i <= r.records; ++i) {
      if ((!live[i] && !gone[i]) || seen[i] || !d.readRecord(i, rec)) continue;
      try {
        if (t.keyOf(ti, rec, i))
          faults.add("tag " + name + ": " + (gone[i] ? "deleted record " : "record ") +
                     std::to_string(i) + " has no key");
      } catch (const ExprError& x) {
        faults.add("tag " + name + ": record " + std::to_string(i) + ": " + x.what());
      }
    }
  }
  return r;
}

}  // namespace px::table::dbf
