// pxdata dump <dir> <table> [tag] [--csv], or pxdata dump <file.dbf> [tag] [--csv]
#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {
namespace {

using px::table::dbf::Field;

// A field of a record as import reads it back: the stored text of C (trailing blanks
// aside), N, F and D fields; T or F for a logic value; empty for a blank number, date or
// logic value, which import leaves blank.
std::string csvValue(const Field& f, const std::vector<uint8_t>& record,
                     px::table::dbf::DbfTable& t) {
  std::string raw(reinterpret_cast<const char*>(record.data()) + f.offset, f.length);
  switch (f.type) {
    case 'C':
      return std::string(px::rt::trimRight(raw));
    case 'N':
    case 'F':
    case 'D':
      return std::string(px::rt::trimBlanks(raw));
    case 'L': {
      char c = raw.empty() ? ' ' : raw[0];
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return "T";
      if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return "F";
      return "";
    }
    default:  // types import cannot write: shown as dump shows them
      return px::rt::toText(t.fieldGet(f.name));
  }
}

std::string quoted(const std::string& v) {
  if (v.find_first_of(",;\"\r\n") == std::string::npos && (v.empty() || v[0] != ' ')) return v;
  std::string q = "\"";
  for (char c : v) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

}  // namespace

int runDump(const Args& args) {
  using namespace px;
  Parsed a;
  if (!parse("dump", args, a)) return kUsage;
  const Args& o = a.operands;
  const bool csv = a.has("csv");
  // <dir> <table> [tag], or <file.dbf> [tag].
  const bool file = !o.empty() && namesDbf(o[0]) && !rt::fileSystem().isDirectory(o[0]);
  const size_t named = file ? 1 : 2;
  if (o.size() < named || o.size() > named + 1) return usage("dump");
  std::string table, tag;
  if (!file && !operand(o[1], "table name", table)) return kUsage;
  if (o.size() == named + 1 && !operand(o[named], "tag name", tag)) return kUsage;
  if (!file && !needDirectory(o[0])) return kNotFound;
  const std::string path = file ? o[0] : tablePath(o[0], table);
  int status = kOk;
  auto t = openTable(path, true, status);
  if (!t) return status;
  if (!tag.empty() && !t->setOrder(tag))
    return pathFailure(path, "no tag " + tag + " in its index", kNotFound);
  const auto& fields = t->dbf().fields();
  std::string head = csv ? "" : "RECNO";
  for (const auto& f : fields)
    head += (head.empty() ? "" : csv ? "," : "|") + f.name;
  print("%s\n", head.c_str());
  std::vector<uint8_t> record;
  for (t->goTop(); !t->eof(); t->skip()) {
    std::string line = csv ? "" : std::to_string(t->recNo());
    if (csv && !t->dbf().readRecord(t->recNo(), record))
      return pathFailure(path, "record " + std::to_string(t->recNo()) + " cannot be read");
    for (size_t i = 0; i < fields.size(); ++i) {
      const auto& f = fields[i];
      if (csv) {
        if (i) line += ",";
        line += quoted(csvValue(f, record, *t));
        continue;
      }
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
    print("%s\n", line.c_str());
  }
  return kOk;
}

}  // namespace pxdata
