// The error log and the system log of the stand-in host.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <syslog.h>

#include <string>

#include "httpd.h"
#include "standin.h"

namespace standin {
namespace {

// Each message is formatted once, added to an in-memory list and, when its stream is not null,
// printed there and flushed. The error log and the system log each have their own list and stream:
// ap_log_error feeds the first, while syslog and __syslog_chk share record_system_line for the
// second.
FILE *error_stream = stderr;
FILE *system_stream = stderr;

std::string format(const char *fmt, va_list ap) {
  char small[512];
  // vsnprintf uses up the list it is given, so the first try works on a copy and ap stays usable
  // for a second.
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  // n leaves out the closing NUL: 511 characters fit in small, while 512 need the second pass and
  // a string of 513.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(out.data(), out.size(), fmt, ap);
  out.resize(static_cast<size_t>(n));
  return out;
}

void record_system_line(int priority, const char *fmt, va_list ap) {
  std::string text = format(fmt, ap);
  system_log_lines().push_back({priority, text});
  if (system_stream) {
    fprintf(system_stream, "syslog <%d> %s\n", priority, text.c_str());
    fflush(system_stream);
  }
}

}  // namespace

void fatal(const char *what) {
  fprintf(stderr, "standin: %s\n", what);
  exit(1);
}

std::vector<ErrorLogLine> &error_log_lines() {
  // Built on first use, so a line logged while another file's statics are being set up still finds
  // a list.
  static std::vector<ErrorLogLine> lines;
  return lines;
}

std::vector<SystemLogLine> &system_log_lines() {
  static std::vector<SystemLogLine> lines;
  return lines;
}

void clear_logs() {
  error_log_lines().clear();
  system_log_lines().clear();
}

void set_error_log_stream(FILE *stream) { error_stream = stream; }
void set_system_log_stream(FILE *stream) { system_stream = stream; }

const char *level_name(int level) {
  static const char *const names[] = {"emerg", "alert",  "crit", "error",
                                      "warn",  "notice", "info", "debug"};
  // The mask strips flags such as APLOG_NOERRNO before the level is used as an index.
  return names[level & APLOG_LEVELMASK];
}

}  // namespace standin

extern "C" {

void ap_log_error(const char *file, int line, int level, const server_rec *s, const char *fmt,
                  ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = standin::format(fmt, ap);
  va_end(ap);
  standin::error_log_lines().push_back({file ? file : "", line, level, s, text});
  if (standin::error_stream) {
    fprintf(standin::error_stream, "[%s] %s\n", standin::level_name(level), text.c_str());
    fflush(standin::error_stream);
  }
}

// The host takes the place of the system log, so that a module's lines are seen without a daemon.
void syslog(int priority, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  standin::record_system_line(priority, fmt, ap);
  va_end(ap);
}

// Fortified glibc builds call this in place of syslog; the unnamed int is their checking flag and
// is ignored.
void __syslog_chk(int priority, int, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  standin::record_system_line(priority, fmt, ap);
  va_end(ap);
}

}  // extern "C"
