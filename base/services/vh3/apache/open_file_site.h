// Whether the configuration file being read is a jailed site's: decided once a read, from the
// file the host opened.
#ifndef BRISEL_OPEN_FILE_SITE_H
#define BRISEL_OPEN_FILE_SITE_H

#include "httpd.h"

#include "http_config.h"

// Learns the host's own configuration file reader from a record the host opens in p, so that
// records it made can be told from those of other readers and their open file reached.
void learn_host_file_reader(pool *p, server_rec *server);

// The answer kept for the read in progress, which the rewriter reads in place for every line:
// a line of the same read (its record, its line number past the one kept) takes it; any other
// asks config_file_is_jailed, which alone keeps an answer, and only for a record of the host's
// reader. Such a record lives in its pool until the pool is cleared, so while the pool lives no
// other read has its address, and clearing it drops the answer: the record's address alone
// tells its read, name and all. The line number only grows during one read, so a record met
// again at a line not past the one kept is decided afresh.
struct read_answer {
  const configfile_t *file;  // no_read_file when none is kept
  unsigned line_number;
  bool jailed;
};
// No record of the host's has this address, so a kept answer that holds it matches no line.
inline const configfile_t no_read_file{};
inline read_answer current_read{&no_read_file, 0, false};

// The kept answer for parms' line, when it is a line of the read kept: *jailed is set and the
// answer's line moves on.
inline bool kept_answer_for(const cmd_parms *parms, bool *jailed) {
  const configfile_t *file = parms->config_file;
  if (file != current_read.file || file->line_number <= current_read.line_number) return false;
  current_read.line_number = file->line_number;
  *jailed = current_read.jailed;
  return true;
}

// Whether the lines of parms' configuration file are a jailed site's, for a line that
// kept_answer_for has no answer for: the first line of a read, or one of another reader's
// record; false while the module is not enabled. It decides from the file's name, and for a
// name under no site from the file the host opened (a file that cannot be told is taken as a
// jailed site's), and keeps the answer for the later lines of a read of the host's reader.
bool config_file_is_jailed(const cmd_parms *parms);

// Drops the answer kept for a read: a new cycle decides afresh.
void forget_read_answer();

#endif
