// Tests of the pattern set: options_re against its quadratic first form.
#include "patterns.h"

#include <gtest/gtest.h>

#include <string>

#include "standin.h"
#include "test_directive_lines.h"

namespace {

using brisel_test::random_lines;

// options_re as first written: the same matches and groups, at a cost quadratic in white space.
const char quadratic_options[] = "^Options(\\s+.*(All|FollowSymlinks).*)?\\s*$";
constexpr int vector_size = 30;

class PatternSetTest : public testing::Test {
 protected:
  void SetUp() override {
    standin::set_system_log_stream(nullptr);
    compile_pattern_set(nullptr);
    quadratic_ = compile_pattern(quadratic_options, 0);
    ASSERT_NE(quadratic_, nullptr);
  }
  void TearDown() override {
    pcre_free(quadratic_);
    release_pattern_set();
  }
  pcre *quadratic_ = nullptr;
};

// The same result and the same offsets of the whole match and both groups.
void expect_same_match(const pcre *reference, const pcre *pattern, const std::string &line) {
  int expected[vector_size];
  int actual[vector_size];
  const int want = match_pattern(reference, line.c_str(), 0, expected, vector_size);
  const int got = match_pattern(pattern, line.c_str(), 0, actual, vector_size);
  ASSERT_EQ(got, want) << testing::PrintToString(line);
  for (int i = 0; i < 2 * got; ++i)
    EXPECT_EQ(actual[i], expected[i]) << testing::PrintToString(line);
}

TEST_F(PatternSetTest, OptionsPatternMatchesAsTheQuadraticForm) {
  // Lines on which a pattern with a single \s before .* would differ: newlines in the run of
  // white space, and after the word a newline followed by more than white space.
  const char *const lines[] = {
      "Options\n\nAll",
      "Options \n All x",
      "Options\n \tFollowSymLinks\n",
      "Options All\n x",
      "Options All\nAll",
      "Options Indexes\nAll",
      "Options All \n \n",
      "Options \t All All \t",
      "Options\vall\f",
      "Options",
      "Options\n",
      "Options\n\n",
      "OptionsAll",
      "Options Allow",
      "Options xFollowSymlinksx All\r",
      "Options Indexes \n\n ",
      "options followsymlinks",
      "Options\t\n\t",
  };
  for (const char *line : lines) expect_same_match(quadratic_, options_re, line);
  for (const std::string &line : random_lines(50000))
    expect_same_match(quadratic_, options_re, line);
}

}  // namespace
