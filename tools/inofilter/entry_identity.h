// The device and inode numbers of a directory entry itself, a symbolic link not followed.
#ifndef INOFILTER_ENTRY_IDENTITY_H_
#define INOFILTER_ENTRY_IDENTITY_H_

#include <cstdint>

struct EntryIdentity {
  uint64_t device;  // as lstat's st_dev gives it
  uint64_t inode;
};

// Takes the identity of the entry named by path, a NUL-ended name; false
// when the entry's file information cannot be had.
bool identity_of_entry(const char* path, EntryIdentity* identity);

#endif  // INOFILTER_ENTRY_IDENTITY_H_
