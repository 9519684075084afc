// Characters and fixed words as the POSIX locale reads them (the host never sets another), tested
// in place.
#ifndef BRISEL_POSIX_TEXT_H
#define BRISEL_POSIX_TEXT_H

#include <stddef.h>

#include <utility>

// Blank, tab, newline, vertical tab, form feed and carriage return.
inline bool is_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The value of a hexadecimal digit in either case; -1 for any other character.
inline int hex_digit_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Only ASCII letters have a case.
inline char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A word known when compiled, so that each of its characters is compared with a constant.
template <size_t size>
struct fixed_word {
  char text[size];
  constexpr fixed_word(const char (&word)[size]) {
    for (size_t i = 0; i < size; ++i) text[i] = word[i];
  }
  static constexpr size_t length = size - 1;
};

// The text after word at the start of text, written exactly; null when it is not there. The
// test stops at the first character that differs, the end of the text at the latest.
template <fixed_word word>
const char *after_exact(const char *text) {
  return [text]<size_t... i>(std::index_sequence<i...>) {
    return ((text[i] == word.text[i]) && ...) ? text + word.length : nullptr;
  }
  (std::make_index_sequence<word.length>());
}

// Whether c is lower, a character of a word written in lower case, in either case. A character
// equals a lower-case letter in either case exactly when it does with bit 5 set.
constexpr bool same_caseless(char c, char lower) {
  return lower >= 'a' && lower <= 'z' ? (c | 0x20) == lower : c == lower;
}

// The characters a search stops at, the end of the text always among them.
struct stop_set {
  bool at[256];
  template <size_t n>
  constexpr stop_set(const char (&stops)[n]) : at{} {
    at[0] = true;
    for (size_t i = 0; i + 1 < n; ++i) at[static_cast<unsigned char>(stops[i])] = true;
  }
  bool stops(char c) const { return at[static_cast<unsigned char>(c)]; }
};

// The first character of text in stops, read four at a time: each is read only once the one
// before it is known not to end the text.
inline const char *find_stop(const char *text, const stop_set &stops) {
  const char *p = text;
  for (;; p += 4) {
    if (stops.stops(p[0])) return p;
    if (stops.stops(p[1])) return p + 1;
    if (stops.stops(p[2])) return p + 2;
    if (stops.stops(p[3])) return p + 3;
  }
}

// after_exact in any case; word is written in lower case.
template <fixed_word word>
const char *after_caseless(const char *text) {
  return [text]<size_t... i>(std::index_sequence<i...>) {
    return (same_caseless(text[i], word.text[i]) && ...) ? text + word.length : nullptr;
  }
  (std::make_index_sequence<word.length>());
}

#endif
