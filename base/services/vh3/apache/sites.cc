// The jailed-site registry: the site bitmap, built from each site's settings file at init.
#include "sites.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "brisel.h"

unsigned char site_bitmap[site_bitmap_size];

namespace {

constexpr char site_prefix[] = "site";
constexpr size_t site_prefix_length = sizeof site_prefix - 1;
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

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// Reads the digits at *p into *value, saturating above INT_MAX; false when there are none.
bool read_digits(const char **p, long long *value) {
  const char *s = *p;
  if (!is_digit(*s)) return false;
  long long v = 0;
  for (; is_digit(*s); ++s) {
    if (v <= INT_MAX) v = v * 10 + (*s - '0');
  }
  *value = v;
  *p = s;
  return true;
}

// A segment of a path name: the text between two slashes, in place.
struct Segment {
  const char *start;
  size_t length;
};

// Resolves path as the system does when it opens the file, but in name only: a run of slashes
// is one, a "." segment goes, a ".." takes back the segment before it (none above the root).
// The first keep segments of the result go to kept; gives how many segments the result has.
// Deeper segments are only counted, so a name of any length or depth takes no more room.
constexpr size_t resolve_segments(const char *path, Segment *kept, size_t keep) {
  size_t depth = 0;
  for (const char *p = path; *p;) {
    if (*p == '/') {
      ++p;
      continue;
    }
    const char *start = p;
    while (*p && *p != '/') ++p;
    const size_t length = static_cast<size_t>(p - start);
    if (length == 1 && start[0] == '.') continue;
    if (length == 2 && start[0] == '.' && start[1] == '.') {
      if (depth > 0) --depth;
      continue;
    }
    if (depth < keep) kept[depth] = {start, length};
    ++depth;
  }
  return depth;
}

constexpr char sites_dir[] = BRISEL_SITES_DIR;
constexpr size_t sites_dir_depth = resolve_segments(sites_dir, nullptr, 0);

struct SitesDirSegments {
  Segment at[sites_dir_depth];
};
constexpr SitesDirSegments resolve_sites_dir() {
  SitesDirSegments segments{};
  resolve_segments(sites_dir, segments.at, sites_dir_depth);
  return segments;
}
constexpr SitesDirSegments sites_dir_segments = resolve_sites_dir();

// The sites directory is written resolved (each segment and its slash, nothing more), so a
// resolved name can be compared with it as text.
constexpr bool sites_dir_is_resolved() {
  size_t length = 0;
  for (const Segment &segment : sites_dir_segments.at) length += 1 + segment.length;
  return sites_dir[0] == '/' && length == sizeof sites_dir - 1;
}
static_assert(sites_dir_is_resolved(), "the sites directory is an absolute path, resolved");

// Whether name has a run of slashes or a "." or ".." segment: whether resolving it changes
// more than a trailing slash.
bool needs_resolving(const char *name) {
  for (const char *p = name; *p; ++p) {
    if (*p != '/') continue;
    if (p[1] == '/') return true;
    const char *after = p[1] != '.' ? nullptr : p[2] == '.' ? p + 3 : p + 2;
    if (after && (*after == '/' || *after == '\0')) return true;
  }
  return false;
}

// Whether the text after the start of a name has a ".." segment. Dots are rare in file names,
// so they are looked for first.
bool has_parent_segment(const char *after_start) {
  for (const char *dot = strchr(after_start, '.'); dot; dot = strchr(dot + 1, '.')) {
    if (dot[-1] == '/' && dot[1] == '.' && (dot[2] == '/' || dot[2] == '\0')) return true;
  }
  return false;
}

// Where the site number begins in the absolute name, read as the file it opens: just after
// "site" at the start of the first segment below the sites directory; null when there is none.
// Most names need no resolving: one that begins with the sites directory and "site" as text
// belongs to that site unless a ".." takes it back; one that does not and needs no resolving
// belongs to none.
const char *site_number_of(const char *name) {
  static constexpr char prefix[] = BRISEL_SITES_DIR "/site";
  constexpr size_t prefix_length = sizeof prefix - 1;
  if (strncmp(name, prefix, prefix_length) == 0) {
    if (!has_parent_segment(name + prefix_length)) return name + prefix_length;
  } else if (!needs_resolving(name)) {
    return nullptr;
  }
  Segment segments[sites_dir_depth + 1];
  if (resolve_segments(name, segments, sites_dir_depth + 1) <= sites_dir_depth) return nullptr;
  for (size_t i = 0; i < sites_dir_depth; ++i) {
    const Segment &dir = sites_dir_segments.at[i];
    if (segments[i].length != dir.length ||
        memcmp(segments[i].start, dir.start, dir.length) != 0) {
      return nullptr;
    }
  }
  const Segment &site = segments[sites_dir_depth];
  if (site.length < site_prefix_length ||
      memcmp(site.start, site_prefix, site_prefix_length) != 0) {
    return nullptr;
  }
  return site.start + site_prefix_length;
}

void log_not_regular(const char *path, server_rec *server) {
  ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, server,
               "brisel: cannot read %s: not a regular file", path);
}

// Whether fd is a regular file; logs it when it is not.
bool check_regular(int fd, const char *path, server_rec *server) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return true;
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
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (!is_missing_or_unreadable(error)) {
      ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, server,
                   "brisel: failed to open %s: %s", path, strerror(error));
    }
    return false;
  }
  char buffer[settings_read_size + 1];
  ssize_t n = pread(fd, buffer, settings_read_size, 0);
  bool jailed = false;
  const bool plain_text = n > 0 && !memchr(buffer, '\0', static_cast<size_t>(n));
  bool status_checked = !plain_text;
  if (n < 0 && (errno == ESPIPE || errno == EISDIR)) {
    log_not_regular(path, server);
  } else if (plain_text || check_regular(fd, path, server)) {
    size_t held = n > 0 ? static_cast<size_t>(n) : 0;
    off_t offset = static_cast<off_t>(held);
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
        n = pread(fd, buffer + held, settings_read_size - held, offset);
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

int site_of_entry_name(const char *name) {
  if (strncmp(name, site_prefix, site_prefix_length) != 0) return no_site;
  const char *p = name + site_prefix_length;
  long long value;
  if (!read_digits(&p, &value) || *p != '\0') return no_site;
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

bool parse_jail_line(const char *line, bool *jailed) {
  if (strncmp(line, "jail", 4) != 0) return false;
  const char *p = line + 4;
  while (is_space(*p)) ++p;
  if (*p++ != '=') return false;
  while (is_space(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  if (!is_digit(*p)) return false;
  // Only zero or non-zero matters, so the value is never formed and cannot overflow.
  bool nonzero = false;
  for (; is_digit(*p); ++p) nonzero |= *p != '0';
  *jailed = nonzero;
  return true;
}

// The name is read as the file the host opens, so that "//", "/./" or "/../" in it cannot hide
// a site's file from the rewriter nor lend a site's number to another file.
int site_of_config_file(const char *name) {
  if (name[0] != '/') return no_site;
  const char *p = site_number_of(name);
  if (!p) return no_site;
  // The number ends at its segment's end at the latest: a slash is no space, sign or digit.
  while (is_space(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  long long value;
  if (!read_digits(&p, &value) || value > INT_MAX || (negative && value != 0)) return no_site;
  return static_cast<int>(value);
}

void build_site_bitmap(unsigned char *bitmap, size_t size, server_rec *server) {
  DIR *dir = opendir(BRISEL_SITES_DIR);
  if (!dir) {
    ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, server, "brisel: opendir: %s",
                 strerror(errno));
    return;
  }
  const size_t site_count = size * 8;
  while (const dirent *entry = readdir(dir)) {
    if (debug_logging) {
      ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, server,
                   "brisel: Analyzing directory entry %s", entry->d_name);
    }
    int site = site_of_entry_name(entry->d_name);
    if (site == no_site) continue;
    if (static_cast<size_t>(site) >= site_count) {
      ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, server,
                   "brisel: cannot record %s: site numbers run from 0 to %u", entry->d_name,
                   static_cast<unsigned>(site_count - 1));
      continue;
    }
    char path[settings_path_size];
    snprintf(path, sizeof path, settings_template, entry->d_name);
    if (settings_jail_the_site(path, server)) {
      bitmap[site >> 3] |= static_cast<unsigned char>(1u << (site & 7));
    }
  }
  closedir(dir);
}

bool site_is_jailed(int n) {
  if (n < 0 || n >= site_bitmap_size * 8) return false;
  return (site_bitmap[n >> 3] >> (n & 7)) & 1;
}
