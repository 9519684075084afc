// The pattern set that selects the directive lines of jailed sites, and its PCRE calls.
#ifndef BRISEL_PATTERNS_H
#define BRISEL_PATTERNS_H

#include <pcre.h>

#include "httpd.h"

#include "http_config.h"

// The pattern set: compiled at init, released at remove_module; a null handle never matches.
extern pcre *options_re;
extern pcre *addtype_re;
extern pcre *addhandler_re;
extern pcre *sethandler_re;
extern pcre *forcetype_re;
extern pcre *perl_re;

// One pattern of the set: its name in log lines, its text and where its handle lives.
struct pattern_slot {
  const char *name;
  const char *text;
  pcre **handle;
};
constexpr int pattern_count = 6;
// Where each pattern stands in the set.
enum pattern_index {
  options_pattern,
  addtype_pattern,
  addhandler_pattern,
  sethandler_pattern,
  forcetype_pattern,
  perl_pattern,
};
// In compilation order; tests swap a text to make one fail.
extern pattern_slot pattern_set[pattern_count];

// Compiles text caselessly and extended; null, after a syslog line, when it does not compile.
pcre *compile_pattern(const char *text, int options);

// Matches the whole of subject from its start: the count pcre_exec gives, or 0 for no match and
// for a null pattern (one that did not compile); any other error, such as the match limit, gives
// its negative code, for the caller to fail closed on. Every error gets a syslog line.
int match_pattern(const pcre *pattern, const char *subject, int options, int *ovector,
                  int ovector_size);

// Whether every handle of the set holds a compiled pattern, as the last compile_pattern_set or
// release_pattern_set left them. Hidden, so that the rewriter reads it in place for every line.
extern __attribute__((visibility("hidden"))) bool whole_pattern_set;

// Compiles every pattern; each failure gets its line in the error log of server.
void compile_pattern_set(server_rec *server);
// Releases every handle, compiled or not, and leaves it null.
void release_pattern_set();

#endif
