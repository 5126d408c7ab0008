// The file layer on POSIX: open(2) descriptors, pread/pwrite, and open-file-description
// locks (F_OFD_SETLK), which belong to the descriptor and so are not released when some
// other descriptor of the same file in this process is closed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/runtime/files.h"

namespace px::rt {

namespace {

bool transient(int e) {
  switch (e) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EBUSY:
    case ETXTBSY:
    case ENOLCK:
    case EDEADLK:
    case ESTALE:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case EREMOTEIO:
      return true;
    default:
      return false;
  }
}

void failed() {
  setLastOsError(errno);
  setNetworkError(transient(errno));
}

bool shareRefused = false;  // the last failed open met another opener's share lock
constexpr off_t kShareLockByte = 0x7FFFFFFF;

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }

  int64_t size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return failed(), -1;
    return st.st_size;
  }
  int64_t seekEnd() override {
    off_t r = ::lseek(fd_, 0, SEEK_END);
    if (r < 0) failed();
    return r;
  }
  bool seek(int64_t offset) override {
    if (::lseek(fd_, offset, SEEK_SET) < 0) return failed(), false;
    return true;
  }
  size_t read(void* data, size_t n) override {
    for (;;) {
      ssize_t r = ::read(fd_, data, n);
      if (r >= 0) return static_cast<size_t>(r);
      if (errno != EINTR) return failed(), 0;
    }
  }
  size_t write(const void* data, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::write(fd_, static_cast<const char*>(data) + done, n - done);
      if (r < 0) {
        if (errno == EINTR) continue;
        failed();
        break;
      }
      done += static_cast<size_t>(r);
    }
    return done;
  }
  size_t readAt(int64_t offset, void* data, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, static_cast<char*>(data) + done, n - done, offset + done);
      if (r < 0) {
        if (errno == EINTR) continue;
        failed();
        break;
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    return done;
  }
  size_t writeAt(int64_t offset, const void* data, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, static_cast<const char*>(data) + done, n - done, offset + done);
      if (r < 0) {
        if (errno == EINTR) continue;
        failed();
        break;
      }
      done += static_cast<size_t>(r);
    }
    return done;
  }
  bool truncate(int64_t size) override {
    if (::ftruncate(fd_, size) != 0) return failed(), false;
    return true;
  }
  bool flush() override { return true; }  // writes go straight to the system
  bool lock(uint64_t offset, uint64_t length, bool exclusive, bool wait) override {
    struct flock fl = {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    for (;;) {
      if (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
      if (errno == EINTR) continue;
      failed();
      // Another holder in the way (EACCES on some systems) may go away by itself.
      if (errno == EACCES) setNetworkError(true);
      return false;
    }
  }
  bool unlock(uint64_t offset, uint64_t length) override {
    struct flock fl = {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) return failed(), false;
    return true;
  }
  int linkCount() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return failed(), 1;
    return static_cast<int>(st.st_nlink);
  }

 private:
  int fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, const OpenOptions& o) override {
    shareRefused = false;
    int flags = O_CLOEXEC;
    if (o.read && o.write)
      flags |= O_RDWR;
    else if (o.write)
      flags |= O_WRONLY;
    else
      flags |= O_RDONLY;
    if (o.append) flags |= O_APPEND;
    if (o.create) flags |= O_CREAT;
    if (o.truncate) flags |= O_TRUNC;
    if (o.mustCreate) flags |= O_CREAT | O_EXCL;
    // A FIFO would block the open until its other end is opened: O_NONBLOCK, which has no
    // effect on the reads and writes of a regular file, lets the check below refuse it.
    if (o.regularOnly) flags |= O_NONBLOCK;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
      failed();
      return nullptr;
    }
    if (o.regularOnly) {
      struct stat st;
      bool known = ::fstat(fd, &st) == 0;
      if (!known || !S_ISREG(st.st_mode)) {
        int e = known && S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        ::close(fd);
        setLastOsError(e);
        setNetworkError(false);
        return nullptr;
      }
    }
    // A directory opens only for reading (for writing the open itself fails with EISDIR).
    struct stat st;
    if ((flags & O_ACCMODE) == O_RDONLY && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      setLastOsError(EISDIR);
      setNetworkError(false);
      return nullptr;
    }
    if (o.shareLock) {
      // Held by the descriptor (an open-file-description lock) until it is closed; it
      // conflicts with the process-owned locks that other programs take for the same.
      struct flock fl = {};
      fl.l_type = o.share == Share::Exclusive ? F_WRLCK : F_RDLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = kShareLockByte;
      fl.l_len = 1;
      int r;
      do {
        r = ::fcntl(fd, F_OFD_SETLK, &fl);
      } while (r != 0 && errno == EINTR);
      if (r != 0) {
        const int e = errno == EACCES ? EAGAIN : errno;
        ::close(fd);
        errno = e;
        failed();
        shareRefused = e == EAGAIN || e == EWOULDBLOCK;
        return nullptr;
      }
    }
    setNetworkError(false);
    return std::make_unique<PosixFile>(fd);
  }

  bool exists(const std::string& pattern) override {
    // A pattern without a directory looks in the current one; the names found are joined
    // to the pattern's own directory part (nothing for the current directory).
    size_t slash = pattern.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    setLastOsError(0);
    auto absent = [] {  // nothing there is an answer; any other failure is kept
      if (errno != ENOENT && errno != ENOTDIR) failed();
      return false;
    };
    if (name.find_first_of("*?") == std::string::npos) {
      struct stat st;
      if (name.empty()) return false;
      if (::stat(pattern.c_str(), &st) != 0) return absent();
      return !S_ISDIR(st.st_mode);
    }
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return absent();
    bool found = false;
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      if (!wildcardMatch(name, n, false)) continue;
      struct stat st;
      if (::stat((dir + n).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        found = true;
        break;
      }
    }
    ::closedir(d);
    return found;
  }

  bool copy(const std::string& from, const std::string& to) override {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failed(), false;
    struct stat st;
    if (::fstat(in, &st) != 0) {
      failed();
      ::close(in);
      return false;
    }
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
      failed();
      ::close(in);
      return false;
    }
    bool ok = true;
    // In the kernel first, without passing the bytes through the process; by reads and
    // writes, from where it stopped, when the file systems cannot.
    for (;;) {
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
        failed();
        ok = false;
      }
      break;
    }
    std::vector<char> buf(ok ? size_t{1} << 20 : 0);
    while (ok) {
      ssize_t r = ::read(in, buf.data(), buf.size());
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        failed();
        ok = false;
        break;
      }
      if (r == 0) break;
      ssize_t done = 0;
      while (done < r) {
        ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(r - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          failed();
          ok = false;
          break;
        }
        done += w;
      }
      if (!ok) break;
    }
    ::close(in);
    if (::close(out) != 0 && ok) {
      failed();
      ok = false;
    }
    return ok;
  }

  bool rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return failed(), false;
    return true;
  }
  bool renameReplacesOpenFiles() const override { return true; }
  bool appendsAreWhole() const override { return true; }
  // An existing regular file that may be read and written opens: two tests instead of an
  // open and a close. Anything that is not a regular file is refused; anything else
  // (absent, refused) takes the open, which creates it or tells why.
  bool openable(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      setLastOsError(S_ISDIR(st.st_mode) ? EISDIR : ENODEV);
      setNetworkError(false);
      return false;
    }
    return ::access(path.c_str(), R_OK | W_OK) == 0 || FileSystem::openable(path);
  }
  bool remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return failed(), false;
    return true;
  }
  bool clearReadOnly(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return failed(), false;
    if (st.st_mode & S_IWUSR) return true;
    if (::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return failed(), false;
    return true;
  }
  bool makeDirectory(const std::string& path) override {
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return failed(), false;
    return true;
  }
  bool isDirectory(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
};

}  // namespace

bool sharingViolation() {
  return shareRefused;
}

FileSystem& platformFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace px::rt
