// The module starting in the real host and leaving it: its two start-up cycles, the syntax check, a
// second LoadModule of it, the module list rebuilt by ClearModuleList and AddModule, and a restart
// without its lines.
#include <gtest/gtest.h>
#include <signal.h>

#include "realhost_support.h"

namespace {

const std::string kLoad = "LoadModule brisel_module {module}\n";

TEST(Startup, TwoCyclesEachEnableTheModuleAndRunTheTool) {
  realhost::Host host("two_cycles");
  host.write("htdocs/index.html", "main page\n");
  ASSERT_TRUE(host.start(kLoad)) << host.stderr_text();
  EXPECT_EQ(host.get("/").body, "main page\n");
  EXPECT_EQ(host.lister_runs(), 2);
  EXPECT_EQ(host.stop(), 0);
  EXPECT_EQ(host.error_log(),
            "[notice] brisel: enabled\n"
            "[notice] brisel: enabled\n"
            "[notice] Apache/1.3.42 (Unix) configured -- resuming normal operations\n"
            "[notice] Accept mutex: sysvsem (Default: sysvsem)\n"
            "[notice] caught SIGTERM, shutting down\n");
  EXPECT_EQ(host.stderr_text(), "");
}

TEST(Startup, SyntaxCheckRunsTheTool) {
  realhost::Host host("syntax_check");
  host.write_conf(kLoad);
  realhost::Run check = realhost::run(host.command("-t"));
  EXPECT_EQ(check.output, "Syntax OK\n");
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(host.lister_runs(), 1);
}

TEST(Startup, SecondLoadOfTheModuleIsSkippedWithTheHostsWarning) {
  realhost::Host host("loaded_twice");
  host.write("htdocs/index.html", "main page\n");
  ASSERT_TRUE(host.start(kLoad + kLoad)) << host.stderr_text();
  EXPECT_EQ(host.get("/").body, "main page\n");
  EXPECT_EQ(host.stop(), 0);
  // The first cycle writes to standard error, the second to the error log.
  const std::string warning = "[warn] module brisel_module is already loaded, skipping\n";
  EXPECT_EQ(realhost::without_time_stamps(host.stderr_text()), warning);
  EXPECT_EQ(host.error_log(),
            "[notice] brisel: enabled\n" + warning +
                "[notice] brisel: enabled\n"
                "[notice] Apache/1.3.42 (Unix) configured -- resuming normal operations\n"
                "[notice] Accept mutex: sysvsem (Default: sysvsem)\n"
                "[notice] caught SIGTERM, shutting down\n");
}

// After ClearModuleList only the modules named by AddModule take part: the module is among them
// under the name it is added with. The host unlinks the modules without removing them, so the
// module publishes once a cycle, as without the list.
TEST(Startup, ClearModuleListThenAddModuleKeepsTheModule) {
  realhost::Host host("module_list");
  host.write("htdocs/index.html", "main page\n");
  host.write("site5/index.html", "site 5\n");
  host.lister("-DSSL.alpha.example\n");
  ASSERT_TRUE(
      host.start(kLoad +
                 "ClearModuleList\n"
                 "AddModule mod_log_config.c mod_mime.c mod_dir.c mod_alias.c mod_so.c brisel.cc\n"
                 "Alias /~admin5 {dir}/site5\nAdminPreview Off\n"))
      << host.stderr_text();
  EXPECT_EQ(host.get("/").body, "main page\n");
  EXPECT_EQ(host.get("/~admin5/").status, 403);
  EXPECT_EQ(realhost::with_record_masked(host.defines(), realhost::kRecordEntry),
            "0 \"tolvi_start_defines\"\n"
            "1 \"SSL.alpha.example\"\n"
            "2 \"tolvi_define_slots:ADDRESS:TAG\"\n");
  EXPECT_EQ(host.stop(), 0);
  EXPECT_EQ(realhost::occurrences(host.error_log(), "[notice] brisel: enabled\n"), 2u);
  EXPECT_EQ(host.lister_runs(), 2);
}

// Its lines removed and a restart: the host serves as it does alone, and the module is unloaded.
TEST(Startup, RestartWithoutTheModulesLinesUnloadsIt) {
  for (int signal : {SIGHUP, SIGUSR1}) {
    realhost::Host host("rollback_" + std::to_string(signal));
    host.write("htdocs/index.html", "main page\n");
    host.write("site5/index.html", "site 5\n");
    const std::string site = "Alias /~admin5 {dir}/site5\n";
    ASSERT_TRUE(host.start(kLoad + site + "<IfModule brisel.cc>\nAdminPreview Off\n</IfModule>\n"))
        << host.stderr_text();
    EXPECT_EQ(host.get("/~admin5/").status, 403);
    EXPECT_NE(host.maps().find(realhost::kModule), std::string::npos);

    host.write_conf(site + "<IfModule brisel.cc>\nAdminPreview Off\n</IfModule>\n");
    ASSERT_TRUE(host.restart(signal)) << host.error_log();
    EXPECT_EQ(host.get("/").body, "main page\n") << signal;
    EXPECT_EQ(host.get("/~admin5/").body, "site 5\n") << signal;
    EXPECT_EQ(host.maps().find(realhost::kModule), std::string::npos) << signal;
    EXPECT_EQ(host.stop(), 0);
    EXPECT_EQ(realhost::occurrences(host.error_log(), "brisel"), 2u) << host.error_log();
  }
}

}  // namespace
