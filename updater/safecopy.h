// The safe replace of one file: the source is copied to a temporary file beside the
// target, and the target is replaced by it only once the copy is whole. A copy that fails
// part-way (a dropped network path, a full disk) removes the temporary file and leaves
// the target as it was; so does a target that cannot be replaced (in use by another
// program, read-only, a directory that cannot be written). Through rt::fileSystem().
#pragma once

#include <string>

namespace px::upd {

// The temporary file beside a target.
std::string temporaryBeside(const std::string& target);

// True when the target now holds the whole source.
bool copyWhole(const std::string& source, const std::string& target);

}  // namespace px::upd
