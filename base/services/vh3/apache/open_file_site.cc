// The site of a configuration file being read, decided at its first line from the file the host
// opened and kept for the rest of that read.
#include "open_file_site.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "module_state.h"
#include "sites.h"

namespace {

// The functions of the host's own reader, learnt at init; null when they could not be.
struct host_reader_functions {
  int (*getch)(void *);
  void *(*getstr)(void *, size_t, void *);
  int (*close)(void *);
};
host_reader_functions host_reader;

// What the host's own reader keeps behind a record's param: the pool the record lives in, and
// the stream it reads.
struct host_open_file {
  pool *owner;
  FILE *file;
};

// The pool whose cleanup was registered last and has not run yet: while a read in it is kept,
// clearing it drops the answer, so later reads in the same pool (the per-directory files of
// one request) need no cleanup of their own.
const pool *covered_pool;

// The last read whose name could not be told from its open file, so that it is logged once.
const configfile_t *logged_file;
unsigned logged_line_number;

void drop_read_answer(void *owner) {
  current_read.file = &no_read_file;
  if (owner == covered_pool) covered_pool = nullptr;
}

// The host's own record of an open file, or null for a record of any other reader, whose param
// may be anything.
const host_open_file *open_file_of(const configfile_t *file) {
  if (!host_reader.getstr || file->getch != host_reader.getch ||
      file->getstr != host_reader.getstr || file->close != host_reader.close || !file->param) {
    return nullptr;
  }
  return static_cast<const host_open_file *>(file->param);
}

void log_untold(const cmd_parms *parms, int error) {
  const configfile_t *file = parms->config_file;
  if (file == logged_file && file->line_number > logged_line_number) {
    logged_line_number = file->line_number;
    return;
  }
  logged_file = file;
  logged_line_number = file->line_number;
  ap_log_error(BRISEL_LOG_FILE, __LINE__, APLOG_DEBUG | APLOG_NOERRNO, parms->server,
               "brisel: cannot tell which site %s is under (%s): its lines are policed as a "
               "jailed site's",
               file->name, strerror(error));
}

}  // namespace

void learn_host_file_reader(pool *p, server_rec *server) {
  host_reader = {};
  configfile_t *probe = ap_pcfg_openfile(p, "/dev/null");
  if (!probe) {
    ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, server,
                 "brisel: cannot open /dev/null as a configuration file (%s): files under no "
                 "site are policed as jailed sites'",
                 strerror(errno));
    return;
  }
  host_reader = {probe->getch, probe->getstr, probe->close};
  ap_cfg_closefile(probe);
}

bool config_file_is_jailed(const cmd_parms *parms) {
  // Before init has built what the answer needs, and after remove_module, every line is kept;
  // no answer is kept then either, so the kept one always belongs to an enabled cycle.
  if (!module_enabled) return false;
  const configfile_t *file = parms->config_file;
  const host_open_file *open_file = open_file_of(file);
  int error;
  const bool jailed = file_is_jailed(file->name, open_file ? open_file->file : nullptr, &error);
  if (error != 0) log_untold(parms, error);
  if (open_file) {
    current_read = {file, file->line_number, jailed};
    if (open_file->owner != covered_pool) {
      covered_pool = open_file->owner;
      ap_register_cleanup(open_file->owner, open_file->owner, drop_read_answer, ap_null_cleanup);
    }
  }
  return jailed;
}

void forget_read_answer() {
  current_read.file = &no_read_file;
  logged_file = nullptr;
}
