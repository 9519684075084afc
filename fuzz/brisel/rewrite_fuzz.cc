// Fuzz target: every line of a jailed site's file through rewrite_directive, as the host applies
// it.
#include <string.h>

#include "fuzz_host.h"
#include "module_state.h"
#include "patterns.h"
#include "rewrite.h"
#include "site_names.h"
#include "sites.h"

namespace {

constexpr int kJailedSite = 12;
constexpr size_t kMaxRebuilt = 8191;
const char kJailedFile[] = BRISEL_SITES_DIR "/site12/fst/var/www/html/.htaccess";

// The module as init leaves it: patterns compiled, the site jailed, the rewriter enabled.
void enable_module() {
  static bool enabled = false;
  if (enabled) return;
  enabled = true;
  fuzz::quiet_logs();
  compile_pattern_set(nullptr);
  for (const pattern_slot &slot : pattern_set) {
    fuzz::require(*slot.handle != nullptr, "every pattern compiles", slot.name);
  }
  site_bitmap[kJailedSite >> 3] |= 1u << (kJailedSite & 7);
  module_enabled = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  enable_module();
  fuzz::quiet_logs();
  pool *p = standin::make_pool(nullptr);
  configfile_t file{};
  file.name = kJailedFile;
  cmd_parms parms{};
  parms.config_file = &file;
  parms.pool = p;

  // The host hands the hook each logical line of the file, trimmed, as a C string.
  for (const standin::SourceLine &source : standin::read_lines(fuzz::bytes(data, size))) {
    const char *line = source.text.c_str();
    file.line_number = source.number;
    const char *result = rewrite_directive(&parms, nullptr, line);
    if (result && *result) {
      fuzz::require(strlen(result) <= kMaxRebuilt, "a replacement holds at most 8191 characters");
      fuzz::require(strncmp(result, "Options", 7) == 0, "a replacement starts with Options",
                    result);
    }
    const char *applied = result ? result : line;
    fuzz::require(!fuzz::enables_unrestricted_option(applied),
                  "the applied line enables no All or FollowSymlinks",
                  std::string(line) + "\n  applied: " + applied);
  }
  standin::destroy_pool(p);
  return 0;
}
