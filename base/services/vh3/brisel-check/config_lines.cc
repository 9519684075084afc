// Reading configuration lines the host's way: by fgets into what is left of one buffer.
#include "config_lines.h"

#include <string.h>

#include "posix_text.h"

namespace {

// Where the text of a read ends: before its newline (and a carriage return before that), or at
// the first NUL byte, which ends the text as read whatever follows it.
char *text_end(char *read, bool *had_newline) {
  char *end = read + strlen(read);
  *had_newline = end > read && end[-1] == '\n';
  if (!*had_newline) return end;
  --end;
  if (end > read && end[-1] == '\r') --end;
  return end;
}

void trim(char *line) {
  char *start = line;
  while (is_white_space(*start)) ++start;
  char *end = start + strlen(start);
  while (end > start && is_white_space(end[-1])) --end;
  *end = '\0';
  memmove(line, start, static_cast<size_t>(end - start) + 1);
}

}  // namespace

bool read_config_line(FILE *in, char (&line)[config_line_size], unsigned *line_number) {
  char *read = line;
  size_t room = config_line_size;
  for (;;) {
    ++*line_number;
    if (!fgets(read, static_cast<int>(room), in)) return false;
    bool had_newline;
    char *end = text_end(read, &had_newline);
    // Only a backslash inside this read counts: the text before it was read before.
    if (!had_newline || end == read || end[-1] != '\\') break;
    char *backslash = end - 1;
    if (backslash > read && backslash[-1] == '\\') {
      // An escaped backslash: one of the two goes, and the line ends here.
      memmove(backslash, backslash + 1, strlen(backslash + 1) + 1);
      break;
    }
    // The next read goes where the backslash stood.
    room -= static_cast<size_t>(backslash - read);
    read = backslash;
  }
  trim(line);
  return true;
}
