// The request path: parse, choose the server, post_read_request, decode, map, handler dispatch.
#include "request.h"

#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "http_vhost.h"

namespace standin {
namespace {

constexpr int kNotImplemented = 501;
// Internal redirects one request may take before it is answered with 500.
constexpr int kMaxRedirects = 10;
// Largest file the default handler sends.
constexpr off_t kMaxBody = 1 << 20;

// What the host keeps for the request being answered, beside its request records.
struct Exchange {
  Host *host;
  Server *server;
  std::string body;
  int redirects;
};
Exchange *current = nullptr;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes path once, over itself: a malformed escape is 400, an encoded '/' or NUL 404.
int decode_path(char *path) {
  char *to = path;
  for (const char *from = path; *from; ++from) {
    if (*from != '%') {
      *to++ = *from;
      continue;
    }
    if (hex_value(from[1]) < 0 || hex_value(from[2]) < 0) return HTTP_BAD_REQUEST;
    char c = static_cast<char>(hex_value(from[1]) * 16 + hex_value(from[2]));
    if (c == '/' || c == '\0') return HTTP_NOT_FOUND;
    *to++ = c;
    from += 2;
  }
  *to = '\0';
  return OK;
}

// "." and ".." segments resolved over the path itself; a ".." above the root stays at the root.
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

// Length of path matched by prefix, a run of slashes counting as one, ending at a component
// boundary; 0 when prefix does not match.
size_t match_prefix(const char *path, const std::string &prefix) {
  if (prefix.empty()) return 0;
  const char *p = path;
  const char *q = prefix.c_str();
  while (*q) {
    if (*q == '/') {
      if (*p != '/') return 0;
      while (*p == '/') ++p;
      while (*q == '/') ++q;
      continue;
    }
    if (*p++ != *q++) return 0;
  }
  if (prefix.back() != '/' && *p && *p != '/') return 0;
  return static_cast<size_t>(p - path);
}

// A virtual host's own lines of a directive, then the main server's.
std::vector<const Directive *> lines_of(const std::string &name) {
  std::vector<const Directive *> lines = current->server->all(name);
  Server *main = current->host->main_server();
  if (current->server != main) {
    std::vector<const Directive *> inherited = main->all(name);
    lines.insert(lines.end(), inherited.begin(), inherited.end());
  }
  return lines;
}

// Mapping of the decoded uri to a file: RewritePrefix FROM TO changes the uri itself (as a
// rewrite does), then Alias URL-PREFIX DIRECTORY or the DocumentRoot names the file.
bool translate(request_rec *r) {
  for (const Directive *d : lines_of("RewritePrefix")) {
    if (d->words.size() != 3) continue;
    if (size_t n = match_prefix(r->uri, d->words[1])) {
      r->uri = ap_pstrcat(r->pool, d->words[2].c_str(), r->uri + n, nullptr);
      break;
    }
  }
  for (const Directive *d : lines_of("Alias")) {
    if (d->words.size() != 3) continue;
    if (size_t n = match_prefix(r->uri, d->words[1])) {
      r->filename = ap_pstrcat(r->pool, d->words[2].c_str(), r->uri + n, nullptr);
      return true;
    }
  }
  std::vector<const Directive *> roots = lines_of("DocumentRoot");
  if (roots.empty() || roots.front()->words.size() != 2) return false;
  r->filename = ap_pstrcat(r->pool, roots.front()->words[1].c_str(), r->uri, nullptr);
  return true;
}

const char *type_of(const char *filename) {
  const char *dot = strrchr(filename, '.');
  return dot && strcmp(dot, ".html") == 0 ? "text/html" : "text/plain";
}

int default_handler(request_rec *r) {
  struct stat st;
  if (stat(r->filename, &st) != 0 || !S_ISREG(st.st_mode)) return HTTP_FORBIDDEN;
  if (st.st_size > kMaxBody) return HTTP_INTERNAL_SERVER_ERROR;
  std::ifstream in(r->filename, std::ios::binary);
  if (!in) return HTTP_FORBIDDEN;
  std::ostringstream content;
  content << in.rdbuf();
  current->body = content.str();
  return HTTP_OK;
}

int run_handler(request_rec *r) {
  for (const handler_rec &h : handler_table()) {
    if (!h.content_type || strcmp(h.content_type, r->content_type) != 0) continue;
    int status = h.handler(r);
    if (status != DECLINED) return status == OK ? HTTP_OK : status;
  }
  return default_handler(r);
}

// Everything after the request line is read: hooks, decoding, mapping, handler.
int process(request_rec *r) {
  for (module *m : std::vector<module *>(linked_modules())) {
    if (!m->post_read_request) continue;
    int status = m->post_read_request(r);
    if (status != DECLINED && status != OK) return status;
  }
  if (int status = decode_path(r->uri)) return status;
  resolve_dot_segments(r->uri);
  if (!translate(r)) return HTTP_NOT_FOUND;
  struct stat st;
  if (stat(r->filename, &st) != 0) return HTTP_NOT_FOUND;
  r->content_type = S_ISDIR(st.st_mode) ? "httpd/unix-directory" : type_of(r->filename);
  std::vector<Directive> applied;
  std::string error;
  if (!current->host->read_per_dir_files(current->server, r->filename, r->pool, &applied, &error)) {
    ap_log_error(__FILE__, __LINE__, APLOG_ALERT | APLOG_NOERRNO, r->server, "%s", error.c_str());
    return HTTP_INTERNAL_SERVER_ERROR;
  }
  return run_handler(r);
}

// The target of a request line or an internal redirect, into r's URI fields. A target that
// begins with '/' is a path and a query, even when it begins with "//".
bool set_target(request_rec *r, const char *target) {
  if (target[0] == '/') {
    memset(&r->parsed_uri, 0, sizeof r->parsed_uri);
    r->parsed_uri.is_initialized = 1;
    size_t path_length = strcspn(target, "?#");
    if (target[path_length] == '#') return false;
    r->parsed_uri.path = ap_pstrndup(r->pool, target, static_cast<int>(path_length));
    if (target[path_length] == '?') {
      const char *query = target + path_length + 1;
      if (strchr(query, '#')) return false;
      r->parsed_uri.query = ap_pstrdup(r->pool, query);
    }
  } else if (ap_parse_uri_components(r->pool, target, &r->parsed_uri) != HTTP_OK) {
    return false;
  }
  if (!r->parsed_uri.path || r->parsed_uri.path[0] != '/') return false;
  // One string, as in the host: decoding uri in place decodes the parsed path as well.
  r->uri = r->parsed_uri.path;
  r->args = r->parsed_uri.query;
  return true;
}

request_rec *new_request(pool *p, conn_rec *c) {
  auto *r = static_cast<request_rec *>(ap_pcalloc(p, sizeof(request_rec)));
  r->pool = p;
  r->connection = c;
  r->headers_in = ap_make_table(p, 8);
  r->headers_out = ap_make_table(p, 8);
  r->err_headers_out = ap_make_table(p, 4);
  r->notes = ap_make_table(p, 4);
  r->status = HTTP_OK;
  return r;
}

// Splits "METHOD TARGET PROTOCOL"; gives 0, or the status that refuses the line.
int read_request_line(request_rec *r, const std::string &line) {
  size_t first = line.find(' ');
  size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
  if (second == std::string::npos || line.find(' ', second + 1) != std::string::npos) {
    return HTTP_BAD_REQUEST;
  }
  std::string protocol = line.substr(second + 1);
  if (protocol == "HTTP/1.1") {
    r->protocol = "HTTP/1.1";
    r->proto_num = 1001;
  } else if (protocol == "HTTP/1.0") {
    r->protocol = "HTTP/1.0";
    r->proto_num = 1000;
  } else {
    return HTTP_BAD_REQUEST;
  }
  std::string target = line.substr(first + 1, second - first - 1);
  for (char c : target) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return HTTP_BAD_REQUEST;
  }
  std::string method = line.substr(0, first);
  r->the_request = ap_pstrdup(r->pool, line.c_str());
  r->method = ap_pstrdup(r->pool, method.c_str());
  r->header_only = method == "HEAD";
  if (!set_target(r, target.c_str())) return HTTP_BAD_REQUEST;
  if (method != "GET" && method != "HEAD") return kNotImplemented;
  return OK;
}

const char *reason_phrase(int status) {
  switch (status) {
    case HTTP_OK: return "OK";
    case HTTP_MOVED_PERMANENTLY: return "Moved Permanently";
    case HTTP_BAD_REQUEST: return "Bad Request";
    case HTTP_FORBIDDEN: return "Forbidden";
    case HTTP_NOT_FOUND: return "Not Found";
    case kNotImplemented: return "Not Implemented";
    case HTTP_INTERNAL_SERVER_ERROR: return "Internal Server Error";
    default: return nullptr;
  }
}

bool has_line_break(const std::string &text) { return text.find_first_of("\r\n") != text.npos; }

Response respond(request_rec *r, int status) {
  while (r->next) r = r->next;
  // A status the host has no page for is answered as its own failure.
  if (!reason_phrase(status)) status = HTTP_INTERNAL_SERVER_ERROR;
  Response out{r->protocol ? r->protocol : "HTTP/1.0", status, {}, {}, r->header_only != 0};
  for (const auto &header : table_entries(r->headers_out)) {
    // A header that would split the response is a handler's fault; the client sees a 500.
    if (has_line_break(header.first) || has_line_break(header.second)) {
      ap_log_error(__FILE__, __LINE__, APLOG_ERR | APLOG_NOERRNO, r->server,
                   "line break in response header %s", header.first.c_str());
      out.status = HTTP_INTERNAL_SERVER_ERROR;
      out.headers.clear();
      break;
    }
    out.headers.push_back(header);
  }
  if (out.status == HTTP_OK) {
    out.headers.emplace_back("Content-Type", r->filename ? type_of(r->filename) : "text/plain");
    out.body = current->body;
  } else {
    out.headers.emplace_back("Content-Type", "text/plain");
    out.body = std::to_string(out.status) + " " + reason_phrase(out.status) + "\n";
  }
  return out;
}

}  // namespace

int internal_redirect(request_rec *r, const char *target) {
  if (++current->redirects > kMaxRedirects) return HTTP_INTERNAL_SERVER_ERROR;
  request_rec *next = new_request(r->pool, r->connection);
  next->server = r->server;
  next->the_request = r->the_request;
  next->protocol = r->protocol;
  next->proto_num = r->proto_num;
  next->method = r->method;
  next->header_only = r->header_only;
  next->hostname = r->hostname;
  next->headers_in = r->headers_in;
  next->prev = r;
  r->next = next;
  if (!set_target(next, target)) return HTTP_INTERNAL_SERVER_ERROR;
  return process(next);
}

Response handle_request(Host &host, const std::string &request_line,
                        const std::string &host_header) {
  pool *p = make_pool(nullptr);
  auto *connection = static_cast<conn_rec *>(ap_pcalloc(p, sizeof(conn_rec)));
  connection->pool = p;
  connection->server = connection->base_server = host.main_server()->rec;
  request_rec *r = new_request(p, connection);
  r->server = connection->server;
  Exchange exchange{&host, host.main_server(), {}, 0};
  current = &exchange;
  int status = read_request_line(r, request_line);
  if (status == OK) {
    // An absolute target names the host itself; otherwise the Host header does.
    std::string name = r->parsed_uri.hostname ? r->parsed_uri.hostname : host_header;
    if (!r->parsed_uri.hostname) name = name.substr(0, name.find(':'));
    r->hostname = ap_pstrdup(p, name.c_str());
    if (Server *vhost = host.find_server(name)) exchange.server = vhost;
    r->server = exchange.server->rec;
    status = process(r);
  }
  Response out = respond(r, status);
  current = nullptr;
  destroy_pool(p);
  return out;
}

std::string render_response(const Response &response, const char *line_end, bool close) {
  std::string out = std::string(response.protocol) + " " + std::to_string(response.status) + " " +
                    reason_phrase(response.status) + line_end;
  for (const auto &header : response.headers) {
    out += header.first + ": " + header.second + line_end;
  }
  out += "Content-Length: " + std::to_string(response.body.size()) + line_end;
  if (close) out += std::string("Connection: close") + line_end;
  out += line_end;
  if (!response.header_only) out += response.body;
  return out;
}

}  // namespace standin

extern "C" {

// The server of a request is chosen by its Host name alone, so no address is name-based: a
// connection keeps the server it has.
void ap_update_vhost_given_ip(conn_rec *conn) { conn->vhost_lookup_data = nullptr; }

}  // extern "C"
