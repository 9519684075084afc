// A module that takes the directory module's table over after the modules initialised before it:
// it points the record at a copy of the table it finds there, and back when it is removed.
#include "test_module.h"

namespace {

constexpr int kEntries = 8;
handler_rec own_table[kEntries];
// The table the record pointed at when this module took it over; null while it holds none.
const handler_rec *found_table;

}  // namespace

extern "C" {

extern module table_swap_module;

static void swap_init(server_rec *, pool *) {
  module *dir = ap_find_linked_module("mod_dir.c");
  if (!dir || !dir->handlers || found_table) return;
  found_table = dir->handlers;
  int n = 0;
  for (; n < kEntries - 1 && found_table[n].content_type; ++n) own_table[n] = found_table[n];
  own_table[n] = {nullptr, nullptr};
  dir->handlers = own_table;
}

static void swap_remove_module(module *removed) {
  if (removed != &table_swap_module || !found_table) return;
  if (module *dir = ap_find_linked_module("mod_dir.c")) dir->handlers = found_table;
  found_table = nullptr;
}

// Every hook but init and remove_module is empty.
__attribute__((visibility("default"))) module table_swap_module = [] {
  module record = test_module_record("tests/realhost/table_swap_module.cc");
  record.init = swap_init;
  record.remove_module = swap_remove_module;
  return record;
}();

}  // extern "C"
