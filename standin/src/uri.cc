// Splitting a URI into its components, putting it back together, and escaping a path for one.
#include <string.h>

#include <string>

#include "httpd.h"

namespace {

char *copy(pool *p, const char *from, const char *to) {
  return ap_pstrndup(p, from, static_cast<int>(to - from));
}

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// Path, query and fragment: everything from s on.
void parse_path(pool *p, const char *s, uri_components *u) {
  const char *end = s + strcspn(s, "?#");
  u->path = copy(p, s, end);
  if (*end == '?') {
    const char *q = end + 1;
    end = q + strcspn(q, "#");
    u->query = copy(p, q, end);
  }
  if (*end == '#') u->fragment = ap_pstrdup(p, end + 1);
}

// user:password@host:port; gives false when the port is not a number.
bool parse_hostinfo(pool *p, const char *s, const char *end, uri_components *u) {
  u->hostinfo = copy(p, s, end);
  const char *at = nullptr;
  for (const char *c = s; c < end; ++c) {
    if (*c == '@') at = c;
  }
  if (at) {
    const char *colon = static_cast<const char *>(memchr(s, ':', at - s));
    if (colon) {
      u->user = copy(p, s, colon);
      u->password = copy(p, colon + 1, at);
    } else {
      u->user = copy(p, s, at);
    }
    s = at + 1;
  }
  const char *colon = nullptr;
  for (const char *c = s; c < end; ++c) {
    if (*c == ':') colon = c;
    if (*c == ']') colon = nullptr;
  }
  if (!colon) {
    u->hostname = copy(p, s, end);
    return true;
  }
  u->hostname = copy(p, s, colon);
  u->port_str = copy(p, colon + 1, end);
  unsigned long port = 0;
  for (const char *c = colon + 1; c < end; ++c) {
    if (*c < '0' || *c > '9') return false;
    port = port * 10 + static_cast<unsigned long>(*c - '0');
    if (port > 65535) return false;
  }
  u->port = static_cast<unsigned short>(port);
  return true;
}

bool is_kept_in_path(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && strchr("$-_.+!*'(),:@&=/~", c));
}

}  // namespace

extern "C" {

char *ap_os_escape_path(pool *p, const char *path, int partial) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  if (!partial) {
    const char *colon = strchr(path, ':');
    const char *slash = strchr(path, '/');
    if (colon && (!slash || colon < slash)) out = "./";
  }
  for (const char *c = path; *c; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    if (is_kept_in_path(u)) {
      out += *c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return ap_pstrndup(p, out.c_str(), static_cast<int>(out.size()));
}

int ap_parse_uri_components(pool *p, const char *uri, uri_components *u) {
  memset(u, 0, sizeof *u);
  u->is_initialized = 1;
  if (!uri) return HTTP_BAD_REQUEST;
  const char *s = uri;
  if (s[0] != '/') {
    const char *c = s;
    while (is_scheme_char(*c)) ++c;
    if (c == s || c[0] != ':' || c[1] != '/' || c[2] != '/') {
      parse_path(p, s, u);
      return HTTP_OK;
    }
    u->scheme = copy(p, s, c);
    s = c + 1;
  }
  if (s[0] == '/' && s[1] == '/') {
    const char *host = s + 2;
    const char *end = host + strcspn(host, "/?#");
    if (!parse_hostinfo(p, host, end, u)) return HTTP_BAD_REQUEST;
    s = end;
  }
  parse_path(p, s, u);
  return HTTP_OK;
}

char *ap_unparse_uri_components(pool *p, const uri_components *u, unsigned flags) {
  std::string out;
  if (!(flags & UNP_OMITSITEPART)) {
    if (u->scheme) out.append(u->scheme).append(":");
    if (u->hostname || u->user || u->password) {
      out.append("//");
      bool user = u->user && !(flags & UNP_OMITUSER);
      bool password = u->password && !(flags & UNP_OMITPASSWORD);
      if (user) out.append(u->user);
      if (password) out.append(":").append(flags & UNP_REVEALPASSWORD ? u->password : "XXXXXXXX");
      if (user || password) out.append("@");
      if (u->hostname) out.append(u->hostname);
      if (u->port_str) out.append(":").append(u->port_str);
    }
  }
  if (u->path) out.append(u->path);
  if (u->query && !(flags & UNP_OMITQUERY)) out.append("?").append(u->query);
  if (u->fragment && !(flags & UNP_OMITQUERY)) out.append("#").append(u->fragment);
  return ap_pstrndup(p, out.c_str(), static_cast<int>(out.size()));
}

}  // extern "C"
