// The messages that the program writes on standard error, one line each.
#include "messages.h"

#include <unistd.h>

#include <cstring>

#include "identity.h"
#include "output.h"

namespace {

// A message goes out in one write so that it stays whole and in its place
// among output lines sent to the same stream. A message that cannot be
// written has nowhere else to go, so its failure is not reported.
void report(const char* head, const char* body, size_t body_size,
            const char* tail) {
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

void report_skipped_lines(size_t count) {
  char number[kDecimalMax];
  size_t size = format_decimal(count, number);
  report("Skipped ", number, size,
         count == 1 ? " line of the identity list\n"
                    : " lines of the identity list\n");
}

void report_out_of_memory() { report("out of memory", "", 0, "\n"); }

void report_write_failed() {
  report("Could not write standard output", "", 0, "\n");
}
