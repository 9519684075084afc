// Test-only preload for the real host: its processes' system log lines go to the file that
// REALHOST_SYSLOG names, one "<PRIORITY> text" line each, instead of a system log daemon.
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <syslog.h>
#include <unistd.h>

namespace {

char capture_path[4096];

// The preload ends with this process: the shells and tools it starts run without it.
__attribute__((constructor)) void take_capture_path() {
  if (const char *path = getenv("REALHOST_SYSLOG"))
    snprintf(capture_path, sizeof capture_path, "%s", path);
  unsetenv("LD_PRELOAD");
}

}  // namespace

extern "C" {

void vsyslog(int priority, const char *format, va_list arguments) {
  if (!capture_path[0]) return;
  char line[4096];
  int prefix = snprintf(line, sizeof line, "<%d> ", priority);
  int text = vsnprintf(line + prefix, sizeof line - prefix - 1, format, arguments);
  size_t length = prefix + (text < 0 ? 0 : text);
  if (length > sizeof line - 2) length = sizeof line - 2;
  line[length++] = '\n';
  // One append a line, so the lines of several processes never mix.
  int fd = open(capture_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t written = write(fd, line, length);
  (void)written;
  close(fd);
}

void syslog(int priority, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vsyslog(priority, format, arguments);
  va_end(arguments);
}

}  // extern "C"
