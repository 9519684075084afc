// The record of the module's own define slots, kept in the define list's pool across reloads.
#ifndef BRISEL_SLOT_RECORD_H
#define BRISEL_SLOT_RECORD_H

// The define slots the module allocated, in list order. It lives in the define list's pool, as
// the slots do, and an entry of the list names it, so a copy of the module loaded afresh finds
// it again and knows its 276-byte slots from the entries of others, whatever their text.
// A change of this layout needs a new record_layout in slot_record.cc.
struct slot_record {
  char *entry;  // the list entry that names the record, once it is in the list
  int count;
  int capacity;
  char **slots;
};

// The record that an entry of the define list names, looked for from index from on; null if
// none does. An entry names a record only if its text is exactly the one this process gave it:
// the record's address and a tag keyed with the process's own random bytes, which no
// configuration can know. No entry is read past its terminating NUL, and no address is
// followed before its tag has been checked.
slot_record *find_slot_record(int from);

// Whether entry is one of the slots in record (which may be null). The search begins at *next
// and wraps around; a slot found moves *next behind it, as slots are met in list order.
bool holds_slot(const slot_record *record, const char *entry, int *next);

// Adds slot to record, which is made in the define list's pool when it is null; gives the record.
slot_record *record_slot(slot_record *record, char *slot);

// Appends the entry that names record to the define list, unless record is null or named already.
void list_slot_record(slot_record *record);

#endif
