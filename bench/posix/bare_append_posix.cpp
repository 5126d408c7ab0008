#include <fcntl.h>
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
