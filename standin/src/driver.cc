// Commands of the stand-in host's script driver.
#include "driver.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "request.h"
#include "standin.h"

namespace standin {
namespace {

// Splits off the first word: "request GET /a" stores "request" and returns "GET /a". Blanks at the
// end of the rest are kept.
std::string rest_after_word(const std::string &line, std::string *word) {
  size_t start = line.find_first_not_of(" \t");
  // A blank line clears the word, so run() sees an empty command and not an old value.
  if (start == std::string::npos) {
    word->clear();
    return {};
  }
  size_t end = line.find_first_of(" \t", start);
  *word = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (end == std::string::npos) return {};
  size_t rest = line.find_first_not_of(" \t", end);
  return rest == std::string::npos ? std::string() : line.substr(rest);
}

// The module that takes AdminPreview keeps a server's value as the first int of its record.
const int *admin_preview_of(const server_rec *s) {
  for (module *m : linked_modules()) {
    for (const command_rec *c = m->cmds; c && c->name; ++c) {
      if (strcasecmp(c->name, "AdminPreview") == 0) {
        // May be null when the module has no record for this server; show_config tests for that
        // and for no module found.
        return static_cast<const int *>(ap_get_module_config(s->module_config, m));
      }
    }
  }
  return nullptr;
}

// The resident set size from /proc/self/status, in kB; -1 when it cannot be read.
long resident_kb() {
  FILE *status = fopen("/proc/self/status", "r");
  if (!status) return -1;
  long kb = -1;
  char line[256];
  while (fgets(line, sizeof line, status)) {
    // Lines with another label convert nothing, so kb stays -1 until the VmRSS line is met.
    if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
  }
  fclose(status);
  return kb;
}

// Whether the directory module's record, in its first directory entry, holds its own handler.
bool directory_handler_is_own() {
  for (const handler_rec *h = directory_module()->handlers; h && h->handler; ++h) {
    if (strcmp(h->content_type, DIR_MAGIC_TYPE) == 0) return h->handler == directory_module_handler();
  }
  return false;
}

// Whether the mapping that holds address may be written, from /proc/self/maps.
bool is_writable(const void *address) {
  FILE *maps = fopen("/proc/self/maps", "r");
  // With no map to read, or no range that holds the address, the answer is writable.
  if (!maps) return true;
  auto at = reinterpret_cast<unsigned long long>(address);
  bool writable = true;
  char line[512];
  while (fgets(line, sizeof line, maps)) {
    unsigned long long start, end;
    // Four permission letters and the closing NUL, matching %4s.
    char permissions[5];
    // The end of a range is its first address outside, hence the strict comparison. For "r--p" the
    // second letter is "-", so the answer is false; "rw-p" gives true.
    if (sscanf(line, "%llx-%llx %4s", &start, &end, permissions) == 3 && start <= at && at < end) {
      writable = permissions[1] == 'w';
      break;
    }
  }
  fclose(maps);
  return writable;
}

}  // namespace

void Driver::say(const std::string &text) {
  fprintf(out_, "%s\n", text.c_str());
  // Flushed after every line, so a reader on a pipe has the answer before the next command runs.
  fflush(out_);
}

bool Driver::show_defines() {
  const array_header *defines = ap_server_config_defines;
  char **names = reinterpret_cast<char **>(defines->elts);
  say("defines: " + std::to_string(defines->nelts));
  for (int i = 0; i < defines->nelts; ++i) {
    // The quotes make blanks in a define visible and set a null entry, shown as "(null)", apart
    // from an empty one.
    say(std::to_string(i) + " \"" + (names[i] ? names[i] : "(null)") + "\"");
  }
  return true;
}

bool Driver::show_config(const std::string &server_name) {
  // An empty name gives the main server.
  Server *server = host_.find_server(server_name);
  if (!server) {
    say("error: no virtual host " + server_name);
    return false;
  }
  say(std::string("server ") + (server->rec->is_virtual ? "virtual " : "main ") +
      (server->rec->server_hostname ? server->rec->server_hostname : ""));
  // Shows only lines that no module's command claimed, since ConfigReader does not store the
  // others. That is why the AdminPreview value is read from the module's record below.
  for (const Directive &d : server->directives) say("  " + d.text);
  for (const DirectorySection &section : server->directories) {
    say("  <Directory " + section.path + ">");
    for (const Directive &d : section.directives) say("    " + d.text);
    say("  </Directory>");
  }
  const int *admin_preview = admin_preview_of(server->rec);
  if (admin_preview) say(std::string("  AdminPreview value: ") + (*admin_preview ? "On" : "Off"));
  return true;
}

bool Driver::show_per_dir(const std::string &path, const std::string &server_name) {
  Server *server = host_.find_server(server_name);
  if (!server) {
    say("error: no virtual host " + server_name);
    return false;
  }
  // A pool of its own, so what this read allocates goes at the end of the command and not with the
  // host's configuration.
  pool *p = make_pool(nullptr);
  std::vector<Directive> applied;
  std::string error;
  bool ok = host_.read_per_dir_files(server, path, p, &applied, &error);
  say("per-directory lines for " + path + ":");
  // When a line is refused, those applied before it are still listed.
  for (const Directive &d : applied) say("  " + d.file + ":" + std::to_string(d.line) + ": " + d.text);
  if (!ok) {
    ap_log_error(__FILE__, __LINE__, APLOG_ALERT | APLOG_NOERRNO, server->rec, "%s", error.c_str());
    say("refused: 500");
  }
  destroy_pool(p);
  // A refused read is an answer and not a failure, so the script goes on; only an unknown server
  // name ends it.
  return true;
}

bool Driver::send_request(const std::string &arg) {
  std::string method;
  std::string target;
  // The inner call takes the method and passes on the rest, from which the outer call takes the
  // target. "GET /a web" leaves "web" as the host name; "GET /a" leaves it empty.
  std::string host_header = rest_after_word(rest_after_word(arg, &method), &target);
  if (method.empty() || target.empty()) {
    say("error: request takes a method, a target and a host name if wanted");
    return false;
  }
  Response response = handle_request(host_, method + " " + target + " HTTP/1.1", host_header);
  std::string text = render_response(response, "\n", false);
  if (text.back() != '\n') text += '\n';
  fputs(text.c_str(), out_);
  fflush(out_);
  return true;
}

bool Driver::run_restarts(const std::string &arg) {
  char *end = nullptr;
  long count = strtol(arg.c_str(), &end, 10);
  // strtol accepts "5x" as 5, so a leftover character is refused. An empty argument needs its own
  // test, as it leaves nothing over. A number too large for long comes back as the largest long
  // and fails the upper limit.
  if (arg.empty() || *end || count < 1 || count > 1000000) {
    say("error: restarts takes a number of restarts from 1 to 1000000");
    return false;
  }
  std::string error;
  for (long i = 0; i < count; ++i) {
    // The first failed restart ends the loop and the script.
    if (!host_.restart(&error)) {
      say("standin: " + error);
      return false;
    }
  }
  say("restarted " + std::to_string(count) + " times");
  return true;
}

bool Driver::show_status() {
  say(std::string("host: ") + (host_.running() ? "running" : "stopped"));
  say("defines: " + std::to_string(ap_server_config_defines->nelts));
  say(std::string("directory handler: ") + (directory_handler_is_own() ? "own" : "replaced"));
  say(std::string("directory table: ") +
      (is_writable(directory_module_table()) ? "writable" : "read-only"));
  say("resident: " + std::to_string(resident_kb()) + " kB");
  return true;
}

// Commands tested before the running() check also work on a stopped host; those after it need a
// loaded configuration. A new command belongs on the side that matches what it touches.
bool Driver::run(const std::string &line) {
  std::string command;
  std::string arg = rest_after_word(line, &command);
  if (command.empty() || command[0] == '#') return true;
  std::string error;
  if (command == "start") {
    if (!host_.start(arg, &error)) {
      say("standin: " + error);
      return false;
    }
    say("started");
    return true;
  }
  if (command == "restart") {
    // Host::restart refuses a stopped host itself, so this needs no check here.
    if (!host_.restart(&error)) {
      say("standin: " + error);
      return false;
    }
    say("restarted");
    return true;
  }
  if (command == "stop") {
    host_.stop();
    say("stopped");
    return true;
  }
  if (command == "echo") {
    say(arg);
    return true;
  }
  if (command == "defines") return show_defines();
  if (command == "status") return show_status();
  if (!host_.running()) {
    say("error: " + command + " needs a running host");
    return false;
  }
  if (command == "restarts") return run_restarts(arg);
  if (command == "config") return show_config(arg);
  if (command == "htaccess") {
    std::string path;
    // The path comes first; with no second word the name is empty and the main server is used.
    std::string server_name = rest_after_word(arg, &path);
    return show_per_dir(path, server_name);
  }
  if (command == "request") return send_request(arg);
  if (command == "serve") {
    char *end = nullptr;
    long connections = strtol(arg.c_str(), &end, 10);
    if (arg.empty() || *end || connections < 1 || connections > 1000) {
      say("error: serve takes a number of connections from 1 to 1000");
      return false;
    }
    if (!serve_http(host_, static_cast<int>(connections), out_, &error)) {
      say("standin: " + error);
      return false;
    }
    return true;
  }
  say("error: unknown command " + command);
  return false;
}

// The first command that returns false ends the script with status 1, and later lines are not
// read. Both ways out stop the host, which does nothing if it is not running.
int Driver::run_all(std::istream &in) {
  std::string line;
  while (std::getline(in, line)) {
    if (!run(line)) {
      host_.stop();
      return 1;
    }
  }
  host_.stop();
  return 0;
}

}  // namespace standin
