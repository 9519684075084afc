// The stand-in host with the module: a jailed site's .htaccess applies rebuilt lines, others not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"

namespace {

const std::string kSites = BRISEL_E2E_ROOT "/home/virtual";

// The host numbers a continued line by its first physical line, so the joined Options line is
// expected as 5 and DirectoryIndex as 7. Adding or moving a line here shifts the numbers in both
// tests.
const char kHtaccess[] =
    "Options All +Indexes\n"
    "Options FollowSymLinks\n"
    "AddHandler perl-script .pl\n"
    "SetHandler \"perl-script\"\n"
    "Options Indexes \\\n"
    "  FollowSymLinks\n"
    "DirectoryIndex index.html\n";

class JailTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = e2e::scratch_dir();
    // A listing tool with no SSL domains, so the define publisher stays quiet.
    fixture::write_lister(BRISEL_E2E_ROOT, "");
    for (const char *site : {"site12", "site13"}) {
      e2e::write_file(kSites + "/" + site + "/fst/var/www/html/.htaccess", kHtaccess);
    }
    e2e::write_file(kSites + "/site12/info/current/apache", "jail = 1\n");
    e2e::write_file(kSites + "/site13/info/current/apache", "jail = 0\n");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    std::filesystem::remove_all(BRISEL_E2E_ROOT "/usr/lib/dravolin");
    std::filesystem::remove_all(kSites + "/site12");
    std::filesystem::remove_all(kSites + "/site13");
    // Only the links test makes this link and the srv folder; removing an absent path is no error,
    // so the other test can share this cleanup. The link itself is removed, not the site it leads
    // to.
    std::filesystem::remove(kSites + "/dom.example");
    std::filesystem::remove_all(BRISEL_E2E_ROOT "/srv");
  }
  std::string dir_;
};

TEST_F(JailTest, OnlyTheJailedSiteGetsRebuiltAndDroppedLines) {
  const std::string conf = dir_ + "/httpd.conf";
  e2e::write_file(conf, std::string("LoadModule brisel_module ") + BRISEL_E2E_SO +
                            "\nAccessFileName .htaccess\n");
  const std::string jailed = kSites + "/site12/fst/var/www/html";
  const std::string open = kSites + "/site13/fst/var/www/html";
  e2e::Run run = e2e::run_standin(
      "start " + conf + "\nhtaccess " + jailed + "/index.html\nhtaccess " + open + "\nstop\n", dir_);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            "[notice] brisel: enabled\n"
            "[notice] brisel: enabled\n"
            "started\n"
            "per-directory lines for " + jailed + "/index.html:\n"
            "  " + jailed + "/.htaccess:1: Options ExecCGI Includes Indexes SymLinksIfOwnerMatch +Indexes\n"
            "  " + jailed + "/.htaccess:5: Options  Indexes\n"
            "  " + jailed + "/.htaccess:7: DirectoryIndex index.html\n"
            "per-directory lines for " + open + ":\n"
            "  " + open + "/.htaccess:1: Options All +Indexes\n"
            "  " + open + "/.htaccess:2: Options FollowSymLinks\n"
            "  " + open + "/.htaccess:3: AddHandler perl-script .pl\n"
            "  " + open + "/.htaccess:4: SetHandler \"perl-script\"\n"
            "  " + open + "/.htaccess:5: Options Indexes   FollowSymLinks\n"
            "  " + open + "/.htaccess:7: DirectoryIndex index.html\n"
            "stopped\n");
}

// The jailed site's files reached through links from outside its tree: the domain's name for
// the site, and a document root elsewhere that leads into it.
TEST_F(JailTest, JailedSiteReachedThroughLinksGetsRebuiltLines) {
  // The relative target is resolved from the link's own folder, so the name leads to the
  // neighbouring site12.
  std::filesystem::create_symlink("site12", kSites + "/dom.example");
  std::filesystem::create_directories(BRISEL_E2E_ROOT "/srv");
  std::filesystem::create_symlink(kSites + "/site12/fst/var/www/html",
                                  BRISEL_E2E_ROOT "/srv/docroot");
  const std::string conf = dir_ + "/httpd.conf";
  e2e::write_file(conf, std::string("LoadModule brisel_module ") + BRISEL_E2E_SO + "\n");
  for (const std::string &dir :
       {kSites + "/dom.example/fst/var/www/html", std::string(BRISEL_E2E_ROOT "/srv/docroot")}) {
    e2e::Run run = e2e::run_standin("start " + conf + "\nhtaccess " + dir + "\nstop\n", dir_);
    EXPECT_EQ(run.status, 0);
    // The output keeps the path as it was asked for, although the jail setting is stored under
    // site12.
    EXPECT_EQ(run.output,
              "[notice] brisel: enabled\n"
              "[notice] brisel: enabled\n"
              "started\n"
              "per-directory lines for " + dir + ":\n"
              "  " + dir + "/.htaccess:1: Options ExecCGI Includes Indexes SymLinksIfOwnerMatch +Indexes\n"
              "  " + dir + "/.htaccess:5: Options  Indexes\n"
              "  " + dir + "/.htaccess:7: DirectoryIndex index.html\n"
              "stopped\n");
  }
}

}  // namespace
