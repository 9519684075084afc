// Fuzz target: brisel-check's reader of configuration lines, against a model of the host's
// reading over the whole input, and never past a buffer's end.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "config_lines.h"
#include "posix_text.h"

namespace {

using numbered_line = std::pair<unsigned, std::string>;

void require(bool holds, const char *what) {
  if (holds) return;
  fprintf(stderr, "property failed: %s\n", what);
  abort();
}

std::string trimmed(const std::string &text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_white_space(text[begin])) ++begin;
  while (end > begin && is_white_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The host's reading: each read takes the input up to and with a newline, or what fits in the
// room left of the line's buffer; its text ends at a NUL byte; a backslash before the newline
// (and a carriage return) joins the next read in its place, unless another stands before it,
// which then goes; a join that finds the end of the input ends the reading.
std::vector<numbered_line> model_lines(const std::string &input) {
  std::vector<numbered_line> lines;
  size_t at = 0;
  unsigned number = 0;
  for (;;) {
    std::string line;
    size_t room = config_line_size;
    for (;;) {
      ++number;
      if (at == input.size()) return lines;
      const size_t newline = input.find('\n', at);
      const size_t rest = (newline == std::string::npos ? input.size() : newline + 1) - at;
      const size_t taken = rest < room - 1 ? rest : room - 1;
      std::string text = input.substr(at, taken);
      at += taken;
      text = text.substr(0, text.find('\0'));
      if (text.empty() || text.back() != '\n') {
        line += text;
        break;
      }
      size_t end = text.size() - 1;
      if (end > 0 && text[end - 1] == '\r') --end;
      if (end == 0 || text[end - 1] != '\\') {
        line += text;
        break;
      }
      if (end > 1 && text[end - 2] == '\\') {
        line += text.erase(end - 1, 1);
        break;
      }
      line += text.substr(0, end - 1);
      room -= end - 1;
    }
    lines.push_back({number, trimmed(line)});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  // fmemopen takes no empty buffer: one byte more, read first, stands for none.
  std::string buffer = size == 0 ? std::string(1, '\n') : input;
  FILE *in = fmemopen(buffer.data(), buffer.size(), "r");
  require(in != nullptr, "fmemopen");
  if (size == 0) fgetc(in);
  std::vector<numbered_line> lines;
  char line[config_line_size];
  unsigned number = 0;
  while (read_config_line(in, line, &number)) {
    require(strlen(line) < config_line_size, "a line fits its buffer");
    lines.push_back({number, line});
  }
  fclose(in);
  require(lines == model_lines(input), "the lines are the host's");
  return 0;
}
