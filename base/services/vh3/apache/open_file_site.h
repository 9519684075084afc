// Whether the configuration file being read is a jailed site's: decided once a read, from the
// file the host opened.
#ifndef BRISEL_OPEN_FILE_SITE_H
#define BRISEL_OPEN_FILE_SITE_H

#include "httpd.h"

#include "http_config.h"

// Learns the host's own configuration file reader from a record the host opens in p, so that
// records it made can be told from those of other readers and their open file reached.
void learn_host_file_reader(pool *p, server_rec *server);

// Whether the lines of parms' configuration file are a jailed site's; false while the module is
// not enabled. The first line of a read decides: from the file's name, and for a name under no
// site from the file the host opened (a file that cannot be told is taken as a jailed site's).
// Later lines of the same read reuse that answer. Hidden, so that the hook, which calls it for
// every line, reaches it directly rather than through the procedure linkage table.
__attribute__((visibility("hidden"))) bool config_file_is_jailed(const cmd_parms *parms);

// Drops the answer kept for a read: a new cycle decides afresh.
void forget_read_answer();

#endif
