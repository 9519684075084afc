// The record of the module's own define slots, and the tagged list entry that names it.
#include "slot_record.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <sys/auxv.h>

#include "httpd.h"

#include "http_conf_globals.h"
#include "keyed_hash.h"
#include "posix_text.h"

namespace {

// The entry's text: the prefix, the record's address and the tag, in lower-case hex.
constexpr char record_prefix[] = "tolvi_define_slots:";
constexpr size_t record_prefix_length = sizeof record_prefix - 1;
constexpr int address_digits = 2 * sizeof(uintptr_t);
constexpr int tag_digits = 16;
constexpr int record_entry_size = record_prefix_length + address_digits + 1 + tag_digits + 1;
constexpr int first_capacity = 16;
// Part of what the tag covers: a copy of the module with another layout of slot_record, loaded
// at a restart after an upgrade, then finds no record rather than misreading one.
constexpr uintptr_t record_layout = 1;

// The process's 16 random bytes, which the kernel hands every program at its start: the same
// for every copy of the module loaded into this process and its forks, and known to no
// configuration. The tag is a keyed hash, so it tells nothing about them.
void process_key(unsigned char key[16]) {
  const void *random = reinterpret_cast<const void *>(getauxval(AT_RANDOM));
  if (random) {
    memcpy(key, random, 16);
  } else {
    memset(key, 0, 16);
  }
}

// The text of the entry at entry that names record.
void format_record_entry(char *text, const char *entry, const slot_record *record) {
  const uintptr_t tagged[3] = {reinterpret_cast<uintptr_t>(entry),
                               reinterpret_cast<uintptr_t>(record), record_layout};
  unsigned char key[16];
  process_key(key);
  snprintf(text, record_entry_size, "%s%0*" PRIxPTR ":%016" PRIx64, record_prefix, address_digits,
           tagged[1], keyed_hash(key, tagged, sizeof tagged));
}

// The record that entry names, or null. Each character is read only once the ones before it
// have been found to be no NUL, so nothing past the entry's end is read. An address in upper-case
// digits reads, but its entry then differs from the lower-case text the record is named by.
slot_record *named_record(const char *entry) {
  if (strncmp(entry, record_prefix, record_prefix_length) != 0) return nullptr;
  uintptr_t address = 0;
  for (int i = 0; i < address_digits; ++i) {
    int value = hex_digit_value(entry[record_prefix_length + i]);
    if (value < 0) return nullptr;
    address = address << 4 | static_cast<uintptr_t>(value);
  }
  slot_record *record = reinterpret_cast<slot_record *>(address);
  char expected[record_entry_size];
  format_record_entry(expected, entry, record);
  return strcmp(entry, expected) == 0 ? record : nullptr;
}

}  // namespace

slot_record *find_slot_record(int from) {
  for (int i = from; i < ap_server_config_defines->nelts; ++i) {
    slot_record *record =
        named_record(reinterpret_cast<char **>(ap_server_config_defines->elts)[i]);
    if (record) return record;
  }
  return nullptr;
}

bool holds_slot(const slot_record *record, const char *entry, int *next) {
  if (!record) return false;
  for (int k = 0; k < record->count; ++k) {
    const int i = (*next + k) % record->count;
    if (record->slots[i] != entry) continue;
    *next = i + 1;
    return true;
  }
  return false;
}

slot_record *record_slot(slot_record *record, char *slot) {
  pool *list_pool = ap_server_config_defines->pool;
  if (!record) {
    record = static_cast<slot_record *>(ap_pcalloc(list_pool, sizeof *record));
  }
  if (record->count == record->capacity) {
    // The old array stays in the pool; it is given up only when the most slots ever doubles.
    int capacity = record->capacity ? 2 * record->capacity : first_capacity;
    char **slots =
        static_cast<char **>(ap_palloc(list_pool, capacity * static_cast<int>(sizeof *slots)));
    if (record->count) memcpy(slots, record->slots, record->count * sizeof *slots);
    record->slots = slots;
    record->capacity = capacity;
  }
  record->slots[record->count++] = slot;
  return record;
}

void list_slot_record(slot_record *record) {
  if (!record || record->entry) return;
  char *entry = static_cast<char *>(ap_palloc(ap_server_config_defines->pool, record_entry_size));
  format_record_entry(entry, entry, record);
  *static_cast<char **>(ap_push_array(ap_server_config_defines)) = entry;
  record->entry = entry;
}
