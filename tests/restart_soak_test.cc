// Restart soak: the stand-in host's library, in this process, unloads and reloads the module many
// times; nothing may grow.
//
//   restart_soak_test [RESTARTS]   (the build's count by default; prints the figures it checks)
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "fixture.h"
#include "standin.h"

namespace {

const std::string kSites = BRISEL_E2E_ROOT "/home/virtual";
constexpr int kDomains = 500;
// Resident memory is compared from this restart on, once every cache the host keeps is warm.
constexpr long kWarmRestart = 100;

long restarts = BRISEL_SOAK_RESTARTS;

// The resident set size from /proc/self/status, in kB; -1 when it cannot be read.
long resident_kb() {
  FILE *status = fopen("/proc/self/status", "r");
  if (!status) return -1;
  long kb = -1;
  char line[256];
  while (fgets(line, sizeof line, status)) {
    if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
  }
  fclose(status);
  return kb;
}

// Whether the directory module's record, in its first directory entry, holds its own handler.
bool directory_handler_is_own() {
  for (const handler_rec *h = standin::directory_module()->handlers; h && h->handler; ++h) {
    if (strcmp(h->content_type, DIR_MAGIC_TYPE) == 0) {
      return h->handler == standin::directory_module_handler();
    }
  }
  return false;
}

// What the host shows at one point of the soak.
struct Status {
  bool running = false;
  long defines = -1;
  bool own_directory_handler = false;
  long resident_kb = -1;
};

Status status_of(const standin::Host &host) {
  return {host.running(), ap_server_config_defines ? ap_server_config_defines->nelts : -1,
          directory_handler_is_own(), resident_kb()};
}

class RestartSoak : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::scratch_dir();
    std::string domains;
    for (int i = 0; i < kDomains; ++i)
      domains += "-DSSL.site" + std::to_string(i) + ".example.com\n";
    fixture::write_lister(BRISEL_E2E_ROOT, domains);
    // One jailed site, so that every init builds a bitmap from a real settings file.
    fixture::write_file(kSites + "/site12/info/current/apache", "jail = 1\n");
    standin::clear_prelinked_modules();
    standin::add_prelinked_module(standin::directory_module());
    standin::set_error_log_stream(nullptr);
    standin::set_system_log_stream(nullptr);
    standin::clear_logs();
  }
  void TearDown() override {
    standin::clear_prelinked_modules();
    std::filesystem::remove_all(dir_);
    std::filesystem::remove_all(BRISEL_E2E_ROOT "/usr/lib/dravolin");
    std::filesystem::remove_all(kSites + "/site12");
  }
  // The first error-level line logged since the last call, or ""; the lines kept are dropped, so
  // that the soak's memory is the host's and the module's alone.
  static std::string first_error() {
    std::string found;
    for (const standin::ErrorLogLine &line : standin::error_log_lines()) {
      if ((line.level & APLOG_LEVELMASK) <= APLOG_ERR && found.empty()) found = line.text;
    }
    standin::clear_logs();
    return found;
  }
  std::string dir_;
};

TEST_F(RestartSoak, NothingGrowsOverTheRestarts) {
  ASSERT_GT(restarts, kWarmRestart);
  const std::string conf = dir_ + "/httpd.conf";
  fixture::write_file(conf, std::string("LoadModule brisel_module ") + BRISEL_E2E_SO + "\n");
  standin::Host host;
  std::string error;
  ASSERT_TRUE(host.start(conf, &error)) << error;
  EXPECT_EQ(first_error(), "");
  const Status first = status_of(host);
  Status warm;
  for (long i = 1; i <= restarts; ++i) {
    ASSERT_TRUE(host.restart(&error)) << "restart " << i << ": " << error;
    ASSERT_EQ(first_error(), "") << "restart " << i;
    if (i == kWarmRestart) warm = status_of(host);
  }
  const Status last = status_of(host);
  host.stop();
  EXPECT_EQ(first_error(), "");
  const Status stopped = status_of(host);

  auto handler = [](const Status &s) { return s.own_directory_handler ? "own" : "replaced"; };
  printf("restart soak: %ld restarts with %d domains, then a stop\n", restarts, kDomains);
  printf("%-20s %10s %12s %12s %10s\n", "", "cycle 1", "restart 100",
         ("restart " + std::to_string(restarts)).c_str(), "stopped");
  printf("%-20s %10ld %12ld %12ld %10ld\n", "define entries", first.defines, warm.defines,
         last.defines, stopped.defines);
  printf("%-20s %10s %12s %12s %10s\n", "directory handler", handler(first), handler(warm),
         handler(last), handler(stopped));
  printf("%-20s %10ld %12ld %12ld %10ld\n", "resident kB", first.resident_kb, warm.resident_kb,
         last.resident_kb, stopped.resident_kb);
  printf("resident at restart %ld / at restart 100: %.4f (goal within 1%%)\n", restarts,
         static_cast<double>(last.resident_kb) / warm.resident_kb);

  // The marker, one slot per domain and the entry naming the record of the slots, which every
  // later cycle finds and reuses.
  EXPECT_EQ(first.defines, kDomains + 2);
  EXPECT_EQ(last.defines, first.defines);
  EXPECT_EQ(stopped.defines, first.defines);
  EXPECT_TRUE(first.running);
  EXPECT_FALSE(first.own_directory_handler);
  EXPECT_FALSE(last.own_directory_handler);
  EXPECT_FALSE(stopped.running);
  EXPECT_TRUE(stopped.own_directory_handler);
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
