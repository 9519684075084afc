// The jailed-site registry: the site bitmap, built from each site's settings file at init.
#include "sites.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "module_state.h"
#include "posix_text.h"
#include "site_names.h"

unsigned char site_bitmap[site_bitmap_size];

namespace {

constexpr char settings_template[] = BRISEL_SITES_DIR "/%s/info/current/apache";
constexpr size_t settings_path_size = 4096;
// An entry name has at most 255 characters, so every settings path fits the buffer.
static_assert(sizeof settings_template + 255 < settings_path_size);
// A settings line is read in pieces of at most this size less one, as fgets reads them.
constexpr size_t settings_line_size = 4096;
// What one read of a settings file takes: a whole file, as they are written, and at least one
// longest line, so that a line is never split by a read.
constexpr size_t settings_read_size = 16384;
static_assert(settings_read_size >= 2 * settings_line_size);

void log_not_regular(const char *path, server_rec *server) {
  ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, server,
               "brisel: cannot read %s: not a regular file", path);
}

// Whether fd is a regular file; logs it when it is not.
bool check_regular(int fd, const char *path, server_rec *server) {
  struct stat64 st;
  if (fstat64(fd, &st) == 0 && S_ISREG(st.st_mode)) return true;
  log_not_regular(path, server);
  return false;
}

// Whether an open failed as a missing or unreadable file does: then it is passed over silently.
bool is_missing_or_unreadable(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == ELOOP ||
         error == ENAMETOOLONG;
}

// Reads the settings file at path as lines of at most settings_line_size - 1 characters (a
// longer line in pieces of that length, each taken as a line); the first jail line decides.
// Most files are read whole by one call. A file is checked to be regular by what that read
// gives: a FIFO, socket or terminal cannot be read at an offset, a directory not at all, and
// only a read that ends in a NUL byte or nothing (a device such as /dev/zero or /dev/null) or
// a file too large for one read needs the file's status. The open never waits (a FIFO would hold
// the start until a writer came).
bool settings_jail_the_site(const char *path, server_rec *server) {
  const int fd = open64(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (!is_missing_or_unreadable(error)) {
      ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, server,
                   "brisel: failed to open %s: %s", path, strerror(error));
    }
    return false;
  }
  char buffer[settings_read_size + 1];
  ssize_t n = pread64(fd, buffer, settings_read_size, 0);
  bool jailed = false;
  const bool plain_text = n > 0 && !memchr(buffer, '\0', static_cast<size_t>(n));
  bool status_checked = !plain_text;
  if (n < 0 && (errno == ESPIPE || errno == EISDIR)) {
    log_not_regular(path, server);
  } else if (plain_text || check_regular(fd, path, server)) {
    size_t held = n > 0 ? static_cast<size_t>(n) : 0;
    off64_t offset = static_cast<off64_t>(held);
    bool at_end = held < settings_read_size;
    for (size_t at = 0;;) {
      const size_t room = held - at < settings_line_size - 1 ? held - at : settings_line_size - 1;
      const char *newline = static_cast<const char *>(memchr(buffer + at, '\n', room));
      const size_t piece = newline ? static_cast<size_t>(newline - (buffer + at)) + 1 : room;
      if (!newline && piece < settings_line_size - 1 && !at_end) {
        // The piece may go on past what has been read: the rest of the file follows it.
        memmove(buffer, buffer + at, held - at);
        held -= at;
        at = 0;
        if (!status_checked) {
          status_checked = true;
          if (!check_regular(fd, path, server)) break;
        }
        n = pread64(fd, buffer + held, settings_read_size - held, offset);
        if (n > 0) {
          held += static_cast<size_t>(n);
          offset += n;
        } else {
          at_end = true;
        }
        continue;
      }
      if (piece == 0) break;
      const char kept = buffer[at + piece];
      buffer[at + piece] = '\0';
      const bool decides = parse_jail_line(buffer + at, &jailed);
      buffer[at + piece] = kept;
      if (decides) break;
      at += piece;
    }
  }
  close(fd);
  return jailed;
}

}  // namespace

bool parse_jail_line(const char *line, bool *jailed) {
  const char *p = after_exact<"jail">(line);
  if (!p) return false;
  while (is_white_space(*p)) ++p;
  if (*p++ != '=') return false;
  while (is_white_space(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  if (!is_digit(*p)) return false;
  // Only zero or non-zero matters, so the value is never formed and cannot overflow.
  bool nonzero = false;
  for (; is_digit(*p); ++p) nonzero |= *p != '0';
  *jailed = nonzero;
  return true;
}

void build_site_bitmap(unsigned char *bitmap, size_t size, server_rec *server) {
  DIR *dir = opendir(BRISEL_SITES_DIR);
  if (!dir) {
    ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, server, "brisel: opendir: %s",
                 strerror(errno));
    return;
  }
  const size_t site_count = size * 8;
  // Sites past the bitmap get one line a scan, with their count and the first of them by name,
  // not one line each: a tree of 20,000 sites would give thousands a start.
  unsigned beyond_count = 0;
  char first_beyond[sizeof dirent64::d_name] = "";
  // The 64-bit listing: the 32-bit one fails on the first entry whose inode number does not fit
  // 32 bits, as on large file systems and layered mounts.
  for (;;) {
    errno = 0;
    const dirent64 *entry = readdir64(dir);
    if (!entry) {
      if (errno != 0) {
        ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, server, "brisel: readdir: %s",
                     strerror(errno));
      }
      break;
    }
    if (debug_logging) {
      ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, server,
                   "brisel: Analyzing directory entry %s", entry->d_name);
    }
    int site = site_of_entry_name(entry->d_name);
    if (site == no_site) continue;
    if (static_cast<size_t>(site) >= site_count) {
      if (beyond_count++ == 0 || strcmp(entry->d_name, first_beyond) < 0) {
        snprintf(first_beyond, sizeof first_beyond, "%s", entry->d_name);
      }
      continue;
    }
    char path[settings_path_size];
    snprintf(path, sizeof path, settings_template, entry->d_name);
    if (settings_jail_the_site(path, server)) {
      bitmap[site >> 3] |= static_cast<unsigned char>(1u << (site & 7));
    }
  }
  if (beyond_count > 0) {
    ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, server,
                 "brisel: cannot record %u site directories numbered past %u; the first by name "
                 "is %s",
                 beyond_count, static_cast<unsigned>(site_count - 1), first_beyond);
  }
  closedir(dir);
}

namespace {

// A name under a site keeps it, as the literal reading does, wherever its links lead: a site's
// own tree is its own. Links into a site's tree from outside it (a domain's name for its site, a
// document root inside a site) leave a name under no site: for those the open file decides, as
// the kernel names it, so that no rename or link swapped after the open can change the answer.
// open_fd gives the open file's descriptor, and is asked only for a name under no site.
template <typename descriptor>
int site_of_name_or_open_file(const char *name, descriptor open_fd, int *error) {
  *error = 0;
  const literal_reading literal = read_literally(name);
  if (site_is_jailed(literal.site) ||
      (literal.site != no_site && literal_reading_stands(literal))) {
    return literal.site;
  }
  const int resolved = resolved_site_of_name(name);
  if (resolved != no_site) return resolved;
  return site_of_open_file(open_fd(), error);
}

}  // namespace

int site_of_file(const char *name, int fd, int *error) {
  return site_of_name_or_open_file(
      name, [fd] { return fd; }, error);
}

bool file_is_jailed(const char *name, FILE *stream, int *error) {
  const int site = site_of_name_or_open_file(
      name, [stream] { return stream ? fileno(stream) : -1; }, error);
  return *error != 0 || site_is_jailed(site);
}
