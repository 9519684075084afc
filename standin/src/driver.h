// The stand-in host's script driver: one command a line, answers on a stream.
#ifndef STANDIN_DRIVER_H
#define STANDIN_DRIVER_H

#include <stdio.h>

#include <istream>
#include <string>

#include "standin.h"

namespace standin {

class Driver {
 public:
  Driver(Host &host, FILE *out) : host_(host), out_(out) {}
  // Runs one command; false when it failed in a way that ends the script.
  bool run(const std::string &command);
  // Runs every line of in; gives the process exit status.
  int run_all(std::istream &in);

 private:
  bool show_defines();
  bool show_config(const std::string &server_name);
  bool show_per_dir(const std::string &path, const std::string &server_name);
  bool send_request(const std::string &arg);
  bool run_restarts(const std::string &arg);
  bool show_status();
  void say(const std::string &text);

  Host &host_;
  FILE *out_;
};

}  // namespace standin

#endif
