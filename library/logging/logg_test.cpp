#include "library/logging/logg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

#include "common/logfile/logfile.h"
#include "library/frame/settings.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/files.h"
#include "tests/support/faulty_files.h"
#include "tests/support/tempdir.h"

namespace px::logging {
namespace {

using logfile::trimLog;
using logfile::TrimResult;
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
  const rt::LocalTime at{2014, 7, 28, 9, 5, 7};
  rt::FunctionClock clock([&] { return at; });
  rt::ClockScope scope(clock);
  for (const Case& c : cases) {
    logG(c.kind, "record 25 held \xE8");  // "è"
    std::string text = dir_.read(c.file);
    ASSERT_FALSE(text.empty()) << c.kind;
    // "[" date "-" time "] " operator " - " text CR LF
    EXPECT_EQ(text.front(), '[');
    EXPECT_EQ(text.substr(1, rt::dateText(rt::dateOf(at)).size()), rt::dateText(rt::dateOf(at)));
    size_t close = text.find("] ");
    ASSERT_NE(close, std::string::npos);
    EXPECT_EQ(text.substr(close), "] MARIO - record 25 held \xE8\r\n");
    EXPECT_EQ(text.substr(0, close + 1), "[" + rt::dateText(rt::dateOf(at)) + "-09:05:07]");
  }
}

// A line written as the day turns carries one moment: the last second of the day or the
// first of the next, never the date of one with the time of the other.
TEST_F(LogsTest, ALineIsDatedAndTimedByOneReading) {
  const rt::DateFormat savedFormat = rt::dateFormat();
  ASSERT_TRUE(rt::parseDateFormat("dd/mm/yyyy", rt::dateFormat()));
  const std::vector<rt::LocalTime> readings = {{2014, 7, 27, 23, 59, 59}, {2014, 7, 28, 0, 0, 0}};
  size_t next = 0;
  rt::FunctionClock clock([&] { return readings.at(std::min(next++, readings.size() - 1)); });
  rt::ClockScope scope(clock);
  logG("l", "mezzanotte");
  rt::dateFormat() = savedFormat;
  std::string text = dir_.read("veskl.log");
  EXPECT_TRUE(text == "[27/07/2014-23:59:59] MARIO - mezzanotte\r\n" ||
              text == "[28/07/2014-00:00:00] MARIO - mezzanotte\r\n")
      << text;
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

TEST_F(LogsTest, TheKeptLinesEndWithCrLfWhateverTheirEndWas) {
  // A line ended by LF alone gets CR LF, and so does a last line without an end, so that
  // the next line is not glued onto it.
  dir_.write("m.log", numbered(1, 499) + "bare\nlast");
  EXPECT_TRUE(trimLog(dir_.file("m.log"), 500).rewritten);
  EXPECT_EQ(dir_.read("m.log"), numbered(2, 499) + "bare\r\nlast\r\n");
  dir_.write("veskl.log", numbered(1, 500) + "no end");
  logCle();
  logG("l", "glued?");
  std::string text = dir_.read("veskl.log");
  EXPECT_EQ(text.substr(0, text.find('[')), numbered(2, 500) + "no end\r\n");
}

// Anything but a regular file is not opened, so never blocked on (a FIFO would block the
// open until a writer comes).
TEST_F(LogsTest, TrimSkipsWhatIsNotARegularFile) {
  std::filesystem::create_directory(dir_.file("veska.log"));
  bool fifo = std::system(("mkfifo '" + dir_.file("veskl.log") + "' 2>/dev/null").c_str()) == 0;
  logCle();
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("veska.log")));
  TrimResult r = trimLog(dir_.file("veska.log"));
  EXPECT_FALSE(r.opened);
  EXPECT_FALSE(r.error.empty());
  if (fifo) {
    EXPECT_FALSE(trimLog(dir_.file("veskl.log")).opened);
  }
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
