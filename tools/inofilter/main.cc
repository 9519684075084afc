// inofilter: lists the file identity of each path read, or passes on the
// paths whose identity is not in a given list.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "identity_list.h"
#include "identity_set.h"
#include "messages.h"
#include "paths.h"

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
      if (end == ListEnd::out_of_memory) {
        report_out_of_memory();
        return 1;
      }
      if (skipped != 0) report_skipped_lines(skipped);
    }
  }

  switch (handle_paths(STDIN_FILENO, STDOUT_FILENO, separator,
                       filter ? &held_back : nullptr)) {
    case PathsEnd::input_ended:
      return 0;
    case PathsEnd::out_of_memory:
      report_out_of_memory();
      return 1;
    case PathsEnd::write_failed:
      report_write_failed();
      return 1;
  }
  return 1;
}
