// The release manifest: which row a release number chooses.
#include "updater/manifest.h"

#include <gtest/gtest.h>

namespace px::upd {
namespace {

// Each case gives the release text, the label expected, the length of the file list and its last
// file; every row starts with vesk.exe.
TEST(UpdaterManifest, ChoosesTheRowOfTheReleaseNumber) {
  struct Case {
    const char* lic;
    const char* label;
    size_t files;
    const char* last;
  };
  // The cases sit on and just past each bound: 110628 stays in row 1 while 110628.5 moves to row
  // 2. Leading blanks, a leading zero or a minus sign change only the value, never the fallback
  // label.
  const Case cases[] = {
      {"0", "110608", 20, "rp18.dbf"},
      {"", "110608", 20, "rp18.dbf"},  // no number: 0
      {"110610", "110608", 20, "rp18.dbf"},
      {"110628", "110608", 20, "rp18.dbf"},
      {"110628.5", "110919", 1, "vesk.exe"},
      {"110629", "110919", 1, "vesk.exe"},
      {"110919", "110919", 1, "vesk.exe"},
      {"111022", "111022", 2, "netrun.dll"},
      {"120414", "120414", 3, "rp01.dbf"},
      {"130108", "130108", 6, "PelMarx.dll"},
      {"130221", "130221", 2, "rp17.dbf"},
      {"130515", "130515", 5, "PelMarx.DLL"},
      {"  140722", "140722", 2, "PelMarx.DLL"},
      {"140723", "140723", 1, "vesk.exe"},  // past the table: the number is its own label
      {"0999999", "0999999", 1, "vesk.exe"},
      {"-5", "110608", 20, "rp18.dbf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lic);
    Release r = chooseRelease(c.lic);
    EXPECT_EQ(r.label, c.label);
    // ASSERT stops a case of the wrong size before front() and back() are read.
    ASSERT_EQ(r.files.size(), c.files);
    EXPECT_EQ(r.files.front(), "vesk.exe");
    EXPECT_EQ(r.files.back(), c.last);
  }
}

// The names come back with the capitals of the table, and the targets are made under those exact
// names.
TEST(UpdaterManifest, KeepsTheCapitalsOfTheFileNames) {
  EXPECT_EQ(
      chooseRelease("130515").files,
      (std::vector<std::string>{"vesk.exe", "Zadoc.DLL", "RP17.DBF", "Rp04.DBF", "PelMarx.DLL"}));
  EXPECT_EQ(chooseRelease("130108").files,
            (std::vector<std::string>{"vesk.exe", "tzq.vbs", "qlx.bat", "conop.dbf", "rp02.dbf",
                                      "PelMarx.dll"}));
}

}  // namespace
}  // namespace px::upd
