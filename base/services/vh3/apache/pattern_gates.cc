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

// Whether text holds perl-script in any case. Its dash has no case, so the library's search
// finds each dash and the letters around it are compared.
bool holds_perl_script(const char *text) {
  constexpr size_t before_dash = 4;
  for (const char *dash = strchr(text, '-'); dash; dash = strchr(dash + 1, '-')) {
    if (static_cast<size_t>(dash - text) >= before_dash &&
        after_caseless<"perl-script">(dash - before_dash)) {
      return true;
    }
  }
  return false;
}

// A line this long is left to its pattern wherever the answer reads it to its end.
bool too_long(const char *line) { return strnlen(line, gated_length_limit) == gated_length_limit; }

// Where the line's text from p on ends: at its first newline or at its end.
const char *line_end_from(const char *p) {
  while (*p && *p != '\n') ++p;
  return p;
}

// Whether a line is too long for the gates, read up to end, a place in it: its length is known
// when end is its end.
bool too_long_at(const char *line, const char *end) {
  return *end ? too_long(line) : static_cast<size_t>(end - line) >= gated_length_limit;
}

constexpr pattern_answer no_match{0, {}};
constexpr pattern_answer unknown_answer{pattern_answer::unknown, {}};

// The answer of a pattern without groups: its count, and where a match ends.
struct whole_answer {
  int count;
  int end;
};
constexpr whole_answer no_whole_match{0, 0};
constexpr whole_answer unknown_whole{pattern_answer::unknown, 0};

whole_answer whole_match(const char *line, const char *end) {
  return {1, static_cast<int>(end - line)};
}

// The word after a handler directive's name, as the perl-script patterns and the word scan read
// it: where it begins after the white space (null where none follows the name), and where the
// word perl-script ends when it is that (null otherwise). The run of white space is taken whole:
// perl-script begins with a letter.
struct handler_word {
  const char *begin;
  const char *after_perl_script;
};

handler_word handler_word_after(const char *name_end) {
  if (!is_white_space(*name_end)) return {nullptr, nullptr};
  const char *word = after_space(name_end);
  return {word, after_caseless<"perl-script">(word)};
}

// "\s+perl-script\s+.*" after AddType or AddHandler: the dot stops at the first newline after
// the white space, which is taken whole. Without the word or the white space around it the
// pattern fails there, however long the line.
whole_answer file_handler_answer(const char *line, handler_word word) {
  const char *rest = word.after_perl_script;
  if (!rest || !is_white_space(*rest)) return no_whole_match;
  const char *end = line_end_from(after_space(rest));
  return too_long_at(line, end) ? unknown_whole : whole_match(line, end);
}

// "\s+perl-script\s*$" after SetHandler or ForceType: nothing but white space after the word.
whole_answer whole_handler_answer(const char *line, handler_word word) {
  const char *rest = word.after_perl_script;
  if (!rest) return no_whole_match;
  const char *end = after_space(rest);
  if (too_long_at(line, end)) return unknown_whole;
  return *end ? no_whole_match : whole_match(line, end);
}

// ".*$" after Perl: the dot stops at the first newline, and the end matches only at the end of
// the line or just before a newline that ends it.
whole_answer perl_answer(const char *line) {
  const char *end = line_end_from(line);
  if (too_long_at(line, end)) return unknown_whole;
  return *end && end[1] ? no_whole_match : whole_match(line, end);
}

// The pattern whose directive name begins the line, and where the name ends. Each pattern is
// anchored at its name, so a line that begins with no such name is no pattern's match, however
// long it is: the pattern fails at once.
struct candidate {
  int pattern;
  const char *name_end;
};

// Inlined into the gates' pass, which every line of a jailed site's files takes.
[[gnu::always_inline]] inline candidate candidate_of(const char *line) {
  const char *end = nullptr;
  switch (folded(*line)) {
    case 'o':
      if ((end = after_caseless<"options">(line))) return {options_pattern, end};
      break;
    case 'a':
      if (!after_caseless<"add">(line)) break;
      if ((end = after_caseless<"type">(line + 3))) return {addtype_pattern, end};
      if ((end = after_caseless<"handler">(line + 3))) return {addhandler_pattern, end};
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

whole_answer answer_of(const char *line, candidate c, handler_word word) {
  switch (c.pattern) {
    case options_pattern:
      return {line_gates::unread, 0};
    case addtype_pattern:
    case addhandler_pattern:
      return file_handler_answer(line, word);
    case sethandler_pattern:
    case forcetype_pattern:
      return whole_handler_answer(line, word);
    case perl_pattern:
      return perl_answer(line);
    default:
      return no_whole_match;
  }
}

// The characters the Options answer stops at past its white space: the end, a newline, and the
// first letters of All and FollowSymlinks in either case.
constexpr stop_set options_stop{"\naAfF"};

}  // namespace

// After the word Options, what options_re matches as "(\s+.*(All|FollowSymlinks).*)?\s*$" does.
// On a line without a newline the dot takes every character and the end is the end of the line:
// the word alone, with white space after it, matches without group 1; white space and then, past
// it, either word somewhere match with group 1 running to the end and group 2 the last of those
// words, which greedy dots find. A letter right after the word fails the pattern there, however
// long the line.
pattern_answer options_answer(const char *line, const char *rest) {
  if (*rest && !is_white_space(*rest)) return no_match;
  const char *p = rest;
  while (is_white_space(*p) && *p != '\n') ++p;
  const bool only_space = *p == '\0';
  const char *last_word = nullptr;
  int word_length = 0;
  for (;; ++p) {
    p = find_stop(p, options_stop);
    if (*p == '\0') break;
    if (*p == '\n') return unknown_answer;
    if (after_caseless<"all">(p)) {
      last_word = p;
      word_length = 3;
    } else if (after_caseless<"followsymlinks">(p)) {
      last_word = p;
      word_length = 14;
    }
  }
  if (static_cast<size_t>(p - line) >= gated_length_limit) return unknown_answer;
  const int length = static_cast<int>(p - line);
  if (only_space) return {1, {0, length}};
  if (!last_word) return no_match;
  const int word = static_cast<int>(last_word - line);
  return {3, {0, length, static_cast<int>(rest - line), length, word, word + word_length}};
}

namespace {

// Whether the word after a directive name that ends at name_end, as the host reads the words,
// can name perl-script: the name is the word's whole text (a quoted one ends at its quote, a
// bare one at white space), and the next word's text, white space trimmed, begins with it.
bool next_word_may_name_perl_script(const char *name_end, char quote) {
  const char *p = name_end;
  if (quote ? *p != quote : !is_white_space(*p)) return false;
  p = after_space(p + 1);
  if (*p == '"' || *p == '\'') p = after_space(p + 1);
  return after_caseless<"perl-script">(p) != nullptr;
}

}  // namespace

// Where the word scan is sure to find nothing, as could_hand_files_to_perl_script reads a line
// whose candidate, if any, begins it: a line that begins with a name it does not read, or a
// handler's name followed by a word plainly other than perl-script.
bool clear_of_scanned_words(const char *line, candidate c, handler_word word) {
  switch (c.pattern) {
    case no_candidate: {
      const char first = folded(*line);
      return !is_white_space(first) && first != '"' && first != '\'' && first != 'd' &&
             first != 'r';
    }
    case addtype_pattern:
    case addhandler_pattern:
    case sethandler_pattern:
    case forcetype_pattern:
      return word.begin && *word.begin != '"' && *word.begin != '\'' && !word.after_perl_script;
    default:
      return true;
  }
}

line_gates gates_of(const char *line) {
  const candidate c = candidate_of(line);
  const bool handler =
      c.pattern != no_candidate && c.pattern != options_pattern && c.pattern != perl_pattern;
  const handler_word word = handler ? handler_word_after(c.name_end) : handler_word{};
  const bool words_clear = clear_of_scanned_words(line, c, word);
  if (c.pattern == no_candidate) return {no_candidate, nullptr, 0, 0, words_clear};
  const whole_answer answer = answer_of(line, c, word);
  return {c.pattern, c.name_end, answer.count, answer.end, words_clear};
}

// The word scan reads these directives' words only. A RewriteRule names perl-script in its
// flags, whose letters stand together in the line whatever its quotes; any other needs it at
// the start of the word after its name.
bool could_hand_files_to_perl_script(const char *line, const line_gates &gates) {
  if (gates.words_clear) return false;
  const char *name = after_space(line);
  const char quote = *name == '"' || *name == '\'' ? *name++ : 0;
  // The gates read the name where the line begins.
  const candidate c =
      name == line ? candidate{gates.candidate, gates.name_end} : candidate_of(name);
  switch (c.pattern) {
    case addtype_pattern:
    case addhandler_pattern:
    case sethandler_pattern:
    case forcetype_pattern:
      return next_word_may_name_perl_script(c.name_end, quote);
    case no_candidate:
      break;
    default:
      return false;
  }
  if (const char *end = folded(*name) == 'd' ? after_caseless<"defaulttype">(name) : nullptr) {
    return next_word_may_name_perl_script(end, quote);
  }
  return folded(*name) == 'r' && after_caseless<"rewriterule">(name) && holds_perl_script(name);
}
