// The jailed-site registry: which site numbers are jailed.
#ifndef BRISEL_SITES_H
#define BRISEL_SITES_H

#include <stddef.h>
#include <stdio.h>

#include "httpd.h"

#include "http_config.h"

// One bit per site number 0 to 8191, set when the site is jailed; built at init, never cleared.
constexpr int site_bitmap_size = 1024;
extern unsigned char site_bitmap[site_bitmap_size];

// Whether a settings line is a jail line ("jail" in the first column, "=", an integer, each
// optionally preceded by white space); if so, *jailed tells whether its value is non-zero.
bool parse_jail_line(const char *line, bool *jailed);

// Sets the bit of every jailed site found under BRISEL_SITES_DIR; clears none. A settings file
// that is no regular file is passed over. Failures go to the error log of server and end or
// skip part of the scan.
void build_site_bitmap(unsigned char *bitmap, size_t size, server_rec *server);

// The site whose policy applies to a configuration file named name, open as fd (-1 when the
// open file cannot be reached): its literal name's when that is jailed or reads the same
// resolved, else its resolved name's, else, for a name under no site, the open file's as the
// kernel names it; no_site when none. *error is 0, or why the open file could not be named.
int site_of_file(const char *name, int fd, int *error);

// Whether that file, open as stream (null when it cannot be reached), is a jailed site's:
// its site jailed, or its open file not to be named, since then nothing shows it is not. The
// stream is asked for its descriptor only for a name under no site.
bool file_is_jailed(const char *name, FILE *stream, int *error);

// Whether site n has its bit set in the site bitmap; false for numbers the bitmap does not cover.
// Asked for every line a site's files hold, so it is read in place.
inline bool site_is_jailed(int n) {
  if (n < 0 || n >= site_bitmap_size * 8) return false;
  return (site_bitmap[n >> 3] >> (n & 7)) & 1;
}

#endif
