// The main loop: the identity of each path on the input, listed or looked up.
#include "paths.h"

#include <sys/stat.h>

#include "identity.h"
#include "input.h"
#include "messages.h"
#include "output.h"

namespace {

// Takes the file information of the path in line, which must not be
// followed by a symbolic link. A path holding a NUL byte names no file:
// looking up the part before the NUL would find some other one.
bool information_of(Line& line, char separator, struct stat* info) {
  // A NUL separator ends the name already.
  if (separator == '\0') return lstat(line.data, info) == 0;
  if (line.holds_nul) return false;
  // The separator after the line makes room for the terminating NUL.
  line.data[line.size] = '\0';
  int result = lstat(line.data, info);
  line.data[line.size] = separator;
  return result == 0;
}

}  // namespace

PathsEnd handle_paths(int in, int out, char separator,
                      const IdentitySet* held_back) {
  bool written = true;
  // A read error ends the input as its end would.
  ReadEnd end = read_lines(in, separator, [&](Line& line) {
    struct stat info;
    if (!information_of(line, separator, &info)) {
      report_no_information(line.data, line.size);
      return true;
    }
    if (held_back == nullptr) {
      char text[kIdentityLineMax];
      char* end = text + kIdentityLineMax;
      char* start = format_identity_line_before(info.st_dev, info.st_ino, end);
      written = write_all(out, start, end - start);
    } else if (!held_back->contains(key_for_file(info.st_dev, info.st_ino))) {
      written = write_all(out, line.data, line.size + 1);
    }
    return written;
  });
  if (end == ReadEnd::out_of_memory) return PathsEnd::out_of_memory;
  if (!written) return PathsEnd::write_failed;
  return PathsEnd::input_ended;
}
