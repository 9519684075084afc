// Running the stand-in host executable from tests and reading back all it wrote.
#ifndef TESTS_E2E_SUPPORT_H
#define TESTS_E2E_SUPPORT_H

#include <stdio.h>
#include <sys/wait.h>

#include <string>

#include "fixture.h"

namespace e2e {

using fixture::scratch_dir;
using fixture::write_file;

struct Run {
  std::string output;  // standard output and standard error, in the order written
  int status;          // exit status, or -1 when the host did not exit normally
};

// Runs the host with the script on standard input.
inline Run run_standin(const std::string &script, const std::string &dir) {
  std::string script_path = dir + "/script";
  write_file(script_path, script);
  std::string command = std::string(STANDIN_PATH) + " < " + script_path + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  Run run{{}, -1};
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  int status = pclose(pipe);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

}  // namespace e2e

#endif
