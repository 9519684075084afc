// The main loop: the identity of each path on the input, listed or looked up.
#include "paths.h"

#include "entry_identity.h"
#include "identity.h"
#include "input.h"
#include "messages.h"
#include "output.h"

namespace {

// Takes the identity of the entry named by the path in line. A path
// holding a NUL byte names no file: looking up the part before the NUL
// would find some other one.
bool identity_of(Line& line, char separator, EntryIdentity* identity) {
  // A NUL separator ends the name already.
  if (separator == '\0') return identity_of_entry(line.data, identity);
  if (line.holds_nul) return false;
  // The separator after the line makes room for the terminating NUL.
  line.data[line.size] = '\0';
  bool result = identity_of_entry(line.data, identity);
  line.data[line.size] = separator;
  return result;
}

}  // namespace

PathsEnd handle_paths(int in, int out, char separator,
                      const IdentitySet* held_back) {
  IdentityLineWriter lines;
  // A read error ends the input as its end would; the handler stops the
  // reading only when a write fails.
  ReadEnd end = read_lines(in, separator, [&](Line& line) {
    EntryIdentity identity;
    if (!identity_of(line, separator, &identity)) {
      report_no_information(line.data, line.size);
      return true;
    }
    if (held_back == nullptr) {
      char text[IdentityLineWriter::kRoom];
      char* text_end = text + IdentityLineWriter::kRoom;
      char* start = lines.write_before(identity.device, identity.inode, text_end);
      return write_all(out, start, text_end - start);
    }
    if (held_back->contains(key_for_file(identity.device, identity.inode))) return true;
    return write_all(out, line.data, line.size + 1);
  });
  if (end == ReadEnd::out_of_memory) return PathsEnd::out_of_memory;
  if (end == ReadEnd::stopped) return PathsEnd::write_failed;
  return PathsEnd::input_ended;
}
