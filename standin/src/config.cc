// Reading configuration files: sections, the modules' rewrite hooks and command dispatch.
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "config_reader.h"
#include "standin.h"

namespace standin {
namespace {

// The open file behind a configuration file record, as the host keeps it.
struct pool_file {
  pool *owner;
  // Null once the stream has been closed, which is how pool_file_close knows a later call has
  // nothing left to do.
  FILE *file;
};

int pool_file_getch(void *param) { return fgetc(static_cast<pool_file *>(param)->file); }

// fgets stops after a newline or bufsiz - 1 bytes and gives null when nothing is left to read.
void *pool_file_getstr(void *buf, size_t bufsiz, void *param) {
  return fgets(static_cast<char *>(buf), static_cast<int>(bufsiz),
               static_cast<pool_file *>(param)->file);
}

// Runs twice for a file closed through ap_cfg_closefile: once there and again from the pool's
// cleanup. The first call clears the stream, so the second returns 0 instead of closing it again.
int pool_file_close(void *param) {
  auto *open_file = static_cast<pool_file *>(param);
  if (!open_file->file) return 0;
  const int result = fclose(open_file->file);
  open_file->file = nullptr;
  return result;
}

// Gives pool_file_close the void result a pool cleanup must have.
void close_with_pool(void *param) { pool_file_close(param); }

// All the file holds, NUL bytes included: the lines are cut as the host cuts them afterwards.
std::string read_through(configfile_t *file) {
  std::string content;
  char buffer[8192];
  // param is taken to be a pool_file, so only records made by ap_pcfg_openfile may come here.
  FILE *stream = static_cast<pool_file *>(file->param)->file;
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, stream)) > 0) content.append(buffer, n);
  return content;
}

std::string lower(std::string s) {
  // tolower is defined only for EOF and unsigned char values, so a byte above 127 must not reach
  // it as a negative char.
  for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// The match is exact, case included; read() has already taken off a leading "!".
bool define_is_set(const std::string &name) {
  const array_header *defines = ap_server_config_defines;
  char **names = reinterpret_cast<char **>(defines->elts);
  for (int i = 0; i < defines->nelts; ++i) {
    if (names[i] && name == names[i]) return true;
  }
  return false;
}

// "<Tag args>" gives tag "<tag" and the argument without its closing bracket.
std::string section_argument(const std::vector<std::string> &words) {
  std::string arg;
  // Word 0 is the tag. The words "<Directory", "/a", "b>" give "/a b", with one space between
  // words however many the line had.
  for (size_t i = 1; i < words.size(); ++i) {
    if (!arg.empty()) arg += ' ';
    arg += words[i];
  }
  if (!arg.empty() && arg.back() == '>') arg.pop_back();
  return arg;
}

// Command handlers are stored without their arguments and called in the form args_how names.
using generic_function = void (*)();
using flag_function = const char *(*)(cmd_parms *, void *, int);
using take1_function = const char *(*)(cmd_parms *, void *, const char *);

// The first linked module with a command of that name wins, case ignored. Each table ends at an
// entry with a null name, and owner is written only on a match.
const command_rec *find_command(const std::string &name, module **owner) {
  for (module *m : linked_modules()) {
    for (const command_rec *c = m->cmds; c && c->name; ++c) {
      if (strcasecmp(c->name, name.c_str()) == 0) {
        *owner = m;
        return c;
      }
    }
  }
  return nullptr;
}

}  // namespace

ConfigReader::ConfigReader(Host &host, pool *cmd_pool) : host_(host), pool_(cmd_pool) {}

std::string ConfigReader::syntax_error(const std::string &file, unsigned line,
                                       const std::string &message) {
  return "Syntax error on line " + std::to_string(line) + " of " + file + ": " + message;
}

bool ConfigReader::read_server_file(const std::string &path, std::string *error) {
  configfile_t *file = ap_pcfg_openfile(pool_, path.c_str());
  if (!file) {
    *error = "could not open configuration file " + path;
    return false;
  }
  // With a null applied list, lines outside any section are stored in the main server's own
  // directives.
  Frame top{Context::server, host_.main_server(), 0, nullptr, {}};
  // The result is kept until after the close, so a failed read also closes its file.
  const bool read_well = read(file, top, error);
  ap_cfg_closefile(file);
  return read_well;
}

bool ConfigReader::read_per_dir_file(const std::string &path, Server *server,
                                     std::vector<Directive> *applied, std::string *error) {
  configfile_t *file = ap_pcfg_openfile(pool_, path.c_str());
  // Returns with applied and error untouched, so Host::read_per_dir_files goes on to the next
  // directory down.
  if (!file) return true;
  Frame top{Context::per_dir, server, 0, applied, {}};
  const bool read_well = read(file, top, error);
  ap_cfg_closefile(file);
  return read_well;
}

// Chains the hooks: each module gets the line as the one before left it, and a null answer keeps
// it unchanged. The result may still point into the source line, so read() copies it at once.
char *ConfigReader::rewrite(cmd_parms *parms, const char *line) {
  char *current = const_cast<char *>(line);
  // Walks a copy, so a hook that changes the linked list cannot upset the loop.
  for (module *m : std::vector<module *>(linked_modules())) {
    // is_eapi is asked first, so rewrite_command is not looked at in a module that fails that
    // test.
    if (!is_eapi(m) || !m->rewrite_command) continue;
    char *replaced = m->rewrite_command(parms, nullptr, current);
    if (replaced) current = replaced;
  }
  return current;
}

// Takes the whole content first, then handles each line under the frame on top of the stack.
// Opening tags push a frame and closing tags pop one; the bottom frame is the caller's and stays.
// The first error ends the read, with the effects of earlier lines left in place.
bool ConfigReader::read(configfile_t *open_file, Frame top, std::string *error) {
  const std::string path = open_file->name;
  std::vector<SourceLine> lines = read_lines(read_through(open_file));
  configfile_t &file = *open_file;
  std::vector<Frame> stack{top};
  // Nesting depth of <IfDefine> sections being skipped; 0 while reading.
  int skipping = 0;

  for (const SourceLine &source : lines) {
    // Hooks and handlers reach this record through parms.config_file, so the number must be
    // current before they run.
    file.line_number = source.number;
    // Skipped lines reach neither the rewrite hooks nor the handlers. Only nested <IfDefine> tags
    // count: one inside a skipped section takes skipping from 1 to 2, and two closing tags bring
    // it back to 0. No frame was pushed for the skipped section, so none is popped.
    if (skipping) {
      if (source.text.empty()) continue;
      std::string tag = lower(split_words(source.text).front());
      if (tag.rfind("<ifdefine", 0) == 0) ++skipping;
      if (tag.rfind("</ifdefine", 0) == 0) --skipping;
      continue;
    }
    // A copy, because the pushes below can move the stack's storage.
    Frame frame = stack.back();
    cmd_parms parms{};
    parms.config_file = &file;
    parms.pool = pool_;
    parms.temp_pool = pool_;
    parms.server = frame.server->rec;
    // invoke() tests a command's req_override against this mask, so the kind of section decides
    // which commands are allowed.
    parms.override = frame.context == Context::server      ? RSRC_CONF
                     : frame.context == Context::directory ? ACCESS_CONF
                                                           : OR_ALL;
    // Every line read, blank or comment, passes the rewrite hooks before the host looks at it.
    std::string line = rewrite(&parms, source.text.c_str());
    // Tested after the hooks, so a hook can turn a comment into a directive or blank a line out.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> words = split_words(line);
    if (words.empty() || words.front().empty()) continue;
    std::string name = lower(words.front());

    if (name[0] == '<') {
      if (name == "<ifdefine" || name.rfind("<ifdefine>", 0) == 0) {
        std::string arg = section_argument(words);
        bool negate = !arg.empty() && arg[0] == '!';
        if (negate) arg.erase(0, 1);
        // Skips when the two agree. For "<IfDefine !X>" with X defined, both are true and the
        // section is skipped; with X undefined, false differs from true and it is read.
        if (define_is_set(arg) == negate) {
          skipping = 1;
          continue;
        }
        // The copied frame keeps context, server and target list, so lines inside are stored as if
        // the section were not there.
        stack.push_back(frame);
        stack.back().closes = "</ifdefine>";
        continue;
      }
      if (frame.context != Context::per_dir && name == "<virtualhost") {
        // An <IfDefine> around the section is no obstacle, since its frame keeps the server
        // context.
        if (frame.context != Context::server || frame.server->rec->is_virtual) {
          *error = syntax_error(path, source.number, "<VirtualHost> cannot occur within a section");
          return false;
        }
        Server *vhost = host_.new_server(true);
        // The name was copied into the pool by ap_pcfg_openfile, so it outlives the closing of the
        // file.
        vhost->rec->defn_name = file.name;
        vhost->rec->defn_line_number = source.number;
        std::string addr = section_argument(words);
        // "web:8080" gives "web"; with no colon, find returns npos and the whole argument is kept.
        // A ServerName in the section replaces this once the read is done.
        vhost->rec->server_hostname = ap_pstrdup(pool_, addr.substr(0, addr.find(':')).c_str());
        stack.push_back({Context::server, vhost, 0, nullptr, "</virtualhost>"});
        continue;
      }
      if (frame.context != Context::per_dir && name == "<directory") {
        // The frame holds an index and not a pointer, because later sections can make the
        // directories vector move its entries.
        frame.server->directories.push_back({section_argument(words), {}});
        stack.push_back({Context::directory, frame.server, frame.server->directories.size() - 1,
                         nullptr, "</directory>"});
        continue;
      }
      if (name[1] == '/') {
        // The size test comes first so that a stray closing tag cannot pop the caller's frame.
        if (stack.size() == 1 || name.rfind(stack.back().closes, 0) != 0) {
          *error = syntax_error(path, source.number, words.front() + " without matching section");
          return false;
        }
        stack.pop_back();
        continue;
      }
    }

    module *owner = nullptr;
    // Lines a module's command claims end here and are not stored among the directives.
    if (const command_rec *cmd = find_command(words.front(), &owner)) {
      parms.cmd = cmd;
      // The host gives a server its record of a module when a directive of the module is read
      // for that server; a virtual host without one shares the main server's at the merge.
      if (!ap_get_module_config(parms.server->module_config, owner) &&
          owner->create_server_config) {
        // Made before invoke(), so the handler finds its module's record in place.
        ap_set_module_config(parms.server->module_config, owner,
                             owner->create_server_config(parms.pool, parms.server));
      }
      std::string message;
      if (!invoke(cmd, &parms, words, &message)) {
        *error = syntax_error(path, source.number, message);
        return false;
      }
      continue;
    }

    Directive directive{path, source.number, line, words};
    // Module list changes take effect at once, so the lines that follow already meet the new
    // modules' hooks and commands. The line is still stored below like other directives.
    bool main_server_context = frame.context == Context::server && !frame.server->rec->is_virtual;
    if (name == "clearmodulelist" && main_server_context) host_.clear_module_list();
    if (name == "addmodule" && main_server_context) {
      for (size_t i = 1; i < words.size(); ++i) {
        std::string message;
        if (!host_.add_module_by_name(words[i], &message)) {
          *error = syntax_error(path, source.number, message);
          return false;
        }
      }
    }
    if (name == "loadmodule" && main_server_context) {
      if (words.size() != 3) {
        *error = syntax_error(path, source.number, "LoadModule takes two arguments");
        return false;
      }
      std::string message;
      if (!host_.load_module(words[1], words[2], &message)) {
        *error = syntax_error(path, source.number, message);
        return false;
      }
    }
    // applied is tested first: a per-directory read also names a server, but must not add to that
    // server's stored lines.
    if (frame.applied) {
      frame.applied->push_back(directive);
    } else if (frame.context == Context::directory) {
      frame.server->directories[frame.directory].directives.push_back(directive);
    } else {
      frame.server->directives.push_back(directive);
    }
  }
  if (stack.size() > 1) {
    *error = syntax_error(path, file.line_number, "section not closed before end of file");
    return false;
  }
  return true;
}

bool ConfigReader::invoke(const command_rec *cmd, cmd_parms *parms,
                          const std::vector<std::string> &words, std::string *message) {
  std::string usage = cmd->errmsg ? cmd->errmsg : "";
  // One shared bit between the command's mask and the section's is enough.
  if (!(cmd->req_override & parms->override)) {
    *message = std::string(cmd->name) + " not allowed here";
    return false;
  }
  const char *result = nullptr;
  switch (cmd->args_how) {
    case FLAG: {
      // Only the first word counts; the rest of the line is not looked at.
      std::string arg = words.size() >= 2 ? lower(words[1]) : "";
      if (arg != "on" && arg != "off") {
        *message = std::string(cmd->name) + " must be On or Off";
        return false;
      }
      // The handler must be cast back to its real signature before the call, and args_how is the
      // only guide to which one that is.
      auto func = reinterpret_cast<flag_function>(reinterpret_cast<generic_function>(cmd->func));
      result = func(parms, nullptr, arg == "on" ? 1 : 0);
      break;
    }
    case TAKE1: {
      if (words.size() != 2) {
        *message = std::string(cmd->name) + " takes one argument, " + usage;
        return false;
      }
      auto func = reinterpret_cast<take1_function>(reinterpret_cast<generic_function>(cmd->func));
      // Copied into the pool because words lasts only for this line, while a handler may keep the
      // pointer.
      result = func(parms, nullptr, ap_pstrdup(parms->pool, words[1].c_str()));
      break;
    }
    default:
      *message = std::string(cmd->name) + ": this host does not take its argument form";
      return false;
  }
  // A handler answers null for success and otherwise the error text.
  if (result) {
    *message = result;
    return false;
  }
  return true;
}

}  // namespace standin

extern "C" configfile_t *ap_pcfg_openfile(pool *p, const char *name) {
  FILE *stream = fopen(name, "r");
  if (!stream) return nullptr;
  struct stat status;
  // Opening a directory for reading can succeed, so the type is checked on the open stream.
  // /dev/null is let through and reads as empty.
  if (fstat(fileno(stream), &status) == 0 && !S_ISREG(status.st_mode) &&
      strcmp(name, "/dev/null") != 0) {
    fclose(stream);
    // Set after fclose, which may itself change errno.
    errno = EACCES;
    return nullptr;
  }
  auto *open_file = static_cast<standin::pool_file *>(ap_palloc(p, sizeof(standin::pool_file)));
  open_file->owner = p;
  open_file->file = stream;
  // Closes the stream with the pool if nobody has closed it by then.
  ap_register_cleanup(p, open_file, standin::close_with_pool, ap_null_cleanup);
  auto *file = static_cast<configfile_t *>(ap_palloc(p, sizeof(configfile_t)));
  file->getch = standin::pool_file_getch;
  file->getstr = standin::pool_file_getstr;
  file->close = standin::pool_file_close;
  file->param = open_file;
  file->name = ap_pstrdup(p, name);
  file->line_number = 0;
  return file;
}

extern "C" int ap_cfg_closefile(configfile_t *cfp) {
  return cfp->close ? cfp->close(cfp->param) : 0;
}
