// The pattern set: compiled at init, matched per line of a jailed site, released at removal.
#include "patterns.h"

#include <string.h>
#include <syslog.h>

#include "module_state.h"

pcre *options_re;
pcre *addtype_re;
pcre *addhandler_re;
pcre *sethandler_re;
pcre *forcetype_re;
pcre *perl_re;

// options_re selects the lines "^Options(\s+.*(All|FollowSymlinks).*)?\s*$" selects, with the
// same groups, in time linear in the line: that form retries every split of a run of white space
// and every earlier occurrence of the word, so a line of blanks costs the square of its length.
// Here the white space after Options is taken whole (the word begins with a letter, so no match
// starts inside the run), then the rest of the line up to a newline is read once, a run without
// A or F at a time, each occurrence of the word taking group 2 (no occurrence starts inside
// another, so the last one read is the last one there is), and group 1 counts only when one was
// read. Once read, the group is not retried: where the white space after it does not end the
// line, no shorter reading would. The white space that ends the line is taken whole as well: a
// newline is white space, so no shorter run could end where the whole run does not. "(?!)" fails
// where no word was read, as any release of the library reads it.
pattern_slot pattern_set[pattern_count] = {
    {"Options_re",
     "^Options(?>(\\s++(?:[^AF\\n]++|(All|FollowSymlinks)|[AF])*+)(?(2)|(?!)))?\\s*+$",
     &options_re},
    {"AddType_re", "^AddType\\s+perl-script\\s+.*", &addtype_re},
    {"AddHandler_re", "^AddHandler\\s+perl-script\\s+.*", &addhandler_re},
    {"SetHandler_re", "^SetHandler\\s+perl-script\\s*$", &sethandler_re},
    {"ForceType_re", "^ForceType\\s+perl-script\\s*$", &forcetype_re},
    {"Perl_re", "^<?/?Perl.*$", &perl_re},
};

pcre *compile_pattern(const char *text, int options) {
  const char *message = nullptr;
  int offset = 0;
  pcre *compiled =
      pcre_compile(text, options | PCRE_CASELESS | PCRE_EXTENDED, &message, &offset, nullptr);
  if (!compiled) {
    syslog(LOG_ERR, "Compilation of regular expression %s failed at character %d: %s", text, offset,
           message);
  }
  return compiled;
}

int match_pattern(const pcre *pattern, const char *subject, int options, int *ovector,
                  int ovector_size) {
  int rc = pcre_exec(pattern, nullptr, subject, static_cast<int>(strlen(subject)), 0, options,
                     ovector, ovector_size);
  if (rc >= 0) return rc;
  if (rc == PCRE_ERROR_NOMATCH) return 0;
  syslog(LOG_ERR, "pcre_exec error: %d", rc);
  // A pattern that did not compile matches nothing; any other error is the caller's to fail on.
  return pattern ? rc : 0;
}

bool whole_pattern_set;

void compile_pattern_set(server_rec *server) {
  whole_pattern_set = true;
  for (const pattern_slot &slot : pattern_set) {
    *slot.handle = compile_pattern(slot.text, 0);
    if (!*slot.handle) {
      whole_pattern_set = false;
      ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, server,
                   "brisel: Unable to create %s regex", slot.name);
    }
  }
}

void release_pattern_set() {
  whole_pattern_set = false;
  for (const pattern_slot &slot : pattern_set) {
    pcre_free(*slot.handle);
    *slot.handle = nullptr;
  }
}
