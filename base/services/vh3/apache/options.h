// Rebuilding an Options line of a jailed site: All becomes the jailed set, FollowSymlinks goes.
#ifndef BRISEL_OPTIONS_H
#define BRISEL_OPTIONS_H

#include <stddef.h>

// The option set a jailed site gets for All, and for a bare Options line.
#define JAILED_OPTIONS "ExecCGI Includes Indexes SymLinksIfOwnerMatch"

// Room for a rebuilt line: at most 8191 characters and the terminator.
constexpr size_t options_line_size = 8192;

// Writes "Options" and the rebuilt tokens of args (the text after the word Options) into out,
// at most out_size - 1 characters, terminated; gives the length written. The jailed set may be
// cut at the limit; a token of the site's own that does not fit whole ends the line before it. A token that the host
// reads as All or FollowSymlinks, quoted or not, with no sign or "+", is replaced or removed;
// every other token is kept as written after a blank and its sign, or two blanks.
size_t rebuild_options_line(const char *args, char *out, size_t out_size);

#endif
