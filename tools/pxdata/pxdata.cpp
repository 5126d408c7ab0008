// pxdata: the data directory's tool.
//   pxdata create <dir> [--sample]   creates the six tables, empty or with sample rows
//   pxdata dump <dir> <table> [tag]  prints the live records, in the order of tag if given
#include <cstdio>
#include <string>
#include <vector>

#include "platform/runtime/numtext.h"
#include "platform/runtime/system.h"
#include "platform/table/dbf/datadir.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: pxdata create <dir> [--sample]\n"
               "       pxdata dump <dir> <table> [tag]\n");
  return 2;
}

// An empty dir stays empty, so the table is then looked for relative to the current directory.
std::string withSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += px::rt::pathSeparator();
  return dir;
}

int dump(const std::string& dir, const std::string& table, const std::string& tag) {
  using namespace px;
  // The table name is lowered, so "IVA" opens iva.dbf in dir.
  auto t = table::dbf::DbfTable::open(withSeparator(dir) + rt::lower(table) + ".dbf", true);
  // setOrder is tried only for a non-empty tag; when it refuses, the tool exits with 1 before
  // printing any line.
  if (!tag.empty() && !t->setOrder(tag)) {
    std::fprintf(stderr, "pxdata: %s has no tag %s\n", t->text().c_str(), tag.c_str());
    return 1;
  }
  const auto& fields = t->dbf().fields();
  std::string head = "RECNO";
  for (const auto& f : fields)
    head += "|" + f.name;
  std::printf("%s\n", head.c_str());
  // The walk follows the order setOrder set when a tag was given.
  for (t->goTop(); !t->eof(); t->skip()) {
    std::string line = std::to_string(t->recNo());
    for (const auto& f : fields) {
      rt::Value v = t->fieldGet(f.name);
      line += "|";
      if (v.type() == rt::Type::Date) {
        int32_t ymd = v.asDate().ymd();
        // A date whose ymd is 0 prints as an empty column.
        line += ymd ? std::to_string(ymd) : "";
      } else if (v.isLogic()) {
        line += v.asLogic() ? "T" : "F";
      } else {
        line += rt::toText(v);
      }
    }
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  try {
    // create takes two or three arguments, and a third one must be "--sample".
    if (a.size() >= 2 && a[0] == "create" && a.size() <= 3) {
      bool sample = a.size() == 3 && a[2] == "--sample";
      if (a.size() == 3 && !sample) return usage();
      px::table::createDataDirectory(a[1], sample);
      return 0;
    }
    // A missing tag is passed as "", so dump keeps the table's own order.
    if (a.size() >= 3 && a.size() <= 4 && a[0] == "dump")
      return dump(a[1], a[2], a.size() == 4 ? a[3] : "");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pxdata: %s\n", e.what());
    return 1;
  }
  // Every other command line ends here with status 2.
  return usage();
}
