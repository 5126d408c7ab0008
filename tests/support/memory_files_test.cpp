// The in-memory file system answers as the platform's does: one script of file operations
// run on both, every answer and every file's bytes compared. What the fuzz targets find (or
// miss) through it holds for the real files only as far as this holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/files.h"
#include "tests/support/memory_files.h"
#include "tests/support/tempdir.h"

namespace {

using px::rt::OpenOptions;

// Runs the script on fs under the directory dir; answers what each step answered.
std::vector<std::string> script(px::rt::FileSystem& fs, const std::string& dir) {
  std::vector<std::string> log;
  auto note = [&](const std::string& step, auto answer) {
    log.push_back(step + "=" + std::to_string(answer));
  };
  note("open missing", fs.open(dir + "a.dbf", OpenOptions::readOnly()) != nullptr);
  {
    auto f = fs.open(dir + "a.dbf", OpenOptions::createNew());
    note("create", f != nullptr);
    note("write", f->write("header", 6));
    note("writeAt", f->writeAt(10, "xy", 2));  // past the end: a gap of zeros
    note("size", f->size());
    char buf[16] = {};
    note("readAt", f->readAt(4, buf, sizeof buf));
    log.push_back(std::string(buf, 8));
    note("seekEnd", f->seekEnd());
    note("read at end", f->read(buf, 4));
    note("truncate", f->truncate(3));
    note("size", f->size());
    note("lock", f->lock(0, 1, true, false));
  }
  note("exclusive create of an existing file",
       fs.open(dir + "a.dbf", {true, true, false, true, false, true}) != nullptr);
  {
    auto ro = fs.open(dir + "a.dbf", OpenOptions::readOnly());
    note("write read-only", ro->write("z", 1));
    auto ap = fs.open(dir + "a.dbf", OpenOptions::appendOnly());
    note("append", ap->write("!!", 2));
    note("size after append", ro->size());  // one file, seen through both
  }
  note("exists", fs.exists(dir + "a.dbf"));
  note("exists *", fs.exists(dir + "*.dbf"));
  note("exists ?", fs.exists(dir + "?.db?"));
  note("exists none", fs.exists(dir + "*.cdx"));
  note("copy", fs.copy(dir + "a.dbf", dir + "b.dbf"));
  note("copy missing", fs.copy(dir + "none", dir + "c.dbf"));
  note("rename", fs.rename(dir + "b.dbf", dir + "c.dbf"));
  note("b gone", fs.exists(dir + "b.dbf"));
  note("remove", fs.remove(dir + "c.dbf"));
  note("remove again", fs.remove(dir + "c.dbf"));
  note("mkdir", fs.makeDirectory(dir + "sub"));
  note("isDirectory", fs.isDirectory(dir + "sub"));
  note("file is no directory", fs.isDirectory(dir + "a.dbf"));
  auto f = fs.open(dir + "a.dbf", OpenOptions::readOnly());
  std::string bytes(static_cast<size_t>(f->size()), '\0');
  f->readAt(0, bytes.data(), bytes.size());
  log.push_back(bytes);
  return log;
}

TEST(MemoryFilesTest, AnswersAsThePlatformFileSystem) {
  px::testing::TempDir dir;
  px::testing::MemoryFileSystem memory;
  EXPECT_EQ(script(memory, "m/"), script(px::rt::platformFileSystem(), dir.path()));
}

TEST(MemoryFilesTest, AFileCannotGrowPastItsLimit) {
  px::testing::MemoryFileSystem memory(8);
  auto f = memory.open("t", OpenOptions::createNew());
  EXPECT_EQ(f->write("12345678", 8), 8u);
  EXPECT_EQ(f->write("9", 1), 0u);
  EXPECT_FALSE(f->truncate(9));
  EXPECT_EQ(f->size(), 8);
}

}  // namespace
