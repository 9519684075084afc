// Fixture files for tests: scratch trees, the listing tool the module runs under its root, and
// commands run and their output searched.
#ifndef TESTS_FIXTURE_H
#define TESTS_FIXTURE_H

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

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
             "exit " +
                 std::to_string(code) + "\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  write_file(path + ".out", output);
}

// Ways a site's settings file can be there and be no regular file: each makes one at path.
struct NotRegularFile {
  const char *kind;
  void (*make)(const std::string &path);
};
inline const NotRegularFile not_regular_files[] = {
    {"FIFO", [](const std::string &path) { mkfifo(path.c_str(), 0600); }},
    {"link to /dev/zero",
     [](const std::string &path) { std::filesystem::create_symlink("/dev/zero", path); }},
};

// All a pipe gives until its end.
inline std::string read_all(FILE *pipe) {
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  return out;
}

struct Run {
  std::string output;  // standard output and standard error, in the order written
  int status = -1;     // exit status, or -1 when the command did not exit normally
};

// A command run through the shell, its standard error into the same pipe as its output.
inline Run run(const std::string &command) {
  Run result;
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  result.output = read_all(pipe);
  int status = pclose(pipe);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// Occurrences of part in text, overlapping ones included.
inline size_t occurrences(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// text with the address and tag after each occurrence of prefix (the name of the module's slot
// record, or that name with the quote that opens a define list's entry), which no test can know
// beforehand, as ADDRESS:TAG once their form has been checked.
inline std::string with_record_masked(std::string text,
                                      const std::string &prefix = "tolvi_define_slots:") {
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    const size_t start = at + prefix.size();
    const std::string value = text.substr(start, 8 + 1 + 16);
    if (value.size() == 25 && value[8] == ':' &&
        value.find_first_not_of("0123456789abcdef:") == std::string::npos &&
        text.compare(start + 25, 2, "\"\n") == 0) {
      text.replace(start, 25, "ADDRESS:TAG");
    }
  }
  return text;
}

}  // namespace fixture

#endif
