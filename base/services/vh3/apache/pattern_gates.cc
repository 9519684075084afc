// The gates: each pattern's answer read off the line where it is plain, and the words the
// perl-script scan needs, in any case.
#include "pattern_gates.h"

#include <string.h>

#include "directive_words.h"
#include "patterns.h"

namespace {

// The patterns are caseless with the library's own tables, and their \s is blank, tab, newline,
// vertical tab, form feed and carriage return: the case and the white space of the host's words.
const char *after_space(const char *p) {
  while (is_white_space(*p)) ++p;
  return p;
}

// Whether text holds word in any case.
template <fixed_word word>
bool holds(const char *text) {
  for (; *text; ++text) {
    if (after_caseless<word>(text)) return true;
  }
  return false;
}

constexpr pattern_answer no_match{0, {}};
constexpr pattern_answer unknown_answer{pattern_answer::unknown, {}};

pattern_answer whole_match(const char *line, const char *end) {
  return {1, {0, static_cast<int>(end - line)}};
}

// After the word Options, what Options_re matches as "(\s+.*(All|FollowSymlinks).*)?\s*$" does.
// On a line without a newline the dot takes every character and the end is the end of the line:
// the word alone, with white space after it, matches without group 1; white space and then, past
// it, either word somewhere match with group 1 running to the end and group 2 the last of those
// words, which greedy dots find.
pattern_answer options_answer(const char *line, const char *rest) {
  if (*rest && !is_white_space(*rest)) return no_match;
  const char *last_word = nullptr;
  int word_length = 0;
  bool only_space = true;
  const char *p = rest;
  for (; *p; ++p) {
    if (*p == '\n') return unknown_answer;
    if (is_white_space(*p)) continue;
    only_space = false;
    const char c = *p | 0x20;
    if (c == 'a' && after_caseless<"all">(p)) {
      last_word = p;
      word_length = 3;
    } else if (c == 'f' && after_caseless<"followsymlinks">(p)) {
      last_word = p;
      word_length = 14;
    }
  }
  const int length = static_cast<int>(p - line);
  if (only_space) return {1, {0, length}};
  if (!last_word) return no_match;
  const int word = static_cast<int>(last_word - line);
  return {3, {0, length, static_cast<int>(rest - line), length, word, word + word_length}};
}

// The white space and the word perl-script after a directive name, as the perl-script patterns
// begin; null when they are not there. The run of white space is taken whole: perl-script
// begins with a letter.
const char *after_perl_script(const char *name_end) {
  if (!is_white_space(*name_end)) return nullptr;
  return after_caseless<"perl-script">(after_space(name_end));
}

// "\s+perl-script\s+.*" after AddType or AddHandler: the dot stops at the first newline after
// the white space, which is taken whole.
pattern_answer file_handler_answer(const char *line, const char *name_end) {
  const char *rest = after_perl_script(name_end);
  if (!rest || !is_white_space(*rest)) return no_match;
  return whole_match(line, strchrnul(after_space(rest), '\n'));
}

// "\s+perl-script\s*$" after SetHandler or ForceType: nothing but white space after the word.
pattern_answer whole_handler_answer(const char *line, const char *name_end) {
  const char *rest = after_perl_script(name_end);
  if (!rest) return no_match;
  const char *end = after_space(rest);
  return *end ? no_match : whole_match(line, end);
}

// ".*$" after Perl: the dot stops at the first newline, and the end matches only at the end of
// the line or just before a newline that ends it.
pattern_answer perl_answer(const char *line) {
  const char *newline = strchr(line, '\n');
  if (!newline) return whole_match(line, line + strlen(line));
  return newline[1] ? no_match : whole_match(line, newline);
}

// The pattern whose directive name begins the line, and where the name ends. Each pattern is
// anchored at its name, so a line that begins with no such name is no pattern's match, however
// long it is: the pattern fails at once.
struct candidate {
  int pattern;
  const char *name_end;
};

candidate candidate_of(const char *line) {
  const char *end = nullptr;
  switch (folded(*line)) {
    case 'o':
      if ((end = after_caseless<"options">(line))) return {options_pattern, end};
      break;
    case 'a':
      if ((end = after_caseless<"addtype">(line))) return {addtype_pattern, end};
      if ((end = after_caseless<"addhandler">(line))) return {addhandler_pattern, end};
      break;
    case 's':
      if ((end = after_caseless<"sethandler">(line))) return {sethandler_pattern, end};
      break;
    case 'f':
      if ((end = after_caseless<"forcetype">(line))) return {forcetype_pattern, end};
      break;
    case '<':
    case '/':
    case 'p': {
      const char *p = line;
      if (*p == '<') ++p;
      if (*p == '/') ++p;
      if ((end = after_caseless<"perl">(p))) return {perl_pattern, end};
      break;
    }
    default:
      break;
  }
  return {no_candidate, nullptr};
}

pattern_answer answer_of(const char *line, candidate c) {
  switch (c.pattern) {
    case options_pattern:
      return options_answer(line, c.name_end);
    case addtype_pattern:
    case addhandler_pattern:
      return file_handler_answer(line, c.name_end);
    case sethandler_pattern:
    case forcetype_pattern:
      return whole_handler_answer(line, c.name_end);
    case perl_pattern:
      return perl_answer(line);
    default:
      return no_match;
  }
}

}  // namespace

line_gates gates_of(const char *line) {
  const candidate c = candidate_of(line);
  if (c.pattern == no_candidate) return {no_candidate, no_match};
  if (strnlen(line, gated_length_limit) == gated_length_limit) return {c.pattern, unknown_answer};
  return {c.pattern, answer_of(line, c)};
}

// The word scan reads these directives' words only, and it needs a word perl-script, whose
// letters stand together in the line whatever its quotes and parameters.
bool could_hand_files_to_perl_script(const char *line) {
  const char *name = after_space(line);
  if (*name == '"' || *name == '\'') ++name;
  const int pattern = candidate_of(name).pattern;
  const bool scanned =
      (pattern != no_candidate && pattern != options_pattern && pattern != perl_pattern) ||
      after_caseless<"defaulttype">(name) || after_caseless<"rewriterule">(name);
  return scanned && holds<"perl-script">(name);
}
