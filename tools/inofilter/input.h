// Reading a descriptor line by line, in large blocks.
#ifndef INOFILTER_INPUT_H_
#define INOFILTER_INPUT_H_

#include <errno.h>
#include <unistd.h>

#include <cstddef>

#include "line_reader.h"

// Large reads keep the calls per line few; a read returns as soon as any
// bytes are there, so a slow producer's lines are still handled at once.
inline constexpr size_t kReadSize = 64 * 1024;

enum class ReadEnd { input_ended, out_of_memory, stopped };

// Hands each line of fd to handle(Line&), which returns false to stop. A
// read error ends the input as its end would.
template <typename Handle>
ReadEnd read_lines(int fd, Handle handle) {
  LineReader reader(kReadSize);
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
    if (n <= 0) return ReadEnd::input_ended;
    reader.fill(n);
  }
}

#endif  // INOFILTER_INPUT_H_
