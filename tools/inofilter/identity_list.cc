// Loading the identity list that filter mode holds back.
#include "identity_list.h"

#include "identity.h"
#include "input.h"

bool load_identity_list(int fd, IdentitySet* set, size_t* skipped) {
  *skipped = 0;
  ReadEnd end = read_lines(fd, [&](const Line& line) {
    IdentityKey key;
    if (!parse_list_line(line.data, line.size, &key)) {
      ++*skipped;
      return true;
    }
    return set->add(key);
  });
  return end == ReadEnd::input_ended && set->seal();
}
