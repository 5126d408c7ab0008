// pxdata dump <dir> <table> [tag]
#include <cstdio>

#include "platform/runtime/numtext.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {

int runDump(const Args& a) {
  using namespace px;
  if (a.size() < 2 || a.size() > 3) return usage("dump");
  auto t = openTable(tablePath(a[0], a[1]), true);
  if (!t) return kFailed;
  if (a.size() == 3 && !t->setOrder(a[2])) return failure(t->text() + " has no tag " + a[2]);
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
