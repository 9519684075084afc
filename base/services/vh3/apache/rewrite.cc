// The directive rewriter: the cheap site tests first, then the pattern set and the rebuild.
#include "rewrite.h"

#include <string.h>

#include "directive_words.h"
#include "module_state.h"
#include "open_file_site.h"
#include "options.h"
#include "pattern_gates.h"
#include "patterns.h"

namespace {

constexpr int ovector_size = 30;
constexpr int max_words = 4;

// A type or handler word names perl-script whatever its case, blanks or ";" parameters.
bool names_perl_script(word_text text) {
  return text_equals(trimmed(cut_at(text, ';')), "perl-script");
}

bool is_type_or_handler_flag(word_text key) {
  return text_equals(key, "T") || text_equals(key, "type") || text_equals(key, "H") ||
         text_equals(key, "handler");
}

// A RewriteRule flags word, "[L,T=type,H=handler]": whether a type or handler flag names it.
bool flags_name_perl_script(word_text flags) {
  if (flags.begin < flags.end && *flags.begin == '[') ++flags.begin;
  if (flags.end > flags.begin && flags.end[-1] == ']') --flags.end;
  for (;;) {
    const word_text flag = cut_at(flags, ',');
    const word_text key = cut_at(flag, '=');
    if (key.end < flag.end && is_type_or_handler_flag(trimmed(key)) &&
        names_perl_script({key.end + 1, flag.end, flag.quote})) {
      return true;
    }
    if (flag.end == flags.end) return false;
    flags.begin = flag.end + 1;
  }
}

// A line whose directive name is quoted reads to the host like one with the name bare; give the
// patterns that form. A name with white space in it is no directive, and the line stays.
const char *with_bare_name(pool *p, const char *line) {
  if (*line != '"' && *line != '\'') return line;
  const directive_word name = read_word(line);
  for (const char *q = name.text.begin; q < name.text.end; ++q) {
    if (is_white_space(*q)) return line;
  }
  const size_t name_length = static_cast<size_t>(name.text.end - name.text.begin);
  const size_t rest_length = strlen(name.end);
  const bool separate = *name.end && !is_white_space(*name.end);
  char *bare = static_cast<char *>(ap_palloc(p, static_cast<int>(name_length + rest_length + 2)));
  char *out = bare;
  for (const char *q = name.text.begin; q < name.text.end; ++q) {
    if (q[0] == '\\' && q + 1 < name.text.end && q[1] == name.text.quote) ++q;
    *out++ = *q;
  }
  if (separate) *out++ = ' ';
  memcpy(out, name.end, rest_length + 1);
  return bare;
}

char *empty_line(pool *p) {
  char *line = static_cast<char *>(ap_palloc(p, 1));
  *line = '\0';
  return line;
}

// The text after the directive name of an Options line, or null for any other line.
const char *options_arguments(const char *line) {
  const directive_word name = read_word(line);
  return text_equals(name.text, "Options") ? name.end : nullptr;
}

// The line that replaces an Options line: the jailed set for a bare one (args null), else the
// line rebuilt from its args_length characters of arguments, written once into the pool. Its
// room follows the arguments' length: a site's file of many short Options lines must not cost
// the request a full-size line each.
char *policed_options_line(pool *p, const char *args, size_t args_length) {
  if (!args) return ap_pstrdup(p, "Options " JAILED_OPTIONS);
  const size_t room = options_line_room(args_length);
  char *rebuilt = static_cast<char *>(ap_palloc(p, static_cast<int>(room)));
  if (rebuild_options_line(args, rebuilt, room) == strlen("Options")) *rebuilt = '\0';
  return rebuilt;
}

// A line no pattern selects that the gates could not clear: the word scan drops it, or it is
// kept.
__attribute__((noinline)) char *police_by_scan(pool *p, const char *line, const line_gates &gates) {
  return could_hand_files_to_perl_script(line, gates) && hands_files_to_perl_script(line)
             ? empty_line(p)
             : nullptr;
}

// A line no pattern selects: the word scan drops it, or it is kept. Most such lines are clear of
// the scan's words, and are kept at that test where they are policed.
[[gnu::always_inline]] inline char *police_by_words(pool *p, const char *line,
                                                    const line_gates &gates) {
  return gates.words_clear ? nullptr : police_by_scan(p, line, gates);
}

// A line options_re does not select: the dropping patterns, then the word scan.
char *police_unselected_line(pool *p, const char *line, const line_gates &gates) {
  int ovector[ovector_size];
  // The dropping patterns follow options_re in the set, in the order they are tried.
  for (int index = addtype_pattern; index < pattern_count; ++index) {
    // A match drops the line, and so does an error: the pattern could not clear it.
    if (match_gated(index, gates, line, ovector, ovector_size) != 0) return empty_line(p);
  }
  return police_by_words(p, line, gates);
}

// The line as the patterns police it, where the gates know their answers and the set is whole:
// then only the candidate can select the line. Null where only the patterns can tell, with
// *decided false.
char *police_plain_line(pool *p, const char *line, const line_gates &gates, bool *decided) {
  *decided = true;
  if (gates.candidate == no_candidate) return police_by_words(p, line, gates);
  if (gates.candidate != options_pattern) {
    if (gates.count > 0) return empty_line(p);
    if (gates.count == 0) return police_by_words(p, line, gates);
    *decided = false;
    return nullptr;
  }
  // An Options line is read once where its arguments are plain: options_re's answer and the
  // rebuild, written at its own length into the pool.
  const char *args = gates.name_end;
  // A letter right after the word fails the pattern there.
  if (*args && !is_white_space(*args)) return police_by_words(p, line, gates);
  plain_options options;
  if (!read_plain_options(args, &options) ||
      static_cast<size_t>(args - line) + options.length >= gated_length_limit) {
    *decided = false;
    return nullptr;
  }
  if (options.count == 0) return policed_options_line(p, nullptr, 0);
  if (!options.names_word) return police_by_words(p, line, gates);
  if (options.rebuilt_length == strlen("Options")) return empty_line(p);
  char *rebuilt = static_cast<char *>(ap_palloc(p, static_cast<int>(options.rebuilt_length + 1)));
  write_plain_options(options, rebuilt);
  return rebuilt;
}

// Inlined into police_jailed_line, its one caller.
[[gnu::always_inline]] inline char *police_line(pool *p, const char *line) {
  const line_gates gates = gates_of(line);
  if (whole_pattern_set) {
    bool decided;
    char *policed = police_plain_line(p, line, gates, &decided);
    if (decided) return policed;
  }
  int ovector[ovector_size];
  const int r = match_gated(options_pattern, gates, line, ovector, ovector_size);
  // A line the matcher gave up on is never kept as written: an Options line is rebuilt as if
  // the pattern had matched, and any other line goes on to the dropping patterns.
  if (r < 0) {
    if (const char *args = options_arguments(line)) {
      while (is_white_space(*args)) ++args;
      return policed_options_line(p, *args ? args : nullptr, strlen(args));
    }
  }
  if (r <= 0) return police_unselected_line(p, line, gates);
  if (r == 1) return policed_options_line(p, nullptr, 0);
  // The rebuild reads the arguments to the end of the line; the library's match may end at a
  // newline.
  return policed_options_line(p, line + ovector[2], strlen(line + ovector[2]));
}

// The host reads the directive name and the white space after it; the rewrite engine splits
// the rest into pattern, substitution and flags.
bool rewrite_rule_names_perl_script(const char *arguments) {
  while (is_white_space(*arguments)) ++arguments;
  word_text argument;
  for (int n = 0; n < 3; ++n) {
    if (!next_rewrite_argument(&arguments, &argument)) return false;
  }
  return flags_name_perl_script(argument);
}

}  // namespace

bool hands_files_to_perl_script(const char *line) {
  directive_word words[max_words];
  int count = 0;
  directive_word word;
  for (const char *p = line; next_word(&p, &word); ++count) {
    if (count == 0 && text_equals(word.text, "RewriteRule")) {
      return rewrite_rule_names_perl_script(word.end);
    }
    if (count < max_words) words[count] = word;
  }
  if (count < 2) return false;
  const word_text name = words[0].text;
  if (text_equals(name, "AddType") || text_equals(name, "AddHandler")) {
    return count >= 3 && names_perl_script(words[1].text);
  }
  if (text_equals(name, "SetHandler") || text_equals(name, "ForceType") ||
      text_equals(name, "DefaultType")) {
    return count == 2 && names_perl_script(words[1].text);
  }
  return false;
}

// Out of the hook's line, so that a line it keeps untouched costs no more than its tests.
__attribute__((noinline)) char *police_jailed_line(pool *p, const char *line) {
  return police_line(p, with_bare_name(p, line));
}

namespace {

// A line no answer is kept for: the first of a read, or any line of another reader's record.
// config_file_is_jailed is false while the module is not enabled.
__attribute__((noinline)) char *police_unkept_line(cmd_parms *parms, const char *line) {
  const configfile_t *file = parms->config_file;
  if (!file || !file->name || !config_file_is_jailed(parms)) return nullptr;
  return police_jailed_line(parms->pool, line);
}

}  // namespace

// Every line of every configuration file comes here: most take the answer kept for their read,
// and leave the hook at once where it is not a jailed site's.
extern "C" char *rewrite_directive(cmd_parms *parms, void *, const char *line) {
  bool jailed;
  if (!kept_answer_for(parms, &jailed)) return police_unkept_line(parms, line);
  return jailed ? police_jailed_line(parms->pool, line) : nullptr;
}
