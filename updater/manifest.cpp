/*
 * Maps a release number to the files to copy. The number's value is compared with each row's
 * inclusive upper bound from the top, and the first row it does not exceed gives the label and the
 * file list. A value above every bound falls to a release of vesk.exe alone, labelled with the
 * text as passed.
 */
#include "updater/manifest.h"

#include "platform/runtime/numtext.h"

namespace px::upd {
namespace {

struct Row {
  double bound;
  const char* label;
  std::vector<std::string> files;
};

// Built on the first call and kept; the rows must stay in rising order of bound, since the search
// stops at the first bound not below the value.
const std::vector<Row>& rows() {
  // Row 1's label reads 110608 while its bound is 110628: the label is what the log has
  // always shown for that release.
  static const std::vector<Row> table = {
      {110628, "110608", {"vesk.exe", "pelmarx.dll", "rp01.dbf", "rp02.dbf", "rp03.dbf",
                          "rp04.dbf", "rp05.dbf",    "rp06.dbf", "rp07.dbf", "rp08.dbf",
                          "rp09.dbf", "rp10.dbf",    "rp11.dbf", "rp12.dbf", "rp13.dbf",
                          "rp14.dbf", "rp15.dbf",    "rp16.dbf", "rp17.dbf", "rp18.dbf"}},
      {110919, "110919", {"vesk.exe"}},
      {111022, "111022", {"vesk.exe", "netrun.dll"}},
      {120414, "120414", {"vesk.exe", "rp14.dbf", "rp01.dbf"}},
      {130108,
       "130108",
       {"vesk.exe", "tzq.vbs", "qlx.bat", "conop.dbf", "rp02.dbf", "PelMarx.dll"}},
      {130221, "130221", {"vesk.exe", "rp17.dbf"}},
      {130515, "130515", {"vesk.exe", "Zadoc.DLL", "RP17.DBF", "Rp04.DBF", "PelMarx.DLL"}},
      {140722, "140722", {"vesk.exe", "PelMarx.DLL"}},
  };
  return table;
}

}  // namespace

Release chooseRelease(std::string_view lic) {
  double value = rt::val(lic).asNumber();
  for (const Row& r : rows())
    if (value <= r.bound) return {r.label, r.files};
  // The label is the text as passed, not its value, so "0999999" stays "0999999".
  return {std::string(lic), {"vesk.exe"}};
}

}  // namespace px::upd
