#include "library/logging/logg.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/logfile/logfile.h"
#include "library/frame/settings.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/files.h"
#include "tests/support/tempdir.h"

namespace px::logging {
namespace {

using testing::TempDir;

std::string numbered(size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i <= to; ++i)
    s += "line " + std::to_string(i) + "\r\n";
  return s;
}

class LogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = frame::settings();
    frame::settings().cDirLog = dir_.path();
    frame::settings().cDirLogGen = dir_.file("gen") + rt::pathSeparator();
    std::filesystem::create_directory(dir_.file("gen"));
    frame::settings().cUtente = "MARIO";
  }
  void TearDown() override { frame::settings() = saved_; }
  TempDir dir_;
  frame::StdSettings saved_;
};

TEST_F(LogsTest, EachKindWritesItsOwnLogInTheLineFormat) {
  struct Case {
    const char* kind;
    std::string file;
  } cases[] = {{"e", "gen" + std::string(1, rt::pathSeparator()) + "vesk.log"},
               {"l", "veskl.log"},
               {"a", "veska.log"},
               {"v", "veskv.log"}};
  for (const Case& c : cases) {
    logG(c.kind, "record 25 held \xE8");  // "è"
    std::string text = dir_.read(c.file);
    ASSERT_FALSE(text.empty()) << c.kind;
    // "[" date "-" time "] " operator " - " text CR LF
    EXPECT_EQ(text.front(), '[');
    EXPECT_EQ(text.substr(1, rt::dateText(rt::today()).size()), rt::dateText(rt::today()));
    size_t close = text.find("] ");
    ASSERT_NE(close, std::string::npos);
    EXPECT_EQ(text.substr(close), "] MARIO - record 25 held \xE8\r\n");
  }
}

TEST_F(LogsTest, BeforeInitStdTheLogsLieBesideTheExecutableWithoutOperator) {
  frame::settings() = frame::StdSettings{};
  const std::string file = logfile::executableDirectory() + "vesk.log";
  std::filesystem::remove(file);
  logG("e", "avvio");
  std::string text;
  {
    auto f = rt::fileSystem().open(file, rt::OpenOptions::readOnly());
    ASSERT_TRUE(f) << file;
    text.resize(static_cast<size_t>(f->size()));
    text.resize(f->readAt(0, text.data(), text.size()));
  }
  std::filesystem::remove(file);
  // The blank after "]" is followed directly by " - ".
  EXPECT_EQ(text.substr(text.find(']')), "]  - avvio\r\n");
}

TEST_F(LogsTest, AnUnknownKindGoesToTheExecutablesLog) {
  EXPECT_EQ(logBaseName("x"), "");
  EXPECT_EQ(logBaseName("lx"), "") << "a longer kind selects no log";
}

TEST_F(LogsTest, TrimKeepsTheLast500Lines) {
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
    EXPECT_FALSE(std::filesystem::exists(dir_.file("t.log.trim")));
  }
}

TEST_F(LogsTest, TheKeptLinesEndWithCrLfWhateverTheirEndWas) {
  // A line ended by LF alone gets CR LF; a last piece without an end (a line being
  // written) is kept as it is, for its rest to follow.
  dir_.write("m.log", numbered(1, 499) + "bare\nlast");
  EXPECT_TRUE(trimLog(dir_.file("m.log"), 500).rewritten);
  EXPECT_EQ(dir_.read("m.log"), numbered(2, 499) + "bare\r\nlast");
}

TEST_F(LogsTest, TrimOfAMissingLogDoesNothing) {
  TrimResult r = trimLog(dir_.file("none.log"));
  EXPECT_FALSE(r.opened);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("none.log")));
}

TEST_F(LogsTest, TrimBusyWithAnotherTrimLeavesTheLogWhole) {
  dir_.write("b.log", numbered(1, 600));
  auto other = rt::fileSystem().open(dir_.file("b.log.trim"), [] {
    rt::OpenOptions o = rt::OpenOptions::readWrite();
    o.create = true;
    return o;
  }());
  ASSERT_TRUE(other->lock(logfile::kGateOffset, logfile::kGateLength, true, false));
  EXPECT_FALSE(trimLog(dir_.file("b.log")).rewritten);
  EXPECT_EQ(dir_.read("b.log"), numbered(1, 600));
}

TEST_F(LogsTest, LogCleTrimsTheLockAndActivityLogsOnly) {
  for (const char* name : {"veskl.log", "veska.log", "veskv.log"})
    dir_.write(name, numbered(1, 501));
  dir_.write("veska.log", numbered(1, 700));
  logCle();
  EXPECT_EQ(dir_.read("veskl.log"), numbered(2, 501));
  EXPECT_EQ(dir_.read("veska.log"), numbered(201, 700));
  EXPECT_EQ(dir_.read("veskv.log"), numbered(1, 501));
}

}  // namespace
}  // namespace px::logging
