// Writes a jailed site's configuration file as the module hands its lines to the host: each line
// kept, replaced or dropped (an empty line), so that a host reading the copy without the module
// parses what it parses with the module on the file itself.
// usage: policed_copy < FILE > COPY
#include <iostream>
#include <iterator>
#include <string>

#include "patterns.h"
#include "rewrite.h"
#include "standin.h"

int main() {
  standin::set_error_log_stream(nullptr);
  standin::set_system_log_stream(nullptr);
  compile_pattern_set(nullptr);
  for (const pattern_slot &slot : pattern_set) {
    if (!*slot.handle) {
      std::cerr << "policed_copy: " << slot.name << " does not compile\n";
      return 1;
    }
  }
  const std::string content{std::istreambuf_iterator<char>(std::cin), {}};
  pool *p = standin::make_pool(nullptr);
  // Lines as the host reads them, one a line of the copy.
  for (const standin::SourceLine &source : standin::read_lines(content)) {
    const char *policed = police_jailed_line(p, source.text.c_str());
    std::cout << (policed ? policed : source.text) << '\n';
  }
  standin::destroy_pool(p);
  release_pattern_set();
  return std::cout.flush() ? 0 : 1;
}
