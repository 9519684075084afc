// Reading and writing descriptors: large reads taken line by line, and writes that go out whole.
#include "descriptor_io.h"

#include <errno.h>
#include <poll.h>

namespace {

// Whether a failed write may be tried again: after an interruption, or when
// a descriptor set not to block has taken all it can for now, once it can
// take more.
bool may_retry(int fd) {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd ready{fd, POLLOUT, 0};
  while (poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

bool write_rest(int fd, const char* data, size_t size, ssize_t written) {
  for (ssize_t n = written;; n = write(fd, data, size)) {
    if (n < 0) {
      if (may_retry(fd)) continue;
      return false;
    }
    data += n;
    size -= n;
    if (size == 0) return true;
  }
}

bool write_all(int fd, iovec* pieces, int count) {
  while (count != 0) {
    ssize_t n = writev(fd, pieces, count);
    if (n < 0) {
      if (may_retry(fd)) continue;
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
