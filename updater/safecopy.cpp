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

// Removes the temporary file when there is one, read-only or not. False, with the OS
// error in osError, when something is still there under its name.
bool discard(rt::FileSystem& fs, const std::string& temp, int& osError) {
  if (!fs.exists(temp) && !fs.isDirectory(temp)) return true;
  fs.clearReadOnly(temp);  // a failure shows in the remove
  if (fs.remove(temp)) return true;
  osError = rt::lastOsError();
  return false;
}

}  // namespace

CopyResult copyWhole(const std::string& source, const std::string& target) {
  rt::FileSystem& fs = rt::fileSystem();
  CopyResult r;
  if (!replaceable(fs, target)) return r;
  std::string temp = temporaryBeside(target);
  // One left by an earlier run would make the copy fail on it.
  if (!discard(fs, temp, r.osError)) {
    r.temporaryLeft = true;
    return r;
  }
  if (fs.copy(source, temp) && fs.rename(temp, target)) {
    r.copied = true;
    return r;
  }
  r.temporaryLeft = !discard(fs, temp, r.osError);
  return r;
}

}  // namespace px::upd
