// Loading the identity list that filter mode holds back.
#ifndef INOFILTER_IDENTITY_LIST_H_
#define INOFILTER_IDENTITY_LIST_H_

#include <cstddef>

#include "identity_set.h"

// Reads the list from fd to its end, adds the key of every line to *set and
// seals it. Lines that give no key are counted in *skipped. Returns false
// when memory runs out.
bool load_identity_list(int fd, IdentitySet* set, size_t* skipped);

#endif  // INOFILTER_IDENTITY_LIST_H_
