// Internals of the stand-in host, for the tests that run modules in their own process.
#ifndef STANDIN_STANDIN_H
#define STANDIN_STANDIN_H

#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

// The host's other headers need httpd.h before them.
#include "httpd.h"

#include "http_conf_globals.h"
#include "http_config.h"
#include "http_log.h"
#include "http_request.h"

namespace standin {

[[noreturn]] void fatal(const char *what);

pool *make_pool(pool *parent);
void destroy_pool(pool *p);
// Bytes handed out by ap_palloc and ap_pcalloc from p itself, for tests of what code allocates.
size_t pool_bytes(const pool *p);

// Every error log and system log line is kept here and, when a stream is set, written to it.
struct ErrorLogLine {
  std::string file;
  int line;
  int level;
  const server_rec *server;
  std::string text;
};
struct SystemLogLine {
  int priority;
  std::string text;
};
std::vector<ErrorLogLine> &error_log_lines();
std::vector<SystemLogLine> &system_log_lines();
void clear_logs();
void set_error_log_stream(FILE *stream);
void set_system_log_stream(FILE *stream);
const char *level_name(int level);

// Modules linked into the host, in the order they were added.
const std::vector<module *> &linked_modules();
void add_module(module *m);
void remove_module(module *m);
void clear_module_list();
// Modules added at the start of every cycle, before the configuration is read.
void add_prelinked_module(module *m);
void clear_prelinked_modules();
const std::vector<module *> &prelinked_modules();
bool is_eapi(const module *m);

// The built-in directory module "mod_dir.c", its own (read-only) table and the handler the table
// starts with.
module *directory_module();
const handler_rec *directory_module_table();
int (*directory_module_handler())(request_rec *);

// The handlers the host dispatches by: every linked module's entries, copied once the init hooks
// of a cycle have run, in the order of the modules; and the first handler for a content type.
void build_handler_table();
void clear_handler_table();
const std::vector<handler_rec> &handler_table();
int (*dispatch_handler(const char *content_type))(request_rec *);

// Tests start from an empty define list.
void reset_defines();

// Words of a directive line, read as the host reads them: quotes group, a backslash escapes the
// quote.
std::vector<std::string> split_words(const std::string &line);
// Logical lines of a configuration file as the host hands them to the rewrite hooks: trimmed,
// continuations joined, blank and comment lines among them, each numbered by the host's count of
// reads when it is whole (a continued line by its last physical line). The host reads them
// through a buffer of config_line_size bytes, so a line holds at most config_line_size - 1
// characters, joined or not; the rest of a longer one is the next line, with a number of its own.
constexpr size_t config_line_size = 8192;
struct SourceLine {
  unsigned number;
  std::string text;
};
std::vector<SourceLine> read_lines(const std::string &content);

// A directive that no module took, as the host applied it.
struct Directive {
  std::string file;
  unsigned line;
  std::string text;
  std::vector<std::string> words;
};

struct DirectorySection {
  std::string path;
  std::vector<Directive> directives;
};

// The host's side of one server: the main server or a virtual host.
struct Server {
  server_rec *rec;
  std::vector<Directive> directives;
  std::vector<DirectorySection> directories;
  // The last value of a directive that no module took, or empty.
  std::string setting(const std::string &name) const;
  std::vector<const Directive *> all(const std::string &name) const;
};

class Host {
 public:
  Host() = default;
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;
  ~Host();

  bool start(const std::string &config_path, std::string *error);
  bool restart(std::string *error);
  void stop();
  bool running() const { return running_; }

  Server *main_server() { return servers_.empty() ? nullptr : servers_.front().get(); }
  // The virtual host whose ServerName is name; the main server for an empty name.
  Server *find_server(const std::string &name);

  // Reads the per-directory files from / down to path (a directory, or the directory of a file)
  // into a pool of the caller's, and gives the lines applied; false and error on a refused line.
  bool read_per_dir_files(Server *server, const std::string &path, pool *p,
                          std::vector<Directive> *applied, std::string *error);

 private:
  bool begin_cycle(std::string *error);
  void end_cycle();
  bool read_file(const std::string &path, std::string *error);
  bool load_module(const std::string &symbol, const std::string &file, std::string *error);
  // ClearModuleList: every linked module removed, each still known to AddModule by its name.
  void clear_module_list();
  bool add_module_by_name(const std::string &name, std::string *error);
  void link_module(module *m);
  Server *new_server(bool is_virtual);

  std::string config_path_;
  bool running_ = false;
  pool *pconf_ = nullptr;
  std::vector<std::unique_ptr<Server>> servers_;
  std::vector<void *> handles_;
  // The modules of this cycle, prelinked and loaded, and the names LoadModule loaded them by.
  std::vector<module *> known_;
  std::vector<std::string> loaded_names_;
  friend class ConfigReader;
};

}  // namespace standin

#endif
