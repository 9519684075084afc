// Publishing the SSL domains that Venquist lists as "SSL." defines, and withdrawing them again.
#include "defines.h"

#include <ctype.h>
#include <string.h>
#include <syslog.h>

// The host's other headers need httpd.h before them.
#include "httpd.h"

#include "http_conf_globals.h"
#include "lister.h"
#include "module_state.h"
#include "slot_record.h"

namespace {

constexpr char start_marker[] = "tolvi_start_defines";
constexpr char placeholder[] = "tolvi_alloc_define";
constexpr char token_prefix[] = "-DSSL.";
constexpr size_t token_prefix_length = sizeof token_prefix - 1;
constexpr char name_prefix[] = "SSL.";
constexpr size_t name_prefix_length = sizeof name_prefix - 1;
constexpr int slot_size = 276;
constexpr size_t line_size = 512;
// A published name and its NUL fill a slot at most.
constexpr size_t max_domain_length = slot_size - 1 - name_prefix_length;
constexpr char lister_command[] =
    BRISEL_ROOT "/usr/lib/dravolin/virtualhosting/Venquist -q 2>/dev/null";
// How long the lister may run: a start reads the configuration twice, each time with a run.
constexpr int lister_seconds = BRISEL_TOOL_TIMEOUT_SECONDS;
// How much of its output is read: a list of 100,000 domains takes under 4 MB and as many slots.
// Each name takes a slot of the define list for the host's life, so the names are bounded too.
constexpr size_t lister_max_bytes = 16 * 1024 * 1024;
constexpr size_t lister_max_names = 500000;

// Appends to the list move its elements, so they are looked up afresh at every step.
char *define_entry(int index) {
  return reinterpret_cast<char **>(ap_server_config_defines->elts)[index];
}

bool is_ssl_define(const char *name) { return strncmp(name, name_prefix, name_prefix_length) == 0; }

// Where the names of one run go: the first placeholder from the search position on that lies
// in one of the module's own slots, or else a new slot. Placeholders of others, such as a
// "-D tolvi_alloc_define" on the host's command line, are short copies and are passed over.
struct placement {
  int search;           // only moves forward
  slot_record *record;  // the module's slots, null until it has one
  int next_own;         // where the search of the record begins
};

void place_published_name(const char *name, placement *at) {
  for (; at->search < ap_server_config_defines->nelts; ++at->search) {
    char *entry = define_entry(at->search);
    if (strcmp(entry, placeholder) != 0 || !holds_slot(at->record, entry, &at->next_own)) {
      continue;
    }
    if (debug_logging) syslog(LOG_ERR, "Overwriting define %d: \"%s\"", at->search, entry);
    size_t length = strnlen(name, slot_size - 1);
    memcpy(entry, name, length);
    entry[length] = '\0';
    ++at->search;
    return;
  }
  at->record = record_slot(at->record, add_define_slot(name));
  at->search = ap_server_config_defines->nelts;
}

// A name in one of the module's slots when a run begins was left by an earlier cycle whose
// withdrawal never ran: the host drops modules from its list without their removal hook when it
// rebuilds the list. Withdrawn first, the name is gone unless listed again, and its slot is
// reused.
void take_back_stale_names(const slot_record *record) {
  if (!record) return;
  for (int k = 0; k < record->count; ++k) {
    char *slot = record->slots[k];
    if (strcmp(slot, placeholder) == 0) continue;
    if (debug_logging) syslog(LOG_ERR, "Removing define \"%s\"", slot);
    memcpy(slot, placeholder, sizeof placeholder);
  }
}

}  // namespace

token_read read_ssl_token(FILE *in, char *domain, size_t max_length) {
  int c;
  do c = getc(in);
  while (c != EOF && isspace(c));
  if (c == EOF) {
    domain[0] = '\0';
    return token_read::end;
  }
  // The whole word is always consumed, so a long or malformed one is never split into two.
  token_read result = token_read::domain;
  size_t matched = 0;
  size_t stored = 0;
  for (; c != EOF && !isspace(c); c = getc(in)) {
    if (result != token_read::domain) continue;
    if (matched < token_prefix_length) {
      if (c == token_prefix[matched]) {
        ++matched;
      } else {
        result = token_read::not_token;
      }
    } else if (c == '\0') {
      result = token_read::not_token;  // the name would end here, cut short
    } else if (stored == max_length) {
      result = token_read::too_long;
    } else {
      domain[stored++] = static_cast<char>(c);
    }
  }
  if (result == token_read::domain && stored == 0) result = token_read::not_token;
  domain[result == token_read::not_token ? 0 : stored] = '\0';
  return result;
}

char *add_define_slot(const char *name) {
  array_header *defines = ap_server_config_defines;
  char *slot = static_cast<char *>(ap_palloc(defines->pool, slot_size));
  memcpy(slot, name, slot_size);
  *static_cast<char **>(ap_push_array(defines)) = slot;
  return slot;
}

bool publish_listed_domains(FILE *listing, size_t max_names) {
  // "-DSSL." and the domain read behind it; from byte 2 on it is the published name.
  char line[line_size] = "-DSSL.";
  char *const domain = line + token_prefix_length;
  const char *const name = line + 2;

  placement at{-1, nullptr, 0};
  for (int i = 0; i < ap_server_config_defines->nelts; ++i) {
    char *entry = define_entry(i);
    if (is_ssl_define(entry)) {
      if (debug_logging) syslog(LOG_ERR, "Removing define \"%s\"", entry);
      entry[0] = '\0';
    } else if (strcmp(entry, start_marker) == 0) {
      at.search = i + 1;
      break;
    }
  }
  if (at.search < 0) {
    ap_add_config_define(start_marker);
    at.search = ap_server_config_defines->nelts;
  }
  at.record = find_slot_record(at.search);
  take_back_stale_names(at.record);
  if (!listing) return false;

  bool cut = false;
  for (size_t placed = 0;;) {
    token_read read = read_ssl_token(listing, domain, max_domain_length);
    if (read == token_read::end) break;
    if (read == token_read::domain && placed == max_names) {
      cut = true;
      break;
    }
    if (read == token_read::domain && debug_logging) {
      syslog(LOG_ERR, "Publishing variable %s", name);
    }
    if (read == token_read::too_long) {
      syslog(LOG_ERR, "brisel: skipped a domain longer than %d characters: %.32s...",
             static_cast<int>(max_domain_length), domain);
    }
    // Slots are filled from the whole buffer, so nothing of a longer earlier domain may remain.
    size_t used = strlen(domain);
    memset(domain + used, 0, sizeof line - token_prefix_length - used);
    if (read == token_read::domain) {
      place_published_name(name, &at);
      ++placed;
    }
  }
  // The entry naming the record follows the slots of the first run that makes any, so each
  // slot has the place in the list that it would have without it.
  list_slot_record(at.record);
  return cut;
}

// A failure of the listing tool goes to the system log and to the host's error log. The tool runs
// as the host adds the module, before the host opens the error logs of the configuration it is
// reading: a line for no server goes to the host's standard error, which is the error log of the
// cycle before at a restart and at the second reading of a start, and the one the host was
// started with during httpd -t and the first reading of a start.
#define log_tool_failure(...)    \
  (syslog(LOG_ERR, __VA_ARGS__), \
   ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, nullptr, __VA_ARGS__))

int publish_ssl_defines() {
  lister_run run;
  const bool started = start_lister(lister_command, lister_seconds, lister_max_bytes, &run);
  const bool cut = publish_listed_domains(started ? run.output : nullptr, lister_max_names);
  if (!started) {
    log_tool_failure("brisel: could not execute Venquist");
    return 0;
  }
  if (cut) cut_lister(&run);
  int status;
  switch (finish_lister(&run, &status)) {
    case lister_end::finished:
      if (status != 0) log_tool_failure("brisel: Venquist exited with code %d", status);
      break;
    case lister_end::out_of_time:
      log_tool_failure("brisel: Venquist did not finish in %d seconds and was stopped",
                       lister_seconds);
      break;
    case lister_end::output_not_ended:
      log_tool_failure(
          "brisel: Venquist exited, but its output did not end in %d seconds: what it left "
          "running was stopped",
          lister_seconds);
      break;
    case lister_end::too_much_output:
      log_tool_failure("brisel: Venquist wrote more than %u bytes or %u names and was stopped",
                       static_cast<unsigned>(lister_max_bytes),
                       static_cast<unsigned>(lister_max_names));
      break;
  }
  return 0;
}

int retract_ssl_defines() {
  int marker = 0;
  while (marker < ap_server_config_defines->nelts &&
         strcmp(define_entry(marker), start_marker) != 0) {
    ++marker;
  }
  // An "SSL." entry that is not one of the module's slots may be a short copy: it is blanked.
  const slot_record *record = find_slot_record(marker + 1);
  int next_own = 0;
  for (int i = marker + 1; i < ap_server_config_defines->nelts; ++i) {
    char *entry = define_entry(i);
    if (!is_ssl_define(entry)) continue;
    if (debug_logging) syslog(LOG_ERR, "Removing define \"%s\"", entry);
    if (holds_slot(record, entry, &next_own)) {
      memcpy(entry, placeholder, sizeof placeholder);
    } else {
      entry[0] = '\0';
    }
  }
  return 0;
}
