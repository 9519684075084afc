// Reading configuration text the way the host does: logical lines, then words.
#include <ctype.h>

#include "standin.h"

namespace standin {
namespace {

bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

std::string trim(const std::string &s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && is_space(s[begin])) ++begin;
  while (end > begin && is_space(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

}  // namespace

std::vector<SourceLine> read_lines(const std::string &content) {
  std::vector<SourceLine> lines;
  size_t at = 0;
  unsigned number = 0;
  while (at < content.size()) {
    unsigned first = number + 1;
    std::string joined;
    // A backslash right before the newline continues the line, so no word is split past the hooks.
    for (;;) {
      size_t nl = content.find('\n', at);
      size_t end = nl == std::string::npos ? content.size() : nl;
      ++number;
      std::string physical = content.substr(at, end - at);
      at = nl == std::string::npos ? content.size() : nl + 1;
      if (!physical.empty() && physical.back() == '\\' && at < content.size()) {
        physical.pop_back();
        joined += physical;
        continue;
      }
      joined += physical;
      break;
    }
    std::string text = trim(joined);
    if (text.empty() || text[0] == '#') continue;
    lines.push_back({first, text});
  }
  return lines;
}

std::vector<std::string> split_words(const std::string &line) {
  std::vector<std::string> words;
  size_t i = 0;
  const size_t n = line.size();
  for (;;) {
    while (i < n && is_space(line[i])) ++i;
    if (i >= n) break;
    std::string word;
    char quote = line[i];
    if (quote == '"' || quote == '\'') {
      ++i;
      while (i < n && line[i] != quote) {
        if (line[i] == '\\' && i + 1 < n && line[i + 1] == quote) ++i;
        word += line[i++];
      }
      if (i < n) ++i;
    } else {
      while (i < n && !is_space(line[i])) word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

}  // namespace standin
