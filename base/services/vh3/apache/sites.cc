// The jailed-site registry: the site bitmap, built from each site's settings file at init.
#include "sites.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "brisel.h"

unsigned char site_bitmap[site_bitmap_size];

namespace {

constexpr char site_prefix[] = "site";
constexpr size_t site_prefix_length = sizeof site_prefix - 1;
constexpr char settings_template[] = BRISEL_SITES_DIR "/%s/info/current/apache";
constexpr size_t settings_buffer_size = 4096;
// An entry name has at most 255 characters, so every settings path fits the buffer.
static_assert(sizeof settings_template + 255 < settings_buffer_size);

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

int site_of_config_file(const char *name) {
  static constexpr char prefix[] = BRISEL_SITES_DIR "/site";
  if (strncmp(name, prefix, sizeof prefix - 1) != 0) return no_site;
  const char *p = name + sizeof prefix - 1;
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
    char buffer[settings_buffer_size];
    snprintf(buffer, sizeof buffer, settings_template, entry->d_name);
    if (access(buffer, R_OK) != 0) continue;
    FILE *settings = fopen(buffer, "r");
    if (!settings) {
      ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, server,
                   "brisel: failed to open %s: %s", buffer, strerror(errno));
      continue;
    }
    bool jailed = false;
    while (fgets(buffer, sizeof buffer, settings)) {
      if (parse_jail_line(buffer, &jailed)) break;
    }
    if (jailed) bitmap[site >> 3] |= static_cast<unsigned char>(1u << (site & 7));
    fclose(settings);
  }
  closedir(dir);
}

bool site_is_jailed(int n) {
  if (n < 0 || n >= site_bitmap_size * 8) return false;
  return (site_bitmap[n >> 3] >> (n & 7)) & 1;
}
