// The module's start-up warnings in the real host: a failed listing tool in the error log and in
// the syntax check's output, the syntax check's line for a module left out of a rebuilt module
// list, and the notice for a virtual host that answers unknown names and lets preview paths pass
// while the main server refuses them.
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

// After ClearModuleList the module takes part only when an AddModule line names it: without one,
// the syntax check already shows it, in the host's own line, when it unloads the module.
TEST(Warnings, SyntaxCheckShowsTheModuleLeftOutOfARebuiltModuleList) {
  const struct {
    const char *modules;
    std::string output;
  } cases[] = {
      {"mod_so.c mod_log_config.c mod_mime.c brisel.cc", "Syntax OK\n"},
      {"mod_so.c mod_log_config.c mod_mime.c",
       "Syntax OK\n[error] Cannot remove module brisel.cc: not found in module list\n"},
  };
  for (const auto &c : cases) {
    realhost::Host host("module_list_check");
    host.write_conf(kLoad + "ClearModuleList\nAddModule " + c.modules + "\n");
    realhost::Run check = realhost::run(host.command("-t"));
    EXPECT_EQ(realhost::without_time_stamps(check.output), c.output) << c.modules;
    EXPECT_EQ(check.status, 0) << c.modules;
  }
}

// A preview path asked for under a Host name, on one of the host's ports, and the answer.
struct Probe {
  const char *host;
  int port;
  int status;
};

struct CatchAllCase {
  const char *name;
  std::string body;     // after the preview path's alias
  const char *noticed;  // the virtual host the notice names, or null for none
  std::vector<Probe> probes;
};

const std::string kOff = "AdminPreview Off\n";
const std::string kOpenFirst =
    "<VirtualHost {address}>\nServerName open.test\n</VirtualHost>\n"
    "<VirtualHost {address}>\nServerName closed.test\n" +
    kOff + "</VirtualHost>\n";

std::string on_address(std::string text, const std::string &address) {
  for (size_t at; (at = text.find("{address}")) != std::string::npos;) {
    text.replace(at, 9, address);
  }
  return text;
}

const CatchAllCase kCatchAllCases[] = {
    {"first_of_a_name_based_address_left_on",
     kOff + "NameVirtualHost 127.0.0.1:{port}\n" + on_address(kOpenFirst, "127.0.0.1:{port}"),
     "open.test",
     {{"nosuch.test", 0, 200}, {"open.test", 0, 200}, {"closed.test", 0, 403}}},
    {"first_of_a_wildcard_name_based_address_left_on",
     kOff + "NameVirtualHost *:{port}\n" + on_address(kOpenFirst, "*:{port}"),
     "open.test",
     {{"nosuch.test", 0, 200}, {"closed.test", 0, 403}}},
    {"first_of_a_name_based_address_off",
     kOff + "NameVirtualHost 127.0.0.1:{port}\n" +
         on_address("<VirtualHost {address}>\nServerName first.test\n" + kOff + "</VirtualHost>\n" +
                        kOpenFirst,
                    "127.0.0.1:{port}"),
     nullptr,
     {{"nosuch.test", 0, 403}, {"open.test", 0, 200}, {"closed.test", 0, 403}}},
    {"main_server_on",
     "NameVirtualHost 127.0.0.1:{port}\n" + on_address(kOpenFirst, "127.0.0.1:{port}"),
     nullptr,
     {{"nosuch.test", 0, 200}, {"closed.test", 0, 403}}},
    {"address_based_virtual_host_left_on",
     kOff + "Listen 127.0.0.1:{port1}\n<VirtualHost 127.0.0.1:{port1}>\nServerName other.test\n"
            "</VirtualHost>\n",
     nullptr,
     {{"nosuch.test", 0, 403}, {"nosuch.test", 1, 200}}},
};

class CatchAllTest : public testing::TestWithParam<CatchAllCase> {};

// Only a notice is added: which requests are refused stays as each server's own value says.
TEST_P(CatchAllTest, NoticeNamesTheFirstVirtualHostOfANameBasedAddressThatPreviews) {
  const CatchAllCase &c = GetParam();
  realhost::Host host(std::string("catch_all_") + c.name);
  host.write("site350/index.html", "site 350\n");
  const std::string body = kLoad + "Alias /~admin350 {dir}/site350\n" + c.body;
  ASSERT_TRUE(host.start(body)) << host.stderr_text();
  for (const Probe &probe : c.probes) {
    EXPECT_EQ(host.get("/~admin350/", probe.host, probe.port).status, probe.status)
        << probe.host << " on port " << probe.port;
  }
  EXPECT_EQ(host.stop(), 0);
  const std::string log = host.error_log();
  if (!c.noticed) {
    EXPECT_EQ(log.find("AdminPreview is Off"), std::string::npos) << log;
    return;
  }
  // The virtual host is named with the file and line of its section.
  const std::string conf = host.conf(body);
  const std::string section = "<VirtualHost ";
  const size_t line = realhost::occurrences(conf.substr(0, conf.find(section)), "\n") + 1;
  const std::string notice = std::string(
                                 "[notice] brisel: AdminPreview is Off in the main server "
                                 "but On in the virtual host ") +
                             c.noticed + " (" + host.conf_path() + ":" + std::to_string(line) +
                             "), which answers every unknown Host name on its address: "
                             "AdminPreview Off in its section refuses preview paths there too\n";
  // Once in each of a start's two cycles, and no other.
  EXPECT_EQ(realhost::occurrences(log, notice), 2u) << log;
  EXPECT_EQ(realhost::occurrences(log, "AdminPreview is Off"), 2u) << log;
}

INSTANTIATE_TEST_SUITE_P(Warnings, CatchAllTest, testing::ValuesIn(kCatchAllCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
