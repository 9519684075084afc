// Reading and writing descriptors: large reads taken line by line, and writes that go out whole.
#ifndef INOFILTER_DESCRIPTOR_IO_H_
#define INOFILTER_DESCRIPTOR_IO_H_

#include <errno.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstddef>

#include "line_reader.h"

// Large reads keep the calls per line few; a read returns as soon as any
// bytes are there, so a slow producer's lines are still handled at once.
inline constexpr size_t kReadSize = 64 * 1024;

enum class ReadEnd { kInputEnded, kReadFailed, kOutOfMemory, kStopped };

// Reads what fd has, at most size bytes, going on after interruptions. A
// descriptor that is set not to block is waited for, so that its lines are
// not cut short. Returns the bytes read, 0 at the end, or -1 on an error.
inline ssize_t read_some(int fd, char* room, size_t size) {
  for (;;) {
    ssize_t n = read(fd, room, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0 && errno != EINTR) return -1;
  }
}

// Hands each line of fd, ended by separator, to handle(Line&), which
// returns false to stop.
template <typename Handle>
ReadEnd read_lines(int fd, char separator, Handle handle) {
  LineReader reader(kReadSize, separator);
  for (;;) {
    Line line;
    while (reader.next(&line)) {
      if (!handle(line)) return ReadEnd::kStopped;
    }
    size_t size;
    char* room = reader.room(&size);
    if (room == nullptr) return ReadEnd::kOutOfMemory;
    ssize_t n = read_some(fd, room, size);
    if (n < 0) return ReadEnd::kReadFailed;
    if (n == 0) return ReadEnd::kInputEnded;
    reader.fill(n);
  }
}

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

#endif  // INOFILTER_DESCRIPTOR_IO_H_
