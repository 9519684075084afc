// The admin preview guard: 403 for preview paths where AdminPreview is Off, the 301 fix-up, and
// the directory handler takeover it needs.
#include "preview.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "module_state.h"
#include "http_conf_globals.h"
#include "http_request.h"
#include "posix_text.h"

int (*saved_directory_handler)(request_rec *);

namespace {

const char kDirectoryModule[] = "mod_dir.c";

// The directory module's table is read-only in the host, so the module never writes into it: the
// directory module's record points at a copy of the table, with brisel_dir_handler in the
// directory entry while the module holds it, and the host dispatches through the copy.
constexpr int kOwnTableEntries = 32;
// Tells a copy made by this layout of the module from one of any other.
constexpr char kCopyMark[] = "brisel directory table copy 1";

// The copy lives in the define list's pool, which the host keeps for the whole process, so
// whatever still refers to it after the module is unloaded finds the directory module's own
// handler there. The record stays pointed at it, and the next cycle finds it through the record.
struct DirectoryTableCopy {
  // The content type of the copy's directory entry: the copy is known by this string's address.
  char content_type[sizeof DIR_MAGIC_TYPE];
  char mark[sizeof kCopyMark];
  int (*own_handler)(request_rec *);  // the directory module's own directory handler
  int directory;                      // the index of the directory entry
  handler_rec entries[kOwnTableEntries];
};

// The copy this cycle took the directory entry in.
DirectoryTableCopy *taken_copy;

bool ends_prefix(char c) { return c == '\0' || c == '/' || c == '?' || c == '#'; }

// The end of "admin<digits>" at text, when digits follow and the prefix ends there.
const char *skip_admin_and_number(const char *text) {
  const char *digits = after_exact<"admin">(text);
  if (!digits) return nullptr;
  const char *end = digits;
  while (is_digit(*end)) ++end;
  return end > digits && ends_prefix(*end) ? end : nullptr;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void percent_decode(const char *from, char *to) {
  while (*from) {
    if (from[0] == '%' && hex_value(from[1]) >= 0 && hex_value(from[2]) >= 0) {
      char decoded = static_cast<char>(hex_value(from[1]) * 16 + hex_value(from[2]));
      if (decoded != '\0') {
        *to++ = decoded;
        from += 3;
        continue;
      }
    }
    *to++ = *from++;
  }
  *to = '\0';
}

// "." and ".." segments of a path that begins with '/', resolved over the path itself; a ".."
// above the root stays at the root. Empty segments count, as the host counts them.
void resolve_dot_segments(char *path) {
  size_t length = 0;
  const char *at = path;
  while (*at == '/') {
    const char *segment = at + 1;
    size_t n = strcspn(segment, "/");
    bool last = segment[n] == '\0';
    if (n == 1 && segment[0] == '.') {
      if (last) path[length++] = '/';
    } else if (n == 2 && segment[0] == '.' && segment[1] == '.') {
      while (length > 0 && path[length - 1] != '/') --length;
      if (length > 0) --length;
      if (last) path[length++] = '/';
    } else {
      path[length++] = '/';
      memmove(path + length, segment, n);
      length += n;
    }
    at = segment + n;
  }
  path[length] = '\0';
}

void collapse_slashes(char *path) {
  char *to = path;
  for (const char *from = path; *from; ++from) {
    if (*from == '/' && to > path && to[-1] == '/') continue;
    *to++ = *from;
  }
  *to = '\0';
}

bool is_directory_entry(const handler_rec &entry) {
  return entry.content_type && strcmp(entry.content_type, DIR_MAGIC_TYPE) == 0;
}

// The copy that table is, or null. Its directory entry names the string at the copy's start,
// so table is the copy only if it lies that far behind that string; this is checked on the
// addresses alone, and only then is anything between the two read (both readable, less than a
// page apart).
DirectoryTableCopy *copy_of(const handler_rec *table, int directory) {
  const char *type = table[directory].content_type;
  if (reinterpret_cast<uintptr_t>(type) + offsetof(DirectoryTableCopy, entries) !=
      reinterpret_cast<uintptr_t>(table)) {
    return nullptr;
  }
  auto *copy = reinterpret_cast<DirectoryTableCopy *>(const_cast<char *>(type));
  if (memcmp(copy->mark, kCopyMark, sizeof kCopyMark) != 0) return nullptr;
  return copy->directory == directory ? copy : nullptr;
}

DirectoryTableCopy *new_copy(const handler_rec *table, int entries, int directory) {
  auto *copy = static_cast<DirectoryTableCopy *>(
      ap_pcalloc(ap_server_config_defines->pool, sizeof(DirectoryTableCopy)));
  memcpy(copy->content_type, DIR_MAGIC_TYPE, sizeof DIR_MAGIC_TYPE);
  memcpy(copy->mark, kCopyMark, sizeof kCopyMark);
  copy->own_handler = table[directory].handler;
  copy->directory = directory;
  // The entry behind the last stays zero: it ends the copy for the host and for the module.
  memcpy(copy->entries, table, entries * sizeof(handler_rec));
  copy->entries[directory].content_type = copy->content_type;
  return copy;
}

// The first "admin" followed by a digit in text, or the first character in stops other than the
// letter a (the end of the text at the latest): stops holds the letter a and whatever else ends
// the search early.
const char *admin_number_or_stop(const char *text, const stop_set &stops) {
  for (const char *p = text;; ++p) {
    p = find_stop(p, stops);
    if (*p != 'a') return p;
    const char *after = after_exact<"admin">(p);
    if (after && is_digit(*after)) return p;
  }
}

constexpr stop_set admin_start{"a"};
constexpr stop_set admin_start_or_escape{"a%"};

// Whether text holds admin and a digit, which a preview prefix needs in its piece of text (a
// Location's path, a segment of a request's path).
bool holds_admin_number(const char *text) { return *admin_number_or_stop(text, admin_start); }

// Whether path, or what decoding it once, resolving its dot segments and collapsing its slashes
// make of it, can begin with a preview prefix: where it holds no escape, they make no new letter
// and join none across a segment they keep, so its own segments must hold admin and a digit.
bool may_gain_preview_prefix(const char *path) {
  return *admin_number_or_stop(path, admin_start_or_escape);
}

// Whether decoding or resolving could change path: it has a "%", or a "/" before a "." or a "/".
bool may_change_when_normalized(const char *path) {
  for (const char *p = path; *p; ++p) {
    if (*p == '%' || (*p == '/' && (p[1] == '.' || p[1] == '/'))) return true;
  }
  return false;
}

// The first component of path, which the host has decoded by now, escaped again for a URL.
char *first_component(pool *p, const char *path) {
  char *first = ap_pstrndup(p, path, static_cast<int>(1 + strcspn(path + 1, "/")));
  return ap_escape_uri(p, first);
}

}  // namespace

const char *skip_preview_prefix(const char *path) {
  if (!path || !*path) return nullptr;
  const char *text = path + 1;
  return skip_admin_and_number(*text == '~' ? text + 1 : text);
}

void normalize_request_path(const char *raw, char *out) {
  percent_decode(raw, out);
  if (out[0] != '/') return;
  resolve_dot_segments(out);
  collapse_slashes(out);
}

void take_directory_handler() {
  module *dir = ap_find_linked_module(kDirectoryModule);
  if (!dir || !dir->handlers) return;
  // The copy needs room for every entry and the closing one; a longer table is not read further.
  // The host's reading ends at the first entry without a content type, the module's at the first
  // without a handler: the table ends at whichever comes first.
  const handler_rec *table = dir->handlers;
  int entries = 0;
  int directory = -1;
  for (; entries < kOwnTableEntries && table[entries].content_type && table[entries].handler;
       ++entries) {
    if (directory < 0 && is_directory_entry(table[entries])) directory = entries;
  }
  if (entries == kOwnTableEntries) {
    ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, log_server,
                 "brisel: cannot take over the directory handler: the handler table of %s has "
                 "more than %d entries",
                 kDirectoryModule, kOwnTableEntries - 1);
    return;
  }
  if (directory < 0) return;
  DirectoryTableCopy *copy = copy_of(table, directory);
  if (!copy) {
    // An entry of another table that holds this handler has nothing to forward to.
    if (table[directory].handler == brisel_dir_handler) return;
    copy = new_copy(table, entries, directory);
  }
  copy->entries[directory].handler = brisel_dir_handler;
  saved_directory_handler = copy->own_handler;
  taken_copy = copy;
  dir->handlers = copy->entries;
}

void give_back_directory_handler() {
  if (taken_copy) {
    taken_copy->entries[taken_copy->directory].handler = taken_copy->own_handler;
    module *dir = ap_find_linked_module(kDirectoryModule);
    // What another module put in the record since is not this module's to undo.
    if (dir && dir->handlers != taken_copy->entries) {
      ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, log_server,
                   "brisel: %s no longer dispatches through the module's copy of its handler "
                   "table; its directory handler is back in the copy",
                   kDirectoryModule);
    }
  }
  taken_copy = nullptr;
  saved_directory_handler = nullptr;
}

extern "C" {

int brisel_post_read_request(request_rec *r) {
  const brisel_server_config *config = brisel_config_of(r->server);
  if (!config || config->admin_preview != 0) return DECLINED;
  if (!ap_is_initial_req(r)) return DECLINED;
  const char *path = r->parsed_uri.path;
  // The host decodes and resolves the path before it maps it: neither the path nor what it will
  // serve can begin with a preview prefix unless it holds the letters of one or an escape.
  if (!path || !may_gain_preview_prefix(path)) return DECLINED;
  if (skip_preview_prefix(path)) return HTTP_FORBIDDEN;
  // Test what the host will serve as well, unless nothing in the path would change.
  if (!may_change_when_normalized(path)) return DECLINED;
  char *served = static_cast<char *>(ap_palloc(r->pool, static_cast<int>(strlen(path) + 1)));
  normalize_request_path(path, served);
  return skip_preview_prefix(served) ? HTTP_FORBIDDEN : DECLINED;
}

int brisel_dir_handler(request_rec *r) {
  if (!saved_directory_handler) {
    ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, log_server,
                 "brisel: no directory handler to forward the request to");
    return HTTP_INTERNAL_SERVER_ERROR;
  }
  int status = saved_directory_handler(r);
  if (status != HTTP_MOVED_PERMANENTLY) return status;
  const brisel_server_config *config = brisel_config_of(r->server);
  if (!config || config->admin_preview != 0) return status;
  const char *location = ap_table_get(r->headers_out, "Location");
  // The Location's path is a piece of it as written.
  if (!location || !holds_admin_number(location)) return status;
  uri_components parts;
  if (ap_parse_uri_components(r->pool, location, &parts) != HTTP_OK) return status;
  const char *rest = skip_preview_prefix(parts.path);
  const char *own = r->parsed_uri.path;
  if (!rest || !own || !*own) return status;
  parts.path = ap_pstrcat(r->pool, first_component(r->pool, own), rest, nullptr);
  ap_table_set(r->headers_out, "Location",
               ap_unparse_uri_components(r->pool, &parts, UNP_REVEALPASSWORD));
  return status;
}

}  // extern "C"
