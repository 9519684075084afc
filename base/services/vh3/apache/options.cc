// The Options rebuild: token by token, as the host will read the tokens, cut at a fixed size;
// and the one-pass reading of plain arguments, whose rebuild is written at its own length.
#include "options.h"

#include <stdint.h>
#include <string.h>

#include <bit>
#include <utility>

#include "directive_words.h"

namespace {

// Writes text whole at at, where there is room for it; gives where the line now ends.
template <fixed_word text>
char *write_word(char *at) {
  memcpy(at, text.text, text.length);
  return at + text.length;
}

// Appends text at at, cut at limit; gives where the line now ends. Whole where it fits, as it
// nearly always does, so that the copy has a known size.
template <fixed_word text>
char *append(char *at, char *limit) {
  if (text.length <= static_cast<size_t>(limit - at)) return write_word<text>(at);
  memcpy(at, text.text, static_cast<size_t>(limit - at));
  return limit;
}

// Writes a token of the site's own as the rebuild keeps it, after a blank and its sign or two
// blanks, where there is room for it; gives where the line now ends.
char *write_kept_token(char *at, char sign, const char *begin, size_t length) {
  *at++ = ' ';
  *at++ = sign ? sign : ' ';
  memcpy(at, begin, length);
  return at + length;
}

// The characters a token without quotes ends at: white space and the end of the line.
constexpr stop_set token_end{" \t\n\v\f\r"};

// The host groups a quote only at the start of its word, and a sign is part of the word, so a
// signed token runs to the next white space and its quotes are plain characters: +"All" names
// no option the host knows, and +' All ' is the words +', All and '. An unsigned token without a
// quote at its start runs there too.
directive_word bare_token(const char *p) {
  const char *end = find_stop(p, token_end);
  return {p, end, {p, end, 0}};
}

// Four characters of a lower-case word from i on, as a 32-bit load of them holds them; or, for
// letters_mask, the bit that folds the letters among them.
constexpr uint32_t quad(const char *word, size_t i, bool letters_mask) {
  uint32_t value = 0;
  for (size_t k = 0; k < 4; ++k) {
    const char c = word[i + k];
    const uint32_t letter_bit = c >= 'a' && c <= 'z' ? 0x20 : 0;
    const uint32_t byte = letters_mask ? letter_bit : static_cast<uint8_t>(c);
    value |= byte << (8 * (std::endian::native == std::endian::little ? k : 3 - k));
  }
  return value;
}

// Whether the word.length characters at text are word in any case, four at a time from at on.
template <fixed_word word, size_t at = 0>
bool equals_caseless(const char *text) {
  if constexpr (word.length - at >= 4) {
    uint32_t got;
    memcpy(&got, text + at, sizeof got);
    return (got | quad(word.text, at, true)) == quad(word.text, at, false) &&
           equals_caseless<word, at + 4>(text);
  } else {
    return [text]<size_t... i>(std::index_sequence<i...>) {
      return (same_caseless(text[at + i], word.text[at + i]) && ...);
    }
    (std::make_index_sequence<word.length - at>());
  }
}

// Whether a token's text, as the host reads it, is word in any case. A quote that a backslash
// stands for is no letter, so only a text of word's length as written, without one, can be.
template <fixed_word word>
bool names(word_text text) {
  return static_cast<size_t>(text.end - text.begin) == word.length &&
         equals_caseless<word>(text.begin);
}

constexpr fixed_word jailed_set{" " JAILED_OPTIONS};
constexpr fixed_word signed_jailed_set{" +ExecCGI +Includes +Indexes +SymLinksIfOwnerMatch"};

// How the rebuild reads a token's text with the sign that applies to it.
plain_options::kind reading_of(word_text name, char sign) {
  if (sign == '-') return plain_options::kept;
  if (names<"all">(name)) return plain_options::all;
  if (names<"followsymlinks">(name)) return plain_options::follow_symlinks;
  return plain_options::kept;
}

// Whether All or FollowSymlinks stands in [begin, end) in any case.
bool holds_option_word(const char *begin, const char *end) {
  for (const char *p = begin; p < end; ++p) {
    const char c = folded(*p);
    const size_t left = static_cast<size_t>(end - p);
    if ((c == 'a' && left >= 3 && equals_caseless<"all">(p)) ||
        (c == 'f' && left >= 14 && equals_caseless<"followsymlinks">(p))) {
      return true;
    }
  }
  return false;
}

// What the one pass tells apart: a token's characters, those that may begin All or
// FollowSymlinks among them, the signs and quotes that may begin a token (inside one they are
// its characters), the white space between tokens, and where it stops.
enum plain_class : unsigned char {
  plain_other,
  plain_sign,
  plain_quote,
  plain_word_letter,
  plain_space,
  plain_stop,
};
struct plain_classes {
  plain_class of[256];
  constexpr plain_classes() : of{} {
    for (const char c : {'a', 'A', 'f', 'F'}) of[static_cast<unsigned char>(c)] = plain_word_letter;
    for (const char c : {'+', '-'}) of[static_cast<unsigned char>(c)] = plain_sign;
    for (const char c : {'"', '\''}) of[static_cast<unsigned char>(c)] = plain_quote;
    for (const char c : {' ', '\t', '\v', '\f', '\r'}) {
      of[static_cast<unsigned char>(c)] = plain_space;
    }
    for (const char c : {'\0', '\n'}) of[static_cast<unsigned char>(c)] = plain_stop;
  }
};
constexpr plain_classes plain_class_of;

plain_class class_of(char c) { return plain_class_of.of[static_cast<unsigned char>(c)]; }

// The characters of the classes from plain_word_letter on, where the reading of a token's
// characters stops.
constexpr stop_set token_stops{"aAfF \t\n\v\f\r"};

}  // namespace

size_t rebuild_options_line(const char *args, char *out, size_t out_size) {
  // Kept in locals, which the line's characters cannot alias: the line is written a character
  // at a time.
  char *const limit = out + out_size - 1;
  char *at = append<"Options">(out, limit);
  // A token of the site's own is never cut: "Allow" cut short would read as All. One that does
  // not fit ends the line there.
  bool full = false;
  const char *p = args;
  for (;;) {
    while (is_white_space(*p)) ++p;
    if (!*p) break;
    char sign = 0;
    if (*p == '+' || *p == '-') sign = *p++;
    const directive_word token = sign || (*p != '"' && *p != '\'') ? bare_token(p) : read_word(p);
    p = token.end;
    // Inside quotes the sign may come first: the host reads "+All" as +All.
    word_text name = token.text;
    char effective_sign = sign;
    if (name.quote && name.begin < name.end && (*name.begin == '+' || *name.begin == '-')) {
      effective_sign = *name.begin++;
    }
    const plain_options::kind reading = reading_of(name, effective_sign);
    if (reading == plain_options::all) {
      if (full) continue;
      at = effective_sign ? append<signed_jailed_set>(at, limit) : append<jailed_set>(at, limit);
      continue;
    }
    if (reading == plain_options::follow_symlinks) continue;
    const size_t length = static_cast<size_t>(token.end - token.begin);
    if (full || 2 + length > static_cast<size_t>(limit - at)) {
      full = true;
      continue;
    }
    at = write_kept_token(at, sign, token.begin, length);
  }
  *at = '\0';
  return static_cast<size_t>(at - out);
}

bool read_plain_options(const char *args, plain_options *options) {
  size_t rebuilt = strlen("Options");
  bool names_word = false;
  int count = 0;
  const char *p = args;
  for (;;) {
    plain_class c;
    while ((c = class_of(*p)) == plain_space) ++p;
    if (c == plain_stop) {
      if (*p == '\n') return false;
      break;
    }
    if (c == plain_quote || count == plain_token_limit) return false;
    char sign = 0;
    if (c == plain_sign) sign = *p++;
    const char *begin = p;
    bool word_letter = false;
    // Past its start a token's signs and quotes are characters like any other.
    for (;; ++p) {
      p = find_stop(p, token_stops);
      if (class_of(*p) != plain_word_letter) break;
      word_letter = true;
    }
    const plain_options::kind reading = reading_of({begin, p, 0}, sign);
    options->tokens[count++] = {begin, p, sign, reading};
    if (reading == plain_options::kept) {
      rebuilt += 2 + static_cast<size_t>(p - begin);
      names_word = names_word || (word_letter && holds_option_word(begin, p));
    } else {
      rebuilt += reading == plain_options::follow_symlinks ? 0
                 : sign                                    ? signed_jailed_set.length
                                                           : jailed_set.length;
      names_word = true;
    }
  }
  if (rebuilt >= options_line_size) return false;
  options->length = static_cast<size_t>(p - args);
  options->rebuilt_length = rebuilt;
  options->names_word = names_word;
  options->count = count;
  return true;
}

void write_plain_options(const plain_options &options, char *out) {
  char *at = write_word<"Options">(out);
  for (int i = 0; i < options.count; ++i) {
    const plain_options::token &token = options.tokens[i];
    if (token.reading == plain_options::all) {
      at = token.sign ? write_word<signed_jailed_set>(at) : write_word<jailed_set>(at);
    } else if (token.reading == plain_options::kept) {
      at = write_kept_token(at, token.sign, token.begin,
                            static_cast<size_t>(token.end - token.begin));
    }
  }
  *at = '\0';
}
