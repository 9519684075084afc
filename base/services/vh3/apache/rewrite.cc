// The directive rewriter: the cheap site tests first, then the pattern set and the rebuild.
#include "rewrite.h"

#include <string.h>

#include "brisel.h"
#include "directive_words.h"
#include "options.h"
#include "pattern_gates.h"
#include "patterns.h"
#include "open_file_site.h"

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
// line rebuilt from its arguments.
char *policed_options_line(pool *p, const char *args) {
  if (!args) return ap_pstrdup(p, "Options " JAILED_OPTIONS);
  // Rebuilt on the stack and copied at its own length: a site's file of many short Options lines
  // must not cost the request a full-size line each.
  char rebuilt[options_line_size];
  const size_t length = rebuild_options_line(args, rebuilt, options_line_size);
  if (length == strlen("Options")) return empty_line(p);
  return ap_pstrndup(p, rebuilt, static_cast<int>(length));
}

char *police_line(pool *p, const char *line) {
  const line_gates gates = gates_of(line);
  int ovector[ovector_size];
  int r = match_gated(options_pattern, gates, line, ovector, ovector_size);
  // A line the matcher gave up on is never kept as written: an Options line is rebuilt as if
  // the pattern had matched, and any other line goes on to the dropping patterns.
  if (r < 0) {
    if (const char *args = options_arguments(line)) {
      while (is_white_space(*args)) ++args;
      return policed_options_line(p, *args ? args : nullptr);
    }
    r = 0;
  }
  if (r == 0) {
    // The dropping patterns follow Options_re in the set, in the order they are tried.
    for (int index = addtype_pattern; index < pattern_count; ++index) {
      // A match drops the line, and so does an error: the pattern could not clear it.
      if (match_gated(index, gates, line, ovector, ovector_size) != 0) return empty_line(p);
    }
    return could_hand_files_to_perl_script(line) && hands_files_to_perl_script(line)
               ? empty_line(p)
               : nullptr;
  }
  return policed_options_line(p, r == 1 ? nullptr : line + ovector[2]);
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

char *police_jailed_line(pool *p, const char *line) {
  return police_line(p, with_bare_name(p, line));
}

extern "C" char *rewrite_directive(cmd_parms *parms, void *, const char *line) {
  if (!module_enabled) return nullptr;
  if (!parms->config_file || !parms->config_file->name) return nullptr;
  if (!config_file_is_jailed(parms)) return nullptr;
  return police_jailed_line(parms->pool, line);
}
