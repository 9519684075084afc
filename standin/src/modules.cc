// The host's list of linked modules and its define list.
#include <string.h>

#include <algorithm>

#include "httpd.h"
#include "standin.h"

namespace standin {
namespace {

std::vector<module *> &modules() {
  static std::vector<module *> list;
  return list;
}

std::vector<module *> &prelinked() {
  static std::vector<module *> list;
  return list;
}

int next_module_index = 0;

pool *define_pool() {
  static pool *p = make_pool(nullptr);
  return p;
}

}  // namespace

const std::vector<module *> &linked_modules() { return modules(); }

bool is_eapi(const module *m) { return m->magic == MODULE_MAGIC_COOKIE; }

// Every extended-API module hears of each module that is added, the new one included. The
// record's name is cut to its last path component, the name AddModule knows it by.
void add_module(module *m) {
  if (m->module_index < 0) m->module_index = next_module_index++;
  if (m->name && strrchr(m->name, '/')) m->name = strrchr(m->name, '/') + 1;
  modules().push_back(m);
  for (module *each : std::vector<module *>(modules())) {
    if (is_eapi(each) && each->add_module) each->add_module(m);
  }
}

// Every extended-API module in the list hears of the removal first, as in the host; so a module
// that is no longer in the list (ClearModuleList took it out) never hears of its own removal.
void remove_module(module *m) {
  for (module *each : std::vector<module *>(modules())) {
    if (is_eapi(each) && each->remove_module) each->remove_module(m);
  }
  auto &list = modules();
  auto found = std::find(list.begin(), list.end(), m);
  if (found == list.end()) {
    ap_log_error(__FILE__, __LINE__, APLOG_ERR | APLOG_NOERRNO, nullptr,
                 "Cannot remove module %s: not found in module list", m->name);
    return;
  }
  list.erase(found);
  if (list.empty()) next_module_index = 0;
}

// The list is emptied without a removal hook, as the host's ClearModuleList does.
void clear_module_list() { modules().clear(); }

namespace {

std::vector<handler_rec> &handlers() {
  static std::vector<handler_rec> table;
  return table;
}

}  // namespace

void build_handler_table() {
  clear_handler_table();
  for (module *m : modules()) {
    for (const handler_rec *h = m->handlers; h && h->handler; ++h) handlers().push_back(*h);
  }
}

void clear_handler_table() { handlers().clear(); }
const std::vector<handler_rec> &handler_table() { return handlers(); }

int (*dispatch_handler(const char *content_type))(request_rec *) {
  for (const handler_rec &h : handlers()) {
    if (h.content_type && content_type && strcmp(h.content_type, content_type) == 0)
      return h.handler;
  }
  return nullptr;
}

void add_prelinked_module(module *m) { prelinked().push_back(m); }
void clear_prelinked_modules() { prelinked().clear(); }
const std::vector<module *> &prelinked_modules() { return prelinked(); }

void reset_defines() { ap_server_config_defines = ap_make_array(define_pool(), 4, sizeof(char *)); }

}  // namespace standin

extern "C" {

array_header *ap_server_config_defines = ap_make_array(standin::define_pool(), 4, sizeof(char *));

void ap_add_config_define(const char *name) {
  char **entry = static_cast<char **>(ap_push_array(ap_server_config_defines));
  *entry = ap_pstrdup(ap_server_config_defines->pool, name);
}

module *ap_find_linked_module(const char *name) {
  for (module *m : standin::modules()) {
    if (m->name && strcmp(m->name, name) == 0) return m;
  }
  return nullptr;
}

int ap_is_initial_req(request_rec *r) { return r->main == nullptr && r->prev == nullptr; }

}  // extern "C"
