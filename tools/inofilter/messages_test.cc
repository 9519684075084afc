// Tests of the message texts that carry numbers.
#include "messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

struct SkippedCase {
  uint64_t count;
  const char* text;
};

void PrintTo(const SkippedCase& c, std::ostream* out) { *out << c.count; }

class SkippedLinesText : public testing::TestWithParam<SkippedCase> {};

// A count beyond 32 bits is written whole, not cut to its low bits.
TEST_P(SkippedLinesText, GivesTheCountInFull) {
  char out[kSkippedLinesMax];
  size_t size = skipped_lines_text(GetParam().count, out);
  EXPECT_EQ(std::string(out, size), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, SkippedLinesText,
    testing::ValuesIn(std::vector<SkippedCase>{
        {1, "Skipped 1 line of the identity list\n"},
        {2, "Skipped 2 lines of the identity list\n"},
        {(uint64_t{1} << 32) + 1, "Skipped 4294967297 lines of the identity list\n"},
        {UINT64_MAX, "Skipped 18446744073709551615 lines of the identity list\n"},
    }));

}  // namespace
