// Modules and their configuration: the module record, directives and content handlers.
#ifndef STANDIN_HTTP_CONFIG_H
#define STANDIN_HTTP_CONFIG_H

// Uses the records of httpd.h, which comes first, as in the host.

#ifdef __cplusplus
extern "C" {
#endif

// Where a directive may stand (command_rec.req_override).
#define OR_NONE 0
// The places are separate bits, so one directive can allow several: OR_LIMIT | OR_FILEINFO is 1 +
// 4 = 5. A new place needs an unused power of two.
#define OR_LIMIT 1
#define OR_OPTIONS 2
#define OR_FILEINFO 4
#define OR_AUTHCFG 8
#define OR_INDEXES 16
#define OR_UNSET 32
#define ACCESS_CONF 64
#define RSRC_CONF 128
// This is 1 + 2 + 4 + 8 + 16 = 31, so it leaves out OR_UNSET, ACCESS_CONF and RSRC_CONF, which a
// directive has to name itself.
#define OR_ALL (OR_LIMIT | OR_OPTIONS | OR_FILEINFO | OR_AUTHCFG | OR_INDEXES)

// The values count up from 0 in this order, to 11 for TAKE13. Compiled modules carry them as
// numbers in args_how and the layout assertions don't check them, so a new form belongs at the
// end.
enum cmd_how {
  RAW_ARGS,
  TAKE1,
  TAKE2,
  ITERATE,
  ITERATE2,
  FLAG,
  NO_ARGS,
  TAKE12,
  TAKE3,
  TAKE23,
  TAKE123,
  TAKE13
};

// Named ahead of its definition because cmd_parms points to it.
typedef struct command_struct command_rec;

typedef struct {
  void *info;
  // C++ gives override a special meaning only after a member function's declarator, so it can name
  // a field in both languages.
  int override;
  int limited;
  configfile_t *config_file;
  pool *pool;
  // In C++ the field above hides the typedef pool for the rest of the record; struct pool still
  // names the type.
  struct pool *temp_pool;
  server_rec *server;
  char *path;
  const command_rec *cmd;
  const char *end_token;
  // The ten fields before this one fill 40 bytes on 32-bit x86, and this one brings the record to
  // its 44.
  void *reserved_40;
} cmd_parms;

// A directive. func is called in the form args_how names; it is stored without its arguments.
struct command_struct {
  const char *name;
  // Empty parentheses leave the arguments open in C but mean no arguments in C++, so C++ code has
  // to cast func to the form args_how names before calling it.
  const char *(*func)();
  void *cmd_data;
  int req_override;
  enum cmd_how args_how;
  const char *errmsg;
};

// A content handler; a table of them ends at the first null handler.
typedef struct {
  const char *content_type;
  int (*handler)(request_rec *);
} handler_rec;

typedef struct module_struct module;

// The module record in its extended-API form.
struct module_struct {
  int version;
  int minor_version;
  // The module's slot in every configuration vector, so it must be set before the two macros below
  // are used with this module.
  int module_index;
  const char *name;
  void *dynamic_load_handle;
  module *next;
  // Tells which form the record has, and stands before the extended-API fields so that it can be
  // read in either form.
  unsigned long magic;
  void (*init)(server_rec *, pool *);
  void *(*create_dir_config)(pool *, char *);
  void *(*merge_dir_config)(pool *, void *, void *);
  void *(*create_server_config)(pool *, server_rec *);
  void *(*merge_server_config)(pool *, void *, void *);
  const command_rec *cmds;
  const handler_rec *handlers;
  int (*translate_handler)(request_rec *);
  int (*ap_check_user_id)(request_rec *);
  int (*auth_checker)(request_rec *);
  int (*access_checker)(request_rec *);
  int (*type_checker)(request_rec *);
  int (*fixer_upper)(request_rec *);
  int (*logger)(request_rec *);
  int (*header_parser)(request_rec *);
  void (*child_init)(server_rec *, pool *);
  void (*child_exit)(server_rec *, pool *);
  int (*post_read_request)(request_rec *);
  // The extended-API fields start here; check magic before reading them, as a plain API module
  // does not have them.
  void (*add_module)(module *);
  void (*remove_module)(module *);
  char *(*rewrite_command)(cmd_parms *, void *, const char *);
  void (*new_connection)(conn_rec *);
  void (*close_connection)(conn_rec *);
};

// Takes v as an array of untyped pointers: with module_index 3 it gives the fourth. Neither a null
// v nor the index is checked.
#define ap_get_module_config(v, m) (((void **)(v))[(m)->module_index])
#define ap_set_module_config(v, m, val) ((((void **)(v))[(m)->module_index]) = (val))

// The linked module whose record name is name, or null.
module *ap_find_linked_module(const char *name);

#ifdef __cplusplus
}
#endif

#ifdef __i386__
// These sizes hold only with 4-byte pointers, hence the i386 condition. Tables of these records
// are walked as arrays, so a wrong size would misplace every entry after the first.
static_assert(sizeof(command_rec) == 24, "command_rec size");
static_assert(offsetof(command_rec, name) == 0, "command_rec.name");
static_assert(offsetof(command_rec, func) == 4, "command_rec.func");
static_assert(offsetof(command_rec, cmd_data) == 8, "command_rec.cmd_data");
static_assert(offsetof(command_rec, req_override) == 12, "command_rec.req_override");
static_assert(offsetof(command_rec, args_how) == 16, "command_rec.args_how");
static_assert(offsetof(command_rec, errmsg) == 20, "command_rec.errmsg");

static_assert(sizeof(cmd_parms) == 44, "cmd_parms size");
static_assert(offsetof(cmd_parms, info) == 0, "cmd_parms.info");
static_assert(offsetof(cmd_parms, override) == 4, "cmd_parms.override");
static_assert(offsetof(cmd_parms, limited) == 8, "cmd_parms.limited");
static_assert(offsetof(cmd_parms, config_file) == 12, "cmd_parms.config_file");
static_assert(offsetof(cmd_parms, pool) == 16, "cmd_parms.pool");
static_assert(offsetof(cmd_parms, temp_pool) == 20, "cmd_parms.temp_pool");
static_assert(offsetof(cmd_parms, server) == 24, "cmd_parms.server");
static_assert(offsetof(cmd_parms, path) == 28, "cmd_parms.path");
static_assert(offsetof(cmd_parms, cmd) == 32, "cmd_parms.cmd");
static_assert(offsetof(cmd_parms, end_token) == 36, "cmd_parms.end_token");

static_assert(sizeof(handler_rec) == 8, "handler_rec size");
static_assert(offsetof(handler_rec, content_type) == 0, "handler_rec.content_type");
static_assert(offsetof(handler_rec, handler) == 4, "handler_rec.handler");

// Thirty fields of 4 bytes each.
static_assert(sizeof(module) == 120, "module size");
static_assert(offsetof(module, version) == 0, "module.version");
static_assert(offsetof(module, minor_version) == 4, "module.minor_version");
static_assert(offsetof(module, module_index) == 8, "module.module_index");
static_assert(offsetof(module, name) == 12, "module.name");
static_assert(offsetof(module, dynamic_load_handle) == 16, "module.dynamic_load_handle");
static_assert(offsetof(module, next) == 20, "module.next");
static_assert(offsetof(module, magic) == 24, "module.magic");
static_assert(offsetof(module, init) == 28, "module.init");
static_assert(offsetof(module, create_server_config) == 40, "module.create_server_config");
static_assert(offsetof(module, cmds) == 48, "module.cmds");
static_assert(offsetof(module, handlers) == 52, "module.handlers");
// The hooks between handlers and this field have no assertions of their own; swapping two of them
// would still compile, so keep their order by hand.
static_assert(offsetof(module, post_read_request) == 96, "module.post_read_request");
static_assert(offsetof(module, add_module) == 100, "module.add_module");
static_assert(offsetof(module, remove_module) == 104, "module.remove_module");
static_assert(offsetof(module, rewrite_command) == 108, "module.rewrite_command");
static_assert(offsetof(module, new_connection) == 112, "module.new_connection");
static_assert(offsetof(module, close_connection) == 116, "module.close_connection");
#endif

#endif
