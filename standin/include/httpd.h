// Host interface of the stand-in server: the records, hooks and operations a module is built against.
#ifndef STANDIN_HTTPD_H
#define STANDIN_HTTPD_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MODULE_MAGIC_NUMBER_MAJOR 19990320
#define MODULE_MAGIC_NUMBER_MINOR 11
// The extended-API cookie: 'E', 'A', 'P', 'I' as one 32-bit number.
#define MODULE_MAGIC_COOKIE 0x45415049UL

#define DECLINED -1
#define OK 0
#define HTTP_OK 200
#define HTTP_MOVED_PERMANENTLY 301
#define HTTP_BAD_REQUEST 400
#define HTTP_FORBIDDEN 403
#define HTTP_NOT_FOUND 404
#define HTTP_INTERNAL_SERVER_ERROR 500

#define APLOG_EMERG 0
#define APLOG_ALERT 1
#define APLOG_CRIT 2
#define APLOG_ERR 3
#define APLOG_WARNING 4
#define APLOG_NOTICE 5
#define APLOG_INFO 6
#define APLOG_DEBUG 7
#define APLOG_LEVELMASK 7
#define APLOG_NOERRNO (APLOG_LEVELMASK + 1)

// Where a directive may stand (command_rec.req_override).
#define OR_NONE 0
#define OR_LIMIT 1
#define OR_OPTIONS 2
#define OR_FILEINFO 4
#define OR_AUTHCFG 8
#define OR_INDEXES 16
#define OR_UNSET 32
#define ACCESS_CONF 64
#define RSRC_CONF 128
#define OR_ALL (OR_LIMIT | OR_OPTIONS | OR_FILEINFO | OR_AUTHCFG | OR_INDEXES)

// ap_unparse_uri_components flags.
#define UNP_OMITSITEPART (1U << 0)
#define UNP_OMITUSER (1U << 1)
#define UNP_OMITPASSWORD (1U << 2)
#define UNP_OMITUSERINFO (UNP_OMITUSER | UNP_OMITPASSWORD)
#define UNP_REVEALPASSWORD (1U << 3)
#define UNP_OMITPATHINFO (1U << 4)
#define UNP_OMITQUERY (1U << 5)

typedef struct pool pool;
typedef struct table table;
typedef struct module_struct module;
typedef struct server_rec server_rec;
typedef struct conn_rec conn_rec;
typedef struct request_rec request_rec;

typedef struct {
  pool *pool;
  int elt_size;
  int nelts;
  int nalloc;
  char *elts;
} array_header;

typedef struct {
  const char *name;
  unsigned int line_number;
} configfile_t;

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

typedef struct command_struct command_rec;

typedef struct {
  void *info;
  int override;
  int limited;
  configfile_t *config_file;
  pool *pool;
  struct pool *temp_pool;
  server_rec *server;
  char *path;
  const command_rec *cmd;
  const char *end_token;
} cmd_parms;

// A command handler, stored in this generic form; the host casts it back to the form its
// args_how names before it calls it.
typedef void (*cmd_func)(void);
typedef const char *(*cmd_flag_func)(cmd_parms *, void *, int);

struct command_struct {
  const char *name;
  cmd_func func;
  void *cmd_data;
  int req_override;
  enum cmd_how args_how;
  const char *errmsg;
};

typedef struct {
  const char *content_type;
  int (*handler)(request_rec *);
} handler_rec;

struct server_rec {
  server_rec *next;
  const char *defn_name;
  unsigned int defn_line_number;
  char *srm_confname;
  char *access_confname;
  char *server_admin;
  char *server_hostname;
  unsigned short port;
  char *error_fname;
  int loglevel;
  int is_virtual;
  void *module_config;
  void *lookup_defaults;
};

struct conn_rec {
  pool *pool;
  server_rec *server;
  server_rec *base_server;
  char *remote_ip;
  int keepalive;
};

typedef struct {
  char *scheme;
  char *hostinfo;
  char *user;
  char *password;
  char *hostname;
  char *port_str;
  char *path;
  char *query;
  char *fragment;
  void *hostent;
  unsigned short port;
  unsigned int is_initialized : 1;
  unsigned int dns_looked_up : 1;
  unsigned int dns_resolved : 1;
} uri_components;

struct request_rec {
  pool *pool;
  conn_rec *connection;
  server_rec *server;
  request_rec *next;
  request_rec *prev;
  request_rec *main;
  char *the_request;
  int proto_num;
  const char *hostname;
  int status;
  const char *status_line;
  const char *method;
  int header_only;
  const char *protocol;
  table *headers_in;
  table *headers_out;
  table *err_headers_out;
  table *notes;
  const char *content_type;
  const char *handler;
  char *uri;
  char *filename;
  char *path_info;
  char *args;
  uri_components parsed_uri;
  void *per_dir_config;
  void *request_config;
};

// The module record in its extended-API form.
struct module_struct {
  int version;
  int minor_version;
  int module_index;
  const char *name;
  void *dynamic_load_handle;
  module *next;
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
  void (*add_module)(module *);
  void (*remove_module)(module *);
  char *(*rewrite_command)(cmd_parms *, void *, const char *);
  void (*new_connection)(conn_rec *);
  void (*close_connection)(conn_rec *);
};

#define ap_get_module_config(v, m) (((void **)(v))[(m)->module_index])
#define ap_set_module_config(v, m, val) ((((void **)(v))[(m)->module_index]) = (val))

// The host's define list; it lives for the whole process, through restarts.
extern array_header *ap_server_config_defines;

void ap_log_error(const char *file, int line, int level, const server_rec *s, const char *fmt, ...)
    __attribute__((format(printf, 5, 6)));

module *ap_find_linked_module(const char *name);

void *ap_palloc(pool *p, int size);
void *ap_pcalloc(pool *p, int size);
char *ap_pstrdup(pool *p, const char *s);
char *ap_pstrndup(pool *p, const char *s, int n);
char *ap_pstrcat(pool *p, ...) __attribute__((sentinel));

array_header *ap_make_array(pool *p, int nelts, int elt_size);
void *ap_push_array(array_header *arr);

void ap_add_config_define(const char *name);

int ap_is_initial_req(request_rec *r);

table *ap_make_table(pool *p, int nelts);
const char *ap_table_get(const table *t, const char *key);
void ap_table_set(table *t, const char *key, const char *val);

int ap_parse_uri_components(pool *p, const char *uri, uri_components *uptr);
char *ap_unparse_uri_components(pool *p, const uri_components *uptr, unsigned flags);

#ifdef __cplusplus
}
#endif

#endif
