/*
 * Tests the compound index reader and writer against fixture files and against indexes created on
 * the spot. openIndex wraps a file opened read-only or read-write in a Cdx, and all collects one
 * tag's entries by walking forEach to the end inside a beginRead/end bracket. The fixture tests
 * check tag counts, key order, key lengths and expression text. The maintenance tests insert and
 * remove thousands of keys, each under its own beginWrite/end, and compare the result with an
 * ordered std::map model. The last two tests check that an abandoned CdxBracket leaves an
 * interrupted update behind, and that damaged files raise TableError.
 */
#include "platform/table/dbf/cdx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "tests/support/tempdir.h"

namespace px::table::dbf {
namespace {

// Paths are relative to the PX_DBASE_FIXTURES directory.
std::string fixture(const std::string& rel) {
  return std::string(PX_DBASE_FIXTURES) + "/" + rel;
}

// Returns null when the file cannot be opened, so callers assert before using it; write selects
// read-write options and is passed on to the Cdx.
std::unique_ptr<Cdx> openIndex(const std::string& path, bool write = false) {
  auto f = rt::fileSystem().open(path, write ? rt::OpenOptions::readWrite() : rt::OpenOptions{});
  if (!f) return nullptr;
  return std::make_unique<Cdx>(std::move(f), write);
}

// The callback returns true to keep walking, so every entry of the tag comes back, in index order.
std::vector<IndexEntry> all(Cdx& c, int tag) {
  std::vector<IndexEntry> out;
  c.beginRead();
  c.forEach(tag, [&](const IndexEntry& e) {
    out.push_back(e);
    return true;
  });
  c.end();
  return out;
}

// Every tag must give its known number of keys in ascending (key, record) order, the same order
// that checkTable demands.
TEST(CdxFixtureTest, RoomsTagsAndKeyCounts) {
  auto c = openIndex(fixture("rooms/rooms.cdx"));
  ASSERT_TRUE(c);
  std::map<std::string, size_t> want{
      {"AUDIO", 13}, {"FACILITY", 42}, {"FILM", 6}, {"MAIN", 21}, {"ROOMNAME", 42}};
  ASSERT_EQ(c->tags().size(), want.size());
  for (auto& [name, count] : want) {
    int t = c->findTag(name);
    ASSERT_GE(t, 0) << name;
    auto es = all(*c, t);
    EXPECT_EQ(es.size(), count) << name;
    EXPECT_TRUE(std::is_sorted(es.begin(), es.end(), [](auto& a, auto& b) {
      return a.key != b.key ? a.key < b.key : a.rec < b.rec;
    })) << name;
  }
  // The lower-case "audio" must find the AUDIO tag.
  EXPECT_EQ(c->tags()[c->findTag("audio")].forExpr, "TRIM(UPPER(facility))==\"AUDIO\"");
  auto rooms = all(*c, c->findTag("ROOMNAME"));
  EXPECT_EQ(rooms[0].rec, 42u);  // the all-blank key first
  // The second key starts with a blank and is padded to the tag's 10 bytes.
  EXPECT_EQ(rooms[1].key, " None     ");
}

TEST(CdxFixtureTest, IntegerKeysAndTwoLevelTree) {
  auto c = openIndex(fixture("foxprodb/calls.CDX"));
  int t = c->findTag("call_id");
  // With setBinary on, the test expects the first key as its raw 4 stored bytes.
  c->setBinary(t, true);
  auto es = all(*c, t);
  ASSERT_EQ(es.size(), 16u);
  EXPECT_EQ(es[0].key, std::string("\x80\0\0\x01", 4));
  // This tag has 148-byte keys and 57 entries, and records 52 and 54 must be absent from it.
  auto d = openIndex(fixture("expenses/EXPENSES.DCX"));
  int o = d->findTag("OBJECTNAME");
  EXPECT_EQ(d->tags()[o].keyLen, 148);
  auto keys = all(*d, o);
  EXPECT_EQ(keys.size(), 57u);
  for (auto& e : keys)
    EXPECT_TRUE(e.rec != 52 && e.rec != 54);
}

TEST(CdxTest, MaintainedTreeStaysOrderedThroughSplitsAndRemovals) {
  auto dir = std::filesystem::temp_directory_path() / "pelmarx-cdx-test";
  std::filesystem::create_directories(dir);
  std::string path = (dir / "t.cdx").string();
  {
    auto f = rt::fileSystem().open(path, rt::OpenOptions::createNew());
    Cdx::create(*f, {{"NAME", "NAME", "", 20, false}, {"ID", "ID", "", 8, true}});
  }
  auto c = openIndex(path, true);
  ASSERT_TRUE(c);
  const int name = c->findTag("NAME");
  ASSERT_GE(name, 0);
  // The map is keyed by (key, record), so iterating it gives the same order the index must have.
  std::map<std::pair<std::string, uint32_t>, bool> model;
  // n * 7919 % 1000 yields at most 1000 distinct keys, so many records share a key and only their
  // numbers order them: n = 1 gives "K919" and n = 2 gives "K838", each blank-padded to 20 bytes.
  auto key = [](uint32_t n) {
    std::string k = "K" + std::to_string(n * 7919 % 1000);
    return k + std::string(20 - k.size(), ' ');
  };
  // Each insert gets its own write bracket, so the splits are spread across thousands of separate
  // updates.
  for (uint32_t r = 1; r <= 3000; ++r) {
    c->beginWrite();
    c->insert(name, key(r), r);
    c->end();
    model[{key(r), r}] = true;
  }
  for (uint32_t r = 1; r <= 3000; r += 2) {
    c->beginWrite();
    EXPECT_TRUE(c->remove(name, key(r), r));
    c->end();
    model.erase({key(r), r});
  }
  c->beginWrite();
  // Record 2's key is present, but not with record 3, so remove must report false and leave the
  // other entries alone.
  EXPECT_FALSE(c->remove(name, key(2), 3));  // not there
  c->end();
  auto es = all(*c, name);
  ASSERT_EQ(es.size(), model.size());
  size_t i = 0;
  for (auto& [k, v] : model) {
    EXPECT_EQ(es[i].key, k.first);
    EXPECT_EQ(es[i].rec, k.second);
    ++i;
  }
  // Another reader of the same file sees the updates.
  auto other = openIndex(path);
  EXPECT_EQ(all(*other, name).size(), model.size());
  // After 4500 updates the cache must stay within 256 KiB.
  EXPECT_LE(c->cacheBytes(), 256u * 1024);
  c.reset();
  other.reset();
  std::error_code ec;
  // Setting PX_KEEP leaves the directory in place for inspection.
  if (!std::getenv("PX_KEEP")) std::filesystem::remove_all(dir, ec);
}

// Keys appended in growing order (codes given out one after the other) fill the pages: the
// index is no larger than the one of the same keys added in a scattered order, where even
// splits leave pages two thirds full. Long keys (4 per interior page) show it most.
TEST(CdxTest, KeysAddedInOrderFillThePages) {
  testing::TempDir dir;
  // Each key is "CC" and seven digits, blank-padded to 111 bytes, so the keys sort like their
  // numbers.
  const uint16_t len = 111;
  const uint32_t count = 3000;
  auto key = [&](uint32_t n) {
    std::string k = "CC" + std::to_string(1000000 + n);
    return k + std::string(len - k.size(), ' ');
  };
  auto build = [&](const char* file, auto order) {
    std::string path = dir.file(file);
    {
      auto f = rt::fileSystem().open(path, rt::OpenOptions::createNew());
      Cdx::create(*f, {{"FORN", "FORN", "", len, false}});
    }
    auto c = openIndex(path, true);
    for (uint32_t i = 1; i <= count; ++i) {
      c->beginWrite();
      c->insert(0, key(order(i)), order(i));
      c->end();
    }
    auto es = all(*c, 0);
    EXPECT_EQ(es.size(), count) << file;
    for (size_t i = 0; i < es.size(); ++i)
      EXPECT_EQ(es[i].key, key(static_cast<uint32_t>(i + 1))) << file;
    return std::filesystem::file_size(path);
  };
  auto inOrder = build("inorder.cdx", [](uint32_t i) { return i; });
  // 1201 shares no factor with 3000, so i * 1201 % 3000 + 1 visits each of 1..3000 exactly once: i
  // = 1 gives 1202, i = 2 gives 2403, i = 3 gives 604.
  auto scattered = build("scattered.cdx", [&](uint32_t i) { return i * 1201 % count + 1; });
  EXPECT_LE(inOrder, scattered);
}

TEST(CdxTest, ABracketLeftByAFailureIsAbandonedAndOneEndedIsNot) {
  auto dir = std::filesystem::temp_directory_path() / "pelmarx-cdx-bracket";
  std::filesystem::create_directories(dir);
  std::string path = (dir / "t.cdx").string();
  std::filesystem::remove(path);
  {
    auto f = rt::fileSystem().open(path, rt::OpenOptions::createNew());
    Cdx::create(*f, {{"NAME", "NAME", "", 4, false}});
  }
  auto c = openIndex(path, true);
  ASSERT_TRUE(c);
  {
    // Calling end() closes the bracket; leaving the scope without it abandons the bracket.
    CdxBracket bracket(*c);
    c->beginWrite();
    // The update-in-progress mark goes into the compound header before the key does.
    c->markUpdate(UpdateKind::Change, 1, 1);
    c->insert(0, "ABCD", 1);
    bracket.end();
  }
  // Ended: the mark cleared, no bracket left open, the key there.
  EXPECT_FALSE(c->pending());
  EXPECT_EQ(all(*c, 0).size(), 1u);

  // The throw leaves this scope before bracket.end(), so the mark stays in the header.
  try {
    CdxBracket bracket(*c);
    c->beginWrite();
    c->markUpdate(UpdateKind::Append, 2, 1);
    c->insert(0, "EFGH", 2);
    throw std::runtime_error("the work failed");
  } catch (const std::runtime_error&) {
  }
  // Abandoned: the next bracket is a new one and finds the update interrupted.
  EXPECT_THROW(c->beginRead(), InterruptedUpdate);
  EXPECT_EQ(c->pending().kind, UpdateKind::Append);
  c.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST(CdxTest, CorruptFilesGiveAClearError) {
  auto dir = std::filesystem::temp_directory_path() / "pelmarx-cdx-bad";
  std::filesystem::create_directories(dir);
  std::string src = fixture("rooms/rooms.cdx");
  std::string img;
  {
    auto f = rt::fileSystem().open(src, {});
    img.resize(static_cast<size_t>(f->size()));
    f->readAt(0, img.data(), img.size());
  }
  // Each case copies the fixture, optionally truncates the copy, then overwrites bytes at an
  // offset. 1024 is the directory root, 1536 the first tag header, and 1536 + 1024 the page after
  // that header's two pages; +2 and +23 are a node's count and a leaf's entry-size byte.
  struct Case {
    const char* what;
    size_t at;
    std::string bytes;
    size_t truncateTo;
  } cases[] = {
      {"truncated", 0, "", 700},
      {"directory root outside", 0, std::string("\x00\xF0\x00\x00", 4), 0},
      {"tag header outside", 1024 + 24, std::string("\xFF\xFF\x50", 3), 0},
      {"leaf count lies", 1536 + 1024 + 2, std::string("\xFF\x00", 2), 0},
      {"tag root outside", 1536, std::string("\x00\x00\x01\x00", 4), 0},
      {"tag root not on a page", 1536, std::string("\x01\x0A\x00\x00", 4), 0},
      {"root leaf says interior, child outside", 1536 + 1024, std::string("\x01\x00", 2), 0},
      {"entry size zero", 1536 + 1024 + 23, std::string("\x00", 1), 0},
  };
  for (auto& cs : cases) {
    std::string bad = img;
    // The copy is truncated before the patch, so the truncation case, whose bytes are empty, only
    // shortens the file.
    if (cs.truncateTo) bad.resize(cs.truncateTo);
    bad.replace(cs.at, cs.bytes.size(), cs.bytes);
    std::string p = (dir / "bad.cdx").string();
    {
      auto f = rt::fileSystem().open(p, rt::OpenOptions::createNew());
      f->writeAt(0, bad.data(), bad.size());
    }
    // The error may come from the constructor or from any tag's walk; wherever the damage is
    // found, it must surface as TableError.
    EXPECT_THROW(
        {
          auto c = openIndex(p);
          for (size_t t = 0; t < c->tags().size(); ++t)
            all(*c, static_cast<int>(t));
        },
        TableError)
        << cs.what;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace px::table::dbf
