// What the commands of pxdata share: output in the terminal's character set, messages that
// name their path, the options, table paths and opening, the progress bar.
#include <cstdarg>
#include <cstdio>

#include "platform/runtime/console.h"
#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "platform/runtime/system.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {
namespace {

// unshown adds up across every emit until noteUnshown reports it and sets it back to zero.
size_t unshown = 0;   // characters the terminal could not show
// openTable sets current only on success, and reportTableError uses it to name the path in its
// messages.
std::string current;  // the table a command works on

void emit(std::FILE* stream, const std::string& text) {
  // writeText answers how many characters it could not show in the terminal's character set.
  unshown += px::rt::writeText(stream, text);
}

// Linear search over the command table; nullptr for an unknown name, and then usage prints no
// synopsis.
const Command* find(const char* name) {
  for (const Command& c : commands())
    if (std::string(c.name) == name) return &c;
  return nullptr;
}

}  // namespace

// The text is formatted into a 512-byte buffer first, and vsnprintf answers the full length it
// needs. A 600-character result gives n=600: the string is sized to 601 for the terminating NUL,
// formatted again, then cut to 600. A negative n prints nothing.
void print(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  // The second pass needs its own copy, because the first vsnprintf has already consumed args.
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string text;
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else if (n > 0) {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(n));
  }
  va_end(again);
  emit(stdout, text);
}

int failure(const std::string& text) {
  // Flushing stdout first keeps the error after the output that came before it when both streams
  // reach the same terminal.
  std::fflush(stdout);
  emit(stderr, "pxdata: " + text + "\n");
  return kFailed;
}

// The message goes out through failure, but the caller gets the status it passed, not failure's
// kFailed.
int pathFailure(const std::string& path, const std::string& why, int status) {
  failure(shown(path) + ": " + why);
  return status;
}

const std::string& currentPath() {
  return current;
}

// An osCode of 0 adds no system error text.
void reportTableError(const std::string& text, int osCode) {
  std::string why = osCode ? text + " (" + px::rt::osErrorText(osCode) + ")" : text;
  if (current.empty())
    failure(why);
  else
    pathFailure(current, why);
}

void warning(const std::string& text) {
  std::fflush(stdout);
  emit(stderr, "pxdata: warning: " + text + "\n");
}

int usage(const char* command, const std::string& text) {
  if (!text.empty()) failure(text);
  if (const Command* c = find(command))
    emit(stderr, std::string("usage: pxdata ") + c->name + " " + c->synopsis + "\n(pxdata " +
                     c->name + " --help describes it)\n");
  return kUsage;
}

void noteUnshown() {
  if (unshown == 0) return;
  std::fflush(stdout);
  std::string charset = px::rt::outputCharsetName(stdout);
  emit(stderr, "pxdata: note: " + std::to_string(unshown) +
                   " characters shown as '?': the terminal's character set (" + charset +
                   ") has no place for them; --cp1252 prints the bytes as stored\n");
  unshown = 0;
}

// Arguments that do not start with '-', a lone "-", and everything after "--" are operands. Each
// option's value is stored under its long name, empty for a flag, and a repeated option keeps its
// last value. For one that takes a value, "-n5", "--name=5" and "--name 5" all store "5".
bool parse(const char* command, const Args& args, Parsed& out) {
  const Command* c = find(command);
  out = Parsed{};
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnd || a.size() < 2 || a[0] != '-') {
      out.operands.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnd = true;
      continue;
    }
    const Option* opt = nullptr;
    std::string value;
    bool inlineValue = false;
    if (a[1] == '-') {  // --name, --name=value
      size_t eq = a.find('=');
      std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      for (const Option& o : c->options)
        if (name == o.name) opt = &o;
      // The comma lets usage print its message and the function still answer false.
      if (!opt) return usage(command, "no option --" + name + " for " + command), false;
      if (eq != std::string::npos) {
        if (!opt->takesValue) return usage(command, "--" + name + " takes no value"), false;
        value = a.substr(eq + 1);
        inlineValue = true;
      }
    } else {  // -n, -n5
      for (const Option& o : c->options)
        if (o.letter && a[1] == o.letter) opt = &o;
      if (!opt) return usage(command, "no option " + a.substr(0, 2) + " for " + command), false;
      if (a.size() > 2) {
        if (!opt->takesValue) return usage(command, a.substr(0, 2) + " takes no value"), false;
        value = a.substr(2);
        inlineValue = true;
      }
    }
    // The next argument is taken as the value even when it starts with '-'.
    if (opt->takesValue && !inlineValue) {
      if (i + 1 >= args.size())
        return usage(command, "--" + std::string(opt->name) + " needs a value"), false;
      value = args[++i];
    }
    out.options[opt->name] = value;
  }
  return true;
}

// On failure of the conversion to Windows-1252, the absolute path is shown as it is.
std::string shown(const std::string& path) {
  std::string full = px::rt::absolutePath(path), out;
  return px::rt::argumentToCp1252(full, out) ? out : full;
}

bool operand(const std::string& arg, const char* what, std::string& out) {
  std::string why;
  if (px::rt::argumentToCp1252(arg, out, &why)) return true;
  // Said in the terminal's own character set, as the argument was typed.
  std::fflush(stdout);
  std::fprintf(stderr,
               "pxdata: the %s '%s' cannot be written in Windows-1252, as the tables hold it: %s\n",
               what, arg.c_str(), why.c_str());
  return false;
}

// There must be at least one character before the extension, and the test ignores case, so "A.DBF"
// counts but ".dbf" does not.
bool namesDbf(const std::string& s) {
  return s.size() > 4 && px::rt::lower(s.substr(s.size() - 4)) == ".dbf";
}

// Called with an empty table and a path naming a .dbf, it answers that path itself. Otherwise it
// adds a separator when none ends dir, and lowers the table name: ("data", "IVA") gives data, a
// separator, then iva.dbf.
std::string tablePath(const std::string& dir, const std::string& table) {
  if (table.empty() && namesDbf(dir)) return dir;
  std::string d = dir;
  if (!d.empty() && d.back() != '/' && d.back() != '\\') d += px::rt::pathSeparator();
  return d + px::rt::lower(table) + ".dbf";
}

// The failure is printed here, so callers only turn false into a status.
bool needDirectory(const std::string& dir) {
  auto& fs = px::rt::fileSystem();
  if (fs.isDirectory(dir)) return true;
  if (fs.exists(dir))
    pathFailure(dir, "a file, not a directory");
  else
    missing(dir, "directory");
  return false;
}

// Trailing separators are stripped to find the parent, which keeps its own trailing separator:
// "a/b/c.dbf" gives "a/b/", and "." when there is no separator. The message then names the deepest
// cause: the path is a directory, the parent is a file, the parent is missing, or only the path is
// missing.
int missing(const std::string& path, const char* kind) {
  auto& fs = px::rt::fileSystem();
  std::string p = path;
  while (p.size() > 1 && (p.back() == '/' || p.back() == '\\'))
    p.pop_back();
  size_t slash = p.find_last_of("/\\");
  std::string parent = slash == std::string::npos ? "." : p.substr(0, slash + 1);
  if (std::string(kind) != "directory" && fs.isDirectory(path))
    return pathFailure(path, std::string("a directory, not a ") + kind, kNotFound);
  if (!fs.isDirectory(parent)) {
    if (fs.exists(parent.substr(0, parent.size() - 1)))
      return pathFailure(parent.substr(0, parent.size() - 1), "a file, not a directory", kNotFound);
    return pathFailure(
        path, std::string("no such ") + kind + " (no directory " + shown(parent) + ")", kNotFound);
  }
  return pathFailure(path, std::string("no such ") + kind, kNotFound);
}

std::unique_ptr<px::table::dbf::DbfTable> openTable(const std::string& path, bool readOnly,
                                                    int& status) {
  auto& fs = px::rt::fileSystem();
  // status is preset before each stage, so every nullptr return carries it: kNotFound before the
  // existence test, kFailed after it.
  status = kNotFound;
  if (!fs.exists(path)) {
    missing(path, "table");
    return nullptr;
  }
  status = kFailed;
  try {
    auto t = px::table::dbf::DbfTable::open(path, {.readOnly = readOnly});
    current = path;
    return t;
  } catch (const std::exception& e) {
    std::string why = e.what();
    // The table layer names the file it tried; the reason is what follows it.
    const std::string full = path + ": ";
    // pathFailure puts the path in front again, so the "path: " the exception starts with is
    // removed to avoid naming it twice.
    if (why.compare(0, full.size(), full) == 0) why.erase(0, full.size());
    pathFailure(path, "cannot be opened: " + why);
    return nullptr;
  }
}

// The bar is drawn only when total reaches the threshold.
Progress::Progress(std::string label, uint64_t total, uint64_t threshold)
    : label_(std::move(label)), total_(total), shown_(total >= threshold) {}

Progress::~Progress() {
  // The final newline ends the bar's line only when a step actually drew a percentage.
  if (shown_ && percent_ >= 0) std::fprintf(stderr, "\n");
}

void Progress::step(uint64_t done) {
  if (!shown_ || total_ == 0) return;
  // The bar is redrawn only when the whole percentage changes: 250 of 1000 gives 25, with 10 '#'
  // and 30 '.'. The leading \r rewrites the same line. A total of zero draws nothing.
  int p = static_cast<int>(done * 100 / total_);
  if (p == percent_) return;
  percent_ = p;
  constexpr int kWidth = 40;
  std::string bar(static_cast<size_t>(p * kWidth / 100), '#');
  bar.resize(kWidth, '.');
  char line[160];
  std::snprintf(line, sizeof line, "\r%s [%s] %3d%% %llu/%llu", label_.c_str(), bar.c_str(), p,
                static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_));
  emit(stderr, line);
  std::fflush(stderr);
}

}  // namespace pxdata
