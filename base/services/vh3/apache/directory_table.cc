// The directory module's handler table taken over through a copy of it, and given back.
#include "directory_table.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "http_conf_globals.h"
#include "module_state.h"

int (*saved_directory_handler)(request_rec *);

namespace {

const char directory_module_name[] = "mod_dir.c";

// The directory module's table is read-only in the host, so the module never writes into it: the
// directory module's record points at a copy of the table, with brisel_dir_handler in the
// directory entry while the module holds it, and the host dispatches through the copy.
constexpr int own_table_entries = 32;
// Tells a copy made by this layout of the module from one of any other.
constexpr char copy_mark[] = "brisel directory table copy 1";

// The copy lives in the define list's pool, which the host keeps for the whole process, so
// whatever still refers to it after the module is unloaded finds the directory module's own
// handler there. The record stays pointed at it, and the next cycle finds it through the record.
struct directory_table_copy {
  // The content type of the copy's directory entry: the copy is known by this string's address.
  char content_type[sizeof DIR_MAGIC_TYPE];
  char mark[sizeof copy_mark];
  int (*own_handler)(request_rec *);  // the directory module's own directory handler
  int directory;                      // the index of the directory entry
  handler_rec entries[own_table_entries];
};

// The copy this cycle took the directory entry in.
directory_table_copy *taken_copy;

bool is_directory_entry(const handler_rec &entry) {
  return entry.content_type && strcmp(entry.content_type, DIR_MAGIC_TYPE) == 0;
}

// The copy that table is, or null. Its directory entry names the string at the copy's start,
// so table is the copy only if it lies that far behind that string; this is checked on the
// addresses alone, and only then is anything between the two read (both readable, less than a
// page apart).
directory_table_copy *copy_of(const handler_rec *table, int directory) {
  const char *type = table[directory].content_type;
  if (reinterpret_cast<uintptr_t>(type) + offsetof(directory_table_copy, entries) !=
      reinterpret_cast<uintptr_t>(table)) {
    return nullptr;
  }
  auto *copy = reinterpret_cast<directory_table_copy *>(const_cast<char *>(type));
  if (memcmp(copy->mark, copy_mark, sizeof copy_mark) != 0) return nullptr;
  return copy->directory == directory ? copy : nullptr;
}

directory_table_copy *new_copy(const handler_rec *table, int entries, int directory) {
  auto *copy = static_cast<directory_table_copy *>(
      ap_pcalloc(ap_server_config_defines->pool, sizeof(directory_table_copy)));
  memcpy(copy->content_type, DIR_MAGIC_TYPE, sizeof DIR_MAGIC_TYPE);
  memcpy(copy->mark, copy_mark, sizeof copy_mark);
  copy->own_handler = table[directory].handler;
  copy->directory = directory;
  // The entry behind the last stays zero: it ends the copy for the host and for the module.
  memcpy(copy->entries, table, entries * sizeof(handler_rec));
  copy->entries[directory].content_type = copy->content_type;
  return copy;
}

}  // namespace

void take_directory_handler(int (*handler)(request_rec *)) {
  module *dir = ap_find_linked_module(directory_module_name);
  if (!dir || !dir->handlers) return;
  // The copy needs room for every entry and the closing one; a longer table is not read further.
  // The host's reading ends at the first entry without a content type, the module's at the first
  // without a handler: the table ends at whichever comes first.
  const handler_rec *table = dir->handlers;
  int entries = 0;
  int directory = -1;
  for (; entries < own_table_entries && table[entries].content_type && table[entries].handler;
       ++entries) {
    if (directory < 0 && is_directory_entry(table[entries])) directory = entries;
  }
  if (entries == own_table_entries) {
    ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, log_server,
                 "brisel: cannot take over the directory handler: the handler table of %s has "
                 "more than %d entries",
                 directory_module_name, own_table_entries - 1);
    return;
  }
  if (directory < 0) return;
  directory_table_copy *copy = copy_of(table, directory);
  if (!copy) {
    // An entry of another table that holds this handler has nothing to forward to.
    if (table[directory].handler == handler) return;
    copy = new_copy(table, entries, directory);
  }
  copy->entries[directory].handler = handler;
  saved_directory_handler = copy->own_handler;
  taken_copy = copy;
  dir->handlers = copy->entries;
}

void give_back_directory_handler() {
  if (taken_copy) {
    taken_copy->entries[taken_copy->directory].handler = taken_copy->own_handler;
    module *dir = ap_find_linked_module(directory_module_name);
    // What another module put in the record since is not this module's to undo. The line goes
    // to standard error, which the host keeps on the main error log: this runs as the host
    // unloads the module, after its pool has closed the servers' own log files.
    if (dir && dir->handlers != taken_copy->entries) {
      ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_ERR, nullptr,
                   "brisel: %s no longer dispatches through the module's copy of its handler "
                   "table; its directory handler is back in the copy",
                   directory_module_name);
    }
  }
  taken_copy = nullptr;
  saved_directory_handler = nullptr;
}
