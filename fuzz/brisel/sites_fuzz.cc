// Fuzz target: the site entry name, jail line and configuration file name readings against sscanf.
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "site_names.h"
#include "sites.h"

namespace {

// The entry names "site" and digits: the template "site%d" converts, and only digits follow.
void check_entry_name(const std::string &name) {
  const int site = site_of_entry_name(name.c_str());
  int converted;
  const bool is_site = sscanf(name.c_str(), "site%d", &converted) == 1 &&
                       strspn(name.c_str() + 4, "0123456789") == name.size() - 4;
  if (!is_site) {
    fuzz::require(site == no_site, "not a site directory entry", name);
    return;
  }
  // sscanf saturates a number too long for an int, and so does the parser.
  fuzz::require(site == converted, "the site number as sscanf reads it", name);
  fuzz::require(site >= 0, "an entry's site number is never negative", name);
}

// The template "jail = %d"; on this 32-bit target a number too long for an int saturates, so its
// zero or non-zero value survives.
void check_jail_line(const std::string &line) {
  bool jailed = false;
  const bool is_jail_line = parse_jail_line(line.c_str(), &jailed);
  int value;
  const bool converts = sscanf(line.c_str(), "jail = %d", &value) == 1;
  fuzz::require(is_jail_line == converts, "a jail line exactly when the template converts", line);
  if (converts) fuzz::require(jailed == (value != 0), "jailed when the value is not zero", line);
}

// An absolute name as the file it opens, in name only: a run of slashes is one, "." segments
// go, ".." takes back the segment before it (none above the root). Empty for a relative name.
std::string resolved(const std::string &name) {
  if (name.empty() || name[0] != '/') return {};
  std::vector<std::string> segments;
  for (size_t at = 0; at < name.size();) {
    const size_t end = std::min(name.find('/', at), name.size());
    const std::string segment = name.substr(at, end - at);
    at = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string path;
  for (const std::string &segment : segments) path += "/" + segment;
  return path.empty() ? "/" : path;
}

// The number that the template BRISEL_SITES_DIR "/site%d" converts from text, as a site: one
// too long for an int saturates, which no site is but INT_MAX may stand for.
void check_site_number(const std::string &text, int site, const char *what) {
  int converted;
  if (sscanf(text.c_str(), BRISEL_SITES_DIR "/site%d", &converted) != 1 || converted < 0) {
    fuzz::require(site == no_site, what, text);
  } else if (converted == INT_MAX) {
    fuzz::require(site == no_site || site == INT_MAX, what, text);
  } else {
    fuzz::require(site == converted, what, text);
  }
}

// The literal reading is the template on the name, the resolved one the template on the name
// resolved. With no site jailed and no open file to ask, a file is a jailed site's exactly when
// its name cannot tell: no reading of it names a site, or a ".." takes the literal one back.
void check_config_file(const std::string &name) {
  const int literal = literal_site_of_name(name.c_str());
  const int resolved_site = resolved_site_of_name(name.c_str());
  check_site_number(name, literal, "the literal site as sscanf reads it");
  check_site_number(resolved(name), resolved_site, "the resolved site as sscanf reads it");
  int error;
  const bool jailed = file_is_jailed(name.c_str(), nullptr, &error);
  fuzz::require(jailed == (error != 0), "only a file whose name cannot tell is taken as jailed",
                name);
  if (literal == no_site && resolved_site == no_site) {
    fuzz::require(jailed, "a name under no site without an open file is taken as jailed", name);
  }
  if (resolved_site != no_site) {
    fuzz::require(!jailed, "a name under a free site is free", name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text = fuzz::bytes(data, size).c_str();
  check_entry_name(text);
  check_entry_name("site" + text);
  check_jail_line(text);
  check_jail_line("jail" + text);
  check_config_file(text);
  check_config_file(BRISEL_SITES_DIR "/site" + text);
  check_config_file(BRISEL_SITES_DIR "/./x/.." + text);
  // Any number asked of the bitmap stays inside it; nothing here jails a site.
  int n = 0;
  memcpy(&n, data, size < sizeof n ? size : sizeof n);
  fuzz::require(!site_is_jailed(n), "a clear bitmap jails no site");
  return 0;
}
