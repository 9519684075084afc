// Publishing the SSL domains that Venquist lists as "SSL." defines, and withdrawing them again.
#include "defines.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "brisel.h"
#include "http_conf_globals.h"

namespace {

constexpr char kStartMarker[] = "tolvi_start_defines";
constexpr char kPlaceholder[] = "tolvi_alloc_define";
constexpr char kTokenPrefix[] = "-DSSL.";
constexpr size_t kTokenPrefixLength = sizeof kTokenPrefix - 1;
constexpr char kNamePrefix[] = "SSL.";
constexpr size_t kNamePrefixLength = sizeof kNamePrefix - 1;
constexpr int kSlotSize = 276;
constexpr size_t kLineSize = 512;
// A published name and its NUL fill a slot at most.
constexpr size_t kMaxDomainLength = kSlotSize - 1 - kNamePrefixLength;
constexpr char kListerCommand[] =
    BRISEL_ROOT "/usr/lib/dravolin/virtualhosting/Venquist -q 2>/dev/null";

// The define slots this load's publication allocated or reused, in list order.
// An "SSL." entry behind the marker may be another party's short copy, so a placeholder or a
// name is only ever written into a slot known to be one of our 276-byte blocks: the retraction,
// which runs in the same load as the publication it undoes, turns these slots into placeholders
// and blanks every other "SSL." entry behind the marker. Every placeholder in the list thus lies
// in a slot of ours, and any later load may reuse the placeholders it finds. The retraction
// frees the record, so none of it outlives the cycle or the load.
char **own_slots;
int own_slot_count;
int own_slot_capacity;

// A slot that cannot be recorded stays published; the retraction then blanks it as it would a
// foreign entry, which loses the slot for reuse but never writes past anything.
void remember_own_slot(char *slot) {
  if (own_slot_count == own_slot_capacity) {
    int capacity = own_slot_capacity ? own_slot_capacity * 2 : 64;
    void *grown = realloc(own_slots, static_cast<size_t>(capacity) * sizeof *own_slots);
    if (!grown) return;
    own_slots = static_cast<char **>(grown);
    own_slot_capacity = capacity;
  }
  own_slots[own_slot_count++] = slot;
}

void forget_own_slots() {
  free(own_slots);
  own_slots = nullptr;
  own_slot_count = 0;
  own_slot_capacity = 0;
}

// Appends to the list move its elements, so they are looked up afresh at every step.
char *define_entry(int index) {
  return reinterpret_cast<char **>(ap_server_config_defines->elts)[index];
}

bool is_ssl_define(const char *name) {
  return strncmp(name, kNamePrefix, kNamePrefixLength) == 0;
}

// Reuses the first placeholder from *search on, or appends a slot; *search only moves forward.
void place_published_name(const char *name, int *search) {
  for (; *search < ap_server_config_defines->nelts; ++*search) {
    char *entry = define_entry(*search);
    if (strcmp(entry, kPlaceholder) != 0) continue;
    if (debug_logging) syslog(LOG_ERR, "Overwriting define %d: \"%s\"", *search, entry);
    size_t length = strnlen(name, kSlotSize - 1);
    memcpy(entry, name, length);
    entry[length] = '\0';
    remember_own_slot(entry);
    ++*search;
    return;
  }
  remember_own_slot(add_define_slot(name));
  *search = ap_server_config_defines->nelts;
}

}  // namespace

TokenRead read_ssl_token(FILE *in, char *domain, size_t max_length) {
  int c;
  do c = getc(in);
  while (c != EOF && isspace(c));
  if (c == EOF) {
    domain[0] = '\0';
    return TokenRead::kEnd;
  }
  // The whole word is always consumed, so a long or malformed one is never split into two.
  TokenRead result = TokenRead::kDomain;
  size_t matched = 0;
  size_t stored = 0;
  for (; c != EOF && !isspace(c); c = getc(in)) {
    if (result != TokenRead::kDomain) continue;
    if (matched < kTokenPrefixLength) {
      if (c == kTokenPrefix[matched]) {
        ++matched;
      } else {
        result = TokenRead::kNotToken;
      }
    } else if (c == '\0') {
      result = TokenRead::kNotToken;  // the name would end here, cut short
    } else if (stored == max_length) {
      result = TokenRead::kTooLong;
    } else {
      domain[stored++] = static_cast<char>(c);
    }
  }
  if (result == TokenRead::kDomain && stored == 0) result = TokenRead::kNotToken;
  domain[result == TokenRead::kNotToken ? 0 : stored] = '\0';
  return result;
}

char *add_define_slot(const char *name) {
  array_header *defines = ap_server_config_defines;
  char *slot = static_cast<char *>(ap_palloc(defines->pool, kSlotSize));
  memcpy(slot, name, kSlotSize);
  *static_cast<char **>(ap_push_array(defines)) = slot;
  return slot;
}

int publish_ssl_defines() {
  // "-DSSL." and the domain read behind it; from byte 2 on it is the published name.
  char line[kLineSize] = "-DSSL.";
  char *const domain = line + kTokenPrefixLength;
  const char *const name = line + 2;

  int search = -1;
  for (int i = 0; i < ap_server_config_defines->nelts; ++i) {
    char *entry = define_entry(i);
    if (is_ssl_define(entry)) {
      if (debug_logging) syslog(LOG_ERR, "Removing define \"%s\"", entry);
      entry[0] = '\0';
    } else if (strcmp(entry, kStartMarker) == 0) {
      search = i + 1;
      break;
    }
  }
  if (search < 0) {
    ap_add_config_define(kStartMarker);
    search = ap_server_config_defines->nelts;
  }

  FILE *lister = popen(kListerCommand, "r");
  if (!lister) {
    syslog(LOG_ERR, "brisel: could not execute Venquist");
    return 0;
  }
  for (;;) {
    TokenRead read = read_ssl_token(lister, domain, kMaxDomainLength);
    if (read == TokenRead::kEnd) break;
    if (read == TokenRead::kDomain && debug_logging) {
      syslog(LOG_ERR, "Publishing variable %s", name);
    }
    if (read == TokenRead::kTooLong) {
      syslog(LOG_ERR, "brisel: skipped a domain longer than %d characters: %.32s...",
             static_cast<int>(kMaxDomainLength), domain);
    }
    // Slots are filled from the whole buffer, so nothing of a longer earlier domain may remain.
    size_t used = strlen(domain);
    memset(domain + used, 0, sizeof line - kTokenPrefixLength - used);
    if (read == TokenRead::kDomain) place_published_name(name, &search);
  }
  int status = pclose(lister);
  if (status != 0) syslog(LOG_ERR, "brisel: Venquist exited with code %d", status);
  return 0;
}

int retract_ssl_defines() {
  bool behind_marker = false;
  int next_own = 0;
  for (int i = 0; i < ap_server_config_defines->nelts; ++i) {
    char *entry = define_entry(i);
    if (!behind_marker) {
      behind_marker = strcmp(entry, kStartMarker) == 0;
      continue;
    }
    bool own = next_own < own_slot_count && own_slots[next_own] == entry;
    if (own) ++next_own;
    if (!is_ssl_define(entry)) continue;
    if (debug_logging) syslog(LOG_ERR, "Removing define \"%s\"", entry);
    if (own) {
      memcpy(entry, kPlaceholder, sizeof kPlaceholder);
    } else {
      entry[0] = '\0';
    }
  }
  forget_own_slots();
  return 0;
}
