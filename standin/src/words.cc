// Reading configuration text the way the host does: logical lines, then words.
#include <ctype.h>

#include <algorithm>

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
  unsigned number = 0;  // physical lines read up to their newline
  while (at < content.size()) {
    const unsigned first = number + 1;
    std::string line;
    for (;;) {
      // As a line read into what is left of the buffer: up to and with the newline, or until
      // the buffer is full, when the rest of the physical line is read as the next line.
      const size_t newline = content.find('\n', at);
      const size_t physical_end = newline == std::string::npos ? content.size() : newline + 1;
      const size_t take = std::min(config_line_size - 1 - line.size(), physical_end - at);
      line.append(content, at, take);
      at += take;
      if (line.back() != '\n') break;
      ++number;
      // A backslash right before the newline, or before CR LF, continues the line; a second
      // backslash before it makes it no continuation.
      size_t end = line.size() - 1;
      if (end > 0 && line[end - 1] == '\r') --end;
      const bool continued =
          end > 0 && line[end - 1] == '\\' && !(end > 1 && line[end - 2] == '\\');
      if (!continued || at == content.size()) break;
      line.resize(end - 1);
    }
    std::string text = trim(line);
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
