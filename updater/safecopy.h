// The safe replace of one file: the source is copied to a temporary file beside the
// target, and the target is replaced by it only once the copy is whole. A copy that fails
// part-way (a dropped network path, a full disk) removes the temporary file and leaves
// the target as it was; so does a target that cannot be replaced (in use by another
// program, read-only, a directory that cannot be written). The temporary file does not
// outlive the replace: one left by an earlier run is removed before the copy, and a
// read-only one (the copy of a read-only source) is made writable to be removed. Through
// rt::fileSystem().
#pragma once

#include <string>

namespace px::upd {

// The temporary file beside a target (a target's name gives the temporary file's name).
std::string temporaryBeside(const std::string& target);

struct CopyResult {
  bool copied = false;  // the target now holds the whole source
  // The temporary file beside the target could not be removed (before the copy, or after
  // a failed one): it is still there, and osError tells why.
  bool temporaryLeft = false;
  int osError = 0;
};

CopyResult copyWhole(const std::string& source, const std::string& target);

}  // namespace px::upd
