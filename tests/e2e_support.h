// Running the stand-in host executable from tests and reading back all it wrote.
#ifndef TESTS_E2E_SUPPORT_H
#define TESTS_E2E_SUPPORT_H

#include <string>

#include "fixture.h"

namespace e2e {

using fixture::Run;
using fixture::scratch_dir;
using fixture::write_file;

// Runs the host with the script on standard input. A host that has not exited after
// timeout_seconds is killed, so a run that blocks fails its test instead of hanging it.
inline Run run_standin(const std::string &script, const std::string &dir,
                       int timeout_seconds = 300) {
  std::string script_path = dir + "/script";
  write_file(script_path, script);
  return fixture::run("timeout -s KILL " + std::to_string(timeout_seconds) + " " + STANDIN_PATH +
                      " < " + script_path);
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
