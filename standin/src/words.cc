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
  unsigned number = 0;  // reads made, as the host counts a file's lines
  // A read as fgets makes it into room bytes: up to and with the newline, at most room - 1
  // characters; its text ends at its first NUL byte.
  auto next_read = [&](size_t room, std::string *read) {
    if (at >= content.size()) return false;
    const size_t newline = content.find('\n', at);
    const size_t physical_end = newline == std::string::npos ? content.size() : newline + 1;
    const size_t take = std::min(room - 1, physical_end - at);
    read->assign(content, at, take);
    at += take;
    read->resize(std::min(read->size(), read->find('\0')));
    return true;
  };
  for (;;) {
    std::string line;
    size_t room = config_line_size;
    bool ended = false;
    for (;;) {
      ++number;
      std::string read;
      if (!next_read(room, &read)) {
        // A line still being continued at the end of the file is lost with it.
        ended = true;
        break;
      }
      size_t end = read.size();
      const bool had_newline = end > 0 && read[end - 1] == '\n';
      if (had_newline) --end;
      if (had_newline && end > 0 && read[end - 1] == '\r') --end;
      // Only a backslash of this read continues the line; an escaped one loses its escape.
      if (!had_newline || end == 0 || read[end - 1] != '\\') {
        line += read;
        break;
      }
      const size_t backslash = end - 1;
      if (backslash > 0 && read[backslash - 1] == '\\') {
        read.erase(backslash, 1);
        line += read;
        break;
      }
      // The next read goes where the backslash stood.
      line.append(read, 0, backslash);
      room -= backslash;
    }
    if (ended) break;
    lines.push_back({number, trim(line)});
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
