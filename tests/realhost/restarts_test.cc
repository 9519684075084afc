// Restarts under load in the real host: the host with the module and the host alone, side by side,
// each serving a bounded request loop across 50 graceful and 5 full restarts.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <thread>
#include <vector>

#include "realhost_support.h"

namespace {

constexpr int kClients = 3;
constexpr int kRequestsPerClient = 2000;  // the bound; the loop ends with the restarts
constexpr int kRestarts = 55;             // every eleventh a full restart (SIGHUP), else graceful
constexpr int kFullRestarts = kRestarts / 11;
constexpr int kWarmRestarts = 5;  // resident memory is compared from here on

struct Load {
  std::atomic<int> sent{0};
  std::atomic<int> failed{0};
  long warm_kb = -1;
  long final_kb = -1;
  bool restarted = true;
};

// Clients request until the restarts are over (or their bound is reached) while this thread
// signals the host.
void restarts_under_load(realhost::Host &host, Load &load) {
  std::atomic<bool> done{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] {
      for (int n = 0; n < kRequestsPerClient && !done; ++n) {
        realhost::Response response = host.get("/");
        ++load.sent;
        if (response.status != 200 || response.body != "main page\n") ++load.failed;
      }
    });
  }
  for (int i = 0; i < kRestarts && load.restarted; ++i) {
    if (i == kWarmRestarts) load.warm_kb = host.resident_kb();
    load.restarted = host.restart(i % 11 == 10 ? SIGHUP : SIGUSR1);
  }
  load.final_kb = host.resident_kb();
  done = true;
  for (std::thread &client : clients) client.join();
}

TEST(Restarts, UnderLoadTheModuleCostsNoRequestsMemoryOrDefines) {
  realhost::Host with_module("with_module");
  realhost::Host alone("alone");
  for (realhost::Host *host : {&with_module, &alone}) {
    host->write("htdocs/index.html", "main page\n");
  }
  with_module.lister("-DSSL.alpha.example\n-DSSL.beta.example\n");
  ASSERT_TRUE(
      with_module.start("LoadModule brisel_module {module}\nAdminPreview Off\n"
                        "<IfDefine SSL.alpha.example>\nAlias /alpha {dir}/htdocs\n"
                        "</IfDefine>\n"))
      << with_module.stderr_text();
  ASSERT_TRUE(alone.start("")) << alone.stderr_text();
  const std::string defines = with_module.defines();
  ASSERT_NE(defines.find("\"SSL.beta.example\""), std::string::npos) << defines;

  Load module_load;
  Load alone_load;
  std::thread beside([&] { restarts_under_load(alone, alone_load); });
  restarts_under_load(with_module, module_load);
  beside.join();

  printf(
      "with the module: %d requests, %d failed, parent %ld kB after %d restarts, %ld kB at "
      "the end\nthe host alone:  %d requests, %d failed, parent %ld kB, %ld kB\n",
      module_load.sent.load(), module_load.failed.load(), module_load.warm_kb, kWarmRestarts,
      module_load.final_kb, alone_load.sent.load(), alone_load.failed.load(), alone_load.warm_kb,
      alone_load.final_kb);
  EXPECT_TRUE(module_load.restarted && with_module.alive()) << with_module.error_log();
  EXPECT_TRUE(alone_load.restarted && alone.alive()) << alone.error_log();
  for (realhost::Host *host : {&with_module, &alone}) {
    const std::string log = host->error_log();
    for (const char *crash : {"caught SIGSEGV", "seg fault", "exit signal"}) {
      EXPECT_EQ(log.find(crash), std::string::npos) << crash << " in\n" << log;
    }
  }
  EXPECT_EQ(with_module.defines(), defines);
  EXPECT_EQ(realhost::occurrences(with_module.error_log(), "[notice] brisel: enabled\n"),
            2u + kRestarts);
  EXPECT_EQ(with_module.get("/alpha/").body, "main page\n");
  EXPECT_EQ(with_module.get("/~admin5/").status, 403);
  // Each full restart drops the requests in flight, at most one a client, with or without the
  // module; graceful restarts next to none.
  EXPECT_LE(module_load.failed, alone_load.failed + kClients * kFullRestarts);
  EXPECT_LE(module_load.final_kb - module_load.warm_kb,
            std::max(0L, alone_load.final_kb - alone_load.warm_kb) + 64);
  EXPECT_EQ(with_module.stop(), 0);
  EXPECT_EQ(alone.stop(), 0);
}

}  // namespace
