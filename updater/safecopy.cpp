#include "updater/safecopy.h"

#include "platform/runtime/files.h"

namespace px::upd {

std::string temporaryBeside(const std::string& target) {
  return target + ".upvesk-new";
}

namespace {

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
  if (fs.copy(source, temp) && fs.rename(temp, target)) return true;
  fs.remove(temp);  // may find nothing to remove
  return false;
}

}  // namespace px::upd
