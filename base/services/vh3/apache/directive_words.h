// Words of a directive line read the way the host reads them, without copying the line.
#ifndef BRISEL_DIRECTIVE_WORDS_H
#define BRISEL_DIRECTIVE_WORDS_H

#include "posix_text.h"

// The text of a word: [begin, end) as written; inside a quoted word a backslash before the quote
// character stands for the quote.
struct word_text {
  const char *begin;
  const char *end;
  char quote;  // '"' or '\'' for a quoted word, 0 otherwise
};

// One word: a quote runs to the matching quote (or the end of the line), anything else to the
// next white space. [begin, end) spans the word as written, quotes included.
struct directive_word {
  const char *begin;
  const char *end;
  word_text text;
};

// Reads the word that starts at p, which may be empty when p is at white space or the end.
directive_word read_word(const char *p);
// Skips white space, then reads a word; false at the end of the line.
bool next_word(const char **p, directive_word *word);

// Skips blanks and tabs, then reads one argument as the rewrite engine splits its lines. Only
// blanks and tabs separate; an argument that begins with a double quote runs to a later double
// quote (neither quote is part of the text), any other to the next blank or tab. The character
// after a backslash that stands before a blank or tab never ends an argument, nor inside quotes
// the character after a blank or tab, a quote included: "a " b" is the one argument a " b.
// Single quotes do not group. False at the end of the line.
bool next_rewrite_argument(const char **p, word_text *argument);

// The text without white space at either end.
word_text trimmed(word_text text);
// The text up to the first c, or all of it.
word_text cut_at(word_text text, char c);
// Whether the text, as the host reads it, is literal in any case.
bool text_equals(word_text text, const char *literal);

#endif
