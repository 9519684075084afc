// Writes that go out whole, at once: output lines and messages.
#ifndef INOFILTER_OUTPUT_H_
#define INOFILTER_OUTPUT_H_

#include <sys/uio.h>

#include <cstddef>

// Writes all bytes to fd, going on after interruptions and short writes,
// and waiting while a descriptor set not to block can take no more.
// Returns false, with errno set, when a write fails.
bool write_all(int fd, const char* data, size_t size);

// The same for bytes in several pieces, written as one line.
bool write_all(int fd, iovec* pieces, int count);

#endif  // INOFILTER_OUTPUT_H_
