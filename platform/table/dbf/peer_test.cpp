// A data directory written by another xBase engine (tests/fixtures/xbase-peer): every
// record, every tag's order both ways, key counts and seeks as that engine itself lists them
// (listing.txt), the check sound on it, and the keys of deleted records kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/runtime/numtext.h"
#include "platform/table/dbf/check.h"
#include "platform/table/dbf/dbf_table.h"
#include "tests/support/tempdir.h"

namespace px::table::dbf {
namespace {

std::string fixture(const std::string& name) {
  return std::string(PX_PEER_FIXTURES) + "/" + name;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    size_t at = s.find(sep, from);
    out.push_back(s.substr(from, at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

std::vector<uint32_t> numbers(const std::string& list) {
  std::vector<uint32_t> out;
  if (list.empty()) return out;
  for (const std::string& n : split(list, ','))
    out.push_back(static_cast<uint32_t>(std::stoul(n)));
  return out;
}

// What the other engine listed of one table.
struct Listed {
  struct Record {
    bool deleted = false;
    std::vector<std::string> fields;
  };
  struct Tag {
    std::string name, keyExpr, forExpr;
    size_t keyCount = 0;
    bool descending = false;
    std::vector<uint32_t> forwards, backwards;
    std::string seek;
  };
  std::string name;
  uint32_t lastRec = 0;
  size_t tagCount = 0;
  std::map<uint32_t, Record> records;
  std::vector<Tag> tags;
};

std::string field(const std::string& line, const std::string& name) {
  size_t at = line.find(name + "=");
  if (at == std::string::npos) return "";
  at += name.size() + 1;
  return line.substr(at, line.find_first_of(" |", at) - at);
}

std::map<std::string, Listed> readListing() {
  std::ifstream in(fixture("listing.txt"), std::ios::binary);
  std::map<std::string, Listed> out;
  Listed* table = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("TABLE ", 0) == 0) {
      std::string name = line.substr(6, line.find(' ', 6) - 6);
      table = &out[name];
      table->name = name;
      table->lastRec = static_cast<uint32_t>(std::stoul(field(line, "lastrec")));
      table->tagCount = std::stoul(field(line, "tags"));
    } else if (!table) {
      continue;
    } else if (line.rfind("R|", 0) == 0) {
      std::vector<std::string> f = split(line, '|');
      Listed::Record& r = table->records[static_cast<uint32_t>(std::stoul(f[1]))];
      r.deleted = f[2] == "*";
      r.fields.assign(f.begin() + 3, f.end());
    } else if (line.rfind("TAG ", 0) == 0) {
      std::vector<std::string> f = split(line.substr(4), '|');
      Listed::Tag t;
      t.name = f[0];
      t.keyExpr = f[1];
      t.forExpr = f[2];
      t.keyCount = std::stoul(field(line, "keycount"));
      t.descending = field(line, "desc") == "T";
      table->tags.push_back(t);
    } else if (line.rfind("F|", 0) == 0) {
      table->tags.back().forwards = numbers(line.substr(2));
    } else if (line.rfind("B|", 0) == 0) {
      table->tags.back().backwards = numbers(line.substr(2));
    } else if (line.rfind("SEEK|", 0) == 0) {
      table->tags.back().seek = line.substr(5);
    }
  }
  return out;
}

const std::map<std::string, Listed>& listing() {
  static const std::map<std::string, Listed> l = readListing();
  return l;
}

// A field as the other engine shows it: texts whole, numbers with their decimals, dates as
// yyyymmdd (blanks when empty), logic values T or F.
std::string shown(const Field& f, const rt::Value& v) {
  switch (f.type) {
    case 'N': {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", f.decimals, v.asNumber());
      return buf;
    }
    case 'D': {
      rt::Date d = v.asDate();
      return d.empty() ? std::string(8, ' ') : std::to_string(d.ymd());
    }
    case 'L':
      return v.asLogic() ? "T" : "F";
    default:
      return v.asString();
  }
}

// An expression in capitals without blanks.
std::string squeezed(const std::string& expr) {
  std::string out;
  for (char c : rt::upper(expr))
    if (c != ' ') out += c;
  return out;
}

// UNAME (Upper( NAME )) was indexed under the other engine's English code page, whose
// UPPER changes a to z only; ours follows Windows-1252 (à gives À), as the host's does. Its
// stored keys differ from ours on every name with a small accented letter: the tag is
// walked as stored, and those keys are counted instead of recomputed.
bool indexedUnderAnotherCodePage(const std::string& table, const std::string& tag) {
  return table == "KEYS" && tag == "UNAME";
}
size_t namesWithSmallAccentedLetters(const Listed& l) {
  size_t n = 0;
  for (const auto& [rec, r] : l.records)
    n += std::any_of(r.fields[0].begin(), r.fields[0].end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0xE0; });
  return n;
}

std::string tableFile(const Listed& l) {
  return fixture(rt::lower(l.name) + ".dbf");
}

// The records of an order as navigation meets them: from the top forwards, and from the
// last forwards back to the first (a step back from the first stays on it).
std::vector<uint32_t> walkForwards(DbfTable& t) {
  std::vector<uint32_t> out;
  for (t.goTop(); !t.eof(); t.skip(1))
    out.push_back(t.recNo());
  return out;
}
std::vector<uint32_t> walkBackwards(DbfTable& t, uint32_t last) {
  std::vector<uint32_t> out;
  t.goTo(last);
  for (uint32_t was = 0; !t.eof() && t.recNo() != was; t.skip(-1)) {
    was = t.recNo();
    out.push_back(was);
  }
  return out;
}

std::vector<uint32_t> withoutDeleted(const std::vector<uint32_t>& recs, const Listed& l) {
  std::vector<uint32_t> out;
  for (uint32_t r : recs)
    if (!l.records.at(r).deleted) out.push_back(r);
  return out;
}

TEST(PeerFilesTest, EveryRecordReadsAsTheOtherEngineShowsIt) {
  ASSERT_EQ(listing().size(), 4u);
  for (const auto& [name, l] : listing()) {
    SCOPED_TRACE(name);
    auto t = DbfTable::open(tableFile(l), {.readOnly = true});
    ASSERT_EQ(t->dbf().recordCount(), l.lastRec);
    ASSERT_EQ(l.records.size(), l.lastRec);
    ASSERT_EQ(t->cdx()->tags().size(), l.tagCount);
    std::vector<uint8_t> raw;
    for (const auto& [rec, want] : l.records) {
      t->goTo(rec);
      ASSERT_EQ(t->recNo(), rec);
      ASSERT_TRUE(t->dbf().readRecord(rec, raw));
      EXPECT_EQ(raw[0] == '*', want.deleted) << "record " << rec;
      const auto& fields = t->dbf().fields();
      ASSERT_EQ(fields.size(), want.fields.size()) << "record " << rec;
      for (size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(shown(fields[i], t->fieldGet(fields[i].name)), want.fields[i])
            << "record " << rec << " field " << fields[i].name;
    }
    EXPECT_FALSE(t->failed()) << t->failure().reason;
  }
}

TEST(PeerFilesTest, EveryTagHoldsTheOtherEnginesKeysInItsOrderBothWays) {
  for (const auto& [name, l] : listing()) {
    SCOPED_TRACE(name);
    // Every key expression of the other engine compiles (FIELD-> included): the table is
    // read-only only because it is opened so.
    auto t = DbfTable::open(tableFile(l), {.readOnly = true});
    EXPECT_EQ(t->readOnlyReason(), "opened read-only");
    Cdx& cdx = *t->cdx();
    for (const Listed::Tag& want : l.tags) {
      SCOPED_TRACE(want.name);
      int ti = cdx.findTag(want.name);
      ASSERT_GE(ti, 0);
      const TagInfo& info = cdx.tags()[ti];
      EXPECT_EQ(info.descending, want.descending);
      EXPECT_TRUE(t->tagEvaluable(ti));
      EXPECT_EQ(squeezed(info.keyExpr), squeezed(want.keyExpr));
      EXPECT_EQ(squeezed(info.forExpr), squeezed(want.forExpr));

      // The raw entries, deleted records included: a descending tag is kept in ascending
      // byte order and listed from its end.
      std::vector<uint32_t> raw;
      std::vector<uint8_t> rec;
      size_t wrongKeys = 0;
      cdx.beginRead();
      cdx.forEach(ti, [&](const IndexEntry& e) {
        raw.push_back(e.rec);
        if (t->dbf().readRecord(e.rec, rec) && t->keyOf(ti, rec, e.rec) != e.key) ++wrongKeys;
        return true;
      });
      cdx.end();
      const bool otherCodePage = indexedUnderAnotherCodePage(name, want.name);
      EXPECT_EQ(wrongKeys, otherCodePage ? namesWithSmallAccentedLetters(l) : 0u);
      EXPECT_EQ(raw.size(), want.keyCount);
      std::vector<uint32_t> rawBack(raw.rbegin(), raw.rend());
      EXPECT_EQ(want.descending ? rawBack : raw, want.forwards);
      EXPECT_EQ(want.descending ? raw : rawBack, want.backwards);

      // Navigation passes over the deleted records, in the tag's own order.
      ASSERT_TRUE(t->setOrder(want.name));
      const std::vector<uint32_t> live = withoutDeleted(want.forwards, l);
      EXPECT_EQ(walkForwards(*t), live);
      ASSERT_FALSE(live.empty());
      if (otherCodePage) continue;  // a walk back or a seek starts from a key we compute
      EXPECT_EQ(walkBackwards(*t, live.back()), withoutDeleted(want.backwards, l));

      // A seek of every key met lands on the first live record of that key.
      std::map<std::string, uint32_t> firstOf;
      for (uint32_t r : live) {
        ASSERT_TRUE(t->dbf().readRecord(r, rec));
        firstOf.emplace(*t->keyOf(ti, rec, r), r);
      }
      size_t misses = 0;
      for (const auto& [key, first] : firstOf)
        if (!t->seek(key) || t->recNo() != first) ++misses;
      EXPECT_EQ(misses, 0u);
    }
    EXPECT_FALSE(t->failed()) << t->failure().reason;
  }
}

// FCITY's key is written with FIELD->; the same key with the table's alias, or with both,
// gives every stored key of the tag.
TEST(PeerFilesTest, FieldAndAliasQualifiedKeysGiveTheStoredKeys) {
  auto t = DbfTable::open(fixture("keys.dbf"), {.readOnly = true});
  const int ti = t->cdx()->findTag("FCITY");
  ASSERT_GE(ti, 0);
  const uint16_t keyLen = t->cdx()->tags()[ti].keyLen;
  std::vector<uint8_t> rec;
  for (const char* text : {"FIELD->CITY + FIELD->CODE", "KEYS->CITY + KEYS->CODE",
                           "keys->City+FIELD->code", "CITY + CODE"}) {
    ExprPtr e = compileExpr(text, t->dbf().fields(), "KEYS");
    size_t entries = 0, wrong = 0;
    t->cdx()->beginRead();
    t->cdx()->forEach(ti, [&](const IndexEntry& x) {
      ++entries;
      if (!t->dbf().readRecord(x.rec, rec) ||
          encodeKey(e->eval(rec.data(), x.rec), keyLen) != x.key)
        ++wrong;
      return true;
    });
    t->cdx()->end();
    EXPECT_EQ(entries, 3000u) << text;
    EXPECT_EQ(wrong, 0u) << text;
  }
  // Another alias names another work area: not this table's field.
  EXPECT_THROW(compileExpr("LOCK->CITY", t->dbf().fields(), "KEYS"), ExprError);
}

// The raw entries of every tag, in byte order, deleted records included.
std::map<std::string, std::vector<uint32_t>> rawOrders(DbfTable& t) {
  std::map<std::string, std::vector<uint32_t>> out;
  Cdx& cdx = *t.cdx();
  cdx.beginRead();
  for (size_t i = 0; i < cdx.tags().size(); ++i)
    cdx.forEach(static_cast<int>(i), [&](const IndexEntry& e) {
      out[cdx.tags()[i].name].push_back(e.rec);
      return true;
    });
  cdx.end();
  return out;
}

std::vector<uint32_t> upTo(const std::vector<uint32_t>& recs, uint32_t last) {
  std::vector<uint32_t> out;
  for (uint32_t r : recs)
    if (r <= last) out.push_back(r);
  return out;
}

// What the other engine expects after our writes to a copy: its own entries where they
// were, in its order (deleted records' keys included), ours once each where their keys
// put them, and the check sound but for the tag indexed under its code page.
void expectTheOtherEnginesOrders(DbfTable& t, const Listed& l, uint32_t added,
                                 const std::vector<uint32_t>& deleted) {
  auto raw = rawOrders(t);
  for (const Listed::Tag& want : l.tags) {
    SCOPED_TRACE(want.name);
    const std::vector<uint32_t>& got = raw[want.name];
    std::vector<uint32_t> asc = want.descending ? std::vector<uint32_t>(want.backwards)
                                                : std::vector<uint32_t>(want.forwards);
    EXPECT_EQ(upTo(got, l.lastRec), asc);
    std::vector<uint32_t> ours;
    for (uint32_t r : got)
      if (r > l.lastRec) ours.push_back(r);
    std::sort(ours.begin(), ours.end());
    EXPECT_TRUE(std::adjacent_find(ours.begin(), ours.end()) == ours.end());
    EXPECT_LE(ours.size(), added);
  }
  CheckReport r = checkTable(t);
  std::string others;
  for (const std::string& f : r.faults)
    if (f.rfind("tag UNAME:", 0) != 0) others += f + "\n";
  EXPECT_EQ(others, "");
  EXPECT_EQ(r.deleted, 150u + deleted.size());
  // Navigation hides the deleted ones, ours included.
  for (uint32_t d : deleted) {
    std::vector<uint8_t> rec;
    ASSERT_TRUE(t.dbf().readRecord(d, rec));
    EXPECT_EQ(rec[0], '*') << d;
  }
  ASSERT_TRUE(t.setOrder("CODE"));
  std::vector<uint32_t> walked = walkForwards(t);
  for (uint32_t d : deleted)
    EXPECT_EQ(std::count(walked.begin(), walked.end(), d), 0) << d;
}

// Sorts after every name of the other engine: 0xF7, the division sign, which no UPPER
// changes.
const std::string kHigh = std::string(1, '\xF7') + "ETA ";

class PeerWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"keys.dbf", "keys.cdx"})
      std::filesystem::copy_file(fixture(n), dir_.file(n));
    t_ = DbfTable::open(dir_.file("keys.dbf"), {});
    ASSERT_FALSE(t_->readOnly()) << t_->readOnlyReason();
  }
  // Appends records like the other engine's own (every tag, both FOR clauses admitting
  // them), with names that UPPER gives alike under either code page (kHigh).
  void appendSome(uint32_t n) {
    for (uint32_t i = 1; i <= n; ++i) {
      ASSERT_TRUE(t_->append());
      t_->fieldPut("NAME", rt::Value::string(kHigh + std::to_string(9000000 + i)));
      t_->fieldPut("CITY", rt::Value::string(i % 2 ? "Roma" : "Citt\xE0 Alta"));
      t_->fieldPut("QTY", rt::Value::number(100.5 + i));
      t_->fieldPut("NUM", rt::Value::integer(-400000 + static_cast<int64_t>(i)));
      t_->fieldPut("DAY", rt::Value::date(rt::Date::fromYmd(2001, 2, static_cast<int>(i))));
      t_->fieldPut("FLAG", rt::Value::logic(true));
      t_->fieldPut("CODE", rt::Value::string(std::to_string(1000000000 + 3000 + i)));
    }
    t_->commit();
  }
  testing::TempDir dir_;
  std::unique_ptr<DbfTable> t_;
};

TEST_F(PeerWritesTest, AppendedRecordsTakeTheirPlaceInEveryTag) {
  appendSome(5);
  const Listed& l = listing().at("KEYS");
  expectTheOtherEnginesOrders(*t_, l, 5, {});
  auto raw = rawOrders(*t_);
  for (const char* tag : {"NAME", "CODE", "FCITY", "CITYF", "CITYQ", "NAMED"}) {
    std::vector<uint32_t> ours;
    for (uint32_t r : raw[tag])
      if (r > l.lastRec) ours.push_back(r);
    EXPECT_EQ(ours.size(), 5u) << tag;
  }
  // The greatest names: last in NAME, first in its descending twin.
  ASSERT_TRUE(t_->setOrder("NAMED"));
  t_->goTop();
  EXPECT_EQ(t_->recNo(), 3005u);
  EXPECT_TRUE(t_->seek(kHigh + "9000003"));
  EXPECT_EQ(t_->recNo(), 3003u);
}

// Our deletes keep the keys, as the other engine's do: its listing, recomputed, holds the
// deleted records where they were.
TEST_F(PeerWritesTest, DeletedRecordsKeepTheirKeysInEveryTag) {
  appendSome(3);
  std::vector<uint32_t> gone{1, 2999, 3002};
  for (uint32_t r : gone) {
    t_->goTo(r);
    ASSERT_TRUE(t_->deleteRecord()) << r;
  }
  t_->commit();
  const Listed& l = listing().at("KEYS");
  expectTheOtherEnginesOrders(*t_, l, 3, gone);
  auto raw = rawOrders(*t_);
  EXPECT_EQ(std::count(raw["NAME"].begin(), raw["NAME"].end(), 3002u), 1);
  // The FOR clause that tests DELETED() leaves a deleted record out.
  EXPECT_EQ(std::count(raw["CITYQ"].begin(), raw["CITYQ"].end(), 3002u), 0);
}

}  // namespace
}  // namespace px::table::dbf
