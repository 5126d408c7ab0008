#include "common/logfile/gate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/runtime/files.h"
#include "tests/support/faulty_files.h"
#include "tests/support/tempdir.h"

namespace px::logfile {
namespace {

using testing::FaultyFileSystem;
using testing::TempDir;

std::string numbered(size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i <= to; ++i)
    s += "line " + std::to_string(i) + "\r\n";
  return s;
}

// Every operation of an append failing in turn (a failing write writes half its bytes): the
// line is in the log whole or not at all, the caller is told, and the next line lands whole.
TEST(LogAppend, AFailureAtAnyStepLeavesWholeLinesOnly) {
  TempDir dir;
  for (long n = 1;; ++n) {
    dir.write("w.log", "old\r\n");
    Appended r;
    long operations = 0;
    bool failed = false;
    {
      FaultyFileSystem faulty;
      faulty.install();
      faulty.failAt(n, false);
      r = appendToLog(dir.file("w.log"), "new line\r\n");
      operations = faulty.operations();
      failed = faulty.failed();
    }
    std::string text = dir.read("w.log");
    EXPECT_TRUE(text == "old\r\nnew line\r\n" || text == "old\r\n") << n << ": " << text;
    EXPECT_EQ(r.ok, text == "old\r\nnew line\r\n") << n;
    if (!r.ok) {
      EXPECT_NE(r.error.find(dir.file("w.log")), std::string::npos) << r.error;
    }
    EXPECT_TRUE(appendToLog(dir.file("w.log"), "next\r\n").ok);
    EXPECT_EQ(dir.read("w.log"), text + "next\r\n") << n;
    if (!failed || n > operations) break;  // every operation has failed once
  }
}

// The gate held past the attempts by a writer that does not let it go: the line goes all
// the same where one write lands whole by itself, and is given up elsewhere; while a trim
// rewrites the log it is given up everywhere. Either way the appender does not wait for the holder.
TEST(LogAppend, AGateHeldByAnotherIsNotWaitedFor) {
  TempDir dir;
  dir.write("g.log", "old\r\n");
  auto holder = rt::fileSystem().open(dir.file("g.log"), rt::OpenOptions::readWrite());
  ASSERT_TRUE(holder);
  ASSERT_TRUE(holder->lock(kGateOffset, kLockLength, true, false));
  const bool whole = rt::fileSystem().appendsAreWhole();
  Appended r = appendToLog(dir.file("g.log"), "during\r\n");
  EXPECT_EQ(r.ok, whole) << r.error;
  EXPECT_EQ(dir.read("g.log"), whole ? "old\r\nduring\r\n" : "old\r\n");
  if (!whole) {
    EXPECT_NE(r.error.find("gate held"), std::string::npos) << r.error;
  }

  // A trim reading the log does not stop the line; a trim rewriting it does.
  ASSERT_TRUE(holder->lock(kTrimLockOffset, kLockLength, true, false));
  EXPECT_EQ(appendToLog(dir.file("g.log"), "read\r\n").ok, whole);
  ASSERT_TRUE(holder->lock(kEndLockOffset, kLockLength, true, false));
  r = appendToLog(dir.file("g.log"), "trimmed\r\n");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("gate held"), std::string::npos) << r.error;
  holder.reset();
  EXPECT_TRUE(appendToLog(dir.file("g.log"), "after\r\n").ok);
  EXPECT_EQ(dir.read("g.log"), whole ? "old\r\nduring\r\nread\r\nafter\r\n" : "old\r\nafter\r\n");
}

// A writer stopped while it holds the priority mark (it had waited long for the gate) delays
// the next lines for their bounded wait, never loses them; the mark goes with its handle.
TEST(LogAppend, APriorityMarkKeptByAStoppedWriterDelaysTheLineOnly) {
  TempDir dir;
  dir.write("p.log", "old\r\n");
  auto holder = rt::fileSystem().open(dir.file("p.log"), rt::OpenOptions::readWrite());
  ASSERT_TRUE(holder);
  ASSERT_TRUE(holder->lock(kPriorityOffset, kLockLength, true, false));
  Appended r = appendToLog(dir.file("p.log"), "marked\r\n");
  EXPECT_TRUE(r.ok) << r.error;
  holder.reset();
  EXPECT_TRUE(appendToLog(dir.file("p.log"), "after\r\n").ok);
  EXPECT_EQ(dir.read("p.log"), "old\r\nmarked\r\nafter\r\n");
}

class LogTrim : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(LogTrim, TrimKeepsTheLast500Lines) {
  struct Case {
    size_t lines;
    bool rewritten;
  } cases[] = {{499, false}, {500, false}, {501, true}, {1200, true}};
  for (const Case& c : cases) {
    dir_.write("t.log", numbered(1, c.lines));
    TrimResult r = trimLog(dir_.file("t.log"), 500, true);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.rewritten, c.rewritten) << c.lines;
    const size_t first = c.lines > 500 ? c.lines - 499 : 1;
    EXPECT_EQ(dir_.read("t.log"), numbered(first, c.lines)) << c.lines;
    EXPECT_EQ(r.dropped, first - 1);
    ASSERT_EQ(r.droppedLines.size(), first - 1);
    if (first > 1) {
      EXPECT_EQ(r.droppedLines.back(), "line " + std::to_string(first - 1));
    }
  }
  // Nothing was ever written beside the log.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            1);  // t.log
}

// The trim rewrites the log in place: the same file (a second name of it sees the trim, a
// handle open on it reads the new content), its permissions kept, nothing created beside it.
TEST_F(LogTrim, TheLogStaysTheSameFile) {
  dir_.write("s.log", numbered(1, 700));
  std::filesystem::create_hard_link(dir_.file("s.log"), dir_.file("s-link.log"));
  namespace fs = std::filesystem;
  fs::permissions(dir_.file("s.log"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::perms before = fs::status(dir_.file("s.log")).permissions();
  // Viewers letting others read and write, one of them letting them delete too.
  std::vector<std::unique_ptr<rt::File>> views;
  for (rt::Share share : {rt::Share::DenyDelete, rt::Share::DenyNone}) {
    rt::OpenOptions viewer = rt::OpenOptions::readOnly();
    viewer.share = share;
    views.push_back(rt::fileSystem().open(dir_.file("s.log"), viewer));
    ASSERT_TRUE(views.back());
  }
  TrimResult r = trimLog(dir_.file("s.log"));
  EXPECT_TRUE(r.rewritten) << r.error;
  EXPECT_EQ(dir_.read("s.log"), numbered(201, 700));
  EXPECT_EQ(dir_.read("s-link.log"), numbered(201, 700));
  EXPECT_EQ(fs::status(dir_.file("s.log")).permissions(), before);
  for (const auto& view : views) {
    EXPECT_EQ(view->size(), static_cast<int64_t>(numbered(201, 700).size()));
  }
}

// Lines appended between the trim's read and its rewrite all survive, after the kept ones.
TEST_F(LogTrim, LinesAppendedDuringTheTrimAreCarriedOver) {
  dir_.write("c.log", numbered(1, 600));
  TrimResult r = trimLog(dir_.file("c.log"), 500, false, [&](TrimStep s) {
    if (s == TrimStep::Read) {
      EXPECT_TRUE(appendToLog(dir_.file("c.log"), "line 601\r\n").ok);
      EXPECT_TRUE(appendToLog(dir_.file("c.log"), "line 602\r\n").ok);
    }
  });
  EXPECT_TRUE(r.rewritten);
  EXPECT_EQ(r.dropped, 100u);
  EXPECT_EQ(dir_.read("c.log"), numbered(101, 602));
}

// Every operation of a trim failing in turn (a failing write writes half its bytes): the
// log is its old content or the trimmed one, never anything else, and a trim that did not
// happen says why.
TEST_F(LogTrim, AFailureAtAnyStepLeavesTheLogWholeOrTrimmed) {
  for (long n = 1;; ++n) {
    dir_.write("f.log", numbered(1, 520));
    TrimResult r;
    long operations = 0;
    bool failed = false;
    {
      testing::FaultyFileSystem faulty;
      faulty.install();
      faulty.failAt(n, false);
      r = trimLog(dir_.file("f.log"));
      operations = faulty.operations();
      failed = faulty.failed();
    }
    std::string text = dir_.read("f.log");
    if (r.rewritten) {
      EXPECT_EQ(text, numbered(21, 520)) << n;
    } else {
      EXPECT_EQ(text, numbered(1, 520)) << n;
      EXPECT_FALSE(r.error.empty()) << n;
    }
    if (!failed || n > operations) break;
  }
}

TEST_F(LogTrim, TrimOfAMissingLogDoesNothing) {
  TrimResult r = trimLog(dir_.file("none.log"));
  EXPECT_FALSE(r.opened);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("none.log")));
}

// Another trim running, or a writer keeping the gate: the trim does nothing and says so,
// without waiting for the other (the gate is waited for within a bounded count of attempts).
TEST_F(LogTrim, TrimBusyLeavesTheLogWhole) {
  dir_.write("b.log", numbered(1, 600));
  for (uint64_t held : {kTrimLockOffset, kGateOffset}) {
    auto other = rt::fileSystem().open(dir_.file("b.log"), rt::OpenOptions::readWrite());
    ASSERT_TRUE(other->lock(held, kLockLength, true, false));
    TrimResult r = trimLog(dir_.file("b.log"));
    EXPECT_TRUE(r.busy);
    EXPECT_FALSE(r.rewritten);
    EXPECT_NE(r.error.find(dir_.file("b.log")), std::string::npos) << r.error;
    EXPECT_EQ(dir_.read("b.log"), numbered(1, 600));
  }
}

}  // namespace
}  // namespace px::logfile
