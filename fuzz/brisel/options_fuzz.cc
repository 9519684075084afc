// Fuzz target: the Options rebuild over any text after the word Options, into a full and a short
// block.
#include <string.h>

#include "fuzz_host.h"
#include "options.h"

namespace {

constexpr size_t kShortSize = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string args = fuzz::bytes(data, size);
  static char full[options_line_size];
  char shortened[kShortSize];

  const size_t length = rebuild_options_line(args.c_str(), full, sizeof full);
  fuzz::require(length < sizeof full && strlen(full) == length, "terminated within the block");
  fuzz::require(strncmp(full, "Options", 7) == 0, "starts with Options", full);
  fuzz::require(!fuzz::enables_unrestricted_option(full), "no unsigned or + All/FollowSymlinks",
                full);

  // A smaller block holds a prefix of the same rebuild, all of it when it fits; the site's own
  // words are never cut, so the prefix may stop short of the block's end.
  const size_t short_length = rebuild_options_line(args.c_str(), shortened, sizeof shortened);
  fuzz::require(short_length < sizeof shortened && strlen(shortened) == short_length,
                "terminated within the short block");
  fuzz::require((length < kShortSize ? short_length == length : short_length <= length) &&
                    memcmp(shortened, full, short_length) == 0,
                "the short rebuild is a prefix of the full one", shortened);
  fuzz::require(!fuzz::enables_unrestricted_option(shortened),
                "no unsigned or + All/FollowSymlinks in the short block", shortened);
  return 0;
}
