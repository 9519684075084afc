// The stand-in host server: loads modules and drives them from a script.
#include <getopt.h>
#include <stdio.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "driver.h"
#include "standin.h"

// Gathers commands from -e options, else a script file, else standard input, and runs them through
// one Driver on one Host; what run_all returns is the exit status. Any non-empty -e text wins over
// a script, which is then not opened.
static void usage() {
  fprintf(stderr, "usage: standin [-e command]... [script]\n");
  exit(2);
}

int main(int argc, char **argv) {
  std::string commands;
  int c;
  while ((c = getopt(argc, argv, "e:")) != -1) {
    if (c != 'e') usage();
    commands += optarg;
    // Each -e ends its own line, so "-e a -e b" reads as a script of two lines.
    commands += '\n';
  }
  argc -= optind;
  argv += optind;
  if (argc > 1) usage();

  standin::set_error_log_stream(stdout);
  standin::set_system_log_stream(stdout);
  standin::keep_log_lines(false);
  standin::add_prelinked_module(standin::directory_module());
  standin::Host host;
  standin::Driver driver(host, stdout);
  if (!commands.empty()) {
    std::istringstream in(commands);
    return driver.run_all(in);
  }
  if (argc == 1) {
    std::ifstream in(argv[0]);
    if (!in) {
      fprintf(stderr, "standin: cannot open %s\n", argv[0]);
      return 1;
    }
    return driver.run_all(in);
  }
  return driver.run_all(std::cin);
}
