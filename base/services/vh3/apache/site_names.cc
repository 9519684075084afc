// Which site a file name belongs to: read literally, with its dot segments resolved, and as the
// kernel names the file it opens.
#include "site_names.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "posix_text.h"

namespace {

constexpr fixed_word site_prefix{"site"};
// The start of every name under a site, read as text.
constexpr fixed_word site_name_prefix{BRISEL_SITES_DIR "/site"};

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
struct path_segment {
  const char *start;
  size_t length;
};

// Resolves path as the system does when it opens the file, but in name only: a run of slashes
// is one, a "." segment goes, a ".." takes back the segment before it (none above the root).
// The first keep segments of the result go to kept; gives how many segments the result has.
// Deeper segments are only counted, so a name of any length or depth takes no more room.
constexpr size_t resolve_segments(const char *path, path_segment *kept, size_t keep) {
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

struct resolved_sites_dir {
  path_segment at[sites_dir_depth];
};
constexpr resolved_sites_dir resolve_sites_dir() {
  resolved_sites_dir segments{};
  resolve_segments(sites_dir, segments.at, sites_dir_depth);
  return segments;
}
constexpr resolved_sites_dir sites_dir_segments = resolve_sites_dir();

// The sites directory is written resolved (each segment and its slash, nothing more), so a
// resolved name can be compared with it as text.
constexpr bool sites_dir_is_resolved() {
  size_t length = 0;
  for (const path_segment &segment : sites_dir_segments.at) length += 1 + segment.length;
  return sites_dir[0] == '/' && length == sizeof sites_dir - 1;
}
static_assert(sites_dir_is_resolved(), "the sites directory is an absolute path, resolved");

// Whether the first segment of an absolute name that is neither empty nor "." is the sites
// directory's first. Only a ".." segment makes resolving drop more than such segments, so a name
// without one whose first segment is another resolves outside the sites directory.
bool first_segment_is_sites_dirs(const char *name) {
  const char *p = name;
  for (;;) {
    while (*p == '/') ++p;
    if (p[0] != '.' || (p[1] != '/' && p[1] != '\0')) break;
    ++p;
  }
  // The comparison stops at the first character that differs, the end of the name at the latest.
  const path_segment &first = sites_dir_segments.at[0];
  for (size_t i = 0; i < first.length; ++i) {
    if (p[i] != first.start[i]) return false;
  }
  return p[first.length] == '/' || p[first.length] == '\0';
}

// Whether the text at after_start has a ".." segment; its first character is no dot (it lies
// after the start of a name, or is a name that begins with a slash), so each dot has a character
// before it. Dots are rare in file names, so they are looked for first.
bool has_parent_segment(const char *after_start) {
  for (const char *dot = strchr(after_start, '.'); dot; dot = strchr(dot + 1, '.')) {
    if (dot[-1] == '/' && dot[1] == '.' && (dot[2] == '/' || dot[2] == '\0')) return true;
  }
  return false;
}

// Where the site number begins in the absolute name, read as the file it opens: just after
// "site" at the start of the first segment below the sites directory; null when there is none.
// Most names need no resolving: one that begins with the sites directory and "site" as text
// belongs to that site unless a ".." takes it back; one that does not belongs to none unless its
// first segment is the sites directory's first or a ".." can lead it there. Dots are rare in
// names, and the first segment is read at once.
const char *site_number_of(const char *name) {
  if (const char *number = after_exact<site_name_prefix>(name)) {
    if (!has_parent_segment(number)) return number;
  } else if (!first_segment_is_sites_dirs(name) && !has_parent_segment(name)) {
    return nullptr;
  }
  path_segment segments[sites_dir_depth + 1];
  if (resolve_segments(name, segments, sites_dir_depth + 1) <= sites_dir_depth) return nullptr;
  for (size_t i = 0; i < sites_dir_depth; ++i) {
    const path_segment &dir = sites_dir_segments.at[i];
    if (segments[i].length != dir.length || memcmp(segments[i].start, dir.start, dir.length) != 0) {
      return nullptr;
    }
  }
  const path_segment &site = segments[sites_dir_depth];
  if (site.length < site_prefix.length ||
      memcmp(site.start, site_prefix.text, site_prefix.length) != 0) {
    return nullptr;
  }
  return site.start + site_prefix.length;
}

// The number at p under the rules of "%d" (white space, a sign, digits); no_site when there is
// none, or it is negative or too long for an int: no such site can be jailed. The number ends
// at its segment's end at the latest: a slash is no space, sign or digit.
int site_number_at(const char *p) {
  // Most names have a few digits and nothing before them; nine digits always fit an int.
  if (is_digit(*p)) {
    const char *digit = p;
    int value = 0;
    for (int n = 0; n < 9 && is_digit(*digit); ++n) value = value * 10 + (*digit++ - '0');
    if (!is_digit(*digit)) return value;
  }
  // White space as "%d" skips it.
  while (is_white_space(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  long long value;
  if (!read_digits(&p, &value) || value > INT_MAX || (negative && value != 0)) return no_site;
  return static_cast<int>(value);
}

// The real path of the sites directory when it is not the directory's own name (the directory,
// or one above it, a link), so that a real path into a site can be known by either; else empty.
char sites_real_dir[PATH_MAX];
size_t sites_real_dir_length;

}  // namespace

int site_of_entry_name(const char *name) {
  const char *p = after_exact<site_prefix>(name);
  long long value;
  if (!p) return no_site;
  if (!read_digits(&p, &value) || *p != '\0') return no_site;
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

int literal_site_of_name(const char *name) { return read_literally(name).site; }

literal_reading read_literally(const char *name) {
  const char *number = after_exact<site_name_prefix>(name);
  return {number ? site_number_at(number) : no_site, number};
}

int resolved_site_of_name(const char *name) {
  if (name[0] != '/') return no_site;
  const char *p = site_number_of(name);
  return p ? site_number_at(p) : no_site;
}

bool literal_reading_stands(const literal_reading &reading) {
  return reading.number && !has_parent_segment(reading.number);
}

int site_of_real_path(const char *real) {
  const int site = literal_site_of_name(real);
  if (site != no_site || sites_real_dir_length == 0) return site;
  if (strncmp(real, sites_real_dir, sites_real_dir_length) != 0 ||
      real[sites_real_dir_length] != '/') {
    return no_site;
  }
  const char *number = after_exact<site_prefix>(real + sites_real_dir_length + 1);
  return number ? site_number_at(number) : no_site;
}

// The kernel's name follows the open file itself, through links and later renames, so nothing
// done to the names on its path after the open can change it.
int site_of_open_file(int fd, int *error) {
  if (fd < 0) {
    *error = EBADF;
    return no_site;
  }
  // The link's name written by hand: formatting it would cost a read more than all the rest.
  constexpr fixed_word fd_dir{"/proc/self/fd/"};
  char link[fd_dir.length + 11];
  memcpy(link, fd_dir.text, fd_dir.length);
  char digits[10];
  int count = 0;
  for (unsigned n = static_cast<unsigned>(fd); count == 0 || n != 0; n /= 10) {
    digits[count++] = static_cast<char>('0' + n % 10);
  }
  char *out = link + fd_dir.length;
  while (count > 0) *out++ = digits[--count];
  *out = '\0';
  char real[PATH_MAX];
  const ssize_t length = readlink(link, real, sizeof real);
  if (length < 0 || static_cast<size_t>(length) == sizeof real) {
    *error = length < 0 ? errno : ENAMETOOLONG;
    return no_site;
  }
  real[length] = '\0';
  return site_of_real_path(real);
}

void find_sites_real_dir() {
  sites_real_dir_length = 0;
  char real[PATH_MAX];
  if (!realpath(BRISEL_SITES_DIR, real) || strcmp(real, BRISEL_SITES_DIR) == 0) return;
  sites_real_dir_length = strlen(real);
  memcpy(sites_real_dir, real, sites_real_dir_length + 1);
}
