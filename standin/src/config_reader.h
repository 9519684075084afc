// The configuration reader of the stand-in host, shared by the server and per-directory reads.
#ifndef STANDIN_CONFIG_READER_H
#define STANDIN_CONFIG_READER_H

#include <string>
#include <vector>

#include "standin.h"

namespace standin {

class ConfigReader {
 public:
  ConfigReader(Host &host, pool *cmd_pool);
  bool read_server_file(const std::string &path, std::string *error);
  // A missing file reads as empty; the lines applied are appended to applied.
  bool read_per_dir_file(const std::string &path, Server *server, std::vector<Directive> *applied,
                         std::string *error);
  static std::string syntax_error(const std::string &file, unsigned line,
                                  const std::string &message);

 private:
  enum class Context { server, directory, per_dir };
  struct Frame {
    Context context;
    Server *server;
    // For a <Directory> section: its index in the server's directories.
    size_t directory;
    std::vector<Directive> *applied;
    std::string closes;
  };

  bool read(configfile_t *file, Frame top, std::string *error);
  char *rewrite(cmd_parms *parms, const char *line);
  bool invoke(const command_rec *cmd, cmd_parms *parms, const std::vector<std::string> &words,
              std::string *message);

  Host &host_;
  pool *pool_;
};

}  // namespace standin

#endif
