#include "updater/safecopy.h"

#include <vector>

#include "platform/runtime/files.h"

namespace px::upd {

std::string temporaryBeside(const std::string& target) {
  return target + ".upvesk-new";
}

namespace {

bool copyTo(rt::FileSystem& fs, const std::string& source, const std::string& temp) {
  auto in = fs.open(source, rt::OpenOptions::readOnly());
  if (!in) return false;
  int64_t size = in->size();
  if (size < 0) return false;
  rt::OpenOptions o = rt::OpenOptions::createNew();
  o.read = false;
  o.share = rt::Share::Exclusive;
  auto out = fs.open(temp, o);
  if (!out) return false;
  static constexpr size_t kChunk = size_t{1} << 20;
  std::vector<char> buf(kChunk);
  int64_t done = 0;
  while (done < size) {
    size_t want = static_cast<size_t>(std::min<int64_t>(size - done, kChunk));
    size_t got = in->read(buf.data(), want);
    if (got == 0) return false;  // the source ended early or could not be read
    if (out->write(buf.data(), got) != got) return false;
    done += static_cast<int64_t>(got);
  }
  return out->flush();
}

// A target that exists must be free to be replaced: another program holding it open
// without sharing, or a read-only target, fails here before anything is written.
bool replaceable(rt::FileSystem& fs, const std::string& target) {
  if (!fs.exists(target)) return true;
  rt::OpenOptions o = rt::OpenOptions::readWrite();
  o.share = rt::Share::Exclusive;
  return fs.open(target, o) != nullptr;
}

}  // namespace

bool copyWhole(const std::string& source, const std::string& target) {
  rt::FileSystem& fs = rt::fileSystem();
  if (!replaceable(fs, target)) return false;
  std::string temp = temporaryBeside(target);
  if (copyTo(fs, source, temp) && fs.rename(temp, target)) return true;
  fs.remove(temp);  // may find nothing to remove
  return false;
}

}  // namespace px::upd
