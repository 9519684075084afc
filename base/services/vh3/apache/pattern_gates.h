// Cheap tests that prove a directive line cannot be selected, run before the patterns that would.
#ifndef BRISEL_PATTERN_GATES_H
#define BRISEL_PATTERN_GATES_H

#include <stddef.h>

#include "patterns.h"

// What could select a line. A clear bit of patterns (bit i for pattern_set[i]) means that
// compiled pattern gives no match on it; a false perl_script means hands_files_to_perl_script
// gives false on it.
struct line_gates {
  unsigned patterns;
  bool perl_script;
};

// Lines at least this long pass every gate. Every pattern is decided far below the matcher's
// limit on a shorter line, so a closed gate there stands for the pattern's own answer, not for
// an error.
constexpr size_t gated_length_limit = 65536;

line_gates gates_of(const char *line);

// match_pattern on pattern_set[index] with options 0, or 0 at once when the gates prove that the
// compiled pattern cannot match. A pattern that did not compile is still handed over, so that its
// failure is logged as for any other line.
inline int match_gated(int index, const line_gates &gates, const char *line, int *ovector,
                       int ovector_size) {
  const pcre *pattern = *pattern_set[index].handle;
  if (pattern && !(gates.patterns & (1u << index))) return 0;
  return match_pattern(pattern, line, 0, ovector, ovector_size);
}

#endif
