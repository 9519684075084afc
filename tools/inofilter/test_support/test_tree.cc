// A small tree of files in a fresh temporary directory, for end-to-end tests.
#include "test_tree.h"

#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Takes the result of a call the caller has already made; a nonzero one is recorded as a non-fatal
// failure, so the remaining entries are still attempted.
void make(int result, const std::string& name) {
  if (result != 0) ADD_FAILURE() << "cannot make " << name << ": " << errno;
}

}  // namespace

Tree::Tree() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/inofilter-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << errno;
    // root_ stays empty here, which tells the destructor that there is nothing to remove.
    return;
  }
  root_ = pattern;
  write("a", "a");
  write("b", "b");
  write("cr\r", "cr");
  write("dir/c", "c");
  make(link(path("a").c_str(), path("a_link").c_str()), "a_link");
  // The target is stored as given and resolved from the link's own directory, so "a" means the one
  // in this tree.
  make(symlink("a", path("sym").c_str()), "sym");
  make(symlink("nowhere", path("dangling").c_str()), "dangling");
}

Tree::~Tree() {
  if (!root_.empty()) {
    // FTW_DEPTH visits a directory after its contents, since remove() needs it empty; FTW_PHYS
    // keeps the walk from following symbolic links.
    nftw(
        root_.c_str(), [](const char* name, const struct stat*, int, FTW*) { return remove(name); },
        16, FTW_DEPTH | FTW_PHYS);
  }
}

void Tree::write(const std::string& name, const std::string& content) const {
  // Every directory on the way, however its name is made.
  for (size_t slash = name.find('/'); slash != std::string::npos;
       slash = name.find('/', slash + 1)) {
    std::string directory = path(name.substr(0, slash));
    struct stat info;
    if (lstat(directory.c_str(), &info) != 0) {
      make(mkdir(directory.c_str(), 0755), directory);
    }
  }
  // The loop has already made the directory: "x/y/" gives "x", then "x/y".
  if (!name.empty() && name.back() == '/') return;
  std::ofstream file(path(name), std::ios::binary);
  file << content;
  // Flushing brings out buffered write errors, and a failed open shows here too.
  if (!file.flush()) ADD_FAILURE() << "cannot write " << name;
}

std::string Tree::identity(const std::string& name) const {
  struct stat info;
  // lstat() describes a symbolic link itself, so "sym" differs from "a", while "a_link" shares its
  // identity.
  if (lstat(path(name).c_str(), &info) != 0) {
    ADD_FAILURE() << "no entry " << name;
    return "?";
  }
  return std::to_string(static_cast<unsigned long long>(info.st_dev)) + " " +
         std::to_string(static_cast<unsigned long long>(info.st_ino));
}

std::string Tree::expand(const std::string& text) const {
  std::string result;
  size_t at = 0;
  for (;;) {
    size_t open = text.find('{', at);
    if (open == std::string::npos) break;
    size_t close = text.find('}', open);
    result.append(text, at, open - at);
    // In "x{a}y", open is 1 and close is 3, so the name is "a" and the search resumes at 4.
    result += identity(text.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  result.append(text, at);
  return result;
}
