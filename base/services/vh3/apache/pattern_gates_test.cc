// Tests of the pattern set against the quadratic form of Options_re, and of the gates before it.
#include "pattern_gates.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "brisel.h"
#include "patterns.h"
#include "rewrite.h"
#include "standin.h"

namespace {

// Options_re as first written: the same matches and groups, at a cost quadratic in white space.
const char kQuadraticOptions[] = "^Options(\\s+.*(All|FollowSymlinks).*)?\\s*$";
constexpr int kVectorSize = 30;

// The pieces random lines are made of: names, option words and parts of them, every kind of
// white space, quotes and signs.
const char *const kTokens[] = {
    "Options", "options", "OPTIONS", "AddType", "AddHandler", "SetHandler", "ForceType",
    "RewriteRule", "<", "/", "Perl", "perl", " ", " ", "\t", "\n", "\r", "\v", "\f", "All", "aLL",
    "A", "ll", "FollowSymlinks", "followsymlinks", "Follow", "Symlinks", "Indexes", "x", "+", "-",
    "\"", "'", "\\", "perl-script", "PERL-SCRIPT", "perl-scrip", ";", "[T=perl-script]", ".pl"};

std::vector<std::string> random_lines(int count) {
  std::mt19937 random(20261218);
  std::uniform_int_distribution<size_t> token(0, std::size(kTokens) - 1);
  std::uniform_int_distribution<int> length(0, 14);
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    // Most lines begin with a name, as directive lines do.
    std::string line = kTokens[token(random) % 13];
    for (int n = length(random); n > 0; --n) line += kTokens[token(random)];
    lines.push_back(line);
  }
  return lines;
}

class PatternsTest : public testing::Test {
 protected:
  void SetUp() override {
    standin::set_system_log_stream(nullptr);
    compile_pattern_set(nullptr);
    quadratic_ = compile_pattern(kQuadraticOptions, 0);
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
  int expected[kVectorSize];
  int actual[kVectorSize];
  const int want = match_pattern(reference, line.c_str(), 0, expected, kVectorSize);
  const int got = match_pattern(pattern, line.c_str(), 0, actual, kVectorSize);
  ASSERT_EQ(got, want) << testing::PrintToString(line);
  for (int i = 0; i < 2 * got; ++i) EXPECT_EQ(actual[i], expected[i]) << testing::PrintToString(line);
}

TEST_F(PatternsTest, OptionsPatternMatchesAsTheQuadraticForm) {
  // Lines on which a pattern with a single \s before .* would differ: newlines in the run of
  // white space, and after the word a newline followed by more than white space.
  const char *const lines[] = {
      "Options\n\nAll",         "Options \n All x",        "Options\n \tFollowSymLinks\n",
      "Options All\n x",        "Options All\nAll",        "Options Indexes\nAll",
      "Options All \n \n",      "Options \t All All \t",   "Options\vall\f",
      "Options",                "Options\n",               "Options\n\n",
      "OptionsAll",             "Options Allow",           "Options xFollowSymlinksx All\r",
      "Options Indexes \n\n ",  "options followsymlinks",  "Options\t\n\t",
  };
  for (const char *line : lines) expect_same_match(quadratic_, Options_re, line);
  for (const std::string &line : random_lines(50000)) expect_same_match(quadratic_, Options_re, line);
}

// A closed gate stands for the pattern's own answer: no match, and no error.
TEST_F(PatternsTest, ClosedGateMeansNoMatch) {
  std::vector<std::string> lines = random_lines(50000);
  const std::string tail(gated_length_limit, ' ');
  lines.push_back("Options Indexes" + tail);
  lines.push_back("AddType" + tail + "x");
  for (const std::string &line : lines) {
    const line_gates gates = gates_of(line.c_str());
    for (int i = 0; i < pattern_count; ++i) {
      int ovector[kVectorSize];
      const int ungated = match_pattern(*pattern_set[i].handle, line.c_str(), 0, ovector, kVectorSize);
      if (!(gates.patterns & (1u << i))) {
        EXPECT_EQ(ungated, 0) << pattern_set[i].name << " " << testing::PrintToString(line);
      }
    }
    if (!gates.perl_script) {
      EXPECT_FALSE(hands_files_to_perl_script(line.c_str())) << testing::PrintToString(line);
    }
  }
}

// The lines of a site's files that no pattern selects reach no pattern at all.
TEST_F(PatternsTest, GatesOpenOnlyForPatternsThatCouldMatch) {
  const unsigned options = 1u << options_pattern;
  const struct {
    const char *line;
    unsigned patterns;
    bool perl_script;
  } cases[] = {
      {"AddHandler cgi-script .cgi", 0, false},
      {"AddType text/plain .txt", 0, false},
      {"DirectoryIndex index.html index.htm", 0, false},
      {"Options Indexes", 0, false},
      {"Options +Includes -Indexes", 0, false},
      {"Options None", 0, false},
      {"OptionsAll", 0, false},
      {"RewriteRule ^x$ /y [L]", 0, false},
      {"Options", options, false},
      {"Options \t", options, false},
      {"Options Indexes FollowSymLinks", options, false},
      {"options all +Indexes", options, false},
      {"Options Allow", options, false},
      {"AddHandler perl-script .pl", 1u << addhandler_pattern, true},
      {"ADDTYPE\tPERL-SCRIPT .pl", 1u << addtype_pattern, true},
      {"SetHandler perl-script", 1u << sethandler_pattern, true},
      {"ForceType perl-script", 1u << forcetype_pattern, true},
      {"SetHandlerX perl-script", 0, true},
      {"DefaultType perl-script", 0, true},
      {"PerlSetVar a b", 1u << perl_pattern, false},
      {"</Perl>", 1u << perl_pattern, false},
      {"/perl", 1u << perl_pattern, false},
      {"<<Perl>", 0, false},
  };
  for (const auto &c : cases) {
    const line_gates gates = gates_of(c.line);
    EXPECT_EQ(gates.patterns, c.patterns) << c.line;
    EXPECT_EQ(gates.perl_script, c.perl_script) << c.line;
  }
}

}  // namespace
