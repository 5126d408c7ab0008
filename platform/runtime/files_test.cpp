/*
 * Tests the file layer on real files in a temporary directory, always through fileSystem().
 * Several tests set the network-error indicator to true first, so that a false afterwards shows
 * the failing call cleared it.
 */
#include "platform/runtime/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/tempdir.h"

namespace px::rt {
namespace {

using px::testing::TempDir;

TEST(FilesTest, LinesAreWrittenWithCrLfAndReadBackWhateverTheirEnd) {
  TempDir dir;
  auto f = fileSystem().open(dir.file("a.log"), OpenOptions::createNew());
  ASSERT_TRUE(f);
  // "uno" plus CR LF is 5 bytes; an empty line is 2.
  EXPECT_EQ(writeLine(*f, "uno"), 5u);
  EXPECT_EQ(writeLine(*f, ""), 2u);
  // Closing the file first makes its content readable through the directory helper.
  f.reset();
  EXPECT_EQ(dir.read("a.log"), "uno\r\n\r\n");

  // Three line ends in one file: LF, CR LF, and none at all.
  dir.write("b.txt", "a\nb\r\nc");
  auto g = fileSystem().open(dir.file("b.txt"), OpenOptions::readOnly());
  ASSERT_TRUE(g);
  LineReader r(*g);
  std::string line;
  std::vector<std::string> lines;
  while (r.readLine(line))
    lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c"}));
  // True once every line has been consumed and no more data comes.
  EXPECT_TRUE(r.eof());
}

// The preparation of a log: an existing file is left as it is, an absent one is created
// empty, one in a missing directory is refused without a network error.
TEST(FilesTest, OpenableKeepsCreatesOrRefuses) {
  TempDir dir;
  dir.write("old.log", "riga\r\n");
  EXPECT_TRUE(fileSystem().openable(dir.file("old.log")));
  // The file's content is unchanged: openable creates a missing file but does not empty an
  // existing one.
  EXPECT_EQ(dir.read("old.log"), "riga\r\n");
  EXPECT_TRUE(fileSystem().openable(dir.file("new.log")));
  EXPECT_TRUE(fileSystem().exists(dir.file("new.log")));
  EXPECT_EQ(dir.read("new.log"), "");
  // Set beforehand so a false afterwards proves the refusal cleared it.
  setNetworkError(true);
  EXPECT_FALSE(fileSystem().openable(dir.file("missing") + "/x.log"));
  EXPECT_FALSE(networkError());
}

// A directory or a FIFO is refused by an open for regular files only, at once (a FIFO would
// otherwise block the open until its other end is opened), and by the preparation of a log.
TEST(FilesTest, RegularOnlyRefusesWhatIsNotARegularFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("d.log"));
  dir.write("r.log", "x\r\n");
  std::vector<std::string> others = {dir.file("d.log")};
  // When mkfifo cannot be run, only the directory is tested.
  if (std::system(("mkfifo '" + dir.file("f.log") + "' 2>/dev/null").c_str()) == 0)
    others.push_back(dir.file("f.log"));
  OpenOptions ro = OpenOptions::readOnly(), rw = OpenOptions::readWrite();
  ro.regularOnly = rw.regularOnly = true;
  for (const std::string& p : others) {
    setNetworkError(true);
    EXPECT_FALSE(fileSystem().open(p, ro)) << p;
    EXPECT_FALSE(networkError()) << p;
    EXPECT_FALSE(fileSystem().open(p, rw)) << p;
    // openable asks for regular files only, so it refuses these paths too.
    EXPECT_FALSE(fileSystem().openable(p)) << p;
  }
  EXPECT_TRUE(fileSystem().open(dir.file("r.log"), ro));
  EXPECT_TRUE(fileSystem().open(dir.file("r.log"), rw));
}

TEST(FilesTest, SeekToEndThenWriteAppends) {
  TempDir dir;
  dir.write("c.log", "x\r\n");
  auto f = fileSystem().open(dir.file("c.log"), OpenOptions::readWrite());
  ASSERT_TRUE(f);
  // The new position equals the length of "x\r\n".
  EXPECT_EQ(f->seekEnd(), 3);
  writeLine(*f, "y");
  f.reset();
  EXPECT_EQ(dir.read("c.log"), "x\r\ny\r\n");
  // An append-only open lands each write at the end without a seek.
  auto a = fileSystem().open(dir.file("c.log"), OpenOptions::appendOnly());
  ASSERT_TRUE(a);
  writeLine(*a, "z");
  a.reset();
  EXPECT_EQ(dir.read("c.log"), "x\r\ny\r\nz\r\n");
}

TEST(FilesTest, ExistenceWithWildcardsSeesFilesOnly) {
  TempDir dir;
  EXPECT_FALSE(fileSystem().exists(dir.path() + "*"));
  ASSERT_TRUE(fileSystem().makeDirectory(dir.file("sub")));
  // Only regular files count for exists, so a directory matches nothing.
  EXPECT_FALSE(fileSystem().exists(dir.path() + "*"));  // a directory is no file
  dir.write("vesk.exe", "MZ");
  EXPECT_TRUE(fileSystem().exists(dir.path() + "*"));
  EXPECT_TRUE(fileSystem().exists(dir.path() + "v*.e?e"));
  EXPECT_TRUE(fileSystem().exists(dir.file("vesk.exe")));
  EXPECT_FALSE(fileSystem().exists(dir.file("vesk.dll")));
  EXPECT_FALSE(fileSystem().exists(dir.path() + "missing" + pathSeparator() + "*"));
}

TEST(FilesTest, AReadOnlyFileIsMadeWritable) {
  namespace fs = std::filesystem;
  TempDir dir;
  dir.write("ro", "x");
  // Write permission is removed for owner, group and others, but only the owner's is checked
  // afterwards.
  const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(dir.file("ro"), write, fs::perm_options::remove);
  auto writable = [&] {
    return (fs::status(dir.file("ro")).permissions() & fs::perms::owner_write) != fs::perms::none;
  };
  ASSERT_FALSE(writable());
  EXPECT_TRUE(fileSystem().clearReadOnly(dir.file("ro")));
  EXPECT_TRUE(writable());
  EXPECT_TRUE(fileSystem().clearReadOnly(dir.file("ro")));  // already writable
  EXPECT_TRUE(fileSystem().remove(dir.file("ro")));
  // With the file gone, the call fails and leaves its OS error.
  EXPECT_FALSE(fileSystem().clearReadOnly(dir.file("ro")));  // nothing there
  EXPECT_NE(lastOsError(), 0);
}

TEST(FilesTest, ExistenceOfARelativePatternLooksInTheCurrentDirectory) {
  TempDir dir;
  dir.write("afile", "x");
  ASSERT_TRUE(fileSystem().makeDirectory(dir.file("bdir")));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const std::pair<const char*, bool> cases[] = {
      {"a*", true},  {"afile", true}, {"?file", true}, {"b*", false},  // a directory
      {"c*", false}, {"*", true},
  };
  for (auto [pattern, found] : cases)
    EXPECT_EQ(fileSystem().exists(pattern), found) << pattern;
  std::filesystem::current_path(before);
}

TEST(FilesTest, CopyReplacesAndAMissingFileIsNoNetworkError) {
  TempDir dir;
  dir.write("from", "new content");
  dir.write("to", "old");
  EXPECT_TRUE(fileSystem().copy(dir.file("from"), dir.file("to")));
  EXPECT_EQ(dir.read("to"), "new content");
  setNetworkError(true);
  // A missing file is not a failure that may pass, so the indicator is cleared, while the OS error
  // is still kept.
  EXPECT_FALSE(fileSystem().open(dir.file("nothing"), OpenOptions::readOnly()));
  EXPECT_FALSE(networkError());
  EXPECT_NE(lastOsError(), 0);
  // A failed copy leaves the destination as it was.
  EXPECT_FALSE(fileSystem().copy(dir.file("nothing"), dir.file("to")));
  EXPECT_EQ(dir.read("to"), "new content");
}

TEST(FilesTest, ByteRangeLocksConflictBetweenTwoOpensAndSurviveClosingAThird) {
  TempDir dir;
  dir.write("t.dbf", std::string(100, ' '));
  auto a = fileSystem().open(dir.file("t.dbf"), OpenOptions::readWrite());
  auto b = fileSystem().open(dir.file("t.dbf"), OpenOptions::readWrite());
  ASSERT_TRUE(a && b);
  // a and b are two opens of one file; the exclusive lock on byte 10 fails at once rather than
  // waiting.
  ASSERT_TRUE(a->lock(10, 1, true, false));
  EXPECT_FALSE(b->lock(10, 1, true, false));
  EXPECT_TRUE(networkError());  // a lock conflict may pass: retry is sensible
  // Byte 11 does not overlap a's lock.
  EXPECT_TRUE(b->lock(11, 1, true, false));
  {
    // Opening and closing a third object must not release the lock held through a.
    auto c = fileSystem().open(dir.file("t.dbf"), OpenOptions::readOnly());
    ASSERT_TRUE(c);
  }
  EXPECT_FALSE(b->lock(10, 1, true, false));  // still held by a
  EXPECT_TRUE(a->unlock(10, 1));
  EXPECT_TRUE(b->lock(10, 1, true, false));
}

TEST(FilesTest, PositionalReadAndWrite) {
  TempDir dir;
  auto f = fileSystem().open(dir.file("p.bin"), OpenOptions::createNew());
  ASSERT_TRUE(f);
  // Writing at offset 4 of an empty file makes it 8 bytes long.
  EXPECT_EQ(f->writeAt(4, "abcd", 4), 4u);
  char buf[8] = {};
  // 8 bytes are asked for but only 4 are read, because the file ends at 8.
  EXPECT_EQ(f->readAt(4, buf, 8), 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(f->size(), 8);
  EXPECT_TRUE(f->truncate(2));
  EXPECT_EQ(f->size(), 2);
}

TEST(WildcardTest, Matching) {
  EXPECT_TRUE(wildcardMatch("*", "x", false));
  EXPECT_TRUE(wildcardMatch("a*b?c", "aXXbYc", false));
  // After 'b', the '?' takes 'c', and the pattern's last 'c' finds nothing left in the name.
  EXPECT_FALSE(wildcardMatch("a*b?c", "aXXbc", false));
  EXPECT_TRUE(wildcardMatch("*.DBF", "rp01.dbf", true));
  // Without case folding, ".DBF" does not match ".dbf".
  EXPECT_FALSE(wildcardMatch("*.DBF", "rp01.dbf", false));
}

}  // namespace
}  // namespace px::rt
