// Restart soak: the stand-in host unloads and reloads the module many times; nothing may grow.
//
//   restart_soak_test [RESTARTS]   (the build's count by default; prints the figures it checks)
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

const std::string kSites = BRISEL_E2E_ROOT "/home/virtual";
constexpr int kDomains = 500;
// Resident memory is compared from this restart on, once every cache the host keeps is warm.
constexpr long kWarmRestart = 100;

long restarts = BRISEL_SOAK_RESTARTS;

// What the host's status command reports at one point of the soak.
struct Status {
  std::string host;
  long defines = -1;
  std::string directory_handler;
  long resident_kb = -1;
};

// Reads every status block of the output, in order.
std::vector<Status> statuses(const std::string &output) {
  std::vector<Status> found;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("host: ", 0) == 0) {
      found.emplace_back();
      found.back().host = line.substr(6);
    } else if (found.empty()) {
      continue;
    } else if (line.rfind("defines: ", 0) == 0) {
      found.back().defines = atol(line.c_str() + 9);
    } else if (line.rfind("directory handler: ", 0) == 0) {
      found.back().directory_handler = line.substr(19);
    } else if (line.rfind("resident: ", 0) == 0) {
      found.back().resident_kb = atol(line.c_str() + 10);
    }
  }
  return found;
}

class RestartSoak : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = e2e::scratch_dir();
    std::string domains;
    for (int i = 0; i < kDomains; ++i) domains += "-DSSL.site" + std::to_string(i) + ".example.com\n";
    fixture::write_lister(BRISEL_E2E_ROOT, domains);
    // One jailed site, so that every init builds a bitmap from a real settings file.
    e2e::write_file(kSites + "/site12/info/current/apache", "jail = 1\n");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    std::filesystem::remove_all(BRISEL_E2E_ROOT "/usr/lib/dravolin");
    std::filesystem::remove_all(kSites + "/site12");
  }
  std::string dir_;
};

TEST_F(RestartSoak, NothingGrowsOverTheRestarts) {
  ASSERT_GT(restarts, kWarmRestart);
  const std::string conf = dir_ + "/httpd.conf";
  e2e::write_file(conf, std::string("LoadModule brisel_module ") + BRISEL_E2E_SO + "\n");
  e2e::Run run = e2e::run_standin(
      "start " + conf + "\nstatus\nrestarts " + std::to_string(kWarmRestart) + "\nstatus\n" +
          "restarts " + std::to_string(restarts - kWarmRestart) + "\nstatus\nstop\nstatus\n",
      dir_);
  // A sanitizer build reports leaks and memory errors on this output, with a status of its own.
  ASSERT_EQ(run.status, 0) << run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000 : 0);
  EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos);
  EXPECT_EQ(run.output.find("[error]"), std::string::npos);
  std::vector<Status> at = statuses(run.output);
  ASSERT_EQ(at.size(), 4u) << run.output.substr(0, 2000);
  const Status &first = at[0], &warm = at[1], &last = at[2], &stopped = at[3];

  printf("restart soak: %ld restarts with %d domains, then a stop\n", restarts, kDomains);
  printf("%-20s %10s %12s %12s %10s\n", "", "cycle 1", "restart 100",
         ("restart " + std::to_string(restarts)).c_str(), "stopped");
  printf("%-20s %10ld %12ld %12ld %10ld\n", "define entries", first.defines, warm.defines,
         last.defines, stopped.defines);
  printf("%-20s %10s %12s %12s %10s\n", "directory handler", first.directory_handler.c_str(),
         warm.directory_handler.c_str(), last.directory_handler.c_str(),
         stopped.directory_handler.c_str());
  printf("%-20s %10ld %12ld %12ld %10ld\n", "resident kB", first.resident_kb, warm.resident_kb,
         last.resident_kb, stopped.resident_kb);
  printf("resident at restart %ld / at restart 100: %.4f (goal within 1%%)\n", restarts,
         static_cast<double>(last.resident_kb) / warm.resident_kb);

  // The marker, one slot per domain and the entry naming the record of the slots, which every
  // later cycle finds and reuses.
  EXPECT_EQ(first.defines, kDomains + 2);
  EXPECT_EQ(last.defines, first.defines);
  EXPECT_EQ(stopped.defines, first.defines);
  EXPECT_EQ(first.directory_handler, "replaced");
  EXPECT_EQ(last.directory_handler, "replaced");
  EXPECT_EQ(stopped.host, "stopped");
  EXPECT_EQ(stopped.directory_handler, "own");
  // Sanitizer runtimes hold freed memory back in quarantine, so only a plain build's figure counts.
#ifndef BRISEL_SANITIZE
  ASSERT_GT(warm.resident_kb, 0);
  EXPECT_LE(last.resident_kb, warm.resident_kb * 101 / 100);
  EXPECT_GE(last.resident_kb, warm.resident_kb * 99 / 100);
#endif
}

}  // namespace

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc > 1) restarts = atol(argv[1]);
  return RUN_ALL_TESTS();
}
