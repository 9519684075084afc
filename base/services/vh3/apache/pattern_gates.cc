// The gates: each pattern's first word, and the words it needs somewhere in the line, in any case.
#include "pattern_gates.h"

#include <string.h>

#include "patterns.h"

namespace {

constexpr unsigned all_patterns = (1u << pattern_count) - 1;

// The patterns are caseless with the library's own tables: only ASCII letters have a case.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The patterns' white space: blank, tab, newline, vertical tab, form feed, carriage return.
bool is_pattern_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text after word (lower case) at the start of text, in any case; null when it is not there.
const char *after_word(const char *text, const char *word) {
  for (; *word; ++text, ++word) {
    if (folded(*text) != *word) return nullptr;
  }
  return text;
}

// Whether text holds word (lower case, beginning with a letter) in any case. A character equals
// that first letter in either case exactly when it does with bit 5 set.
bool holds(const char *text, const char *word) {
  for (; *text; ++text) {
    if ((*text | 0x20) == *word && after_word(text, word)) return true;
  }
  return false;
}

// After the word Options: white space and the end of the line, or white space and then, past
// it, All or FollowSymlinks somewhere. One pass looks for both words.
bool options_could_match(const char *rest) {
  if (*rest && !is_pattern_space(*rest)) return false;
  while (is_pattern_space(*rest)) ++rest;
  if (!*rest) return true;
  for (; *rest; ++rest) {
    const char c = *rest | 0x20;
    if ((c == 'a' && after_word(rest, "all")) || (c == 'f' && after_word(rest, "followsymlinks"))) {
      return true;
    }
  }
  return false;
}

// A directive name followed by white space, as the perl-script patterns begin.
bool begins_with_name(const char *line, const char *name) {
  const char *rest = after_word(line, name);
  return rest && is_pattern_space(*rest);
}

bool perl_could_match(const char *line) {
  if (*line == '<') ++line;
  if (*line == '/') ++line;
  return after_word(line, "perl") != nullptr;
}

}  // namespace

line_gates gates_of(const char *line) {
  if (strnlen(line, gated_length_limit) == gated_length_limit) return {all_patterns, true};
  // A line that begins with the word Options, whatever follows it, has a first word that no
  // other pattern and no directive of the word scan begins with.
  if (const char *rest = after_word(line, "options")) {
    return {options_could_match(rest) ? 1u << options_pattern : 0u, false};
  }
  line_gates gates{0, holds(line, "perl-script")};
  if (gates.perl_script) {
    const struct {
      pattern_index index;
      const char *name;
    } named[] = {{addtype_pattern, "addtype"},
                 {addhandler_pattern, "addhandler"},
                 {sethandler_pattern, "sethandler"},
                 {forcetype_pattern, "forcetype"}};
    for (const auto &n : named) {
      if (begins_with_name(line, n.name)) gates.patterns |= 1u << n.index;
    }
  }
  if (perl_could_match(line)) gates.patterns |= 1u << perl_pattern;
  return gates;
}
