// The identity list that filter mode holds back: each line's key, and the list loaded into a set.
#include "identity_list.h"

#include "descriptor_io.h"

ListEnd load_identity_list(int fd, IdentitySet* set, uint64_t* skipped) {
  *skipped = 0;
  // The parser keeps no line, so a block of fixed size holds any list.
  static char block[kReadSize];
  ListParser parser;
  auto take = [&](const IdentityKey* key) {
    if (key != nullptr) return set->add(*key);
    ++*skipped;
    return true;
  };
  ssize_t n;
  while ((n = read_some(fd, block, sizeof block)) > 0) {
    if (!parser.feed(block, block + n, take)) return ListEnd::kOutOfMemory;
  }
  if (!set->seal()) return ListEnd::kOutOfMemory;
  return ListEnd::kLoaded;
}
