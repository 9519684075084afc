// Writes that go out whole, at once: output lines and messages.
#ifndef INOFILTER_OUTPUT_H_
#define INOFILTER_OUTPUT_H_

#include <sys/uio.h>
#include <unistd.h>

#include <cstddef>

// The part of write_all after a first write that did not take every byte.
bool write_rest(int fd, const char* data, size_t size, ssize_t written);

// Writes all bytes to fd, going on after interruptions and short writes,
// and waiting while a descriptor set not to block can take no more.
// Returns false, with errno set, when a write fails. A line mostly goes
// out in one write, which costs no call of its own.
inline bool write_all(int fd, const char* data, size_t size) {
  ssize_t n = write(fd, data, size);
  return static_cast<size_t>(n) == size || write_rest(fd, data, size, n);
}

// The same for bytes in several pieces, written as one line.
bool write_all(int fd, iovec* pieces, int count);

#endif  // INOFILTER_OUTPUT_H_
