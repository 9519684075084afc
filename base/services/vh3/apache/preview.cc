// The admin preview guard: 403 for preview paths where AdminPreview is Off, and the 301 fix-up.
#include "preview.h"

#include <stddef.h>
#include <string.h>

#include "directory_table.h"
#include "http_request.h"
#include "module_state.h"
#include "posix_text.h"

namespace {

bool ends_prefix(char c) { return c == '\0' || c == '/' || c == '?' || c == '#'; }

// The end of "admin<digits>" at text, when digits follow and the prefix ends there.
const char *skip_admin_and_number(const char *text) {
  const char *digits = after_exact<"admin">(text);
  if (!digits) return nullptr;
  const char *end = digits;
  while (is_digit(*end)) ++end;
  return end > digits && ends_prefix(*end) ? end : nullptr;
}

void percent_decode(const char *from, char *to) {
  while (*from) {
    if (from[0] == '%' && hex_digit_value(from[1]) >= 0 && hex_digit_value(from[2]) >= 0) {
      char decoded = static_cast<char>(hex_digit_value(from[1]) * 16 + hex_digit_value(from[2]));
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

// Whether text begins with admin and a digit, which a preview prefix needs in its piece of text
// (a Location's path, a segment of a request's path).
bool begins_admin_number(const char *text) {
  const char *after = after_exact<"admin">(text);
  return after && is_digit(*after);
}

// Whether text holds admin and a digit. The letter a is rare in URLs: the library looks for it.
bool holds_admin_number(const char *text) {
  for (const char *p = strchr(text, 'a'); p; p = strchr(p + 1, 'a')) {
    if (begins_admin_number(p)) return true;
  }
  return false;
}

constexpr stop_set admin_start_or_escape{"a%"};

// Whether path, or what decoding it once, resolving its dot segments and collapsing its slashes
// make of it, can begin with a preview prefix: where it holds no escape, they make no new letter
// and join none across a segment they keep, so its own segments must hold admin and a digit.
bool may_gain_preview_prefix(const char *path) {
  for (const char *p = path;; ++p) {
    p = find_stop(p, admin_start_or_escape);
    if (*p != 'a') return *p == '%';
    if (begins_admin_number(p)) return true;
  }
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

extern "C" {

int brisel_post_read_request(request_rec *r) {
  const brisel_server_config *config = brisel_config_of(r->server);
  if (!config || config->admin_preview != 0) return DECLINED;
  const char *path = r->parsed_uri.path;
  // The host decodes and resolves the path before it maps it: neither the path nor what it will
  // serve can begin with a preview prefix unless it holds the letters of one or an escape. Only
  // such a path asks whether the request is the initial one.
  if (!path || !may_gain_preview_prefix(path) || !ap_is_initial_req(r)) return DECLINED;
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
