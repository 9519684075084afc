// Tests of the gates before the pattern set: their answers are the patterns' own.
#include "pattern_gates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_state.h"
#include "patterns.h"
#include "rewrite.h"
#include "standin.h"
#include "test_directive_lines.h"

namespace {

using brisel_test::random_lines;

// Room for ten offset pairs. The gates' largest count is 3, for which match_gated wants 9 ints, so
// a gate's answer is never passed over for want of room.
constexpr int vector_size = 30;

// Every line of a directive name and up to four pieces after it, from pieces that decide the
// patterns: white space of each kind the answers treat apart, the words looked for, an end.
std::vector<std::string> every_short_line() {
  // The last three names begin no pattern's line, so every pattern must fail on them. They are
  // here for the word scan, which reads a quoted name too.
  const char *const names[] = {"Options", "AddType", "AddHandler",  "SetHandler",  "ForceType",
                               "<Perl",   "/perl",   "DefaultType", "RewriteRule", "\"AddType\""};
  const char *const pieces[] = {" ", "\n", "\v", "All", "FollowSymlinks", "perl-script", "x", ";"};
  std::vector<std::string> lines;
  for (const char *name : names) {
    std::vector<std::string> tails = {""};
    // Each round starts with tails holding every run of exactly length pieces. With 8 pieces that
    // makes 1 + 8 + 64 + 512 + 4096 = 4681 lines a name, 46810 for the ten names.
    for (int length = 0; length < 4; ++length) {
      std::vector<std::string> longer;
      for (const std::string &tail : tails) {
        for (const char *piece : pieces) longer.push_back(tail + piece);
      }
      for (const std::string &tail : tails) lines.push_back(name + tail);
      tails = std::move(longer);
    }
    // The loop adds the tails of zero to three pieces before it lengthens them; those of four are
    // left for here.
    for (const std::string &tail : tails) lines.push_back(name + tail);
  }
  return lines;
}

class PatternsTest : public testing::Test {
 protected:
  void SetUp() override {
    standin::set_system_log_stream(nullptr);
    // The handles must be compiled first: for a null handle match_gated calls match_pattern
    // itself, and the comparison below would set that call against itself.
    compile_pattern_set(nullptr);
  }
  void TearDown() override { release_pattern_set(); }
};

// The gates' answer, known or left to the pattern, is the pattern's own: the same count and the
// same offsets, no match included, on long lines too.
TEST_F(PatternsTest, GatedAnswerIsThePatternsAnswer) {
  std::vector<std::string> lines = random_lines(50000);
  for (std::string &line : every_short_line()) lines.push_back(std::move(line));
  // These blanks alone reach the limit, so every line that ends in them or holds them is too long
  // for an answer that needs its end.
  const std::string tail(gated_length_limit, ' ');
  lines.push_back("Options Indexes" + tail);
  lines.push_back("Options All" + tail);
  // Known to be no match in spite of its length: the word after the white space is not
  // perl-script, so the end is never looked for. The next line has the word and is left to its
  // pattern.
  lines.push_back("AddType" + tail + "x");
  lines.push_back("AddType perl-script" + tail + "x");
  lines.push_back("DirectoryIndex" + tail + "perl-script");
  for (const std::string &line : lines) {
    const line_gates gates = gates_of(line.c_str());
    // Patterns other than the candidate are run too, since the gates' 0 for them is also an answer
    // to prove.
    for (int i = 0; i < pattern_count; ++i) {
      int expected[vector_size];
      int actual[vector_size];
      const int want =
          match_pattern(*pattern_set[i].handle, line.c_str(), 0, expected, vector_size);
      const int got = match_gated(i, gates, line.c_str(), actual, vector_size);
      // This must stop the test on a difference, because got bounds the reading of both vectors
      // below. A count of 0 or a negative one compares no offsets.
      ASSERT_EQ(got, want) << pattern_set[i].name << " " << testing::PrintToString(line);
      for (int k = 0; k < 2 * got; ++k) {
        EXPECT_EQ(actual[k], expected[k])
            << pattern_set[i].name << " " << testing::PrintToString(line);
      }
    }
    // Only false is a promise. True merely sends the line on to the scan, which may still find
    // nothing.
    if (!could_hand_files_to_perl_script(line.c_str(), gates)) {
      EXPECT_FALSE(hands_files_to_perl_script(line.c_str())) << testing::PrintToString(line);
    }
  }
}

// The common lines of a site's files are answered without a pattern, and only a line that begins
// with a pattern's name has a candidate.
TEST_F(PatternsTest, GatesAnswerPlainLinesThemselves) {
  constexpr int unknown = pattern_answer::unknown;
  const std::string long_line = "Options All" + std::string(gated_length_limit, ' ');
  // The columns are independent: AddHandler perl-script with nothing after it fails its pattern,
  // which wants white space there, yet the scan must still read it. SetHandlerX has a candidate
  // because only the start of the name is compared.
  const struct {
    std::string line;
    int candidate;
    int count;
    bool perl_script;
  } cases[] = {
      {"AddHandler cgi-script .cgi", addhandler_pattern, 0, false},
      {"AddType text/plain .txt", addtype_pattern, 0, false},
      {"DirectoryIndex index.html index.htm", no_candidate, 0, false},
      {"RewriteRule ^x$ /y [L]", no_candidate, 0, false},
      {"Options Indexes", options_pattern, 0, false},
      {"OptionsAll", options_pattern, 0, false},
      {"Options", options_pattern, 1, false},
      {"Options \t", options_pattern, 1, false},
      {"Options Indexes FollowSymLinks", options_pattern, 3, false},
      {"options all +Indexes", options_pattern, 3, false},
      {"Options Allow", options_pattern, 3, false},
      {"Options All\n", options_pattern, unknown, false},
      {long_line, options_pattern, unknown, false},
      {"AddHandler perl-script .pl", addhandler_pattern, 1, true},
      {"AddHandler perl-script", addhandler_pattern, 0, true},
      {"ADDTYPE\tPERL-SCRIPT .pl", addtype_pattern, 1, true},
      {"SetHandler perl-script", sethandler_pattern, 1, true},
      {"SetHandler perl-script extra", sethandler_pattern, 0, true},
      {"ForceType perl-script \n", forcetype_pattern, 1, true},
      {"SetHandlerX perl-script", sethandler_pattern, 0, false},
      {"AddType \"perl-script\" .pl", addtype_pattern, 0, true},
      {"AddType text/plain perl-script", addtype_pattern, 0, false},
      {"RewriteRule ^x$ /y [T=perl-script]", no_candidate, 0, true},
      {"DefaultType perl-script", no_candidate, 0, true},
      {" \"AddType\" perl-script .pl", no_candidate, 0, true},
      {"PerlSetVar a b", perl_pattern, 1, false},
      {"</Perl>", perl_pattern, 1, false},
      {"/perl\n", perl_pattern, 1, false},
      {"<Perl>\nx", perl_pattern, 0, false},
      {"<<Perl>", no_candidate, 0, false},
  };
  for (const auto &c : cases) {
    const line_gates gates = gates_of(c.line.c_str());
    // Cut so that a failure does not print the line of over 65536 characters.
    const std::string shown = testing::PrintToString(c.line.substr(0, 40));
    EXPECT_EQ(gates.candidate, c.candidate) << shown;
    // An Options line's count is still unread here, so it is asked for as match_gated would ask.
    const int count = gates.count == line_gates::unread
                          ? options_answer(c.line.c_str(), gates.name_end).count
                          : gates.count;
    EXPECT_EQ(count, c.count) << shown;
    EXPECT_EQ(could_hand_files_to_perl_script(c.line.c_str(), gates), c.perl_script) << shown;
  }
}

}  // namespace
