// The stand-in host with the shipped module loaded: loading, refusals, restarts.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_support.h"

namespace {

class StandinTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = e2e::scratch_dir(); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The path is the same on every call in a test, so a second configuration takes the first one's
  // place; call it again only once the run using the earlier one is over.
  std::string conf(const std::string &text) {
    std::string path = dir_ + "/httpd.conf";
    e2e::write_file(path, text);
    return path;
  }
  std::string dir_;
};

// A start is two cycles, as in the host: the configuration read, every module removed and
// unloaded, and read again.
TEST_F(StandinTest, LoadsModuleAndLogsEnabledOncePerCycle) {
  std::string path = conf(std::string("LoadModule brisel_module ") + BRISEL_SO +
                          "\nServerName main.example\nAdminPreview Off\n"
                          "<VirtualHost alpha>\nServerName alpha\n</VirtualHost>\n");
  // The plain config command prints the main server, and config alpha the virtual host. The main
  // server's Off must not reach alpha, which has no AdminPreview line of its own and so shows On.
  e2e::Run run = e2e::run_standin("start " + path + "\nconfig alpha\nrestart\nconfig\nstop\n", dir_);
  EXPECT_EQ(run.status, 0);
  // Two groups of four log lines come before "started", one for each cycle of the start, but only
  // one before "restarted", since a restart is a single cycle.
  EXPECT_EQ(run.output,
            "syslog <3> brisel: Venquist exited with code 32512\n"
            "[error] brisel: Venquist exited with code 32512\n"
            "[error] brisel: opendir: No such file or directory\n"
            "[notice] brisel: enabled\n"
            "syslog <3> brisel: Venquist exited with code 32512\n"
            "[error] brisel: Venquist exited with code 32512\n"
            "[error] brisel: opendir: No such file or directory\n"
            "[notice] brisel: enabled\n"
            "started\n"
            "server virtual alpha\n"
            "  ServerName alpha\n"
            "  AdminPreview value: On\n"
            "syslog <3> brisel: Venquist exited with code 32512\n"
            "[error] brisel: Venquist exited with code 32512\n"
            "[error] brisel: opendir: No such file or directory\n"
            "[notice] brisel: enabled\n"
            "restarted\n"
            "server main main.example\n"
            "  LoadModule brisel_module " BRISEL_SO "\n"
            "  ServerName main.example\n"
            "  AdminPreview value: Off\n"
            "stopped\n");
}

// The host knows an added module by the last component of its record's name.
TEST_F(StandinTest, ModuleListRebuiltWithTheModulesShortName) {
  const std::string load = std::string("LoadModule brisel_module ") + BRISEL_SO + "\n";
  std::string path = conf(load + "ClearModuleList\nAddModule mod_dir.c\nAddModule brisel.cc\n"
                                 "AdminPreview Off\n");
  e2e::Run run = e2e::run_standin("start " + path + "\nstatus\nrequest GET /~admin1/\nstop\n", dir_);
  EXPECT_EQ(run.status, 0);
  // ClearModuleList takes the module out of the list without its removal hook and AddModule
  // adds it again: its cycle has begun already, so it publishes once.
  const std::string cycle =
      "syslog <3> brisel: Venquist exited with code 32512\n"
      "[error] brisel: Venquist exited with code 32512\n"
      "[error] brisel: opendir: No such file or directory\n"
      "[notice] brisel: enabled\n";
  // The resident figure differs from run to run, so it is copied out of the output under test:
  // only the line's place and form are checked, not its value.
  EXPECT_EQ(run.output, cycle + cycle +
                            "started\n"
                            "host: running\n"
                            "defines: 1\n"
                            "directory handler: replaced\n"
                            "directory table: read-only\n"
                            "resident: " + e2e::field(run.output, "resident: ") + "\n"
                            "HTTP/1.1 403 Forbidden\n"
                            "Content-Type: text/plain\n"
                            "Content-Length: 14\n"
                            "\n"
                            "403 Forbidden\n"
                            "stopped\n");

  // The same module named by a longer path must not match, as only the last component counts.
  path = conf(load + "ClearModuleList\nAddModule base/services/vh3/apache/brisel.cc\n");
  run = e2e::run_standin("start " + path + "\n", dir_);
  EXPECT_EQ(run.status, 1);
  // AddModule is the third line, after LoadModule and ClearModuleList. The start fails in its
  // first reading, so the tool's failure appears once and "enabled" not at all. The last line
  // comes from unloading a module that ClearModuleList has already taken off the list.
  EXPECT_EQ(run.output, "syslog <3> brisel: Venquist exited with code 32512\n"
                        "[error] brisel: Venquist exited with code 32512\n"
                        "standin: Syntax error on line 3 of " + path +
                            ": Cannot add module via name 'base/services/vh3/apache/brisel.cc': "
                            "not in list of loaded modules\n"
                            "[error] Cannot remove module brisel.cc: not found in module list\n");
}

// A second LoadModule of the same module name, even from another file, is skipped.
TEST_F(StandinTest, SecondLoadOfTheModuleIsSkipped) {
  // A copy under another path shows that the skip goes by the module's name and not by its file.
  const std::string copy = dir_ + "/copy.so";
  std::filesystem::copy_file(BRISEL_SO, copy);
  std::string path = conf(std::string("LoadModule brisel_module ") + BRISEL_SO +
                          "\nLoadModule brisel_module " + copy + "\nAdminPreview Off\n");
  e2e::Run run = e2e::run_standin("start " + path + "\nrestarts 3\nstatus\n"
                                  "request GET /~admin1/\nstop\nstatus\n", dir_);
  EXPECT_EQ(run.status, 0);
  // The order shows the steps of a cycle: the tool runs while the first LoadModule is handled, the
  // second one is then skipped, and the opendir and "enabled" lines follow once the configuration
  // has been read.
  const std::string cycle =
      "syslog <3> brisel: Venquist exited with code 32512\n"
      "[error] brisel: Venquist exited with code 32512\n"
      "[warn] module brisel_module is already loaded, skipping\n"
      "[error] brisel: opendir: No such file or directory\n"
      "[notice] brisel: enabled\n";
  const std::string resident = "resident: " + e2e::field(run.output, "resident: ") + "\n";
  // Five cycles in all: two for the start and one for each of the three restarts. After the stop
  // the directory handler is the host's own again, while the one define stays. The second status
  // has its own resident figure, hence the 2 that picks the second match.
  EXPECT_EQ(run.output, cycle + cycle + "started\n" + cycle + cycle + cycle +
                            "restarted 3 times\n"
                            "host: running\n"
                            "defines: 1\n"
                            "directory handler: replaced\n"
                            "directory table: read-only\n" + resident +
                            "HTTP/1.1 403 Forbidden\n"
                            "Content-Type: text/plain\n"
                            "Content-Length: 14\n"
                            "\n"
                            "403 Forbidden\n"
                            "stopped\n"
                            "host: stopped\n"
                            "defines: 1\n"
                            "directory handler: own\n"
                            "directory table: read-only\n" +
                            "resident: " + e2e::field(run.output, "resident: ", 2) + "\n");
}

TEST_F(StandinTest, RefusesBadAdminPreviewLine) {
  std::string path = conf(std::string("LoadModule brisel_module ") + BRISEL_SO +
                          "\n<Directory /srv>\nAdminPreview Off\n</Directory>\n");
  e2e::Run run = e2e::run_standin("start " + path + "\n", dir_);
  EXPECT_EQ(run.status, 1);
  // The module was loaded before the bad line was reached, so the tool's failure is logged once;
  // the start ends there, without an "enabled" line or a second cycle.
  EXPECT_EQ(run.output,
            "syslog <3> brisel: Venquist exited with code 32512\n"
            "[error] brisel: Venquist exited with code 32512\n"
            "standin: Syntax error on line 3 of " + path +
                ": AdminPreview not allowed here\n");
}

// A module file the host must refuse, and the end of its error message. The text in why follows
// the file name directly, so it begins with a space.
struct BadModule {
  const char *file;
  const char *why;
};

TEST_F(StandinTest, RefusesModulesWithoutTheCookieOrVersion) {
  const BadModule cases[] = {
      {BAD_MAGIC_SO, " is not an extended-API module (its magic is not the EAPI cookie)"},
      {BAD_VERSION_SO, " has version 19990101, not 19990320"},
  };
  // The message is the entire output: the refusal comes at the LoadModule line itself, with no log
  // line before it.
  for (const BadModule &c : cases) {
    std::string path = conf(std::string("LoadModule bad_module ") + c.file + "\n");
    e2e::Run run = e2e::run_standin("start " + path + "\n", dir_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "standin: Syntax error on line 1 of " + path +
                              ": API module structure `bad_module' in file " + c.file + c.why +
                              "\n");
  }
}

}  // namespace
