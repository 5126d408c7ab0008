// What the commands of pxdata share: messages, table paths and opening, the progress bar.
#include <cstdio>

#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "platform/runtime/system.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {

int failure(const std::string& text) {
  std::fprintf(stderr, "pxdata: %s\n", text.c_str());
  return kFailed;
}

int usage(const char* command) {
  for (const Command& c : commands())
    if (std::string(c.name) == command)
      std::fprintf(stderr, "usage: pxdata %s %s\n(pxdata --help describes every command)\n", c.name,
                   c.synopsis);
  return kUsage;
}

namespace {
bool endsWithDbf(const std::string& s) {
  return s.size() > 4 && px::rt::lower(s.substr(s.size() - 4)) == ".dbf";
}
}  // namespace

std::string tablePath(const std::string& dir, const std::string& table) {
  if (table.empty() && endsWithDbf(dir)) return dir;
  std::string d = dir;
  if (!d.empty() && d.back() != '/' && d.back() != '\\') d += px::rt::pathSeparator();
  return d + px::rt::lower(table) + ".dbf";
}

std::unique_ptr<px::table::dbf::DbfTable> openTable(const std::string& path, bool readOnly) {
  auto& fs = px::rt::fileSystem();
  if (!fs.exists(path)) {
    size_t slash = path.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (!fs.isDirectory(dir))
      failure("no directory " + dir);
    else
      failure("no table " + path);
    return nullptr;
  }
  try {
    return px::table::dbf::DbfTable::open(path, readOnly);
  } catch (const std::exception& e) {
    failure(path + " cannot be opened: " + e.what());
    return nullptr;
  }
}

Progress::Progress(std::string label, uint64_t total, uint64_t threshold)
    : label_(std::move(label)), total_(total), shown_(total >= threshold) {}

Progress::~Progress() {
  if (shown_ && percent_ >= 0) std::fprintf(stderr, "\n");
}

void Progress::step(uint64_t done) {
  if (!shown_ || total_ == 0) return;
  int p = static_cast<int>(done * 100 / total_);
  if (p == percent_) return;
  percent_ = p;
  constexpr int kWidth = 40;
  std::string bar(static_cast<size_t>(p * kWidth / 100), '#');
  bar.resize(kWidth, '.');
  std::fprintf(stderr, "\r%s [%s] %3d%% %llu/%llu", label_.c_str(), bar.c_str(), p,
               static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_));
  std::fflush(stderr);
}

}  // namespace pxdata
