// Cheap exact tests of a directive line, run in place of the patterns wherever they can answer.
#ifndef BRISEL_PATTERN_GATES_H
#define BRISEL_PATTERN_GATES_H

#include <stddef.h>

#include "patterns.h"

// A pattern's answer on a line as match_pattern gives it: the count (0 for no match) and the
// offsets of the whole match and of its groups; or unknown, when only the pattern can tell.
struct pattern_answer {
  static constexpr int unknown = -1;
  int count;
  int offsets[6];
};

// What the gates know of a line. Every pattern is anchored at a directive name, and no two begin
// with the same one, so at most one pattern can select a line: the candidate. For every other
// compiled pattern the answer is no match. The candidate's answer is no match (count 0), a
// match of the line from its start to match_end without groups (count 1), or unknown; options_re,
// whose groups take reading the whole line, is unread until a match asks for it.
struct line_gates {
  static constexpr int unread = -2;
  int candidate;         // a pattern_index, or no_candidate
  const char *name_end;  // where the candidate's directive name ends in the line
  int count;
  int match_end;
  bool words_clear;  // the perl-script word scan is sure to find nothing
};
constexpr int no_candidate = -1;

// A candidate's line at least this long is left to its pattern, which may give up on it, unless
// the pattern fails at a fixed place near its start. Every pattern is decided far below the
// matcher's limit on a shorter line, so the gates' answer there is the pattern's own, never an
// error.
constexpr size_t gated_length_limit = 65536;

line_gates gates_of(const char *line);

// options_re's answer on a line whose word Options ends at rest.
pattern_answer options_answer(const char *line, const char *rest);

// False when hands_files_to_perl_script is sure to give false: the line names no directive the
// scan reads, or holds no perl-script where the scan would read it. gates are the line's own.
bool could_hand_files_to_perl_script(const char *line, const line_gates &gates);

// match_pattern on pattern_set[index] with options 0, answered by the gates where they know the
// answer. A pattern that did not compile is still handed over, so that its failure is logged as
// for any other line.
inline int match_gated(int index, const line_gates &gates, const char *line, int *ovector,
                       int ovector_size) {
  const pcre *pattern = *pattern_set[index].handle;
  if (pattern && index != gates.candidate) return 0;
  if (pattern && gates.count == line_gates::unread) {
    const pattern_answer answer = options_answer(line, gates.name_end);
    if (answer.count != pattern_answer::unknown && 3 * answer.count <= ovector_size) {
      for (int i = 0; i < 2 * answer.count; ++i) ovector[i] = answer.offsets[i];
      return answer.count;
    }
  } else if (pattern && gates.count >= 0 && 3 * gates.count <= ovector_size) {
    if (gates.count == 1) {
      ovector[0] = 0;
      ovector[1] = gates.match_end;
    }
    return gates.count;
  }
  return match_pattern(pattern, line, 0, ovector, ovector_size);
}

#endif
