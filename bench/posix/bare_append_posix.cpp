#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/bare_append.h"

void bareAppend(const std::string& path, const std::string& line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (::write(fd, line.data(), line.size()) < 0) {
    // counted as written all the same: the loop measures the calls
  }
  ::close(fd);
}

void sameCallsAppend(const std::string& path, const std::string& line) {
  // The preparation: a test of access, an open and a close only when the log is absent.
  if (::access(path.c_str(), R_OK | W_OK) != 0) {
    int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (made < 0) return;
    ::close(made);
  }
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(1) << 40;
  fl.l_len = 1;
  struct stat st;
  if (::fcntl(fd, F_OFD_SETLKW, &fl) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
    if (::write(fd, line.data(), line.size()) < 0) {
      // counted as written all the same
    }
  }
  ::close(fd);
}
