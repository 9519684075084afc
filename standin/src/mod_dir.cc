// The host's built-in directory module: slash-less directories redirected, index files served.
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "request.h"
#include "standin.h"

namespace {

const char kIndexFile[] = "index.html";

int dir_handler(request_rec *r) {
  size_t length = strlen(r->uri);
  if (length == 0 || r->uri[length - 1] != '/') {
    std::string location = std::string("http://") +
                           (r->server->server_hostname ? r->server->server_hostname : "localhost");
    // A character, not ":": with the literal, GCC 12 warns of a false overlap (-Wrestrict) at -O3.
    if (r->server->port != 80) location += ':' + std::to_string(r->server->port);
    location += ap_escape_uri(r->pool, r->uri);
    location += "/";
    if (r->args) location += std::string("?") + r->args;
    ap_table_set(r->headers_out, "Location", location.c_str());
    return HTTP_MOVED_PERMANENTLY;
  }
  std::string index = std::string(r->filename) + kIndexFile;
  struct stat st;
  if (stat(index.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return DECLINED;
  std::string target = std::string(ap_escape_uri(r->pool, r->uri)) + kIndexFile;
  if (r->args) target += std::string("?") + r->args;
  return standin::internal_redirect(r, target.c_str());
}

// Read-only, as in the host: a module that wants the entry points the record at a table of its own.
const handler_rec dir_handlers[] = {
    {"httpd/unix-directory", dir_handler},
    {nullptr, nullptr},
};

module dir_module = {
    MODULE_MAGIC_NUMBER_MAJOR, MODULE_MAGIC_NUMBER_MINOR, -1, "mod_dir.c", nullptr, nullptr,
    MODULE_MAGIC_COOKIE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, dir_handlers,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

namespace standin {

module *directory_module() { return &dir_module; }
const handler_rec *directory_module_table() { return dir_handlers; }
int (*directory_module_handler())(request_rec *) { return dir_handler; }

}  // namespace standin
