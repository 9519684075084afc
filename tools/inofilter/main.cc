// inofilter: lists the file identity of each path read, or passes on the
// paths whose identity is not in a given list.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>

#include "identity_list.h"
#include "identity_set.h"
#include "messages.h"
#include "paths.h"

int main(int argc, char* argv[]) {
  bool filter = false;
  bool quiet = false;
  const char* list_name = "";
  int option;
  while ((option = getopt(argc, argv, "qf:")) != -1) {
    switch (option) {
      case 'f':
        filter = true;
        list_name = optarg;
        break;
      case 'q':
        quiet = true;
        break;
      default:
        // getopt has reported it; the run goes on.
        break;
    }
  }

  IdentitySet held_back;
  if (filter) {
    int fd = open(list_name, O_RDONLY);
    if (fd < 0 && !quiet) {
      report_cannot_open(list_name);
      return 1;
    }
    if (fd >= 0) {
      size_t skipped;
      bool loaded = load_identity_list(fd, &held_back, &skipped);
      close(fd);
      if (!loaded) {
        report_out_of_memory();
        return 1;
      }
      if (skipped != 0) report_skipped_lines(skipped);
    }
  }

  switch (handle_paths(STDIN_FILENO, STDOUT_FILENO,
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
