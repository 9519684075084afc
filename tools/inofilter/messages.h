// The messages that the program writes on standard error, one line each.
#ifndef INOFILTER_MESSAGES_H_
#define INOFILTER_MESSAGES_H_

#include <cstddef>

void report_cannot_open(const char* name);
void report_no_information(const char* path, size_t size);
void report_skipped_lines(size_t count);
void report_out_of_memory();
void report_write_failed();

#endif  // INOFILTER_MESSAGES_H_
