// Random directive lines for the pattern tests, made of the pieces that decide the patterns.
#ifndef BRISEL_TEST_DIRECTIVE_LINES_H
#define BRISEL_TEST_DIRECTIVE_LINES_H

#include <random>
#include <string>
#include <vector>

namespace brisel_test {

// The pieces random lines are made of: names, option words and parts of them, every kind of
// white space, quotes and signs.
inline const char *const line_pieces[] = {"Options",
                                          "options",
                                          "OPTIONS",
                                          "AddType",
                                          "AddHandler",
                                          "SetHandler",
                                          "ForceType",
                                          "RewriteRule",
                                          "<",
                                          "/",
                                          "Perl",
                                          "perl",
                                          " ",
                                          " ",
                                          "\t",
                                          "\n",
                                          "\r",
                                          "\v",
                                          "\f",
                                          "All",
                                          "aLL",
                                          "A",
                                          "ll",
                                          "FollowSymlinks",
                                          "followsymlinks",
                                          "Follow",
                                          "Symlinks",
                                          "Indexes",
                                          "x",
                                          "+",
                                          "-",
                                          "\"",
                                          "'",
                                          "\\",
                                          "perl-script",
                                          "PERL-SCRIPT",
                                          "perl-scrip",
                                          ";",
                                          "[T=perl-script]",
                                          ".pl"};

// Every call starts from the same seed and draws line by line, so a smaller count gives the first
// lines of a larger one. A count of zero or less gives none.
inline std::vector<std::string> random_lines(int count) {
  // With a fixed seed a failing line comes back on the next run, though another standard library's
  // distributions may make other lines of it.
  std::mt19937 random(20261218);
  // Indexes run from 0 to 39. Taken modulo 13 they pick from the names, signs and first blank at
  // the head of line_pieces; index 0 comes up a little more often, from 0, 13, 26 and 39.
  std::uniform_int_distribution<size_t> token(0, std::size(line_pieces) - 1);
  // Counts the pieces after the first, so a line has 1 to 15.
  std::uniform_int_distribution<int> length(0, 14);
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    // Most lines begin with a name, as directive lines do.
    std::string line = line_pieces[token(random) % 13];
    // The length is drawn once, before the pieces. Nothing is put between pieces, so Follow and
    // Symlinks can join into FollowSymlinks, and a line may hold a newline anywhere after its
    // first piece.
    for (int n = length(random); n > 0; --n) line += line_pieces[token(random)];
    lines.push_back(line);
  }
  return lines;
}

}  // namespace brisel_test

#endif
