#include "common/logfile/logfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/runtime/numtext.h"
#include "platform/runtime/system.h"
#include "tests/support/capture.h"
#include "tests/support/faulty_files.h"
#include "tests/support/tempdir.h"

namespace px::logfile {
namespace {

using rt::Value;
using testing::DebugCapture;
using testing::FaultyFileSystem;
using testing::TempDir;

const std::string kSep(1, rt::pathSeparator());

// The executable's own name without its extension ("logfile_test" on both builds).
std::string exeStem() {
  std::string exe = rt::executablePath();
  std::string name = exe.substr(exe.rfind(rt::pathSeparator()) + 1);
  return name.substr(0, name.rfind('.') == std::string::npos ? name.size() : name.rfind('.'));
}

TEST(LogFileNaming, NamesAndPlacement) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("v1.2"));
  const std::string exeDir = executableDirectory();
  struct Case {
    Value name;
    std::string expected;
  } cases[] = {
      {Value::string("pxlogtest_bare"), exeDir + "pxlogtest_bare.log"},  // beside the executable
      {Value::string("pxlogtest_dot.txt"), exeDir + "pxlogtest_dot.log"},
      {Value::string(dir.file("a.txt")), dir.file("a.log")},  // extension replaced
      {Value::string(dir.file("b")), dir.file("b.log")},
      {Value::string(dir.file("c.d.e")), dir.file("c.d.log")},  // the last dot only
      // A dot in a directory is not an extension.
      {Value::string(dir.file("v1.2") + kSep + "x"), dir.file("v1.2") + kSep + "x.log"},
      // Missing, empty or not a string: the executable's own name.
      {Value(), exeDir + exeStem() + ".log"},
      {Value::string(""), exeDir + exeStem() + ".log"},
      {Value::integer(7), exeDir + exeStem() + ".log"},
  };
  for (const Case& c : cases) {
    LogFile log(c.name);
    EXPECT_EQ(log.FName(), c.expected) << rt::toText(c.name);
    EXPECT_EQ(log.ServerPath(), exeDir);
    EXPECT_TRUE(log.Log2File()) << c.expected;
    EXPECT_TRUE(log.Append());
    std::filesystem::remove(log.FName());
  }
}

TEST(LogFileNaming, LogPathIsTheDirectoryWithoutItsSeparator) {
  TempDir dir;
  LogFile log(Value::string(dir.file("x")));
  std::string d = dir.path();
  EXPECT_EQ(log.LogPath(), d.substr(0, d.size() - 1));
  log.FName(Value::string("noseparator.log"));
  EXPECT_EQ(log.LogPath(), "noseparator.log");
}

TEST(ServerLogDirectory, RegistryValueRules) {
  struct Case {
    bool opened;
    std::string value, systemDir;
    std::optional<std::string> root;
    std::string expected;
  } cases[] = {
      {false, "", "C:\\WINDOWS\\system32", std::nullopt, ""},  // key not opened
      {true, "", "C:\\WINDOWS\\system32", std::nullopt,
       std::string("C:\\WINDOWS\\system32") + kSep + "LogFiles"},
      {true, "", "", std::nullopt, ""},  // no system directory
      {true, "%SystemRoot%\\Logs", "", std::string("C:\\WIN"), "C:\\WIN\\Logs"},
      {true, "x%SYSTEMroot%\\L", "", std::string("D:\\W"), "D:\\W\\L"},  // any case; front dropped
      {true, "%SystemRoot%\\L", "", std::nullopt, "c:\\\\winnt\\L"},     // the literal fallback
      {true, "E:\\weblogs", "", std::string("C:\\W"), "E:\\weblogs"},    // taken unchanged
  };
  for (const Case& c : cases) {
    rt::RegistryRead reg{c.opened, c.value};
    EXPECT_EQ(serverLogDirectoryFrom(reg, c.systemDir, c.root), c.expected) << c.value;
  }
}

// The server log directory as the real registry gives it: run by registry_wine.sh, which
// sets (or deletes) the value with Wine's reg and names the directory expected.
TEST(ServerLogDirectory, FromTheRealRegistry) {
  auto expected = rt::environment("PX_EXPECT_SERVER_LOG_DIR");
  if (!expected) GTEST_SKIP() << "run by registry_wine.sh";
  EXPECT_EQ(rt::upper(serverLogDirectory()), rt::upper(*expected));
}

TEST(LogFileNaming, ServerFlagUsesTheServerDirectoryAndTheLastComponent) {
  TempDir dir;
  LogFile log(Value::string(dir.file("sub.x") + kSep + "name.txt"), Value::logic(true));
  EXPECT_EQ(log.FName(), serverLogDirectory() + kSep + "name.log");
  // A server flag that is not a logic value counts as false.
  LogFile plain(Value::string(dir.file("n")), Value::integer(1));
  EXPECT_EQ(plain.FName(), dir.file("n.log"));
}

TEST(LogFilePrepare, AppendFalseCopiesToTheBackupAndStartsAfresh) {
  TempDir dir;
  dir.write("app.log", "old 1\r\nold 2\r\n");
  dir.write("app.bak", "older backup\r\n");
  LogFile log(Value::string(dir.file("app")), Value::logic(false), Value::logic(false));
  EXPECT_FALSE(log.Append());
  EXPECT_TRUE(log.Log2File());
  EXPECT_EQ(log.BackupName(), dir.file("app.bak"));
  EXPECT_EQ(dir.read("app.bak"), "old 1\r\nold 2\r\n");
  EXPECT_EQ(dir.read("app.log"), "");
}

TEST(LogFilePrepare, AppendContinuesAndNoBackupIsMade) {
  TempDir dir;
  dir.write("app.log", "old\r\n");
  LogFile log(Value::string(dir.file("app")), Value(), Value::string("no"));  // not a logic
  EXPECT_TRUE(log.Append());
  EXPECT_EQ(log.BackupName(), "");
  EXPECT_TRUE(log.DebugMsg(Value::string("new")));
  EXPECT_TRUE(log.DebugMsg(Value::string("")));  // the empty line still writes CR LF
  EXPECT_EQ(dir.read("app.log"), "old\r\nnew\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("app.bak")));
}

TEST(LogFilePrepare, MissingDirectorySendsLinesToTheDebuggerOutput) {
  TempDir dir;
  FaultyFileSystem counter;  // counts the file operations, fails none
  counter.install();
  LogFile log(Value::string(dir.file("missing") + kSep + "x"));
  EXPECT_FALSE(log.Log2File());
  // A missing directory is no passing failure: a single open.
  EXPECT_EQ(counter.operations(), 1);
  DebugCapture debug;
  EXPECT_TRUE(log.DebugMsg(Value::string("to the debugger \xE0")));  // "à"
  EXPECT_FALSE(log.DebugMsg(Value::string("")));
  EXPECT_EQ(debug.lines, (std::vector<std::string>{"to the debugger \xE0", ""}));
}

TEST(LogFilePrepare, APassingFailureKeepsTheFileAndRetriesTenTimes) {
  TempDir dir;
  {
    FaultyFileSystem faulty;
    faulty.install();
    faulty.failAt(1);  // everything fails, as a network failure: the file is held elsewhere
    LogFile log(Value::string(dir.file("held")));
    EXPECT_TRUE(log.Log2File());
    EXPECT_EQ(faulty.operations(), 10);                 // ten attempts to open
    EXPECT_FALSE(log.DebugMsg(Value::string("lost")));  // still held: the line is dropped
  }
  LogFile log(Value::string(dir.file("held")));
  EXPECT_TRUE(log.DebugMsg(Value::string("later")));
  EXPECT_EQ(dir.read("held.log"), "later\r\n");
}

// A text of another type is written as its text form, to the file or to the debugger output.
TEST(LogFileProperties, TextOfAnotherTypeIsWrittenAsItsTextForm) {
  TempDir dir;
  struct Case {
    Value text;
    std::string line;
  } cases[] = {{Value::logic(true), ".T."}, {Value(), "NIL"}};
  LogFile log(Value::string(dir.file("v")));
  std::string expected;
  for (const Case& c : cases) {
    EXPECT_TRUE(log.DebugMsg(c.text)) << c.line;
    expected += c.line + "\r\n";
  }
  EXPECT_EQ(dir.read("v.log"), expected);
  log.Log2File(Value::logic(false));
  DebugCapture debug;
  for (const Case& c : cases)
    EXPECT_TRUE(log.DebugMsg(c.text)) << c.line;
  EXPECT_EQ(debug.lines, (std::vector<std::string>{".T.", "NIL"}));
}

TEST(LogFileProperties, SettersAcceptOnlyTheirType) {
  TempDir dir;
  LogFile log(Value::string(dir.file("p")));
  const std::string name = log.FName();
  EXPECT_EQ(log.FName(Value::integer(3)), name);
  EXPECT_EQ(log.FName(Value()), name);
  EXPECT_EQ(log.FName(Value::string("other.log")), "other.log");
  EXPECT_EQ(log.BackupName(Value::logic(true)), "");
  EXPECT_EQ(log.BackupName(Value::string("b.bak")), "b.bak");
  EXPECT_TRUE(log.Log2File(Value::string("F")));
  EXPECT_FALSE(log.Log2File(Value::logic(false)));
  EXPECT_TRUE(log.Append(Value::integer(0)));
  EXPECT_FALSE(log.Append(Value::logic(false)));
}

TEST(LogFileDumpError, ReportLinesAndLabels) {
  TempDir dir;
  LogFile log(Value::string(dir.file("err")));
  log.Log2File(Value::logic(false));  // the report goes to the file all the same
  rt::ErrorInfo e;
  e.genCode = rt::kErrOpen;
  e.subCode = 1001;
  e.osCode = 2;
  e.operation = "OPEN";
  e.description = "file not found";
  EXPECT_EQ(&log.DumpError(e), &log);
  e.subCode = 5333;
  e.osCode = -1073741819;  // 0xC0000005
  log.DumpError(e);

  std::string text = dir.read("err.log");
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 2u * 30u);
  EXPECT_EQ(lines[0], "***********************ERROR********************************");
  EXPECT_EQ(lines[1], versionText());
  EXPECT_EQ(lines[3], " ");
  EXPECT_EQ(lines[4], "Error Object created:");
  EXPECT_EQ(lines[5], "--------------------");
  EXPECT_EQ(lines[6], "SubSystem       :BASE");
  EXPECT_EQ(lines[7], "SubCode         :      1001");
  EXPECT_EQ(lines[8], "GenCode         :Open error");
  EXPECT_EQ(lines[9], "OsCode          :         2");
  EXPECT_EQ(lines[10], "ArgType         :U");
  EXPECT_EQ(lines[18], "Operation       :OPEN");
  EXPECT_EQ(lines[19], "Description     :file not found");
  EXPECT_EQ(lines[29], "--------------------");
  EXPECT_EQ(lines[30 + 9], "ExceptionCode   :C0000005");
  EXPECT_EQ(lines[30 + 10], "ExceptionFlags  :00000000");
  EXPECT_EQ(lines[30 + 13], "ExceptionInfo   :");
}

// A log name that is not a regular file: the lines go to the debugger output, never block.
TEST(LogFilePrepare, ANameThatIsNotARegularFileSendsLinesToTheDebuggerOutput) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("d.log"));
  std::vector<std::string> names = {dir.file("d")};
  // A FIFO, where the system has one (an open of it for writing would wait for a reader).
  if (std::system(("mkfifo '" + dir.file("f.log") + "' 2>/dev/null").c_str()) == 0)
    names.push_back(dir.file("f"));
  for (const std::string& name : names) {
    for (bool append : {true, false}) {
      DebugCapture debug;
      LogFile log(Value::string(name), Value(), Value::logic(append));
      EXPECT_FALSE(log.Log2File()) << name;
      EXPECT_TRUE(log.DebugMsg(Value::string("riga")));
      EXPECT_EQ(debug.lines, std::vector<std::string>{"riga"});
      // Forced to the file, the line is refused with the reason, not written anywhere.
      log.Log2File(Value::logic(true));
      EXPECT_FALSE(log.DebugMsg(Value::string("forced")));
      ASSERT_EQ(debug.lines.size(), 2u);
      EXPECT_NE(debug.lines[1].find(log.FName()), std::string::npos) << debug.lines[1];
      EXPECT_NE(debug.lines[1].find("forced"), std::string::npos);
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("d.log")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("d.bak")));
}

TEST(LogAppend, AFragmentLeftAtTheEndIsClosedBeforeTheLine) {
  TempDir dir;
  dir.write("f.log", "whole\r\npart of a line whose writer died");
  LogFile log(Value::string(dir.file("f")));
  EXPECT_TRUE(log.DebugMsg(Value::string("next")));
  EXPECT_EQ(dir.read("f.log"), "whole\r\npart of a line whose writer died\r\nnext\r\n");
}

}  // namespace
}  // namespace px::logfile
