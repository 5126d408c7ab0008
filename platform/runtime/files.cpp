/*
 * Holds the process-wide choice of file system, the network-error indicator and the last OS error.
 * It also builds the portable helpers on top of File: line reading and writing, and wildcard
 * matching. LineReader keeps a buffer and a read position. readLine searches the buffered text for
 * a newline and calls fill for more only when it finds none. fill first drops the bytes already
 * consumed.
 */
#include "platform/runtime/files.h"

namespace px::rt {

namespace {
FileSystem* current = nullptr;
bool netError = false;
int osError = 0;

char fold(char c, bool ignoreCase) {
  return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
}  // namespace

bool FileSystem::openable(const std::string& path) {
  OpenOptions o = OpenOptions::readWrite();
  o.create = true;
  o.regularOnly = true;
  return open(path, o) != nullptr;
}

bool FileSystem::clearReadOnly(const std::string& path) {
  FileSystem& platform = platformFileSystem();
  // Skips itself when it is the platform object, so the default never calls back into itself.
  return &platform != this && platform.clearReadOnly(path);
}

FileSystem& fileSystem() {
  return current ? *current : platformFileSystem();
}
void setFileSystem(FileSystem* fs) {
  current = fs;
}
bool networkError() {
  return netError;
}
void setNetworkError(bool on) {
  netError = on;
}
int lastOsError() {
  return osError;
}
void setLastOsError(int code) {
  osError = code;
}

bool LineReader::fill() {
  if (end_) return false;
  // Dropping the consumed prefix keeps the buffer to the unread text only.
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  char chunk[8192];
  size_t n = file_.read(chunk, sizeof chunk);
  if (n == 0) {
    // Once a read returns 0, later fills answer false without reading again.
    end_ = true;
    return false;
  }
  buf_.append(chunk, n);
  return true;
}

bool LineReader::readLine(std::string& line) {
  line.clear();
  for (;;) {
    size_t nl = buf_.find('\n', pos_);
    if (nl != std::string::npos) {
      size_t end = nl;
      // A CR is stripped only before the LF, so "a\r\n" gives "a".
      if (end > pos_ && buf_[end - 1] == '\r') --end;
      line.assign(buf_, pos_, end - pos_);
      pos_ = nl + 1;
      return true;
    }
    if (!fill()) {
      // The last line has no newline: whatever is left is returned once.
      if (pos_ < buf_.size()) {
        size_t end = buf_.size();
        if (buf_[end - 1] == '\r') --end;
        line.assign(buf_, pos_, end - pos_);
        pos_ = buf_.size();
        return true;
      }
      return false;
    }
  }
}

bool LineReader::eof() {
  if (pos_ < buf_.size()) return false;
  return !fill();
}

size_t writeLine(File& file, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  return file.write(line.data(), line.size());
}

bool wildcardMatch(std::string_view p, std::string_view s, bool ignoreCase) {
  // star holds the pattern position of the last '*', and mark holds the name position where that
  // star's match currently ends.
  size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || fold(p[pi], ignoreCase) == fold(s[si], ignoreCase))) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (star != std::string_view::npos) {
      // Backtrack: the last star takes one more character of the name, and matching resumes just
      // after it.
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  // Trailing stars match the empty rest of the name.
  while (pi < p.size() && p[pi] == '*')
    ++pi;
  return pi == p.size();
}

}  // namespace px::rt
