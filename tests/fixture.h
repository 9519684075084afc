// Fixture files for tests: scratch trees, and the listing tool the module runs under its root.
#ifndef TESTS_FIXTURE_H
#define TESTS_FIXTURE_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fixture {

inline void write_file(const std::string &path, const std::string &content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string scratch_dir() {
  char name[] = "/tmp/brisel-test-XXXXXX";
  return mkdtemp(name) ? name : "";
}

// Where a module build whose fixed paths lie under root runs its listing tool.
inline std::string lister_path(const std::string &root) {
  return root + "/usr/lib/dravolin/virtualhosting/Venquist";
}

// The listing tool as the tests run it: it insists on its one argument, writes to standard error
// (which the module discards), prints output and exits with code.
inline void write_lister(const std::string &root, const std::string &output, int code = 0) {
  const std::string path = lister_path(root);
  write_file(path,
             "#!/bin/sh\n"
             "[ \"$1\" = -q ] || exit 64\n"
             "echo 'standard error is not read' >&2\n"
             "cat \"$0.out\"\n"
             "exit " + std::to_string(code) + "\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  write_file(path + ".out", output);
}

}  // namespace fixture

#endif
