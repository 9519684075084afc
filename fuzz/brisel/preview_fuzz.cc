// Fuzz target: the preview guard over any request path, and the 301 Location correction.
#include <ctype.h>
#include <string.h>

#include "directory_table.h"
#include "fuzz_host.h"
#include "module_state.h"
#include "preview.h"

namespace {

// The Location that the displaced directory handler answers with, for the current input.
std::string displaced_location;

int displaced_handler(request_rec *r) {
  ap_table_set(r->headers_out, "Location", displaced_location.c_str());
  return HTTP_MOVED_PERMANENTLY;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// raw decoded once, as the host decodes a request's path; false when the host refuses it (a
// malformed escape, or one for '/' or NUL).
bool decode_once(const std::string &raw, std::string *decoded) {
  decoded->clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      *decoded += raw[i];
      continue;
    }
    if (i + 2 >= raw.size() || hex_value(raw[i + 1]) < 0 || hex_value(raw[i + 2]) < 0) {
      return false;
    }
    const char c = static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
    if (c == '/' || c == '\0') return false;
    *decoded += c;
    i += 2;
  }
  return true;
}

// The path the host serves for raw, which begins with '/': decoded once, "." and ".." segments
// resolved, runs of slashes read as one. False when the host refuses the path.
bool served_path(const std::string &raw, std::string *served) {
  std::string decoded;
  if (!decode_once(raw, &decoded)) return false;
  // Segments between slashes, empty ones included: a ".." takes back the one before it.
  std::vector<std::string> segments;
  bool directory = false;
  for (size_t at = 1; at <= decoded.size();) {
    size_t end = decoded.find('/', at);
    if (end == std::string::npos) end = decoded.size();
    const std::string segment = decoded.substr(at, end - at);
    const bool last = end == decoded.size();
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (segment != ".") {
      segments.push_back(segment);
    }
    directory = last && (segment == "." || segment == "..");
    at = end + 1;
  }
  std::string resolved;
  for (const std::string &segment : segments) resolved += "/" + segment;
  if (directory || resolved.empty()) resolved += "/";
  served->clear();
  for (char c : resolved) {
    if (c != '/' || served->empty() || served->back() != '/') *served += c;
  }
  return true;
}

bool starts_with_digits_after(const std::string &component, const char *word) {
  const size_t n = strlen(word);
  if (component.compare(0, n, word) != 0 || component.size() == n) return false;
  return component.find_first_not_of("0123456789", n) == std::string::npos;
}

// Whether the first component of a served path names a preview: ~admin or admin, then digits.
bool is_preview_path(const std::string &served) {
  const std::string first = served.substr(1, served.find('/', 1) - 1);
  return starts_with_digits_after(first, "~admin") || starts_with_digits_after(first, "admin");
}

struct Fixture {
  pool *p;
  server_rec server;
  brisel_server_config config;
  void *module_configs[1];
  request_rec request;

  explicit Fixture(int admin_preview) : p(standin::make_pool(nullptr)), server{}, request{} {
    config.admin_preview = admin_preview;
    module_configs[0] = &config;
    server.module_config = module_configs;
    request.pool = p;
    request.server = &server;
    request.headers_out = ap_make_table(p, 4);
  }
  ~Fixture() { standin::destroy_pool(p); }
};

void check_guard(const std::string &path) {
  for (int admin_preview : {0, 1}) {
    Fixture f(admin_preview);
    f.request.parsed_uri.path = const_cast<char *>(path.c_str());
    const int status = brisel_post_read_request(&f.request);
    if (admin_preview) {
      fuzz::require(status == DECLINED, "AdminPreview On declines every path", path);
      continue;
    }
    fuzz::require(status == DECLINED || status == HTTP_FORBIDDEN, "403 or declined", path);
    if (skip_preview_prefix(path.c_str())) {
      fuzz::require(status == HTTP_FORBIDDEN, "a preview prefix is refused when Off", path);
    }
    std::string served;
    if (!path.empty() && path[0] == '/' && served_path(path, &served) && is_preview_path(served)) {
      fuzz::require(status == HTTP_FORBIDDEN, "a path served as a preview is refused when Off",
                    path + "\n  served as: " + served);
    }
  }
}

// Whether text holds only what a URL path may hold as it stands: letters, digits, the marks the
// host leaves unescaped, and escapes.
bool is_escaped_path(const std::string &text) {
  for (char c : text) {
    if (!isalnum(static_cast<unsigned char>(c)) && !strchr("$-_.+!*'(),:@&=/~%", c)) return false;
  }
  return true;
}

// path: the request's path as handlers see it, decoded by the host.
void check_location(const std::string &path, const std::string &location) {
  Fixture f(0);
  f.request.parsed_uri.path = const_cast<char *>(path.c_str());
  displaced_location = location;
  saved_directory_handler = displaced_handler;
  const int status = brisel_dir_handler(&f.request);
  saved_directory_handler = nullptr;
  fuzz::require(status == HTTP_MOVED_PERMANENTLY, "the displaced handler's status passes");
  const char *header = ap_table_get(f.request.headers_out, "Location");
  fuzz::require(header != nullptr, "the Location stays set");

  uri_components before;
  const char *rest = nullptr;
  if (ap_parse_uri_components(f.p, location.c_str(), &before) == HTTP_OK) {
    rest = skip_preview_prefix(before.path);
  }
  if (!rest || path.empty()) {
    fuzz::require(location == header, "a Location without a preview path stays as it was",
                  location + "\n  became: " + header);
    return;
  }
  // The directory module's Locations are absolute URLs; those are what the correction is for.
  if (!before.hostname) return;
  uri_components after;
  const std::string detail = location + "\n  became: " + header;
  fuzz::require(ap_parse_uri_components(f.p, header, &after) == HTTP_OK, "the Location parses",
                detail);
  auto same = [](const char *a, const char *b) { return (!a && !b) || (a && b && !strcmp(a, b)); };
  // The host leaves the scheme's own port out of an address it puts together.
  auto same_port = [&same](const uri_components &was, const uri_components &is) {
    return same(was.port_str, is.port_str) ||
           (!is.port_str && was.port && was.port == ap_default_port_for_scheme(was.scheme));
  };
  const std::string new_path = after.path ? after.path : "";
  const size_t rest_length = strlen(rest);
  fuzz::require(new_path.size() >= rest_length &&
                    new_path.compare(new_path.size() - rest_length, rest_length, rest) == 0,
                "the Location's path ends in the rest behind its preview component", detail);
  // What the client sent escaped stays escaped, and leads back to the component it asked for.
  const std::string first = new_path.substr(0, new_path.size() - rest_length);
  std::string first_decoded;
  fuzz::require(is_escaped_path(first), "the request's component is escaped", detail);
  fuzz::require(decode_once(first, &first_decoded) &&
                    first_decoded == path.substr(0, 1 + strcspn(path.c_str() + 1, "/")),
                "the escaped component decodes to the request's first component", detail);
  fuzz::require(same(before.scheme, after.scheme) && same(before.hostname, after.hostname) &&
                    same_port(before, after) && same(before.user, after.user) &&
                    same(before.password, after.password) && same(before.query, after.query) &&
                    same(before.fragment, after.fragment),
                "every other component is unchanged", detail);
}

}  // namespace

// Input: the request's URI, a newline, the Location of the displaced handler's 301.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::quiet_logs();
  brisel_module.module_index = 0;
  const std::string input = fuzz::bytes(data, size);
  const size_t newline = input.find('\n');
  const std::string uri = input.substr(0, newline).c_str();
  const std::string location =
      newline == std::string::npos ? std::string() : input.substr(newline + 1).c_str();

  // The hooks see the path as the host parses it from the request line.
  pool *p = standin::make_pool(nullptr);
  uri_components parsed;
  const bool parses = ap_parse_uri_components(p, uri.c_str(), &parsed) == HTTP_OK;
  const std::string path = parses && parsed.path ? parsed.path : "";
  standin::destroy_pool(p);
  if (!parses) return 0;

  check_guard(path);
  // The host answers a path that does not begin with '/' itself, and refuses one it cannot
  // decode; no handler sees those.
  std::string decoded;
  if (path[0] == '/' && decode_once(path, &decoded)) check_location(decoded, location);
  return 0;
}
