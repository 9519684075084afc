// The brisel module's frame: its record, the AdminPreview setting and the once-per-cycle hooks.
#include "module_state.h"

#include <stdlib.h>

#include "catch_all.h"
#include "defines.h"
#include "directory_table.h"
#include "open_file_site.h"
#include "patterns.h"
#include "preview.h"
#include "rewrite.h"
#include "site_names.h"
#include "sites.h"

const char brisel_source_file[] = __FILE__;

int defines_published;
int module_enabled;
int debug_logging;
server_rec *log_server;

extern "C" {

static void *brisel_create_server_config(pool *p, server_rec *) {
  auto *config = static_cast<brisel_server_config *>(ap_pcalloc(p, sizeof(brisel_server_config)));
  config->admin_preview = 1;
  return config;
}

// A virtual host keeps its own value: On unless its own section says Off.
static void *brisel_merge_server_config(pool *p, void *, void *add) {
  auto *merged = static_cast<brisel_server_config *>(ap_pcalloc(p, sizeof(brisel_server_config)));
  merged->admin_preview = static_cast<brisel_server_config *>(add)->admin_preview;
  return merged;
}

static const char *set_admin_preview(cmd_parms *cmd, void *, int flag) {
  brisel_server_config *config = brisel_config_of(cmd->server);
  if (config) config->admin_preview = flag;
  return nullptr;
}

static void brisel_add_module(module *) {
  if (defines_published) return;
  defines_published = 1;
  if (getenv("ZAZAZIVI_DEFINES_DEBUG")) debug_logging = 1;
  publish_ssl_defines();
}

// The host lets a virtual host without a line of the module in its section share the main
// server's record. Such a virtual host keeps the default, On, whatever the main server says, so it
// gets a record of its own before the first request; the records of the main server and of the
// virtual hosts that have their own line stay as they are.
static void give_virtual_hosts_own_records(server_rec *main_server, pool *p) {
  brisel_server_config *main_config = brisel_config_of(main_server);
  if (!main_config) return;
  for (server_rec *s = main_server->next; s; s = s->next) {
    if (brisel_config_of(s) == main_config) {
      ap_set_module_config(s->module_config, &brisel_module, brisel_create_server_config(p, s));
    }
  }
}

static void brisel_init(server_rec *s, pool *p) {
  give_virtual_hosts_own_records(s, p);
  if (module_enabled) return;
  log_server = s;
  forget_read_answer();
  learn_host_file_reader(p, log_server);
  compile_pattern_set(log_server);
  find_sites_real_dir();
  build_site_bitmap(site_bitmap, site_bitmap_size, log_server);
  if (!saved_directory_handler) take_directory_handler(brisel_dir_handler);
  note_previewing_catch_alls(log_server);
  module_enabled = 1;
  ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_NOTICE, log_server, "brisel: enabled");
}

static void brisel_remove_module(module *) {
  if (module_enabled) {
    release_pattern_set();
    if (saved_directory_handler) give_back_directory_handler();
    forget_read_answer();
    module_enabled = 0;
  }
  // The server records go with the configuration pool being cleared.
  log_server = nullptr;
  if (defines_published) {
    retract_ssl_defines();
    defines_published = 0;
  }
}

// The host stores every handler as a function of no arguments and calls it in the form the
// command's args_how names; the cast passes through the generic function type.
using generic_function = void (*)();
using command_function = decltype(command_rec::func);

static const command_rec brisel_cmds[] = {
    {"AdminPreview",
     reinterpret_cast<command_function>(reinterpret_cast<generic_function>(set_admin_preview)),
     nullptr, RSRC_CONF, FLAG,
     "On or Off to enable (default) or disable the ability to preview a domain using a URL "
     "similar to http://<server-name>/[~]admin<n>/..."},
    {nullptr, nullptr, nullptr, 0, RAW_ARGS, nullptr},
};

static_assert(MODULE_MAGIC_NUMBER_MAJOR == 19990320, "the host's module magic number");

__attribute__((visibility("default"))) module brisel_module = {
    MODULE_MAGIC_NUMBER_MAJOR,    // version: the host's module magic number
    11,                           // minor_version: fixed, whatever the headers' own minor number
    -1,                           // module_index: assigned by the host
    brisel_source_file,           // name: this source file, relative to the project root
    nullptr,                      // dynamic_load_handle: filled by the host
    nullptr,                      // next: filled by the host
    0x45415049UL,                 // magic: the extended-API cookie, "EAPI" as one number
    brisel_init,                  // init: patterns, site bitmap, directory handler
    nullptr,                      // create_dir_config: no per-directory configuration
    nullptr,                      // merge_dir_config
    brisel_create_server_config,  // create_server_config
    brisel_merge_server_config,   // merge_server_config
    brisel_cmds,                  // cmds: AdminPreview
    nullptr,                      // handlers
    nullptr,                      // translate_handler
    nullptr,                      // ap_check_user_id
    nullptr,                      // auth_checker
    nullptr,                      // access_checker
    nullptr,                      // type_checker
    nullptr,                      // fixer_upper
    nullptr,                      // logger
    nullptr,                      // header_parser
    nullptr,                      // child_init
    nullptr,                      // child_exit
    brisel_post_read_request,     // post_read_request: the admin preview guard
    brisel_add_module,            // add_module: publishes the SSL defines
    brisel_remove_module,         // remove_module: undoes the cycle's work
    rewrite_directive,            // rewrite_command: the directive rewriter
    nullptr,                      // new_connection
    nullptr,                      // close_connection
};

}  // extern "C"
