// inofilter: lists the identity of each path read, or passes on the paths not in a given list.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "descriptor_io.h"
#include "identity.h"
#include "identity_list.h"
#include "identity_set.h"
#include "messages.h"

namespace {

// How the run over the paths ended.
enum class PathsEnd { kInputEnded, kOutOfMemory, kWriteFailed };

// Takes the identity of the entry named by the path in line. A path
// holding a NUL byte names no file: looking up the part before the NUL
// would find some other one.
bool identity_of(Line& line, char separator, EntryIdentity* identity) {
  // A NUL separator ends the name already.
  if (separator == '\0') return identity_of_entry(line.data, identity);
  if (line.holds_nul) return false;
  // The separator after the line makes room for the terminating NUL.
  line.data[line.size] = '\0';
  bool result = identity_of_entry(line.data, identity);
  line.data[line.size] = separator;
  return result;
}

// Reads paths from in, each ended by separator: a newline, or a NUL for
// names that may hold newlines. With no held_back set, writes each path's
// identity line to out; with one, writes each path whose identity it does
// not hold, with its separator. Every line goes out in a write of its own.
PathsEnd handle_paths(int in, int out, char separator, const IdentitySet* held_back) {
  IdentityLineWriter lines;
  // A read error ends the input as its end would; the handler stops the
  // reading only when a write fails.
  ReadEnd end = read_lines(in, separator, [&](Line& line) {
    EntryIdentity identity;
    if (!identity_of(line, separator, &identity)) {
      report_no_information(line.data, line.size);
      return true;
    }
    if (held_back == nullptr) {
      char text[IdentityLineWriter::kRoom];
      char* text_end = text + IdentityLineWriter::kRoom;
      char* start = lines.write_before(identity.device, identity.inode, text_end);
      return write_all(out, start, text_end - start);
    }
    if (held_back->contains(key_for_file(identity.device, identity.inode))) return true;
    return write_all(out, line.data, line.size + 1);
  });
  if (end == ReadEnd::kOutOfMemory) return PathsEnd::kOutOfMemory;
  if (end == ReadEnd::kStopped) return PathsEnd::kWriteFailed;
  return PathsEnd::kInputEnded;
}

}  // namespace

int main(int argc, char* argv[]) {
  bool filter = false;
  bool quiet = false;
  char separator = '\n';
  const char* list_name = "";
  int option;
  while ((option = getopt(argc, argv, "0qf:")) != -1) {
    switch (option) {
      case '0':
        separator = '\0';
        break;
      case 'f':
        filter = true;
        list_name = optarg;
        break;
      case 'q':
        quiet = true;
        break;
      default:
        // A -f without its list would run list mode and end in success, so
        // the run stops; any other option that getopt has reported is
        // ignored.
        if (optopt == 'f') {
          report_usage();
          return 2;
        }
        break;
    }
  }

  IdentitySet held_back;
  if (filter) {
    int fd = open(list_name, O_RDONLY);
    if (fd < 0) {
      // With -q a list that cannot be opened is an empty one.
      if (!quiet) {
        report_cannot_open(list_name);
        return 1;
      }
    } else {
      uint64_t skipped = 0;
      ListEnd end = load_identity_list(fd, &held_back, &skipped);
      close(fd);
      if (end == ListEnd::kOutOfMemory) {
        report_out_of_memory();
        return 1;
      }
      if (skipped != 0) report_skipped_lines(skipped);
    }
  }

  switch (handle_paths(STDIN_FILENO, STDOUT_FILENO, separator, filter ? &held_back : nullptr)) {
    case PathsEnd::kInputEnded:
      return 0;
    case PathsEnd::kOutOfMemory:
      report_out_of_memory();
      return 1;
    case PathsEnd::kWriteFailed:
      report_write_failed();
      return 1;
  }
  return 1;
}
