// Running the real host in tests: its configuration and fixture tree, raw HTTP requests, signals,
// and what it shows afterwards (error log, system log lines, define list, memory).
//
//   realhost::Host host("name");              // scratch tree REALHOST_SCRATCH/name, 2 free ports
//   host.write("htdocs/index.html", "hi\n");  // fixture files, relative to host.dir()
//   host.lister("-DSSL.a.example\n", 0);      // what the module's listing tool prints, its code
//   ASSERT_TRUE(host.start(body, "-D X"));    // body: module and test lines; conf() names {...}
//   realhost::Response r = host.get("/x/");   // or host.request(raw), sent exactly as written;
//                                             // r.status, r.header("Location"), r.body
//   host.write_conf(other_body);              // a new configuration for the next restart
//   ASSERT_TRUE(host.restart(SIGUSR1));       // signal, then wait until the restart is complete
//   host.defines();                           // "0 \"name\"\n..." read from the parent with gdb;
//                                             // with_record_masked(list, kRecordEntry) to compare
//   host.error_log(); host.syslog();          // "[notice] text" lines; "<3> text" lines
//   host.maps(); host.resident_kb(); host.alive(); host.children();  // the parent process
//   EXPECT_EQ(host.stop(), 0);                // TERM; the parent's exit status
//   realhost::run(host.command("-t"));        // the host binary run once on the same files
//   host.lister_script("exec yes\n");         // a script the listing tool runs instead
//   host.launch_through("unshare ...");       // a launcher the host binary is run through
//
// The host runs in forking mode with its parent in the foreground (-F), so the parent is this
// process's child: its pid, its memory map and its death are seen directly. Each Host has its own
// ServerRoot, ports, logs and listing output, so hosts of several tests run side by side; the
// module's site tree (kSites) is shared by the suites of one module build, so each suite keeps to
// site numbers of its own.
#ifndef TESTS_REALHOST_REALHOST_SUPPORT_H
#define TESTS_REALHOST_REALHOST_SUPPORT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"

namespace realhost {

// The module build under test and the fixed paths it reads, under its fixture root.
inline const std::string kModule = REALHOST_MODULE;
inline const std::string kRoot = REALHOST_ROOT;
inline const std::string kSites = kRoot + "/home/virtual";

using fixture::occurrences;
using fixture::Run;
using fixture::run;
using fixture::with_record_masked;
using fixture::write_file;

// How a define list read from the host opens the entry of the module's slot record.
inline const std::string kRecordEntry = "\"tolvi_define_slots:";

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A loopback port nobody listens on at the moment of asking.
inline int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

struct Response {
  int status = 0;    // the status code; 0 when no complete response came
  std::string head;  // status line and header lines, each ended by "\n" (CR removed)
  std::string body;

  // The value of the first header of that name (exact case), or "" when there is none.
  std::string header(const std::string &name) const {
    size_t at = head.find("\n" + name + ": ");
    if (at == std::string::npos) return {};
    size_t start = at + name.size() + 3;
    return head.substr(start, head.find('\n', start) - start);
  }
};

// Sends raw (the whole request, as written) to 127.0.0.1:port and reads the response until the
// host closes the connection; every wait is bounded by timeout_seconds.
inline Response request_port(int port, const std::string &raw, int timeout_seconds = 5) {
  Response response;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return response;
  timeval timeout{timeout_seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  std::string received;
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      send(fd, raw.data(), raw.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(raw.size())) {
    char buffer[8192];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) received.append(buffer, n);
    if (n < 0) received.clear();
  }
  close(fd);
  size_t end = received.find("\r\n\r\n");
  if (end == std::string::npos || received.compare(0, 5, "HTTP/") != 0) {
    return response;
  }
  for (char c : received.substr(0, end + 2)) {
    if (c != '\r') response.head += c;
  }
  response.body = received.substr(end + 4);
  response.status = atoi(received.c_str() + 9);
  return response;
}

// A GET of target in HTTP/1.0, with a Host header when host is not empty.
inline std::string get_request(const std::string &target, const std::string &host = "") {
  return "GET " + target + " HTTP/1.0\r\n" + (host.empty() ? "" : "Host: " + host + "\r\n") +
         "\r\n";
}

// The lines of an error log without their time stamps: "[level] text".
inline std::string without_time_stamps(const std::string &log) {
  std::istringstream in(log);
  std::string line;
  std::string kept;
  while (std::getline(in, line)) {
    size_t stamp_end = line.rfind("[", 0) == 0 ? line.find("] [") : std::string::npos;
    kept += (stamp_end == std::string::npos ? line : line.substr(stamp_end + 2)) + "\n";
  }
  return kept;
}

class Host {
 public:
  // A fresh scratch tree REALHOST_SCRATCH/name (an older one is removed) and two free ports.
  explicit Host(const std::string &name) : dir_(std::string(REALHOST_SCRATCH) + "/" + name) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "/logs");
    std::filesystem::create_directories(dir_ + "/htdocs");
    pick_ports();
  }
  ~Host() {
    if (pid_ > 0) stop();
  }
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  const std::string &dir() const { return dir_; }
  int port(int which = 0) const { return ports_[which]; }
  std::string conf_path() const { return dir_ + "/httpd.conf"; }

  // A fixture file at dir()/relative.
  void write(const std::string &relative, const std::string &content) const {
    write_file(dir_ + "/" + relative, content);
  }

  // A perl-script handler and type for this host: a CGI that answers with the type
  // perl/handled, so a kept line that hands files to perl-script shows in the answer. Gives
  // the configuration lines that put it in place.
  std::string perl_script_handler() const {
    write("cgi/handler", "#!/bin/sh\nprintf 'Content-Type: perl/handled\\n\\nhandled\\n'\n");
    std::filesystem::permissions(dir_ + "/cgi/handler", std::filesystem::perms::owner_all |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::group_exec |
                                                            std::filesystem::perms::others_read |
                                                            std::filesystem::perms::others_exec);
    return "Action perl-script /perl-handler\nScriptAlias /perl-handler {dir}/cgi/handler\n";
  }

  // What the listing tool prints for this host's module, and the code it exits with.
  void lister(const std::string &output, int code = 0) const {
    write_file(dir_ + "/lister.out", output);
    write_file(dir_ + "/lister.out.code", std::to_string(code) + "\n");
  }
  // A shell script the listing tool runs in its place for this host's module (see lister.sh).
  void lister_script(const std::string &script) const {
    write_file(dir_ + "/lister.out.sh", expand(script));
  }
  // How often the listing tool has run for this host.
  int lister_runs() const {
    return static_cast<int>(occurrences(read_file(dir_ + "/lister.out.runs"), "run\n"));
  }

  // The configuration: the common head (ServerRoot, Listen on port(0), ServerName localhost,
  // User nobody, logs, types, DocumentRoot dir()/htdocs, a small pool of children), then body,
  // in which {dir}, {root} (the module's fixture root), {module}, {port} and {port1} are replaced.
  // The head needs mod_log_config.c and mod_mime.c in a body that clears the module list.
  std::string conf(const std::string &body) const {
    return expand(
        "ServerRoot {dir}\n"
        "Listen 127.0.0.1:{port}\nPort {port}\nServerName localhost\n"
        "User nobody\nGroup nogroup\n"
        "PidFile {dir}/logs/httpd.pid\nScoreBoardFile {dir}/logs/httpd.scoreboard\n"
        "LockFile {dir}/logs/httpd.lock\nErrorLog {dir}/logs/error_log\nTransferLog /dev/null\n"
        "ResourceConfig /dev/null\nAccessConfig /dev/null\nTypesConfig " REALHOST_MIME_TYPES
        "\n"
        "DocumentRoot {dir}/htdocs\n"
        "StartServers 2\nMinSpareServers 1\nMaxSpareServers 4\nMaxRequestsPerChild 0\n" +
        body);
  }
  // text with the names conf() replaces replaced, for fixture files that name them too.
  std::string expand(std::string text) const {
    const std::pair<std::string, std::string> names[] = {{"{dir}", dir_},
                                                         {"{root}", kRoot},
                                                         {"{module}", kModule},
                                                         {"{port}", std::to_string(ports_[0])},
                                                         {"{port1}", std::to_string(ports_[1])}};
    for (const auto &[name, value] : names) {
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
        text.replace(at, name.size(), value);
        at += value.size();
      }
    }
    return text;
  }
  // Writes the configuration without starting the host, as for httpd -t or a later restart.
  void write_conf(const std::string &body) const { write_file(conf_path(), conf(body)); }

  // The command line that runs the host binary on this host's configuration with extra arguments,
  // in this host's environment (listing output, system log capture), through the launcher if
  // there is one.
  std::string command(const std::string &arguments) const {
    return launcher_ + environment() + " " REALHOST_HTTPD " -f " + conf_path() + " " + arguments;
  }
  // A command that runs the command line given after it in its place (exec), as the host's
  // launcher: the parent keeps the pid of the process forked for it. Set before start().
  void launch_through(const std::string &launcher) { launcher_ = expand(launcher) + " "; }

  // Writes the configuration and starts the host with extra command-line arguments; true once
  // the parent has logged that it serves. Its standard output and error go to dir()/stderr. When
  // another process took one of the ports meanwhile, it starts again on two new ones.
  bool start(const std::string &body, const std::string &arguments = "") {
    for (int attempt = 0;; ++attempt) {
      write_conf(body);
      pid_ = fork();
      if (pid_ == 0) {
        std::string line = "exec " + command("-F " + arguments) + " >" + dir_ + "/stderr 2>&1";
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char *>(nullptr));
        _exit(127);
      }
      if (wait_for(kServing, 1, 2000)) return true;
      if (attempt == 2 || alive() ||
          read_file(log_path()).find("could not bind to address") == std::string::npos) {
        return false;
      }
      stop();
      // The new start's outputs alone are seen.
      for (const char *output : {"/logs/error_log", "/stderr", "/syslog", "/lister.out.runs"}) {
        std::filesystem::remove(dir_ + output);
      }
      pick_ports();
    }
  }

  // Sends signal (SIGHUP, SIGUSR1) to the parent and waits until the restart it starts has
  // completed: the parent logs that it serves once more. False if the parent died or took longer
  // than 10 seconds.
  bool restart(int signal) {
    const std::string log = read_file(log_path());
    const size_t served = occurrences(log, kServing);
    const size_t received = occurrences(log, kReceived);
    // The parent clears a pending restart just after its last start-up line, so a signal that
    // comes at that moment is lost; it is sent again when the parent has not taken it in time.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (pid_ <= 0 || kill(pid_, signal) != 0) return false;
      if (wait_for(kReceived, received + 1, 300)) return wait_for(kServing, served + 1, 2000);
    }
    return false;
  }

  // TERM to the parent; waits for it and gives its exit status (-1 if it did not exit normally,
  // or was killed after 10 seconds).
  int stop() {
    if (pid_ <= 0) return -1;
    if (alive()) kill(pid_, SIGTERM);
    for (int i = 0; i < 1000 && alive(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // A child forked just before the parent's TERM has not yet set up its own handlers and
      // misses it; the parent would wait seconds before it tries again.
      if (i % 10 == 9) {
        for (pid_t child : children()) kill(child, SIGTERM);
      }
    }
    if (!exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      status_ = -1;
    }
    pid_ = -1;
    exited_ = false;
    return status_ != -1 && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  // True while the parent runs; once it has ended, stop() gives its status.
  bool alive() {
    if (pid_ <= 0 || exited_) return false;
    exited_ = waitpid(pid_, &status_, WNOHANG) == pid_;
    return !exited_;
  }

  Response request(const std::string &raw, int which_port = 0) const {
    return request_port(ports_[which_port], raw);
  }
  Response get(const std::string &target, const std::string &host = "", int which_port = 0) const {
    return request(get_request(target, host), which_port);
  }

  // The error log and the parent's standard error, "[level] text" a line.
  std::string error_log() const { return without_time_stamps(read_file(log_path())); }
  std::string stderr_text() const { return read_file(dir_ + "/stderr"); }
  // The system log lines of the host's processes, "<PRIORITY> text" a line.
  std::string syslog() const { return read_file(dir_ + "/syslog"); }

  // The parent's define list, read with gdb: "INDEX \"name\"\n" an entry; "" when unreadable.
  std::string defines() const {
    write_file(dir_ + "/defines.gdb",
               "set $list = ap_server_config_defines\nset $i = 0\n"
               "while $i < $list->nelts\n"
               "  printf \"%d \\\"%s\\\"\\n\", $i, ((char **)$list->elts)[$i]\n"
               "  set $i = $i + 1\nend\n");
    Run gdb = run("gdb -batch -nx -p " + std::to_string(pid_) + " -x " + dir_ + "/defines.gdb");
    std::istringstream in(gdb.output);
    std::string line;
    std::string list;
    while (std::getline(in, line)) {
      size_t digits = line.find_first_not_of("0123456789");
      if (digits > 0 && digits != std::string::npos && line.compare(digits, 2, " \"") == 0) {
        list += line + "\n";
      }
    }
    return list;
  }

  // The pids of the parent's children (the server processes, and any command it runs).
  std::vector<pid_t> children() const {
    std::vector<pid_t> found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      // The parent pid is the fourth field, after the command in parentheses.
      const std::string stat = read_file(entry.path().string() + "/stat");
      size_t end = stat.rfind(')');
      if (end != std::string::npos && atoi(stat.c_str() + end + 4) == pid_) {
        found.push_back(atoi(name.c_str()));
      }
    }
    return found;
  }

  // The parent's memory map and resident size in kB.
  std::string maps() const { return read_file("/proc/" + std::to_string(pid_) + "/maps"); }
  long resident_kb() const {
    std::string status = read_file("/proc/" + std::to_string(pid_) + "/status");
    size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : atol(status.c_str() + at + 6);
  }

 private:
  // The parent's last line before it serves, at start and after each restart.
  static constexpr const char *kServing = "] Accept mutex: ";
  // Its first line when a restart signal has reached it.
  static constexpr const char *kReceived = " received.  ";

  std::string log_path() const { return dir_ + "/logs/error_log"; }
  void pick_ports() {
    ports_[0] = ports_[1] = free_port();
    while (ports_[1] == ports_[0]) ports_[1] = free_port();
  }
  std::string environment() const {
    return "env REALHOST_LISTER_OUTPUT=" + dir_ + "/lister.out REALHOST_SYSLOG=" + dir_ +
           "/syslog LD_PRELOAD=" REALHOST_SYSLOG_CAPTURE;
  }
  // Waits until text occurs times in the error log, polling every 5 ms for at most polls times;
  // false at once if the parent has ended.
  bool wait_for(const char *text, size_t times, int polls) {
    for (int i = 0; i < polls; ++i) {
      if (occurrences(read_file(log_path()), text) >= times) return true;
      if (!alive()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::string dir_;
  std::string launcher_;
  int ports_[2];
  pid_t pid_ = -1;
  bool exited_ = false;  // the parent has ended and been waited for; status_ holds how
  int status_ = 0;
};

}  // namespace realhost

#endif
