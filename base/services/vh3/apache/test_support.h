// Helpers for the module's tests: scratch files and a stand-in host with the module linked in.
#ifndef BRISEL_TEST_SUPPORT_H
#define BRISEL_TEST_SUPPORT_H

#include <filesystem>
#include <string>

#include "fixture.h"
#include "module_state.h"
#include "standin.h"

namespace brisel_test {

using fixture::scratch_dir;
using fixture::write_file;

// Removes whatever a test left of the module's cycle, so the next test starts on a clean one.
inline void end_module_cycle() {
  brisel_module.remove_module(&brisel_module);
  debug_logging = 0;
}

inline int error_log_count(const std::string &text) {
  int n = 0;
  for (const auto &line : standin::error_log_lines()) n += line.text == text;
  return n;
}

// A stand-in host whose every cycle adds the module as if it were linked in.
class module_host {
 public:
  module_host() : dir_(scratch_dir()) {
    standin::clear_prelinked_modules();
    standin::add_prelinked_module(&brisel_module);
    standin::set_error_log_stream(nullptr);
    standin::set_system_log_stream(nullptr);
    standin::clear_logs();
  }
  ~module_host() {
    host_.stop();
    standin::clear_prelinked_modules();
    std::filesystem::remove_all(dir_);
  }
  bool start(const std::string &config, std::string *error) {
    write_file(config_path(), config);
    return host_.start(config_path(), error);
  }
  std::string config_path() const { return dir_ + "/httpd.conf"; }
  const std::string &dir() const { return dir_; }
  standin::Host &host() { return host_; }

 private:
  std::string dir_;
  standin::Host host_;
};

}  // namespace brisel_test

#endif
