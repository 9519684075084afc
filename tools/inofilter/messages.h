// The messages that the program writes on standard error, one line each.
#ifndef INOFILTER_MESSAGES_H_
#define INOFILTER_MESSAGES_H_

#include <cstddef>
#include <cstdint>

void report_cannot_open(const char* name);
void report_no_information(const char* path, size_t size);
void report_skipped_lines(uint64_t count);

// The longest text of skipped_lines_text.
inline constexpr size_t kSkippedLinesMax = 64;

// Writes the line that reports count skipped list lines at out; returns
// the number of bytes.
size_t skipped_lines_text(uint64_t count, char* out);
void report_usage();
void report_out_of_memory();
void report_write_failed();

#endif  // INOFILTER_MESSAGES_H_
