// The directive rewriter: lines of a jailed site's files are rebuilt or dropped before parsing.
#ifndef BRISEL_REWRITE_H
#define BRISEL_REWRITE_H

#include "httpd.h"

#include "http_config.h"

// The rewrite_command hook: null keeps the line, an empty string drops it, any other string
// replaces it. Only lines of a jailed site's files, read while the module is enabled, change.
extern "C" char *rewrite_directive(cmd_parms *parms, void *config, const char *line);

// What rewrite_directive hands the host for a line of a jailed site's file, allocated from p:
// null, an empty string or the replacement, as above.
char *police_jailed_line(pool *p, const char *line);

// Whether the host, reading line, would hand files to perl-script: AddType or AddHandler with
// perl-script and at least one extension, SetHandler, ForceType or DefaultType with perl-script
// alone, or a RewriteRule whose T= or H= flag names it. Words are read as the host reads them,
// the arguments of a RewriteRule as its rewrite engine splits them, names and flag keys in any
// case, and ";" parameters of the type or handler are ignored.
bool hands_files_to_perl_script(const char *line);

#endif
