// The host's built-in directory module: its record and its read-only handler table.
#include "standin.h"

namespace {

// The stand-in answers no requests: modules take this entry over and give it back, and tests
// compare what the record holds with it, so it only declines.
int dir_handler(request_rec *) { return DECLINED; }

// Read-only, as in the host: a module that wants the entry points the record at a table of its own.
const handler_rec dir_handlers[] = {
    {"httpd/unix-directory", dir_handler},
    {nullptr, nullptr},
};

module dir_module = {
    MODULE_MAGIC_NUMBER_MAJOR,
    MODULE_MAGIC_NUMBER_MINOR,
    -1,
    "mod_dir.c",
    nullptr,
    nullptr,
    MODULE_MAGIC_COOKIE,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    dir_handlers,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

namespace standin {

module *directory_module() { return &dir_module; }
const handler_rec *directory_module_table() { return dir_handlers; }
int (*directory_module_handler())(request_rec *) { return dir_handler; }

}  // namespace standin
