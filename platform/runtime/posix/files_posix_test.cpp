// The announcement of an opening (OpenOptions::shareLock) as other xBase programs on POSIX
// systems see it: their own opens take a process-owned lock of the byte 0x7FFFFFFF, shared
// or exclusive, and test ours the same way.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/runtime/files.h"
#include "tests/support/tempdir.h"

namespace px::rt {
namespace {

// What another program's open does: a traditional (process-owned) lock of the byte.
bool otherProgramLocks(int fd, bool exclusive) {
  struct flock fl = {};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0x7FFFFFFF;
  fl.l_len = 1;
  return ::fcntl(fd, F_SETLK, &fl) == 0;
}

OpenOptions announced(bool exclusive) {
  OpenOptions o = OpenOptions::readWrite();
  o.share = exclusive ? Share::Exclusive : Share::DenyNone;
  o.shareLock = true;
  return o;
}

TEST(FilesPosixTest, AnOpeningIsAnnouncedByTheLockOfTheByte0x7FFFFFFF) {
  testing::TempDir dir;
  const std::string path = dir.file("t.dbf");
  dir.write("t.dbf", "x");
  struct Case {
    bool ours, theirs;  // exclusive openings
    bool together;      // both may be open at once
  } cases[] = {
      {false, false, true}, {false, true, false}, {true, false, false}, {true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ours) + "/" + std::to_string(c.theirs));
    // Ours first, then theirs.
    {
      auto f = platformFileSystem().open(path, announced(c.ours));
      ASSERT_TRUE(f);
      int fd = ::open(path.c_str(), O_RDWR);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(otherProgramLocks(fd, c.theirs), c.together);
      ::close(fd);
    }
    // Theirs first, then ours: refused as a sharing violation, the holder named as busy.
    {
      int fd = ::open(path.c_str(), O_RDWR);
      ASSERT_GE(fd, 0);
      ASSERT_TRUE(otherProgramLocks(fd, c.theirs));
      auto f = platformFileSystem().open(path, announced(c.ours));
      EXPECT_EQ(f != nullptr, c.together);
      if (!f) {
        EXPECT_TRUE(sharingViolation());
        EXPECT_TRUE(networkError());
      }
      ::close(fd);
    }
    // Once the other program is gone, and after a closed opening of ours, every open goes.
    EXPECT_TRUE(platformFileSystem().open(path, announced(c.ours)));
  }
  // An open that does not announce itself takes no lock; a missing file is no violation.
  auto plain = platformFileSystem().open(path, OpenOptions::readWrite());
  int fd = ::open(path.c_str(), O_RDWR);
  EXPECT_TRUE(otherProgramLocks(fd, true));
  ::close(fd);
  EXPECT_FALSE(platformFileSystem().open(dir.file("none.dbf"), announced(false)));
  EXPECT_FALSE(sharingViolation());
}

}  // namespace
}  // namespace px::rt
