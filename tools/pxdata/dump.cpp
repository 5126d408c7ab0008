// pxdata dump <dir> <table> [tag], or pxdata dump <file.dbf> [tag]
#include <cstdio>

#include "platform/runtime/numtext.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {

int runDump(const Args& a) {
  using namespace px;
  // <dir> <table> [tag], or <file.dbf> [tag].
  const bool file = !a.empty() && tablePath(a[0], "") == a[0];
  const size_t named = file ? 1 : 2;
  if (a.size() < named || a.size() > named + 1) return usage("dump");
  auto t = openTable(tablePath(a[0], file ? "" : a[1]), true);
  if (!t) return kFailed;
  if (a.size() == named + 1 && !t->setOrder(a[named]))
    return failure(t->text() + " has no tag " + a[named]);
  const auto& fields = t->dbf().fields();
  std::string head = "RECNO";
  for (const auto& f : fields)
    head += "|" + f.name;
  std::printf("%s\n", head.c_str());
  for (t->goTop(); !t->eof(); t->skip()) {
    std::string line = std::to_string(t->recNo());
    for (const auto& f : fields) {
      rt::Value v = t->fieldGet(f.name);
      line += "|";
      if (v.type() == rt::Type::Date) {
        int32_t ymd = v.asDate().ymd();
        line += ymd ? std::to_string(ymd) : "";
      } else if (f.type == 'N' || f.type == 'F' || f.type == 'Y') {
        line += rt::strNumber(v.asNumber(), f.type == 'Y' ? 4 : f.decimals);
      } else if (v.isLogic()) {
        line += v.asLogic() ? "T" : "F";
      } else {
        line += rt::toText(v);
      }
    }
    std::printf("%s\n", line.c_str());
  }
  return kOk;
}

}  // namespace pxdata
