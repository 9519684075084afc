// Reading directive words as the host does, and RewriteRule arguments as its rewrite engine does.
#include "directive_words.h"

// Outside quotes a quote character is ordinary text, so a"b c" splits into a"b and c", and a word
// starting at white space comes back empty.
directive_word read_word(const char *p) {
  directive_word word{p, p, {p, p, 0}};
  if (*p == '"' || *p == '\'') {
    const char quote = *p++;
    const char *q = p;
    while (*q && *q != quote) q += (q[0] == '\\' && q[1] == quote) ? 2 : 1;
    word.text = {p, q, quote};
    // An unclosed quote leaves the end on the terminating zero, so the next read finds the end of
    // the line instead of passing it.
    word.end = *q ? q + 1 : q;
    return word;
  }
  const char *q = p;
  while (*q && !is_white_space(*q)) ++q;
  word.text.end = word.end = q;
  return word;
}

bool next_word(const char **p, directive_word *word) {
  while (is_white_space(**p)) ++*p;
  if (!**p) return false;
  *word = read_word(*p);
  *p = word->end;
  return true;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool next_rewrite_argument(const char **p, word_text *argument) {
  const char *q = *p;
  while (is_blank(*q)) ++q;
  if (!*q) {
    *p = q;
    return false;
  }
  const bool quoted = *q == '"';
  if (quoted) ++q;
  const char *begin = q;
  while (*q) {
    // The character after a blank inside quotes, or after a backslash before a blank or tab, is
    // never where the argument ends.
    if ((quoted && is_blank(*q)) || (*q == '\\' && is_blank(q[1]))) {
      // A blank or backslash pair moves two characters, but a blank that ends the line moves one,
      // so q never steps over the terminating zero.
      q += q[1] ? 2 : 1;
      continue;
    }
    if (quoted ? *q == '"' : is_blank(*q)) break;
    ++q;
  }
  *argument = {begin, q, 0};
  *p = *q ? q + 1 : q;
  return true;
}

word_text trimmed(word_text text) {
  while (text.begin < text.end && is_white_space(*text.begin)) ++text.begin;
  while (text.end > text.begin && is_white_space(text.end[-1])) --text.end;
  return text;
}

word_text cut_at(word_text text, char c) {
  for (const char *q = text.begin; q < text.end; ++q) {
    if (*q == c) {
      text.end = q;
      break;
    }
  }
  return text;
}

bool text_equals(word_text text, const char *literal) {
  const char *q = text.begin;
  for (; q < text.end; ++q, ++literal) {
    // Only a backslash before the word's own quote is dropped: "a\"b" compares as a"b, while
    // "a\'b" keeps its backslash.
    if (text.quote && q[0] == '\\' && q + 1 < text.end && q[1] == text.quote) ++q;
    if (!*literal || folded(*q) != folded(*literal)) {
      return false;
    }
  }
  // A literal with characters left over is no match, as with Option against options.
  return !*literal;
}
