// The messages that the program writes on standard error, one line each.
#include "messages.h"

#include <unistd.h>

#include <cstring>

#include "descriptor_io.h"
#include "identity.h"

namespace {

// A message goes out in one write so that it stays whole and in its place
// among output lines sent to the same stream. A message that cannot be
// written has nowhere else to go, so its failure is not reported.
void report(const char* head, const char* body, size_t body_size, const char* tail) {
  iovec pieces[] = {
      {const_cast<char*>(head), std::strlen(head)},
      {const_cast<char*>(body), body_size},
      {const_cast<char*>(tail), std::strlen(tail)},
  };
  write_all(STDERR_FILENO, pieces, 3);
}

}  // namespace

void report_cannot_open(const char* name) {
  report("Could not open ", name, std::strlen(name), "\n");
}

void report_no_information(const char* path, size_t size) {
  report("Failed getting file information for ", path, size, "\n");
}

size_t skipped_lines_text(uint64_t count, char* out) {
  static constexpr char kHead[] = "Skipped ";
  static constexpr char kLongestTail[] = " lines of the identity list\n";
  static_assert(sizeof kHead + kDecimalMax + sizeof kLongestTail - 2 <= kSkippedLinesMax);
  const char* tail = count == 1 ? " line of the identity list\n" : " lines of the identity list\n";
  size_t n = sizeof kHead - 1;
  std::memcpy(out, kHead, n);
  n += format_decimal(count, out + n);
  size_t tail_size = std::strlen(tail);
  std::memcpy(out + n, tail, tail_size);
  return n + tail_size;
}

void report_skipped_lines(uint64_t count) {
  char text[kSkippedLinesMax];
  size_t size = skipped_lines_text(count, text);
  write_all(STDERR_FILENO, text, size);
}

void report_usage() { report("usage: inofilter [-0q] [-f FILE]", "", 0, "\n"); }

void report_out_of_memory() { report("out of memory", "", 0, "\n"); }

void report_write_failed() { report("Could not write standard output", "", 0, "\n"); }
