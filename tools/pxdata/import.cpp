// pxdata import <dir> <table> <file.csv> [--quiet]: two passes over the file, the first
// converts and checks every row, the second appends them; a bad row adds nothing.
#include <charconv>
#include <cstdio>

#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {
namespace {

using px::rt::Value;
using px::table::dbf::Field;

// The CSV rows of a file: fields separated by sep, values optionally quoted with "
// (a doubled "" inside), a quoted value may hold line ends.
class CsvReader {
 public:
  explicit CsvReader(px::rt::File& f) : lines_(f) {}
  // The next row; false at the end. line() is the line number where the row began.
  bool next(std::vector<std::string>& row, std::string& error) {
    std::string text;
    do {
      if (!lines_.readLine(text)) return false;
      ++line_;
    } while (text.empty());
    start_ = line_;
    if (sep_ == 0) sep_ = text.find(';') != std::string::npos ? ';' : ',';
    row.assign(1, "");
    bool quoted = false;
    for (size_t i = 0;; ++i) {
      if (i == text.size()) {
        if (!quoted) return true;
        std::string more;
        if (!lines_.readLine(more)) {
          error = "a quoted value opened on line " + std::to_string(start_) + " is not closed";
          return false;
        }
        ++line_;
        row.back() += "\r\n";
        text = std::move(more);
        i = static_cast<size_t>(-1);
        continue;
      }
      char c = text[i];
      if (quoted) {
        if (c != '"')
          row.back() += c;
        else if (i + 1 < text.size() && text[i + 1] == '"')
          row.back() += '"', ++i;
        else
          quoted = false;
      } else if (c == '"') {
        quoted = true;
      } else if (c == sep_) {
        row.emplace_back();
      } else {
        row.back() += c;
      }
    }
  }
  size_t line() const { return start_; }
  char separator() const { return sep_; }

 private:
  px::rt::LineReader lines_;
  size_t line_ = 0, start_ = 0;
  char sep_ = 0;
};

bool toValue(const Field& f, std::string_view text, char sep, Value& out, std::string& why) {
  using namespace px::rt;
  std::string_view t = trimBlanks(text);
  switch (f.type) {
    case 'C':
      if (text.size() > f.length) {
        why = "value of " + f.name + " longer than its " + std::to_string(f.length) + " characters";
        return false;
      }
      out = Value::string(std::string(text));
      return true;
    case 'N': {
      std::string s(t);
      if (sep == ';')
        for (char& c : s)
          if (c == ',') c = '.';
      if (!s.empty() && s[0] == '+') s.erase(0, 1);
      double x = 0;
      auto r = std::from_chars(s.data(), s.data() + s.size(), x);
      if (!s.empty() && (r.ec != std::errc() || r.ptr != s.data() + s.size())) {
        why = f.name + " takes a number, not \"" + std::string(t) + "\"";
        return false;
      }
      out = Value::number(x);
      return true;
    }
    case 'D': {
      if (t.empty()) {
        out = Value::date(Date{});
        return true;
      }
      int y = 0, m = 0, d = 0;
      auto digits = [&](size_t from, size_t n, int& v) {
        if (from + n > t.size()) return false;
        auto r = std::from_chars(t.data() + from, t.data() + from + n, v);
        return r.ec == std::errc() && r.ptr == t.data() + from + n;
      };
      bool ok = false;
      if (t.size() == 8)
        ok = digits(0, 4, y) && digits(4, 2, m) && digits(6, 2, d);
      else if (t.size() == 10 && t[4] == '-' && t[7] == '-')
        ok = digits(0, 4, y) && digits(5, 2, m) && digits(8, 2, d);
      else if (t.size() == 10 && t[2] == '/' && t[5] == '/')
        ok = digits(0, 2, d) && digits(3, 2, m) && digits(6, 4, y);
      Date date = ok ? Date::fromYmd(y, m, d) : Date{};
      if (date.empty() || date.ymd() != y * 10000 + m * 100 + d) {
        why = f.name + " takes a date (YYYYMMDD, YYYY-MM-DD or DD/MM/YYYY), not \"" +
              std::string(t) + "\"";
        return false;
      }
      out = Value::date(date);
      return true;
    }
    case 'L': {
      std::string u = upper(t);
      if (u.empty() || u == "F" || u == "N" || u == "0" || u == ".F.") {
        out = Value::logic(false);
      } else if (u == "T" || u == "Y" || u == "S" || u == "1" || u == ".T.") {
        out = Value::logic(true);
      } else {
        why = f.name + " takes a logic value (T/F, Y/N, S, 1/0), not \"" + std::string(t) + "\"";
        return false;
      }
      return true;
    }
    default:
      why = f.name + " of type " + std::string(1, f.type) + " cannot be imported";
      return false;
  }
}

}  // namespace

int runImport(const Args& a) {
  bool quiet = a.size() == 4 && a[3] == "--quiet";
  if (a.size() != 3 && !quiet) return usage("import");
  auto t = openTable(tablePath(a[0], a[1]), false);
  if (!t) return kFailed;
  if (t->readOnly()) return failure(t->text() + " cannot be written: " + t->readOnlyReason());
  const std::string& csv = a[2];
  const auto& fields = t->dbf().fields();
  std::vector<int> columns;  // the field of each column
  uint64_t rows = 0;
  // First pass: the header names fields, every value converts and fits.
  {
    auto f = px::rt::fileSystem().open(csv, px::rt::OpenOptions{});
    if (!f) return failure("cannot read " + csv);
    CsvReader in(*f);
    std::vector<std::string> row;
    std::string error;
    if (!in.next(row, error)) return failure(csv + ": " + (error.empty() ? "empty file" : error));
    for (const std::string& name : row) {
      int i = t->dbf().findField(name);
      if (i < 0) return failure(csv + ": " + t->text() + " has no field " + name);
      for (int c : columns)
        if (c == i) return failure(csv + ": field " + name + " named twice");
      columns.push_back(i);
    }
    std::vector<uint8_t> scratch = t->dbf().blankRecord();
    while (in.next(row, error)) {
      ++rows;
      std::string where = csv + ", line " + std::to_string(in.line()) + ": ";
      if (row.size() != columns.size())
        return failure(where + std::to_string(row.size()) + " values for " +
                       std::to_string(columns.size()) + " fields");
      for (size_t c = 0; c < columns.size(); ++c) {
        const Field& fd = fields[columns[c]];
        Value v;
        std::string why;
        if (!toValue(fd, row[c], in.separator(), v, why) ||
            !px::table::dbf::valueToField(fd, scratch.data(), v, why))
          return failure(where + why);
      }
    }
    if (!error.empty()) return failure(csv + ": " + error);
  }
  // Second pass: append.
  auto f = px::rt::fileSystem().open(csv, px::rt::OpenOptions{});
  if (!f) return failure("cannot read " + csv);
  CsvReader in(*f);
  std::vector<std::string> row;
  std::string error;
  in.next(row, error);
  Progress progress("importing " + t->text(), quiet ? 0 : rows);
  uint64_t done = 0;
  while (in.next(row, error)) {
    if (!t->append())
      return failure("stopped after " + std::to_string(done) + " of " + std::to_string(rows) +
                     " rows: no record can be added to " + t->text());
    for (size_t c = 0; c < columns.size(); ++c) {
      Value v;
      std::string why;
      toValue(fields[columns[c]], row[c], in.separator(), v, why);
      t->fieldPut(fields[columns[c]].name, v);
    }
    progress.step(++done);
  }
  t->commit();
  t->close();
  std::printf("%s: %llu rows imported\n", tablePath(a[0], a[1]).c_str(),
              static_cast<unsigned long long>(done));
  return kOk;
}

}  // namespace pxdata
