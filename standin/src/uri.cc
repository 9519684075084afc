// Splitting a URI into its components, putting it back together, and escaping a path for one.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "httpd.h"

namespace {

char *copy(pool *p, const char *from, const char *to) {
  return ap_pstrndup(p, from, static_cast<int>(to - from));
}

// Path, query and fragment: everything from s on. An empty path is none.
void parse_path(pool *p, const char *s, uri_components *u) {
  const char *end = s + strcspn(s, "?#");
  if (end != s) u->path = copy(p, s, end);
  if (*end == '?') {
    const char *q = end + 1;
    end = q + strcspn(q, "#");
    u->query = copy(p, q, end);
  }
  if (*end == '#') u->fragment = ap_pstrdup(p, end + 1);
}

// [user[:password]@]host[:port] from s to end: the last '@' ends the user part and the first ':'
// after it starts the port, which is read as a number to its end, or else is the scheme's. Gives
// false when the port has anything but its number.
bool parse_hostinfo(pool *p, const char *s, const char *end, uri_components *u) {
  u->hostinfo = copy(p, s, end);
  const char *at = nullptr;
  for (const char *c = s; c < end; ++c) {
    if (*c == '@') at = c;
  }
  if (at) {
    const char *colon = static_cast<const char *>(memchr(s, ':', at - s));
    u->user = copy(p, s, colon ? colon : at);
    if (colon) u->password = copy(p, colon + 1, at);
    s = at + 1;
  }
  const char *colon = static_cast<const char *>(memchr(s, ':', end - s));
  if (!colon) {
    u->hostname = copy(p, s, end);
    return true;
  }
  u->hostname = copy(p, s, colon);
  u->port_str = copy(p, colon + 1, end);
  if (!*u->port_str) {
    u->port = ap_default_port_for_scheme(u->scheme);
    return true;
  }
  // As the host reads it: strtol's number, kept to 16 bits, whatever its size.
  char *number_end = nullptr;
  u->port = static_cast<unsigned short>(strtol(u->port_str, &number_end, 10));
  return *number_end == '\0';
}

bool is_kept_in_path(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && strchr("$-_.+!*'(),:@&=/~", c));
}

}  // namespace

extern "C" {

// The well-known schemes and the ports their addresses mean when they name none; 0 for any other.
unsigned short ap_default_port_for_scheme(const char *scheme) {
  static const struct {
    const char *scheme;
    unsigned short port;
  } known[] = {{"http", 80},  {"ftp", 21},   {"https", 443}, {"gopher", 70},
               {"wais", 210}, {"nntp", 119}, {"snews", 563}, {"prospero", 191}};
  if (!scheme) return 0;
  for (const auto &k : known) {
    if (strcasecmp(scheme, k.scheme) == 0) return k.port;
  }
  return 0;
}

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

// A target that begins with '/' is a path (even with "//" at its start); otherwise a scheme, the
// text up to its first ':', '/', '?' or '#', must be followed by "://" for a site part to come.
int ap_parse_uri_components(pool *p, const char *uri, uri_components *u) {
  memset(u, 0, sizeof *u);
  u->is_initialized = 1;
  if (!uri) return HTTP_BAD_REQUEST;
  if (uri[0] != '/') {
    const char *scheme_end = uri + strcspn(uri, ":/?#");
    if (scheme_end != uri && strncmp(scheme_end, "://", 3) == 0) {
      u->scheme = copy(p, uri, scheme_end);
      const char *host = scheme_end + 3;
      const char *host_end = host + strcspn(host, "/?#");
      bool port_read = parse_hostinfo(p, host, host_end, u);
      if (!port_read) return HTTP_BAD_REQUEST;
      uri = host_end;
    }
  }
  parse_path(p, uri, u);
  return HTTP_OK;
}

// A site part needs a scheme (http when there is none) and a host name before a user part; the
// port is left out where it is the scheme's own, and a path that does not begin with '/' gets one
// after a site part.
char *ap_unparse_uri_components(pool *p, const uri_components *u, unsigned flags) {
  std::string out;
  if (!(flags & UNP_OMITSITEPART)) {
    const char *scheme = u->scheme;
    if (scheme) out.append(scheme).append(":");
    if (u->hostname || u->user || u->password) {
      if (!scheme) {
        scheme = "http";
        out.append("http:");
      }
      out.append("//");
      if (u->hostname && (u->user || u->password)) {
        if (u->user && !(flags & UNP_OMITUSER)) out.append(u->user);
        if (u->password && !(flags & UNP_OMITPASSWORD)) {
          out.append(":").append(flags & UNP_REVEALPASSWORD ? u->password : "XXXXXXXX");
        }
        out.append("@");
      }
      if (u->hostname) out.append(u->hostname);
      if (u->port_str && !(u->port && u->port == ap_default_port_for_scheme(scheme))) {
        out.append(":").append(u->port_str);
      }
    }
  }
  if (!(flags & UNP_OMITPATHINFO)) {
    if (!out.empty() && u->path && u->path[0] != '/') out.append("/");
    if (u->path) out.append(u->path);
    if (!(flags & UNP_OMITQUERY)) {
      if (u->query) out.append("?").append(u->query);
      if (u->fragment) out.append("#").append(u->fragment);
    }
  }
  return ap_pstrndup(p, out.c_str(), static_cast<int>(out.size()));
}

}  // extern "C"
