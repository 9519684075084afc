// Reading a descriptor line by line, in large blocks.
#ifndef INOFILTER_INPUT_H_
#define INOFILTER_INPUT_H_

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstddef>

#include "line_reader.h"

// Large reads keep the calls per line few; a read returns as soon as any
// bytes are there, so a slow producer's lines are still handled at once.
inline constexpr size_t kReadSize = 64 * 1024;

enum class ReadEnd { input_ended, read_failed, out_of_memory, stopped };

// Hands each line of fd, ended by separator, to handle(Line&), which
// returns false to stop. A descriptor that is set not to block is waited
// for, so that its lines are not cut short.
template <typename Handle>
ReadEnd read_lines(int fd, char separator, Handle handle) {
  LineReader reader(kReadSize, separator);
  for (;;) {
    Line line;
    while (reader.next(&line)) {
      if (!handle(line)) return ReadEnd::stopped;
    }
    size_t size;
    char* room = reader.room(&size);
    if (room == nullptr) return ReadEnd::out_of_memory;
    ssize_t n = read(fd, room, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return ReadEnd::read_failed;
      continue;
    }
    if (n < 0) return ReadEnd::read_failed;
    if (n == 0) return ReadEnd::input_ended;
    reader.fill(n);
  }
}

#endif  // INOFILTER_INPUT_H_
