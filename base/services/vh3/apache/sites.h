// The jailed-site registry: which site numbers are jailed, and which site a file belongs to.
#ifndef BRISEL_SITES_H
#define BRISEL_SITES_H

#include <stddef.h>

#include "httpd.h"

#include "http_config.h"

// Sites live under this directory, one entry "site" followed by the site number each.
#define BRISEL_SITES_DIR BRISEL_ROOT "/home/virtual"

constexpr int no_site = -1;

// The site number of a directory entry named "site" and digits only (leading zeros allowed);
// no_site for any other name. A number too long for an int gives INT_MAX, which no bitmap covers.
int site_of_entry_name(const char *name);

// Whether a settings line is a jail line ("jail" in the first column, "=", an integer, each
// optionally preceded by white space); if so, *jailed tells whether its value is non-zero.
bool parse_jail_line(const char *line, bool *jailed);

// The site a configuration file belongs to: the number after BRISEL_SITES_DIR "/site" (optional
// white space, optional sign, digits) in the name read as the file it opens, with runs of
// slashes as one and "." and ".." segments resolved. no_site when there is none, or it is
// negative or too long for an int: no such site can be jailed.
int site_of_config_file(const char *name);

// Sets the bit of every jailed site found under BRISEL_SITES_DIR; clears none. A settings file
// that is no regular file is passed over. Failures go to the error log of server and end or
// skip part of the scan.
void build_site_bitmap(unsigned char *bitmap, size_t size, server_rec *server);

// Whether site n has its bit set in the site bitmap; false for numbers the bitmap does not cover.
bool site_is_jailed(int n);

#endif
