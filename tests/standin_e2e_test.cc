// The stand-in host with the shipped module loaded: loading, refusals, restarts.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_support.h"

namespace {

class StandinTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = e2e::scratch_dir(); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string conf(const std::string &text) {
    std::string path = dir_ + "/httpd.conf";
    e2e::write_file(path, text);
    return path;
  }
  std::string dir_;
};

TEST_F(StandinTest, LoadsModuleAndLogsEnabledOncePerCycle) {
  std::string path = conf(std::string("LoadModule brisel_module ") + BRISEL_SO +
                          "\nServerName main.example\nAdminPreview Off\n"
                          "<VirtualHost alpha>\nServerName alpha\n</VirtualHost>\n");
  e2e::Run run = e2e::run_standin("start " + path + "\nconfig alpha\nrestart\nconfig\nstop\n", dir_);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            "syslog <3> brisel: Venquist exited with code 32512\n"
            "[error] brisel: opendir: No such file or directory\n"
            "[notice] brisel: enabled\n"
            "started\n"
            "server virtual alpha\n"
            "  ServerName alpha\n"
            "  AdminPreview value: On\n"
            "syslog <3> brisel: Venquist exited with code 32512\n"
            "[error] brisel: opendir: No such file or directory\n"
            "[notice] brisel: enabled\n"
            "restarted\n"
            "server main main.example\n"
            "  LoadModule brisel_module " BRISEL_SO "\n"
            "  ServerName main.example\n"
            "  AdminPreview value: Off\n"
            "stopped\n");
}

TEST_F(StandinTest, RefusesBadAdminPreviewLine) {
  std::string path = conf(std::string("LoadModule brisel_module ") + BRISEL_SO +
                          "\n<Directory /srv>\nAdminPreview Off\n</Directory>\n");
  e2e::Run run = e2e::run_standin("start " + path + "\n", dir_);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "syslog <3> brisel: Venquist exited with code 32512\n"
            "standin: Syntax error on line 3 of " + path +
                ": AdminPreview not allowed here; usage: AdminPreview On or Off to enable "
                "(default) or disable the ability to preview a domain using a URL similar to "
                "http://<server-name>/[~]admin<n>/...\n");
}

struct BadModule {
  const char *file;
  const char *why;
};

TEST_F(StandinTest, RefusesModulesWithoutTheCookieOrVersion) {
  const BadModule cases[] = {
      {BAD_MAGIC_SO, " is not an extended-API module (its magic is not the EAPI cookie)"},
      {BAD_VERSION_SO, " has version 19990101, not 19990320"},
  };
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
