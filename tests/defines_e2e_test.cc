// The stand-in host with the test build of the module: the SSL define list over many restarts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"

namespace {

const std::string kSitesDir = BRISEL_E2E_ROOT "/home/virtual";
const std::string kRecordPrefix = "tolvi_define_slots:";

using fixture::with_record_masked;

class DefinesE2eTest : public testing::Test {
 protected:
  // A site tree without sites keeps the module's init quiet: the output is the defines' alone.
  void SetUp() override {
    dir_ = e2e::scratch_dir();
    std::filesystem::create_directories(kSitesDir);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    std::filesystem::remove_all(BRISEL_E2E_ROOT "/usr/lib/dravolin");
  }
  void write_tool(const std::string &output, int code) {
    fixture::write_lister(BRISEL_E2E_ROOT, output, code);
  }
  std::string conf(const std::string &text) {
    std::string path = dir_ + "/httpd.conf";
    e2e::write_file(path, std::string("LoadModule brisel_module ") + BRISEL_E2E_SO + "\n" + text);
    return path;
  }
  std::string dir_;
};

// The module is unloaded and loaded again at every restart; each copy finds the record of the
// slots, so the list must not grow, the record included.
TEST_F(DefinesE2eTest, ListKeepsItsLengthOverAThousandRestarts) {
  write_tool("-DSSL.alpha.example\n-DSSL.beta.example\n", 0);
  std::string path = conf("");
  std::string script = "start " + path + "\nrestart\ndefines\n";
  for (int i = 1; i < 1000; ++i) script += "restart\n";
  script += "defines\nstop\n";
  e2e::Run run = e2e::run_standin(script, dir_);
  EXPECT_EQ(run.status, 0);
  const std::string head =
      "defines: 4\n"
      "0 \"tolvi_start_defines\"\n"
      "1 \"SSL.alpha.example\"\n"
      "2 \"SSL.beta.example\"\n"
      "3 \"" + kRecordPrefix;
  size_t first = run.output.find(head);
  ASSERT_NE(first, std::string::npos) << run.output.substr(0, 2000);
  const size_t end = run.output.find('\n', first + head.size()) + 1;
  const std::string list = run.output.substr(first, end - first);
  EXPECT_NE(with_record_masked(list), list) << "the record's entry has its form";
  EXPECT_NE(run.output.find(list, first + list.size()), std::string::npos);
  EXPECT_EQ(run.output.find("defines: 5"), std::string::npos);
}

// ClearModuleList without AddModule drops the module from the host's list unheard: it is never
// enabled and never removed, yet each fresh copy publishes. Each takes back the names the copy
// before it left, so a domain no longer listed goes and the list keeps its length.
TEST_F(DefinesE2eTest, ModuleDroppedFromTheListWithdrawsItsOldNames) {
  // The first two runs (the two cycles of the start) list beta and alpha, the later ones alpha.
  const std::string tool = fixture::lister_path(BRISEL_E2E_ROOT);
  e2e::write_file(tool,
                  "#!/bin/sh\n"
                  "n=$(cat \"$0.count\" 2>/dev/null || echo 0)\n"
                  "echo $((n + 1)) >\"$0.count\"\n"
                  "[ \"$n\" -lt 2 ] && echo -DSSL.beta.example\n"
                  "echo -DSSL.alpha.example\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  std::string path = conf("<IfDefine SSL.beta.example>\nServerAdmin beta@example\n</IfDefine>\n"
                          "ClearModuleList\n");
  e2e::Run run = e2e::run_standin(
      "start " + path + "\ndefines\nrestart\ndefines\nrestart\nrestart\nconfig\ndefines\nstop\n",
      dir_);
  EXPECT_EQ(run.status, 0);
  const std::string after_restarts =
      "defines: 4\n"
      "0 \"tolvi_start_defines\"\n"
      "1 \"SSL.alpha.example\"\n"
      "2 \"tolvi_alloc_define\"\n"
      "3 \"tolvi_define_slots:ADDRESS:TAG\"\n";
  // Each unloading of the module, as the host logs it.
  const std::string unloaded = "[error] Cannot remove module brisel.cc: not found in module list\n";
  EXPECT_EQ(with_record_masked(run.output),
            unloaded +
                "started\n"
                "defines: 4\n"
                "0 \"tolvi_start_defines\"\n"
                "1 \"SSL.beta.example\"\n"
                "2 \"SSL.alpha.example\"\n"
                "3 \"tolvi_define_slots:ADDRESS:TAG\"\n" +
                unloaded + "restarted\n" + after_restarts + unloaded + "restarted\n" + unloaded +
                "restarted\n"
                "server main localhost\n"
                "  LoadModule brisel_module " BRISEL_E2E_SO "\n"
                "  ClearModuleList\n" +
                after_restarts + unloaded + "stopped\n");
}

}  // namespace
