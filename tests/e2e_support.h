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

// Runs the host with the script on standard input. A host that has not exited after
// timeout_seconds is killed, so a run that blocks fails its test instead of hanging it.
inline Run run_standin(const std::string &script, const std::string &dir,
                       int timeout_seconds = 300) {
  std::string script_path = dir + "/script";
  write_file(script_path, script);
  std::string command = "timeout -s KILL " + std::to_string(timeout_seconds) + " " +
                        STANDIN_PATH + " < " + script_path + " 2>&1";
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

// The rest of the line after the nth (from 1) occurrence of label in text, for figures such as
// memory sizes that a test cannot know beforehand.
inline std::string field(const std::string &text, const std::string &label, int nth = 1) {
  size_t at = std::string::npos;
  for (size_t from = 0; nth > 0; --nth, from = at + 1) {
    at = text.find(label, from);
    if (at == std::string::npos) return {};
  }
  size_t start = at + label.size();
  return text.substr(start, text.find('\n', start) - start);
}

}  // namespace e2e

#endif
