// pxdata import <dir> <table> <file.csv> [--encoding=utf-8|cp1252] [--quiet]: a pass that
// tells the file's character set (unless named), one that converts and checks every row and
// looks for keys a tag holds twice, one that appends the rows; a bad row adds nothing.
#include <charconv>
#include <cstdio>
#include <map>

#include "platform/runtime/charset.h"
#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "platform/runtime/system.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {
namespace {

using px::rt::Value;
using px::table::dbf::Field;

// The CSV rows of a file: fields separated by sep, values optionally quoted with "
// (a doubled "" inside), a quoted value may hold line ends. Lines of a UTF-8 file are
// converted to Windows-1252.
class CsvReader {
 public:
  // The reader wraps f in a LineReader, and utf8 says whether each line is converted to
  // Windows-1252 before it is split. The separator stays open until the first row is read.
  CsvReader(px::rt::File& f, bool utf8) : lines_(f), utf8_(utf8) {}
  // The next row; false at the end (error empty) or on a line that cannot be read (error
  // says why). line() is the line number where the row began.
  bool next(std::vector<std::string>& row, std::string& error) {
    std::string text;
    // Blank lines between rows are skipped, so they never yield a row. start_ is taken after the
    // skip, so line() names the row's first non-blank line.
    do {
      if (!readLine(text, error)) return false;
    } while (text.empty());
    start_ = line_;
    // The separator is fixed once, from the first non-blank line (the header): ';' if that line
    // holds any semicolon, else ','. With the header "CODICE;PREZZO", a later "A1;12,5" splits
    // into "A1" and "12,5", leaving the comma for the decimal conversion.
    if (sep_ == 0) sep_ = text.find(';') != std::string::npos ? ';' : ',';
    // A row starts as one empty value and each separator adds one. So "a,,b" gives three values,
    // and "a," gives "a" and "".
    row.assign(1, "");
    // quoted holds from an opening quote to its closing quote. Quotes may open anywhere in a
    // value, and the text around them is joined, so `ab"c,d"e` gives `abc,de`.
    bool quoted = false;
    for (size_t i = 0;; ++i) {
      if (i == text.size()) {
        if (!quoted) return true;
        std::string more;
        // A failed read with an empty error is the end of the file. Inside quotes, that becomes an
        // error naming the line where the row began.
        if (!readLine(more, error)) {
          if (error.empty())
            error = "a quoted value opened on line " + std::to_string(start_) + " is not closed";
          return false;
        }
        // The break between the two lines is kept in the value as "\r\n".
        row.back() += "\r\n";
        text = std::move(more);
        // i is set to the largest size_t so that the loop's ++i wraps it to 0. Scanning then
        // resumes at the first character of the new line, with quoted still true.
        i = static_cast<size_t>(-1);
        continue;
      }
      char c = text[i];
      if (quoted) {
        // Inside quotes, a doubled "" adds one " and skips the second; a single " closes the
        // quote.
        if (c != '"')
          row.back() += c;
        else if (i + 1 < text.size() && text[i + 1] == '"')
          row.back() += '"', ++i;
        else
          quoted = false;
      } else if (c == '"') {
        quoted = true;
      } else if (c == sep_) {
        // A separator outside quotes starts a new empty value; inside quotes it is kept as text.
        row.emplace_back();
      } else {
        row.back() += c;
      }
    }
  }
  // line() is the 1-based line where the last row began; separator() is 0 until the first row has
  // been read.
  size_t line() const { return start_; }
  char separator() const { return sep_; }

 private:
  // Every line read is counted in line_, even one whose conversion is refused, so the error names
  // it. At the end of the file this returns false with error left empty.
  bool readLine(std::string& text, std::string& error) {
    if (!lines_.readLine(text)) return false;
    ++line_;
    if (!utf8_) return true;
    std::string converted;
    px::rt::Utf8Refusal r;
    // A refusal gives a 1-based column (r.at is 0-based) and one of two causes. Either the bytes
    // are not UTF-8, or the character has no place in Windows-1252.
    if (px::rt::utf8ToCp1252(text, converted, &r)) {
      text = std::move(converted);
      return true;
    }
    // The character by its number: the terminal may not show it either.
    error = "line " + std::to_string(line_) + ", column " + std::to_string(r.at + 1) + ": " +
            r.what.substr(0, r.what.find(" '")) +
            (r.what.find("not UTF-8") == std::string::npos
                 ? ", a character that Windows-1252 has no place for"
                 : " (use --encoding=cp1252 for a Windows-1252 file)");
    return false;
  }

  px::rt::LineReader lines_;
  bool utf8_;
  // Both counts start at 0. line_ counts the physical lines read so far; start_ is line_ at the
  // start of the current row.
  size_t line_ = 0, start_ = 0;
  char sep_ = 0;
};

// Whether the file reads as UTF-8: a byte-order mark, or characters past ASCII that all
// form UTF-8 (a Windows-1252 accent alone never does). Answers false on a read failure.
bool looksUtf8(px::rt::File& f, bool& utf8) {
  // The first line opening with a byte-order mark decides UTF-8 at once. The first line with
  // non-ASCII bytes that are not UTF-8 decides Windows-1252 at once. Otherwise the file is UTF-8
  // only if some non-ASCII line was seen, so an all-ASCII file is read as Windows-1252, where both
  // give the same bytes.
  px::rt::LineReader lines(f);
  std::string text;
  bool first = true, nonAscii = false;
  while (lines.readLine(text)) {
    if (first && text.compare(0, 3, "\xEF\xBB\xBF") == 0) return utf8 = true;
    first = false;
    if (!px::rt::hasNonAscii(text)) continue;
    if (!px::rt::isUtf8(text)) return utf8 = false, true;
    nonAscii = true;
  }
  utf8 = nonAscii;
  return true;
}

// The same conversion runs in both passes, so the append gets exactly the values the check
// accepted. An empty N, D or L value gives a nil Value, and the field keeps its blank bytes.
bool toValue(const Field& f, std::string_view text, char sep, Value& out, std::string& why) {
  using namespace px::rt;
  std::string_view t = trimBlanks(text);
  switch (f.type) {
    case 'C':
      // C values are not trimmed: the untrimmed text, after conversion to Windows-1252, is
      // measured. So "abc " is refused for a 3-character field.
      if (text.size() > f.length) {
        why = "value of " + f.name + " longer than its " + std::to_string(f.length) + " characters";
        return false;
      }
      out = Value::string(std::string(text));
      return true;
    case 'N': {
      if (t.empty()) {  // left blank, as dump --csv writes a blank number
        out = Value();
        return true;
      }
      std::string s(t);
      // With ';' as separator, a decimal comma is read as a point: "12,5" gives 12.5. With ',' a
      // quoted "12,5" is refused.
      if (sep == ';')
        for (char& c : s)
          if (c == ',') c = '.';
      if (!s.empty() && s[0] == '+') s.erase(0, 1);
      double x = 0;
      auto r = std::from_chars(s.data(), s.data() + s.size(), x);
      // The whole text must be consumed, so "12abc" and "1 2" are refused where from_chars stops
      // early.
      if (!s.empty() && (r.ec != std::errc() || r.ptr != s.data() + s.size())) {
        why = f.name + " takes a number, not \"" + std::string(t) + "\"";
        return false;
      }
      out = Value::number(x);
      return true;
    }
    case 'D': {
      if (t.empty()) {  // left blank
        out = Value();
        return true;
      }
      int y = 0, m = 0, d = 0;
      // Reads exactly n characters from position `from` as a decimal int; it fails when they run
      // past the end or do not all parse.
      auto digits = [&](size_t from, size_t n, int& v) {
        if (from + n > t.size()) return false;
        auto r = std::from_chars(t.data() + from, t.data() + from + n, v);
        return r.ec == std::errc() && r.ptr == t.data() + from + n;
      };
      bool ok = false;
      // The layout is chosen by length and separator positions. "20240315", "2024-03-15" and
      // "15/03/2024" all give y 2024, m 3, d 15.
      if (t.size() == 8)
        ok = digits(0, 4, y) && digits(4, 2, m) && digits(6, 2, d);
      else if (t.size() == 10 && t[4] == '-' && t[7] == '-')
        ok = digits(0, 4, y) && digits(5, 2, m) && digits(8, 2, d);
      else if (t.size() == 10 && t[2] == '/' && t[5] == '/')
        ok = digits(0, 2, d) && digits(3, 2, m) && digits(6, 4, y);
      // An impossible date such as 20240230 is refused. Either fromYmd gives an empty date, or its
      // ymd() differs from the digits as typed.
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
      // Compared in upper case, so "t", "y" and ".t." are accepted too.
      std::string u = upper(t);
      if (u.empty()) {  // left blank
        out = Value();
      } else if (u == "F" || u == "N" || u == "0" || u == ".F.") {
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

// The CSV is opened afresh for each pass: detection, check and append. The file must not change
// between passes. The row count from the check sets the progress bar's total.
int runImport(const Args& args) {
  Parsed a;
  if (!parse("import", args, a)) return kUsage;
  if (a.operands.size() != 3) return usage("import");
  const bool quiet = a.has("quiet");
  // Encoding names are compared in lower case. An empty name means the character set is told from
  // the bytes.
  std::string encoding = a.has("encoding") ? px::rt::lower(a.options["encoding"]) : "";
  if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8" && encoding != "cp1252" &&
      encoding != "windows-1252")
    return usage("import", "--encoding takes utf-8 or cp1252, not " + encoding);
  std::string table;
  if (!operand(a.operands[1], "table name", table)) return kUsage;
  const std::string path = tablePath(a.operands[0], table);
  const std::string& csv = a.operands[2];
  auto& fs = px::rt::fileSystem();
  // openCsv reports its own failure, as missing or unreadable, before returning null, so callers
  // only return kNotFound. The OS error is taken right after open, before exists() runs.
  auto openCsv = [&]() -> std::unique_ptr<px::rt::File> {
    auto f = fs.open(csv, px::rt::OpenOptions{});
    if (!f) {
      int err = px::rt::lastOsError();
      if (!fs.exists(csv))
        missing(csv, "file");
      else
        pathFailure(csv, "cannot be read: " + px::rt::osErrorText(err));
    }
    return f;
  };
  if (!needDirectory(a.operands[0])) return kNotFound;
  if (fs.isDirectory(csv)) return pathFailure(csv, "a directory, not a CSV file", kNotFound);
  if (!fs.exists(csv)) return missing(csv, "file");
  int status = kOk;
  // Opened with false where dump passes true; the table can still come back read-only, which is
  // refused next.
  auto t = openTable(path, false, status);
  if (!t) return status;
  if (t->readOnly()) return pathFailure(path, "cannot be written: " + t->readOnlyReason());
  // cp1252 and windows-1252 leave utf8 false. Only an unnamed encoding runs the detection pass.
  bool utf8 = encoding == "utf-8" || encoding == "utf8";
  if (encoding.empty()) {
    auto f = openCsv();
    if (!f) return kNotFound;
    if (!looksUtf8(*f, utf8)) return pathFailure(csv, "cannot be read");
  }
  const auto& fields = t->dbf().fields();
  // columns[c] is the index in fields of CSV column c. It is filled from the header, with each
  // field at most once.
  std::vector<int> columns;  // the field of each column
  uint64_t rows = 0;
  size_t duplicates = 0;
  // The warnings are held until every row has passed, so a refused import prints only its error.
  std::vector<std::string> warnings;  // said once every row is found sound
  // First pass: the header names fields, every value converts and fits; keys of the tags
  // met before, in the table or on an earlier line.
  {
    auto f = openCsv();
    if (!f) return kNotFound;
    CsvReader in(*f, utf8);
    std::vector<std::string> row;
    std::string error;
    if (!in.next(row, error))
      return pathFailure(csv, error.empty() ? "empty file (no line naming the fields)" : error);
    for (const std::string& name : row) {
      int i = t->dbf().findField(name);
      if (i < 0) return pathFailure(csv, "line 1: " + t->text() + " has no field " + name);
      for (int c : columns)
        if (c == i) return pathFailure(csv, "line 1: field " + name + " named twice");
      columns.push_back(i);
    }
    // The keys each tag holds now, with their record, then those of the rows.
    struct Seen {
      // Per tag: its name; whether its keys are binary (then they are not quoted in warnings);
      // each key known so far, mapped to where it was first met.
      std::string name;
      bool binary;
      std::map<std::string, std::string> keys;  // key -> where it is ("record 3", "line 5")
    };
    std::vector<Seen> tags;
    // Without a cdx index, tags stays empty and no duplicate keys are looked for.
    if (auto* cdx = t->cdx()) {
      std::vector<uint8_t> rec;
      for (size_t i = 0; i < cdx->tags().size(); ++i) {
        Seen s{cdx->tags()[i].name, cdx->tags()[i].binary, {}};
        // A tag that cannot be evaluated still gets an entry, so that tags[i] stays tag i, but it
        // is skipped both here and in the row checks.
        if (t->tagEvaluable(static_cast<int>(i))) {
          // beginRead and end bracket the walk. Entries whose record is deleted ('*') or cannot be
          // read are left out, so a key freed by deletion raises no warning.
          cdx->beginRead();
          cdx->forEach(static_cast<int>(i), [&](const px::table::dbf::IndexEntry& e) {
            if (t->dbf().readRecord(e.rec, rec) && rec[0] != '*')
              s.keys.emplace(e.key, "record " + std::to_string(e.rec) + " of the table");
            return true;
          });
          cdx->end();
        }
        tags.push_back(std::move(s));
      }
    }
    // Each row is built in a scratch record, as it would be stored, without touching the table.
    // Any failure returns before anything is appended.
    while (in.next(row, error)) {
      ++rows;
      std::string where = "line " + std::to_string(in.line()) + ": ";
      // A row needs exactly as many values as the header names; a trailing separator counts as one
      // more, empty value.
      if (row.size() != columns.size())
        return pathFailure(csv, where + std::to_string(row.size()) + " values for " +
                                    std::to_string(columns.size()) + " fields");
      // scratch starts as a blank record, so nil values and fields absent from the CSV keep the
      // blank bytes an append gives them.
      std::vector<uint8_t> scratch = t->dbf().blankRecord();
      for (size_t c = 0; c < columns.size(); ++c) {
        const Field& fd = fields[columns[c]];
        Value v;
        std::string why;
        if (!toValue(fd, row[c], in.separator(), v, why)) return pathFailure(csv, where + why);
        // valueToField checks that the value can be written into the field's bytes. This can
        // refuse what toValue accepted.
        if (!v.isNil() && !px::table::dbf::valueToField(fd, scratch.data(), v, why))
          return pathFailure(csv, where + fd.name + ": " + why);
      }
      for (size_t i = 0; i < tags.size(); ++i) {
        if (!t->tagEvaluable(static_cast<int>(i))) continue;
        // A row for which keyOf gives no key takes no part in the duplicate check.
        auto key = t->keyOf(static_cast<int>(i), scratch, 0);
        if (!key) continue;
        // When the key is already in the map, emplace fails and it->second names its first holder,
        // from the table or an earlier line. A duplicate warns; it does not refuse the row.
        auto [it, fresh] = tags[i].keys.emplace(*key, "line " + std::to_string(in.line()));
        if (fresh) continue;
        if (++duplicates <= 10) {
          std::string k = tags[i].binary ? "" : " '" + std::string(px::rt::trimRight(*key)) + "'";
          warnings.push_back(shown(csv) + ", " + where + "the key" + k + " of tag " + tags[i].name +
                             " is already held by " + it->second);
        }
      }
    }
    // Reading stopped on an error, such as a refused character or an unclosed quote, rather than
    // at the end of the file. Nothing has been added.
    if (!error.empty()) return pathFailure(csv, error);
    for (const std::string& w : warnings)
      warning(w);
    // With 14 duplicates, ten warnings are printed, then "4 more keys held twice (14 in all)".
    if (duplicates > 10)
      warning(std::to_string(duplicates - 10) + " more keys held twice (" +
              std::to_string(duplicates) + " in all)");
  }
  // Second pass: append.
  auto f = openCsv();
  if (!f) return kNotFound;
  // The file is reparsed with the same utf8 setting, and next() picks the separator again from the
  // header, which is read and dropped.
  CsvReader in(*f, utf8);
  std::vector<std::string> row;
  std::string error;
  in.next(row, error);
  // With --quiet the total is 0.
  Progress progress("importing " + t->text(), quiet ? 0 : rows);
  uint64_t done = 0;
  while (in.next(row, error)) {
    // Each row becomes a new record, filled through fieldPut. toValue's result goes unchecked,
    // since the first pass accepted this same text; nil values leave the field blank.
    if (!t->append())
      return pathFailure(path, "stopped after " + std::to_string(done) + " of " +
                                   std::to_string(rows) + " rows: no record can be added");
    for (size_t c = 0; c < columns.size(); ++c) {
      Value v;
      std::string why;
      toValue(fields[columns[c]], row[c], in.separator(), v, why);
      if (!v.isNil()) t->fieldPut(fields[columns[c]].name, v);
    }
    progress.step(++done);
  }
  // An error only now means the file no longer reads as it did in the check. The rows added so far
  // are reported.
  if (!error.empty())
    return pathFailure(csv, error + " (the file changed while importing: " + std::to_string(done) +
                                " rows added)");
  t->commit();
  t->close();
  // The report names the character set used, whether detected or given by --encoding.
  print("%s: %llu row%s imported (%s read as %s)%s\n", shown(path).c_str(),
        static_cast<unsigned long long>(done), done == 1 ? "" : "s", shown(csv).c_str(),
        utf8 ? "UTF-8" : "Windows-1252",
        duplicates ? "; see the warnings about keys held twice" : "");
  return kOk;
}

}  // namespace pxdata
