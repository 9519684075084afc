// brisel-check's frame for the module's line logic: the state the module's frame would hold, the
// few host calls the logic makes (memory for one line, the error log), and a file's site.
#include "brisel_check_frame.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "module_state.h"
#include "open_file_site.h"
#include "patterns.h"
#include "rewrite.h"
#include "site_names.h"
#include "sites.h"

const char brisel_source_file[] = __FILE__;
int module_enabled;
int debug_logging;

// The memory a line's rewrite takes, freed before the next line.
struct pool {
  // One allocation; its data follows the header.
  struct alignas(16) block {
    block *next;
  };
  block *blocks;
};

namespace {

pool line_pool;

void free_line_pool() {
  while (pool::block *block = line_pool.blocks) {
    line_pool.blocks = block->next;
    free(block);
  }
}

}  // namespace

extern "C" {

void *ap_palloc(pool *p, int size) {
  const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
  pool::block *block = static_cast<pool::block *>(malloc(sizeof(pool::block) + n));
  if (!block) {
    fputs("brisel-check: out of memory\n", stderr);
    exit(2);
  }
  block->next = p->blocks;
  p->blocks = block;
  return block + 1;
}

char *ap_pstrndup(pool *p, const char *s, int n) {
  const size_t length = strnlen(s, n > 0 ? static_cast<size_t>(n) : 0);
  char *copy = static_cast<char *>(ap_palloc(p, static_cast<int>(length + 1)));
  memcpy(copy, s, length);
  copy[length] = '\0';
  return copy;
}

char *ap_pstrdup(pool *p, const char *s) { return ap_pstrndup(p, s, static_cast<int>(strlen(s))); }

// The module's error log lines, one a line on standard error.
void ap_log_error(const char *, int, int, const server_rec *, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vfprintf(stderr, format, arguments);
  va_end(arguments);
  fputc('\n', stderr);
}

}  // extern "C"

// The host's reader would keep the file it opened behind the record; here the record carries
// the judgement made when the file was opened.
bool config_file_is_jailed(const cmd_parms *parms) {
  return static_cast<const file_judgement *>(parms->config_file->param)->jailed;
}

void start_line_logic() {
  compile_pattern_set(nullptr);
  find_sites_real_dir();
  build_site_bitmap(site_bitmap, site_bitmap_size, nullptr);
  module_enabled = 1;
}

// The site is the one file_is_jailed reads the bit of, taken in the same order: the literal
// reading, unless it leaves the site; the resolved one; the open file.
file_judgement judge_file(const char *name, int fd) {
  file_judgement judgement{no_site, false, 0};
  judgement.site = site_of_file(name, fd, &judgement.error);
  judgement.jailed = judgement.error != 0 || site_is_jailed(judgement.site);
  return judgement;
}

const char *rewritten_line(const char *name, const file_judgement &judgement, unsigned line_number,
                           const char *line) {
  free_line_pool();
  configfile_t file{};
  file.name = name;
  file.line_number = line_number;
  file.param = const_cast<file_judgement *>(&judgement);
  cmd_parms parms{};
  parms.config_file = &file;
  parms.pool = &line_pool;
  return rewrite_directive(&parms, nullptr, line);
}
