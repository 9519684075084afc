// Rebuilding an Options line of a jailed site: All becomes the jailed set, FollowSymlinks goes.
#ifndef BRISEL_OPTIONS_H
#define BRISEL_OPTIONS_H

#include <stddef.h>

// The option set a jailed site gets for All, and for a bare Options line.
#define JAILED_OPTIONS "ExecCGI Includes Indexes SymLinksIfOwnerMatch"

// Room for a rebuilt line: at most 8191 characters and the terminator.
constexpr size_t options_line_size = 8192;

// Room that holds the rebuild of arguments of args_length characters as options_line_size
// does: a token of n characters and the white space before it give at most 13 (n + 1) (All and
// one blank, 46 or 50), and "Options" and the terminator 8 more.
constexpr size_t options_line_room(size_t args_length) {
  return args_length < (options_line_size - 8) / 13 - 1 ? 8 + 13 * (args_length + 1)
                                                        : options_line_size;
}

// Writes "Options" and the rebuilt tokens of args (the text after the word Options) into out,
// at most out_size - 1 characters, terminated; gives the length written. The jailed set may be
// cut at the limit; a token of the site's own that does not fit whole ends the line before it.
// A token that the host reads as All or FollowSymlinks, quoted or not, with no sign or "+", is
// replaced or removed; every other token is kept as written after a blank and its sign, or two
// blanks.
size_t rebuild_options_line(const char *args, char *out, size_t out_size);

// An Options line's arguments read in one pass, where they are plain: no newline, no quote that
// begins a word, at most plain_token_limit tokens, a rebuild whole within options_line_size. The
// pass also reads what options_re asks of them: whether All or FollowSymlinks stands anywhere in
// them, inside a longer word too.
constexpr int plain_token_limit = 16;
struct plain_options {
  enum kind : unsigned char { kept, all, follow_symlinks };
  struct token {
    const char *begin;  // after its sign
    const char *end;
    char sign;  // '+', '-' or 0
    kind reading;
  };
  size_t length;          // of the arguments
  size_t rebuilt_length;  // of the rebuilt line, "Options" included
  bool names_word;
  int count;
  token tokens[plain_token_limit];
};

// Reads args into *options; false where they are not plain, for rebuild_options_line.
bool read_plain_options(const char *args, plain_options *options);

// Writes the rebuilt line of plain arguments, rebuilt_length characters and the terminator, into
// out: the same line rebuild_options_line writes.
void write_plain_options(const plain_options &options, char *out);

#endif
