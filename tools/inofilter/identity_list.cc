// Loading the identity list that filter mode holds back.
#include "identity_list.h"

#include "identity.h"
#include "input.h"

ListEnd load_identity_list(int fd, IdentitySet* set, uint64_t* skipped) {
  *skipped = 0;
  ReadEnd end = read_lines(fd, '\n', [&](const Line& line) {
    IdentityKey key;
    if (!parse_list_line(line.data, line.size, &key)) {
      ++*skipped;
      return true;
    }
    return set->add(key);
  });
  if (end == ReadEnd::read_failed) {
    set->clear();
    *skipped = 0;
    return ListEnd::unreadable;
  }
  if (end != ReadEnd::input_ended || !set->seal()) return ListEnd::out_of_memory;
  return ListEnd::loaded;
}
