// Running the stand-in host executable from tests and reading back all it wrote.
#ifndef TESTS_E2E_SUPPORT_H
#define TESTS_E2E_SUPPORT_H

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace e2e {

struct Run {
  std::string output;  // standard output and standard error, in the order written
  int status;          // exit status, or -1 when the host did not exit normally
};

inline void write_file(const std::string &path, const std::string &content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string scratch_dir() {
  char name[] = "/tmp/brisel-e2e-XXXXXX";
  return mkdtemp(name) ? name : "";
}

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
