// State every part of the brisel module reads: flags, the server configuration record, the logs.
#ifndef BRISEL_MODULE_STATE_H
#define BRISEL_MODULE_STATE_H

// The host's other headers need httpd.h before them.
#include "httpd.h"

#include "http_config.h"
#include "http_log.h"

extern "C" module brisel_module;

// One per server: the main server and each virtual host.
struct brisel_server_config {
  int admin_preview;  // 1: On, preview paths allowed (the default); 0: Off
};

// Set by the add_module work of the current cycle: the define publisher has been started.
extern int defines_published;
// Set by the init work of the current cycle: patterns compiled, site bitmap built.
extern int module_enabled;
// Set when the debug environment variable was present at an add_module; turns on trace lines.
extern int debug_logging;

// The server init received: the module's error log lines go to its log.
extern server_rec *log_server;

// The module's source file as the build records it: the record's name, and the file of every error
// log line (the host shortens the record's name when it adds the module; the log keeps it whole).
extern const char brisel_source_file[];
#define BRISEL_LOG_FILE brisel_source_file
#define BRISEL_LOG_ERR (APLOG_ERR | APLOG_NOERRNO)
#define BRISEL_LOG_NOTICE (APLOG_NOTICE | APLOG_NOERRNO)

inline brisel_server_config *brisel_config_of(const server_rec *s) {
  if (!s || !s->module_config || brisel_module.module_index < 0) return nullptr;
  return static_cast<brisel_server_config *>(
      ap_get_module_config(s->module_config, &brisel_module));
}

#endif
