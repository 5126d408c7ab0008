// The command line of the updater: where the parameter text starts, how it splits, and
// what the split values decide.
#include "updater/cmdline.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "platform/runtime/system.h"
#include "tests/support/tempdir.h"
#include "updater/session.h"

namespace px::upd {
namespace {

using gui::ParameterRule;

struct LineCase {
  const char* line;
  ParameterRule rule;
  Parameters expected;
};

TEST(UpdaterCommandLine, ReadsTheFieldsOfACommandLine) {
  const LineCase cases[] = {
      // The example of a host's start.
      {"X:\\main\\upvesk.exe C:\\prog\\*140301*140722*t1*t2",
       ParameterRule::AfterExe,
       {"C:\\prog\\", "140301", "140722", "t1", "t2"}},
      // A quoted path: the closing quote is the separator character after ".exe".
      {"\"X:\\my main\\upvesk.exe\"C:\\prog\\*1*2*a*b",
       ParameterRule::AfterExe,
       {"C:\\prog\\", "1", "2", "a", "b"}},
      // Nothing after the path: every field empty.
      {"X:\\main\\upvesk.exe", ParameterRule::AfterExe, {}},
      {"X:\\main\\upvesk.exe ", ParameterRule::AfterExe, {}},
      // Capitals in the extension are not recognised: the text starts at the fifth
      // character of the line.
      {"X:\\main\\UPVESK.EXE C:\\prog\\*1*2*a*b",
       ParameterRule::AfterExe,
       {"ain\\UPVESK.EXE C:\\prog\\", "1", "2", "a", "b"}},
      {"abc", ParameterRule::AfterExe, {}},
      // The first ".exe" counts, even inside a directory name.
      {"X:\\a.exe\\upvesk.exe C:\\p\\*1*2*a*b",
       ParameterRule::AfterExe,
       {"upvesk.exe C:\\p\\", "1", "2", "a", "b"}},
      // Linux: after the program path and one blank.
      {"/opt/main/upvesk /home/prog/*140301*140722*t1*t2",
       ParameterRule::AfterProgramPath,
       {"/home/prog/", "140301", "140722", "t1", "t2"}},
      {"\"/opt/my main/upvesk\" /p/*1*2*a*b",
       ParameterRule::AfterProgramPath,
       {"/p/", "1", "2", "a", "b"}},
      {"/opt/main/upvesk", ParameterRule::AfterProgramPath, {}},
      {"\"/opt/unclosed quote", ParameterRule::AfterProgramPath, {}},
      {"", ParameterRule::AfterProgramPath, {}},
      {"", ParameterRule::AfterExe, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(splitParameters(parameterText(c.line, c.rule)), c.expected);
  }
}

TEST(UpdaterCommandLine, SplitsTheParameterText) {
  const std::pair<const char*, Parameters> cases[] = {
      {"a*b*c", {"a", "b", "", "", "c"}},
      {"a*b*c*d*e*f", {"a", "b", "c", "d", "f"}},  // a later middle field is dropped
      {"a*b*c*d*e*f*g*h", {"a", "b", "c", "d", "h"}},
      {"*b*c*d*e", {"", "b", "c", "d", "e"}},  // empty Loc
      {"a*b*c*d*", {"a", "b", "c", "d", ""}},  // a final "*" leaves TagB empty
      {"a*", {"a", "", "", "", ""}},
      {"*", {}},
      {"**", {}},
      {"abc", {"", "", "", "", "abc"}},  // no "*": all of it is TagB
      {"a**c*d*e", {"a", "", "c", "d", "e"}},
      {" C:\\p\\ * 1 *2*t 1*t2 ", {" C:\\p\\ ", " 1 ", "2", "t 1", "t2 "}},  // kept as passed
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(splitParameters(text), expected);
  }
}

TEST(UpdaterCommandLine, DecidesWhetherTheUpdateIsDue) {
  testing::TempDir main, loc, empty;
  loc.write("vesk.exe", "old");
  main.write("upvesk.log", "");
  std::string L = loc.path();
  struct Case {
    std::string loc, old, lic;
    Decision expected;
  };
  const Case cases[] = {
      {L, "140301", "140722", Decision::Due},
      {L, "", "1", Decision::Due},                // an empty Old counts as 0
      {L, "140722", "140722", Decision::NotDue},  // equal in value
      {L, "140722", "0140722", Decision::NotDue},
      {L, "140722", "140301", Decision::NotDue},
      {L, "b", "", Decision::NotDue},  // an empty Lic counts as 0
      {L, "140301", " 140722", Decision::Due},
      {L, "140301", "140722abc", Decision::Due},
      {L, "abc", "x", Decision::NotDue},
      {"", "1", "2", Decision::Invalid},
      {empty.path(), "1", "2", Decision::Invalid},  // a directory without files
      {loc.file("nothere") + rt::pathSeparator(), "1", "2", Decision::Invalid},
      // Loc equal to Main is not due; Main is lower case, so the same directory written
      // with capitals counts as different.
      {rt::lower(main.path()), "1", "2", Decision::NotDue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loc + "|" + c.old + "|" + c.lic);
    Session s{{c.loc, c.old, c.lic, "t1", "t2"}, rt::lower(main.path()), main.path()};
    EXPECT_EQ(decide(s), c.expected);
  }
}

TEST(UpdaterCommandLine, ARelativeLocIsLookedForInTheCurrentDirectory) {
  // 'a*b*c' with a file "afile" where the program runs: Loc 'a' matches it, so the
  // parameters are valid, and the update is not due (no Lic).
  testing::TempDir here, main;
  here.write("afile", "x");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(here.path());
  Session s = readSession({"/opt/main/upvesk a*b*c", main.path(), ParameterRule::AfterProgramPath});
  EXPECT_EQ(decide(s), Decision::NotDue);
  s.p.loc = "b";
  EXPECT_EQ(decide(s), Decision::Invalid);
  std::filesystem::current_path(before);
}

TEST(UpdaterCommandLine, LocIsComparedWithMainAsText) {
  // The updater's own directory, named with a capital: Main is its lower-case text, so
  // Loc written as the directory is named counts as different, and the update is due.
  testing::TempDir top;
  std::filesystem::create_directories(top.file("Prog/sub"));
  top.write("Prog/vesk.exe", "old");
  top.write("Prog/sub/vesk.exe", "old");
  std::string named = top.path() + "Prog" + rt::pathSeparator();
  Session s{{named, "1", "2", "", ""}, rt::lower(named), named};
  EXPECT_EQ(decide(s), Decision::Due);
  s.p.loc = rt::lower(named);
  EXPECT_EQ(decide(s),
            rt::fileSystem().exists(s.p.loc + "*") ? Decision::NotDue : Decision::Invalid);
  // A subdirectory of Main is another directory.
  s.p.loc = named + "sub" + rt::pathSeparator();
  s.main = named;
  EXPECT_EQ(decide(s), Decision::Due);
}

TEST(UpdaterCommandLine, MainIsTheProgramDirectoryInLowerCase) {
  Session s = readSession(
      {"X:\\Main\\upvesk.exe C:\\Prog\\*1*2*a*b", "X:\\Main\\", ParameterRule::AfterExe});
  EXPECT_EQ(s.main, "x:\\main\\");
  EXPECT_EQ(s.mainDir, "X:\\Main\\");  // where its files are read and its log written
  EXPECT_EQ(s.p.loc, "C:\\Prog\\");
}

}  // namespace
}  // namespace px::upd
