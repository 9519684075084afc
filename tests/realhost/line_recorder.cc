// A module that records every directive line its rewrite_command hook is handed, so that a test
// sees each line of a file as the host hands it over and as the modules before it left it.
// Built once for each stage (RECORDER_STAGE before or after): loaded after the module under test,
// the "before" recorder's hook runs ahead of the module's, and loaded ahead of it, the "after"
// recorder's hook runs behind it.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "test_module.h"

#define RECORDER_TEXT(x) #x
#define RECORDER_NAME(stage) RECORDER_TEXT(stage)
#define RECORDER_PASTE(a, b, c) a##b##c
#define RECORDER_MODULE(stage) RECORDER_PASTE(line_recorder_, stage, _module)

namespace {

// The file the records go to, opened by this stage's directive RecordLines_STAGE while the host
// still runs as root, and kept open for its children, which serve requests as another user;
// -1 before it.
int record_fd = -1;

const char *set_record_path(cmd_parms *, void *, const char *path) {
  if (record_fd >= 0) close(record_fd);
  record_fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  return record_fd < 0 ? "RecordLines: cannot open the record file" : nullptr;
}

}  // namespace

extern "C" {

// One line a call, "STAGE<TAB>FILE<TAB>LINE NUMBER<TAB>LINE", written at once, so that the
// records of the host's processes never mix within a line.
static char *record_line(cmd_parms *parms, void *, const char *line) {
  if (record_fd < 0 || !parms->config_file || !parms->config_file->name) return nullptr;
  const std::string record = std::string(RECORDER_NAME(RECORDER_STAGE)) + "\t" +
                             parms->config_file->name + "\t" +
                             std::to_string(parms->config_file->line_number) + "\t" + line + "\n";
  if (write(record_fd, record.data(), record.size()) != static_cast<ssize_t>(record.size())) {
    perror("line recorder");
  }
  return nullptr;
}

using generic_function = void (*)();
using command_function = decltype(command_rec::func);

static const command_rec recorder_commands[] = {
    {"RecordLines_" RECORDER_NAME(RECORDER_STAGE),
     reinterpret_cast<command_function>(reinterpret_cast<generic_function>(set_record_path)),
     nullptr, RSRC_CONF, TAKE1, "the file the lines handed to this recorder are appended to"},
    {nullptr, nullptr, nullptr, 0, RAW_ARGS, nullptr},
};

// Every hook but its command and rewrite_command is empty.
__attribute__((visibility("default"))) module RECORDER_MODULE(RECORDER_STAGE) = [] {
  module record =
      test_module_record("tests/realhost/line_recorder_" RECORDER_NAME(RECORDER_STAGE) ".cc");
  record.cmds = recorder_commands;
  record.rewrite_command = record_line;
  return record;
}();

}  // extern "C"
