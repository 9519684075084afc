// The module's start-up warnings in the real host: a failed listing tool in the error log and in
// the syntax check's output, and the notice for a virtual host that answers unknown names and
// lets preview paths pass while the main server refuses them.
#include <gtest/gtest.h>
#include <signal.h>

#include "realhost_support.h"

namespace {

const std::string kLoad = "LoadModule brisel_module {module}\n";

// The tool runs as the host adds the module, before the host opens the error log of the
// configuration it reads: its line goes to the host's standard error, which is the terminal at
// the first reading of a start and during httpd -t, and the error log from then on.
TEST(Warnings, AFailedToolIsInTheErrorLogAndInTheSyntaxChecksOutput) {
  realhost::Host host("tool_failed");
  host.lister("-DSSL.alpha.example\n", 1);
  const std::string failed = "[error] brisel: Venquist exited with code 256\n";
  ASSERT_TRUE(host.start(kLoad)) << host.stderr_text();
  EXPECT_EQ(realhost::without_time_stamps(host.stderr_text()), failed);
  ASSERT_TRUE(host.restart(SIGHUP)) << host.error_log();
  EXPECT_EQ(host.stop(), 0);
  EXPECT_EQ(host.error_log(),
            "[notice] brisel: enabled\n" + failed +
                "[notice] brisel: enabled\n"
                "[notice] Apache/1.3.42 (Unix) configured -- resuming normal operations\n"
                "[notice] Accept mutex: sysvsem (Default: sysvsem)\n"
                "[notice] SIGHUP received.  Attempting to restart\n" +
                failed +
                "[notice] brisel: enabled\n"
                "[notice] Apache/1.3.42 (Unix) configured -- resuming normal operations\n"
                "[notice] Accept mutex: sysvsem (Default: sysvsem)\n"
                "[notice] caught SIGTERM, shutting down\n");
  EXPECT_EQ(host.syslog(),
            "<3> brisel: Venquist exited with code 256\n"
            "<3> brisel: Venquist exited with code 256\n"
            "<3> brisel: Venquist exited with code 256\n");

  realhost::Run check = realhost::run(host.command("-t"));
  EXPECT_EQ(realhost::without_time_stamps(check.output), failed + "Syntax OK\n");
  EXPECT_EQ(check.status, 0);
}

}  // namespace
