// Loading the identity list that filter mode holds back.
#ifndef INOFILTER_IDENTITY_LIST_H_
#define INOFILTER_IDENTITY_LIST_H_

#include <cstdint>

#include "identity_set.h"

enum class ListEnd { loaded, out_of_memory };

// Reads the list from fd to its end, adds the key of every line to *set and
// seals it. Lines that give no key are counted in *skipped. A read that
// fails ends the list as its end would: the keys of the lines before it
// stand, and the bytes after the last newline form no line.
ListEnd load_identity_list(int fd, IdentitySet* set, uint64_t* skipped);

#endif  // INOFILTER_IDENTITY_LIST_H_
