// The host's core records and status codes: servers, connections, requests, configuration files.
#ifndef STANDIN_HTTPD_H
#define STANDIN_HTTPD_H

#include <netinet/in.h>

#include "ap_alloc.h"
#include "ap_mmn.h"
#include "util_uri.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DECLINED -1
#define OK 0
#define HTTP_OK 200
#define HTTP_MOVED_PERMANENTLY 301
#define HTTP_BAD_REQUEST 400
#define HTTP_FORBIDDEN 403
#define HTTP_NOT_FOUND 404
#define HTTP_INTERNAL_SERVER_ERROR 500

// The content type the host gives a request that maps to a directory.
#define DIR_MAGIC_TYPE "httpd/unix-directory"

typedef struct server_rec server_rec;
typedef struct conn_rec conn_rec;
typedef struct request_rec request_rec;

// A configuration file being read: the reader's functions and their argument, its name and the
// physical lines read so far.
typedef struct {
  int (*getch)(void *param);
  void *(*getstr)(void *buf, size_t bufsiz, void *param);
  int (*close)(void *param);
  void *param;
  const char *name;
  unsigned int line_number;
} configfile_t;

// Opens name for reading as a configuration file whose record and stream belong to p; null, with
// errno set, when it cannot be opened or is no regular file (/dev/null excepted).
configfile_t *ap_pcfg_openfile(pool *p, const char *name);
int ap_cfg_closefile(configfile_t *cfp);

// One address of a server: an address and port of its <VirtualHost> line (port 0: any).
typedef struct server_addr_rec server_addr_rec;
struct server_addr_rec {
  server_addr_rec *next;
  struct in_addr host_addr;
  unsigned short host_port;
  char *virthost;
};

// Fields this host does not model are reserved: the records keep the host's size and offsets.
struct server_rec {
  server_rec *next;
  const char *defn_name;
  unsigned int defn_line_number;
  char *reserved_12[3];
  char *server_hostname;
  unsigned short port;
  char reserved_30[14];
  int is_virtual;
  void *module_config;
  void *lookup_defaults;
  server_addr_rec *addrs;
  char reserved_60[60];
};

struct conn_rec {
  pool *pool;
  server_rec *server;
  server_rec *base_server;
  void *vhost_lookup_data;  // the names of the name-based virtual hosts of its address, if any
  char reserved_16[8];
  struct sockaddr_in local_addr;
  char reserved_40[56];
};

struct request_rec {
  pool *pool;
  conn_rec *connection;
  server_rec *server;
  request_rec *next;
  request_rec *prev;
  request_rec *main;
  char *the_request;
  int reserved_28[2];
  int header_only;
  const char *protocol;
  int proto_num;
  const char *hostname;
  int reserved_52[2];
  int status;
  const char *method;
  char reserved_68[60];
  table *headers_in;
  table *headers_out;
  table *err_headers_out;
  table *subprocess_env;
  table *notes;
  const char *content_type;
  const char *handler;
  char reserved_156[28];
  char *uri;
  char *filename;
  char *path_info;
  char *args;
  char reserved_200[88];
  uri_components parsed_uri;
  void *per_dir_config;
  void *request_config;
  char reserved_340[12];
};

// Appends a copy of name to the define list.
void ap_add_config_define(const char *name);

// A copy of path with every byte but letters, digits and $-_.+!*'(),:@&=/~ written as %xx
// (lower-case hex). Unless partial, a ':' before the first '/' gets "./" in front.
char *ap_os_escape_path(pool *p, const char *path, int partial);
#define ap_escape_uri(ppool, path) ap_os_escape_path(ppool, path, 1)

#ifdef __cplusplus
}
#endif

#ifdef __i386__
static_assert(sizeof(configfile_t) == 24, "configfile_t size");
static_assert(offsetof(configfile_t, name) == 16, "configfile_t.name");
static_assert(offsetof(configfile_t, line_number) == 20, "configfile_t.line_number");

static_assert(sizeof(server_rec) == 120, "server_rec size");
static_assert(offsetof(server_rec, next) == 0, "server_rec.next");
static_assert(offsetof(server_rec, server_hostname) == 24, "server_rec.server_hostname");
static_assert(offsetof(server_rec, port) == 28, "server_rec.port");
static_assert(sizeof(((server_rec *)0)->port) == 2, "server_rec.port size");
static_assert(offsetof(server_rec, is_virtual) == 44, "server_rec.is_virtual");
static_assert(offsetof(server_rec, module_config) == 48, "server_rec.module_config");
static_assert(offsetof(server_rec, lookup_defaults) == 52, "server_rec.lookup_defaults");
static_assert(offsetof(server_rec, addrs) == 56, "server_rec.addrs");

static_assert(sizeof(server_addr_rec) == 16, "server_addr_rec size");
static_assert(offsetof(server_addr_rec, host_addr) == 4, "server_addr_rec.host_addr");
static_assert(offsetof(server_addr_rec, host_port) == 8, "server_addr_rec.host_port");
static_assert(offsetof(server_addr_rec, virthost) == 12, "server_addr_rec.virthost");

static_assert(sizeof(conn_rec) == 96, "conn_rec size");
static_assert(offsetof(conn_rec, vhost_lookup_data) == 12, "conn_rec.vhost_lookup_data");
static_assert(offsetof(conn_rec, local_addr) == 24, "conn_rec.local_addr");

static_assert(sizeof(request_rec) == 352, "request_rec size");
static_assert(offsetof(request_rec, pool) == 0, "request_rec.pool");
static_assert(offsetof(request_rec, connection) == 4, "request_rec.connection");
static_assert(offsetof(request_rec, server) == 8, "request_rec.server");
static_assert(offsetof(request_rec, next) == 12, "request_rec.next");
static_assert(offsetof(request_rec, prev) == 16, "request_rec.prev");
static_assert(offsetof(request_rec, main) == 20, "request_rec.main");
static_assert(offsetof(request_rec, the_request) == 24, "request_rec.the_request");
static_assert(offsetof(request_rec, hostname) == 48, "request_rec.hostname");
static_assert(offsetof(request_rec, status) == 60, "request_rec.status");
static_assert(offsetof(request_rec, method) == 64, "request_rec.method");
static_assert(offsetof(request_rec, headers_in) == 128, "request_rec.headers_in");
static_assert(offsetof(request_rec, headers_out) == 132, "request_rec.headers_out");
static_assert(offsetof(request_rec, err_headers_out) == 136, "request_rec.err_headers_out");
static_assert(offsetof(request_rec, notes) == 144, "request_rec.notes");
static_assert(offsetof(request_rec, content_type) == 148, "request_rec.content_type");
static_assert(offsetof(request_rec, handler) == 152, "request_rec.handler");
static_assert(offsetof(request_rec, uri) == 184, "request_rec.uri");
static_assert(offsetof(request_rec, filename) == 188, "request_rec.filename");
static_assert(offsetof(request_rec, args) == 196, "request_rec.args");
static_assert(offsetof(request_rec, parsed_uri) == 288, "request_rec.parsed_uri");
static_assert(offsetof(request_rec, per_dir_config) == 332, "request_rec.per_dir_config");
static_assert(offsetof(request_rec, request_config) == 336, "request_rec.request_config");
#endif

#endif
