// The module's copy of the directory module's handler table in the real host, when another module
// takes the table over after it and gives it back only when it is removed itself.
#include <gtest/gtest.h>
#include <signal.h>

#include "realhost_support.h"

namespace {

// Loaded ahead of the module, the other module initialises after it: it finds the module's copy
// in the record, points the record at a table of its own and, when removed, back at the copy,
// which must still be there after the module has been unloaded. /site5 reaches /admin5 through a
// rewrite, so the directory module's redirects name /admin5 and the module's fix-up shows.
const std::string kConf = "LoadModule table_swap_module " REALHOST_TABLE_SWAP
                          "\n"
                          "LoadModule brisel_module {module}\n"
                          "Alias /admin5 {dir}/site5\n"
                          "RewriteEngine On\nRewriteRule ^/site5(.*)$ /admin5$1 [PT]\n"
                          "AdminPreview Off\n";

const char kPointedElsewhere[] =
    "brisel: mod_dir.c no longer dispatches through the module's copy of its handler table; its "
    "directory handler is back in the copy";

TEST(DirectoryTable, CopyOfTheTableOutlivesTheModule) {
  for (int signal : {SIGHUP, SIGUSR1}) {
    realhost::Host host("copy_outlives_" + std::to_string(signal));
    host.write("site5/docs/index.html", "site 5 docs\n");
    ASSERT_TRUE(host.start(kConf)) << host.stderr_text();
    const std::string location = "http://localhost:" + std::to_string(host.port()) + "/site5/docs/";
    for (int restart = 0; restart < 3; ++restart) {
      realhost::Response redirect = host.get("/site5/docs");
      EXPECT_EQ(redirect.status, 301) << signal << " after " << restart << " restarts";
      EXPECT_EQ(redirect.header("Location"), location) << signal << " after " << restart;
      EXPECT_EQ(host.get("/site5/docs/").body, "site 5 docs\n") << signal << " after " << restart;
      EXPECT_EQ(host.get("/admin5/docs/").status, 403) << signal << " after " << restart;
      ASSERT_TRUE(host.restart(signal)) << host.error_log();
    }
    EXPECT_EQ(host.get("/site5/docs").header("Location"), location) << signal;
    // Each cycle ended so far, the start's first and the three restarted, logged that the record
    // is on the other module's table.
    EXPECT_EQ(realhost::occurrences(host.error_log(), kPointedElsewhere), 4u) << signal;
    // The last cycle ends as the host stops, the module unloaded after its log file is closed.
    EXPECT_EQ(host.stop(), 0) << signal << ": " << host.error_log() << host.stderr_text();
    for (const char *crash : {"caught SIGSEGV", "seg fault", "exit signal"}) {
      EXPECT_EQ(host.error_log().find(crash), std::string::npos) << signal;
    }
  }
}

}  // namespace
