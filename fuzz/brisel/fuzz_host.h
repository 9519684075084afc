// What the fuzz targets share: the stand-in host kept quiet, and lines read as the host reads them.
#ifndef BRISEL_FUZZ_HOST_H
#define BRISEL_FUZZ_HOST_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "standin.h"

namespace fuzz {

// A property that failed: the message, then an abort that libFuzzer reports with the input.
[[noreturn]] inline void fail(const char *what, const std::string &detail) {
  fprintf(stderr, "property failed: %s\n  %s\n", what, detail.c_str());
  abort();
}

inline void require(bool holds, const char *what, const std::string &detail = {}) {
  if (!holds) fail(what, detail);
}

inline std::string bytes(const uint8_t *data, size_t size) {
  return std::string(reinterpret_cast<const char *>(data), size);
}

// The host's logs are kept in memory only, and emptied before every input.
inline void quiet_logs() {
  standin::set_error_log_stream(nullptr);
  standin::set_system_log_stream(nullptr);
  standin::clear_logs();
}

// Whether the host, applying line, would run Options with All or FollowSymlinks switched on:
// the first word is Options in any case, and a later word, its sign taken off, is one of them
// with the sign "+" or none.
inline bool enables_unrestricted_option(const std::string &line) {
  // Most lines, the full-size rebuilt ones among them, hold neither word in one piece and need
  // no splitting.
  if (!strcasestr(line.c_str(), "all") && !strcasestr(line.c_str(), "followsymlinks")) return false;
  std::vector<std::string> words = standin::split_words(line);
  if (words.empty() || strcasecmp(words[0].c_str(), "Options") != 0) return false;
  for (size_t i = 1; i < words.size(); ++i) {
    const char *w = words[i].c_str();
    if (*w == '-') continue;
    if (*w == '+') ++w;
    if (strcasecmp(w, "All") == 0 || strcasecmp(w, "FollowSymLinks") == 0) return true;
  }
  return false;
}

}  // namespace fuzz

#endif
