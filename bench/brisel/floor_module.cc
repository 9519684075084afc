// The host's own cost of a module shaped as brisel is: the same record, command and hooks, each
// doing nothing, so that what brisel adds beyond it is what its work costs.
#include "httpd.h"

#include "http_config.h"

extern "C" {

static void *floor_create_server_config(pool *p, server_rec *) {
  return ap_pcalloc(p, sizeof(int));
}

static void *floor_merge_server_config(pool *, void *, void *add) { return add; }

static const char *floor_set_admin_preview(cmd_parms *, void *, int) { return nullptr; }

static int floor_post_read_request(request_rec *) { return DECLINED; }

static char *floor_rewrite_command(cmd_parms *, void *, const char *) { return nullptr; }

using generic_function = void (*)();
using command_function = decltype(command_rec::func);

static const command_rec floor_cmds[] = {
    {"AdminPreview",
     reinterpret_cast<command_function>(
         reinterpret_cast<generic_function>(floor_set_admin_preview)),
     nullptr, RSRC_CONF, FLAG, "On or Off"},
    {nullptr, nullptr, nullptr, 0, RAW_ARGS, nullptr},
};

// Known to the host by the same name, so that a configuration for brisel loads it unchanged.
__attribute__((visibility("default"))) module brisel_module = {
    MODULE_MAGIC_NUMBER_MAJOR,   // version
    11,                          // minor_version
    -1,                          // module_index
    "brisel.cc",                 // name
    nullptr,                     // dynamic_load_handle
    nullptr,                     // next
    0x45415049UL,                // magic: the extended-API cookie
    nullptr,                     // init
    nullptr,                     // create_dir_config
    nullptr,                     // merge_dir_config
    floor_create_server_config,  // create_server_config
    floor_merge_server_config,   // merge_server_config
    floor_cmds,                  // cmds: AdminPreview, read and dropped
    nullptr,                     // handlers
    nullptr,                     // translate_handler
    nullptr,                     // ap_check_user_id
    nullptr,                     // auth_checker
    nullptr,                     // access_checker
    nullptr,                     // type_checker
    nullptr,                     // fixer_upper
    nullptr,                     // logger
    nullptr,                     // header_parser
    nullptr,                     // child_init
    nullptr,                     // child_exit
    floor_post_read_request,     // post_read_request: declines
    nullptr,                     // add_module
    nullptr,                     // remove_module
    floor_rewrite_command,       // rewrite_command: keeps every line
    nullptr,                     // new_connection
    nullptr,                     // close_connection
};

}  // extern "C"
