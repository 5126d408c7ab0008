/*
 * Backs the rt::File and rt::FileSystem interfaces with byte buffers held in a map keyed by the
 * full path string. MemoryFileSystem::open finds or creates the buffer for a name and hands out a
 * MemoryFile holding a shared_ptr to it, so every open file, and any pointer got from bytes(),
 * sees each write at once. Positioned reads and writes go through readAt and writeAt, and read and
 * write add the count moved to the file's own position. Directories are only names in a set: open
 * with create, copy, rename and makeDirectory refuse a name the other kind already holds.
 */
#include "tests/support/memory_files.h"

#include <algorithm>
#include <cstring>

namespace px::testing {

namespace {

// * and ? in the last component; the directory part compared as it is.
bool matches(const std::string& pattern, const std::string& name) {
  // Greedy match with backtracking: star is the last '*' seen and mark the name index it has
  // absorbed up to. On a mismatch the star takes one more character. For "*.dbf" against "a.dbf",
  // the star first takes nothing, '.' fails on 'a', the star then takes "a", and ".dbf" matches
  // the rest.
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++, mark = n;
    } else if (star != std::string::npos) {
      p = star + 1, n = ++mark;
    } else {
      return false;
    }
  }
  // Trailing stars match an empty rest, so "a*" matches "a".
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

}  // namespace

bool MemoryFile::seek(int64_t offset) {
  // Seeking past the end is allowed: a read there returns 0, and a write there grows the file with
  // a zero gap.
  if (offset < 0) return false;
  pos_ = offset;
  return true;
}

size_t MemoryFile::read(void* out, size_t n) {
  size_t got = readAt(pos_, out, n);
  pos_ += static_cast<int64_t>(got);
  return got;
}

size_t MemoryFile::write(const void* in, size_t n) {
  // In append mode each write first moves to the current end, which another open of the same
  // buffer may have moved.
  if (append_) pos_ = size();
  size_t put = writeAt(pos_, in, n);
  pos_ += static_cast<int64_t>(put);
  return put;
}

size_t MemoryFile::readAt(int64_t offset, void* out, size_t n) {
  // An offset at or past the end reads nothing rather than failing.
  if (offset < 0 || static_cast<uint64_t>(offset) >= data_->size()) return 0;
  // The count is clamped to the bytes left: size 12, offset 4 and n 16 copy 8.
  n = std::min(n, data_->size() - static_cast<size_t>(offset));
  std::memcpy(out, data_->data() + offset, n);
  return n;
}

size_t MemoryFile::writeAt(int64_t offset, const void* in, size_t n) {
  // The limit bounds where the write ends, not its length. With limit 8 and size 8, a one-byte
  // write at 8 fails whole and writes nothing.
  if (!writable_ || offset < 0 || static_cast<uint64_t>(offset) + n > limit_) return 0;
  auto end = static_cast<size_t>(offset) + n;
  // resize value-initialises the new bytes, so a gap before the offset reads as zeros.
  if (end > data_->size()) data_->resize(end);
  std::memcpy(data_->data() + offset, in, n);
  return n;
}

bool MemoryFile::truncate(int64_t n) {
  if (!writable_ || n < 0 || static_cast<uint64_t>(n) > limit_) return false;
  data_->resize(static_cast<size_t>(n));
  return true;
}

void MemoryFileSystem::put(const std::string& path, Bytes bytes) {
  files_[path] = std::make_shared<Bytes>(std::move(bytes));
}

std::shared_ptr<Bytes> MemoryFileSystem::bytes(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second;
}

std::unique_ptr<rt::File> MemoryFileSystem::open(const std::string& path,
                                                 const rt::OpenOptions& o) {
  rt::setNetworkError(false);
  auto it = files_.find(path);
  if (it == files_.end()) {
    // A missing name opens only with create, and never over a directory of that name.
    if (!o.create || directories_.count(path)) return nullptr;
    it = files_.emplace(path, std::make_shared<Bytes>()).first;
  } else if (o.mustCreate) {
    return nullptr;
  }
  // The shared buffer is cleared in place, so files already open on it see size 0.
  if (o.truncate && o.write) it->second->clear();
  return std::make_unique<MemoryFile>(it->second, o.write, o.append, limit_);
}

bool MemoryFileSystem::exists(const std::string& pattern) {
  return std::any_of(files_.begin(), files_.end(),
                     [&](const auto& f) { return matches(pattern, f.first); });
}

bool MemoryFileSystem::copy(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end() || directories_.count(to)) return false;
  // The copy gets a buffer of its own, so later writes under either name do not reach the other.
  files_[to] = std::make_shared<Bytes>(*it->second);
  return true;
}

bool MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end() || directories_.count(to)) return false;
  // The buffer itself moves, so files open under the old name keep writing into the renamed one;
  // an existing target is replaced.
  auto data = it->second;
  files_.erase(it);
  files_[to] = std::move(data);
  return true;
}

bool MemoryFileSystem::remove(const std::string& path) {
  // Files still open keep the buffer alive; only the name goes.
  return files_.erase(path) > 0;
}

bool MemoryFileSystem::makeDirectory(const std::string& path) {
  if (files_.count(path)) return false;
  return directories_.insert(path).second;
}

bool MemoryFileSystem::isDirectory(const std::string& path) {
  return directories_.count(path) > 0;
}

}  // namespace px::testing
