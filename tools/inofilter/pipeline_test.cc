// The backup pipeline end to end: find, the program and cpio, over a site holding a crafted name.
#include <ftw.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "test_support/test_tree.h"

namespace {

// The regular files under root, by their names below it, sorted.
std::vector<std::string> files_under(const std::string& root) {
  static std::vector<std::string>* found;
  static size_t prefix;
  std::vector<std::string> files;
  found = &files;
  prefix = root.size() + 1;
  nftw(
      root.c_str(),
      [](const char* name, const struct stat*, int type, FTW*) {
        if (type == FTW_F) found->push_back(std::string(name).substr(prefix));
        return 0;
      },
      16, FTW_PHYS);
  std::sort(files.begin(), files.end());
  return files;
}

std::string content_of(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

struct PipelineCase {
  const char* name;
  const char* pipeline;  // run in the tree, writing backup.cpio
  std::vector<std::string> archived;
};

void PrintTo(const PipelineCase& c, std::ostream* out) { *out << c.name; }

class BackupPipeline : public testing::TestWithParam<PipelineCase> {};

// The site owner made a directory whose name is "x", a newline and "etc",
// holding a file "shadow". Split at newlines, its path gives the line
// "etc/shadow": relative to where the backup runs, the server's own file
// (a site's absolute path would give "/etc/shadow" in the same way).
TEST_P(BackupPipeline, ArchivesTheSiteFilesAndNothingElse) {
  const PipelineCase& c = GetParam();
  Tree tree;
  tree.write("etc/shadow", "the server's secret\n");
  tree.write("site/a", "a\n");
  tree.write("site/saved", "saved already\n");
  tree.write("site/x\netc/shadow", "the site's own\n");
  tree.write("saved.ids", tree.expand("{site/saved}\n"));
  tree.write("restored/", "");
  std::string command = "cd '" + tree.root() + "' && " + c.pipeline +
                        " && cd restored && cpio -idm --quiet < ../backup.cpio";
  ASSERT_EQ(system(command.c_str()), 0) << command;
  std::vector<std::string> restored = files_under(tree.path("restored"));
  EXPECT_EQ(restored, c.archived);
  for (const std::string& name : restored) {
    EXPECT_EQ(content_of(tree.path("restored/" + name)), content_of(tree.path(name))) << name;
  }
}

#define INOFILTER "'" INOFILTER_PROGRAM "'"

INSTANTIATE_TEST_SUITE_P(Forms, BackupPipeline,
                         testing::ValuesIn(std::vector<PipelineCase>{
                             // What the line form lets through, so that the fixture is known to
                             // attack: the server's file instead of the site's.
                             {"Lines",
                              "find site -type f | " INOFILTER
                              " -f saved.ids 2>/dev/null | cpio -o -H newc --quiet > backup.cpio",
                              {"etc/shadow", "site/a"}},
                             {"NulSeparated",
                              "find site -type f -print0 | " INOFILTER
                              " -0 -f saved.ids | cpio -o -0 -H newc --quiet > backup.cpio",
                              {"site/a", "site/x\netc/shadow"}},
                         }),
                         [](const testing::TestParamInfo<PipelineCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
