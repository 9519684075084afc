// The host's life cycle: modules added, configuration read, init, restart and stop.
#include <dlfcn.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <algorithm>

#include "config_reader.h"
#include "standin.h"

namespace standin {
namespace {

// Room in every server's configuration vector; the host has no more modules than this.
constexpr int kMaxModules = 64;

std::string directory_of(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string Server::setting(const std::string &name) const {
  std::vector<const Directive *> found = all(name);
  if (found.empty() || found.back()->words.size() < 2) return {};
  return found.back()->words[1];
}

std::vector<const Directive *> Server::all(const std::string &name) const {
  std::vector<const Directive *> found;
  for (const Directive &d : directives) {
    if (!d.words.empty() && strcasecmp(d.words[0].c_str(), name.c_str()) == 0) found.push_back(&d);
  }
  return found;
}

Host::~Host() {
  if (running_) stop();
}

bool Host::start(const std::string &config_path, std::string *error) {
  if (running_) {
    *error = "the host is running already";
    return false;
  }
  config_path_ = config_path;
  // The host reads its configuration twice at start: a first cycle, every module removed and
  // the loaded ones unloaded, then the cycle it serves with.
  if (!begin_cycle(error)) return false;
  end_cycle();
  return begin_cycle(error);
}

bool Host::restart(std::string *error) {
  if (!running_) {
    *error = "the host is not running";
    return false;
  }
  end_cycle();
  return begin_cycle(error);
}

void Host::stop() {
  if (running_) end_cycle();
}

Server *Host::new_server(bool is_virtual) {
  auto server = std::make_unique<Server>();
  server->rec = static_cast<server_rec *>(ap_pcalloc(pconf_, sizeof(server_rec)));
  server->rec->is_virtual = is_virtual;
  server->rec->port = 80;
  // A virtual host's entries stay empty until a directive of the module is read in its section.
  server->rec->module_config = ap_pcalloc(pconf_, kMaxModules * sizeof(void *));
  if (is_virtual) servers_.back()->rec->next = server->rec;
  servers_.push_back(std::move(server));
  return servers_.back().get();
}

Server *Host::find_server(const std::string &name) {
  if (name.empty()) return main_server();
  for (auto &server : servers_) {
    const char *host = server->rec->server_hostname;
    if (server->rec->is_virtual && host && strcasecmp(host, name.c_str()) == 0) return server.get();
  }
  return nullptr;
}

// Adds m to the linked modules and gives it its configuration record for the main server.
void Host::link_module(module *m) {
  add_module(m);
  if (m->create_server_config) {
    ap_set_module_config(main_server()->rec->module_config, m,
                         m->create_server_config(pconf_, main_server()->rec));
  }
}

void Host::clear_module_list() { standin::clear_module_list(); }

bool Host::add_module_by_name(const std::string &name, std::string *error) {
  for (module *m : known_) {
    if (!m->name || name != m->name) continue;
    const auto &linked = linked_modules();
    if (std::find(linked.begin(), linked.end(), m) == linked.end()) link_module(m);
    return true;
  }
  *error = "Cannot add module via name '" + name + "': not in list of loaded modules";
  return false;
}

bool Host::load_module(const std::string &symbol, const std::string &file, std::string *error) {
  if (std::find(loaded_names_.begin(), loaded_names_.end(), symbol) != loaded_names_.end()) {
    ap_log_error(__FILE__, __LINE__, APLOG_WARNING | APLOG_NOERRNO, main_server()->rec,
                 "module %s is already loaded, skipping", symbol.c_str());
    return true;
  }
  std::string path = file;
  if (path.empty() || path[0] != '/') {
    std::string root = main_server()->setting("ServerRoot");
    path = (root.empty() ? directory_of(config_path_) : root) + "/" + file;
  }
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *why = dlerror();
    *error = "Cannot load " + path + " into server: " + (why ? why : "unknown error");
    return false;
  }
  module *m = static_cast<module *>(dlsym(handle, symbol.c_str()));
  std::string refusal;
  if (!m) {
    refusal = "Can't locate API module structure `" + symbol + "' in file " + path;
  } else if (m->magic != MODULE_MAGIC_COOKIE && m->magic != MODULE_MAGIC_COOKIE_AP13) {
    refusal = "API module structure `" + symbol + "' in file " + path +
              " is garbled - perhaps this is not an Apache module DSO?";
  } else if (m->version != MODULE_MAGIC_NUMBER_MAJOR) {
    // The host ends its start here; the stand-in refuses the file instead.
    refusal = "module \"" + std::string(m->name ? m->name : "") +
              "\" is not compatible with this version of Apache.";
  }
  if (!refusal.empty()) {
    dlclose(handle);
    *error = refusal;
    return false;
  }
  if (m->magic == MODULE_MAGIC_COOKIE_AP13) {
    ap_log_error(__FILE__, __LINE__, APLOG_WARNING | APLOG_NOERRNO, nullptr,
                 "Loaded DSO %s uses plain Apache 1.3 API, this module might crash under EAPI! "
                 "(please recompile it with -DEAPI)",
                 path.c_str());
  }
  if (m->module_index >= kMaxModules) fatal("too many modules");
  m->dynamic_load_handle = handle;
  handles_.push_back(handle);
  loaded_names_.push_back(symbol);
  known_.push_back(m);
  link_module(m);
  return true;
}

bool Host::begin_cycle(std::string *error) {
  pconf_ = make_pool(nullptr);
  servers_.clear();
  new_server(false);
  running_ = true;
  for (module *m : prelinked_modules()) {
    known_.push_back(m);
    link_module(m);
  }
  ConfigReader reader(*this, pconf_);
  if (!reader.read_server_file(config_path_, error)) return false;

  server_rec *main = main_server()->rec;
  std::string name = main_server()->setting("ServerName");
  main->server_hostname = ap_pstrdup(pconf_, name.empty() ? "localhost" : name.c_str());
  for (size_t i = 1; i < servers_.size(); ++i) {
    Server &vhost = *servers_[i];
    std::string own = vhost.setting("ServerName");
    if (!own.empty()) vhost.rec->server_hostname = ap_pstrdup(pconf_, own.c_str());
    for (module *m : linked_modules()) {
      void *base = ap_get_module_config(main->module_config, m);
      void *add = ap_get_module_config(vhost.rec->module_config, m);
      if (!add) {
        ap_set_module_config(vhost.rec->module_config, m, base);
      } else if (base && m->merge_server_config) {
        ap_set_module_config(vhost.rec->module_config, m,
                             m->merge_server_config(pconf_, base, add));
      }
    }
  }
  for (module *m : std::vector<module *>(linked_modules())) {
    if (m->init) m->init(main, pconf_);
  }
  build_handler_table();
  return true;
}

// Modules are removed newest first, each removal heard by every module still linked.
void Host::end_cycle() {
  clear_handler_table();
  // Each loaded module is removed as its file is unloaded, the last loaded first, whether or not
  // it is still in the list; the built-in modules leave the list after them.
  for (auto it = known_.rbegin(); it != known_.rend(); ++it) {
    if ((*it)->dynamic_load_handle) remove_module(*it);
  }
  std::vector<module *> linked = linked_modules();
  for (auto it = linked.rbegin(); it != linked.rend(); ++it) remove_module(*it);
  for (module *m : known_) m->module_index = -1;
  for (auto it = handles_.rbegin(); it != handles_.rend(); ++it) dlclose(*it);
  handles_.clear();
  known_.clear();
  loaded_names_.clear();
  servers_.clear();
  destroy_pool(pconf_);
  pconf_ = nullptr;
  running_ = false;
}

bool Host::read_per_dir_files(Server *server, const std::string &path, pool *p,
                              std::vector<Directive> *applied, std::string *error) {
  std::string access_name = main_server()->setting("AccessFileName");
  if (access_name.empty()) access_name = ".htaccess";
  std::string dir = path;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) dir = directory_of(path);
  // The host's directory walk reads the file name with each run of slashes as one slash; "."
  // and ".." segments stay as written.
  auto slash_run = [](char a, char b) { return a == '/' && b == '/'; };
  dir.erase(std::unique(dir.begin(), dir.end(), slash_run), dir.end());
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();

  std::vector<std::string> dirs{"/"};
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at == dir.size() || dir[at] == '/') {
      if (at > 1) dirs.push_back(dir.substr(0, at));
    }
  }
  ConfigReader reader(*this, p);
  for (const std::string &d : dirs) {
    std::string file = (d == "/" ? "" : d) + "/" + access_name;
    if (!reader.read_per_dir_file(file, server, applied, error)) return false;
  }
  return true;
}

}  // namespace standin
