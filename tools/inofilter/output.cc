// Writes that go out whole, at once: output lines and messages.
#include "output.h"

#include <errno.h>
#include <unistd.h>

bool write_all(int fd, const char* data, size_t size) {
  while (size != 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

bool write_all(int fd, iovec* pieces, int count) {
  while (count != 0) {
    ssize_t n = writev(fd, pieces, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Skip what went out; an empty piece counts as gone.
    size_t done = n;
    while (count != 0 && done >= pieces->iov_len) {
      done -= pieces->iov_len;
      ++pieces;
      --count;
    }
    if (count != 0) {
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + done;
      pieces->iov_len -= done;
    }
  }
  return true;
}
