// Jailed sites in the real host: the outcome of real per-directory files of a jailed and of a free
// site, and site files the host reads at start-up.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "realhost_support.h"

namespace {

// Sites of this suite in the module's fixture tree (other suites use other numbers).
const std::string kJailed = realhost::kSites + "/site301";
const std::string kFree = realhost::kSites + "/site302";

struct JailCase {
  const char *name;      // directory two levels below the site's document root: t/NAME
  const char *htaccess;  // its per-directory file
  const char *jailed;    // outcome in the jailed site
  const char *free;      // outcome in the free site
};

// Outcome: the status of the symbolic link (owned by another user than its target), of the
// directory itself (no index file: a listing where Indexes holds), and of a file, with its content
// type when it is served.
const JailCase kCases[] = {
    {"all", "Options All\n", "link=403 listing=200 file=200 text/plain",
     "link=200 listing=200 file=200 text/plain"},
    {"plus_all", "Options +All\n", "link=403 listing=200 file=200 text/plain",
     "link=200 listing=200 file=200 text/plain"},
    {"follow", "Options FollowSymLinks\n", "link=403 listing=403 file=200 text/plain",
     "link=200 listing=403 file=200 text/plain"},
    {"indexes_follow", "Options Indexes FollowSymLinks\n",
     "link=403 listing=200 file=200 text/plain", "link=200 listing=200 file=200 text/plain"},
    {"bare", "Options\n", "link=403 listing=200 file=200 text/plain",
     "link=403 listing=403 file=200 text/plain"},
    {"force_type", "ForceType perl-script\n", "link=403 listing=403 file=200 text/plain",
     "link=403 listing=403 file=200 perl/handled"},
    {"add_type", "AddType perl-script .txt\n", "link=403 listing=403 file=200 text/plain",
     "link=403 listing=403 file=200 perl/handled"},
    {"set_handler", "SetHandler perl-script\n", "link=403 listing=403 file=200 text/plain",
     "link=403 listing=403 file=200 perl/handled"},
    {"add_handler", "AddHandler perl-script .txt\n", "link=403 listing=403 file=200 text/plain",
     "link=403 listing=403 file=200 perl/handled"},
    {"perl", "PerlSetVar Mode on\n<Perl>\n</Perl>\n", "link=403 listing=403 file=200 text/plain",
     "link=500 listing=500 file=500"},
};

// dir/target.txt, and dir/link.txt: a symbolic link to it (one an earlier run left is kept),
// owned by nobody.
void write_target_and_link(const std::string &dir) {
  realhost::write_file(dir + "/target.txt", "target\n");
  if (!std::filesystem::is_symlink(dir + "/link.txt")) {
    std::filesystem::create_symlink("target.txt", dir + "/link.txt");
  }
  // SymLinksIfOwnerMatch refuses a link whose owner is not its target's.
  const passwd *nobody = getpwnam("nobody");
  ASSERT_EQ(lchown((dir + "/link.txt").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
}

// Written over what an earlier run left: hosts of other suites scan the same site tree meanwhile.
void write_site(const std::string &site, int jail) {
  realhost::write_file(site + "/info/current/apache", "jail = " + std::to_string(jail) + "\n");
  const std::string html = site + "/fst/var/www/html";
  std::vector<std::string> dirs = {html + "/startup", html + "/main_conf"};
  for (const JailCase &c : kCases) {
    dirs.push_back(html + "/t/" + c.name);
    realhost::write_file(dirs.back() + "/.htaccess", c.htaccess);
  }
  for (const std::string &dir : dirs) ASSERT_NO_FATAL_FAILURE(write_target_and_link(dir));
}

class JailTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string perl_script = host_.perl_script_handler();
    write_site(kJailed, 1);
    write_site(kFree, 0);
    // Read at start-up from the jailed site's own tree, so never policed.
    realhost::write_file(kJailed + "/fst/conf/startup.conf",
                         host_.expand("<Directory {root}/home/virtual/site301/fst/var/www/html/"
                                      "startup>\nOptions All\n</Directory>\n"));
    ASSERT_TRUE(host_.start(
        "LoadModule brisel_module {module}\n"
        "<Directory {root}/home/virtual>\nOptions None\nAllowOverride All\n</Directory>\n" +
        perl_script +
        "Alias /jailed {root}/home/virtual/site301/fst/var/www/html\n"
        "Alias /free {root}/home/virtual/site302/fst/var/www/html\n"
        "Include {root}/home/virtual/site301/fst/conf/startup.conf\n"
        "<Directory {root}/home/virtual/site301/fst/var/www/html/main_conf>\n"
        "Options FollowSymLinks Indexes\n</Directory>\n"))
        << host_.stderr_text();
  }
  void TearDown() override { EXPECT_EQ(host_.stop(), 0); }

  std::string outcome(const std::string &dir) {
    realhost::Response file = host_.get(dir + "/target.txt");
    return "link=" + std::to_string(host_.get(dir + "/link.txt").status) +
           " listing=" + std::to_string(host_.get(dir + "/").status) +
           " file=" + std::to_string(file.status) +
           (file.status == 200 ? std::string(" ").append(file.header("Content-Type")) : "");
  }

  realhost::Host host_{testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(JailTest, PerDirectoryLinesOfAJailedSiteArePolicedAndAFreeSitesApplied) {
  for (const JailCase &c : kCases) {
    EXPECT_EQ(outcome(std::string("/jailed/t/") + c.name), c.jailed) << c.name;
    EXPECT_EQ(outcome(std::string("/free/t/") + c.name), c.free) << c.name;
  }
}

TEST_F(JailTest, SiteFilesReadAtStartUpAreApplied) {
  EXPECT_EQ(outcome("/jailed/startup"), "link=200 listing=200 file=200 text/plain");
  EXPECT_EQ(outcome("/jailed/main_conf"), "link=200 listing=200 file=200 text/plain");
  // A restart reads them again, still unpoliced, and the jailed site's own files stay policed.
  ASSERT_TRUE(host_.restart(SIGHUP)) << host_.error_log();
  EXPECT_EQ(outcome("/jailed/startup"), "link=200 listing=200 file=200 text/plain");
  EXPECT_EQ(outcome("/jailed/t/all"), kCases[0].jailed);
}

// A jailed site reached through links from outside its tree: a domain's name for the site in the
// sites directory, and a document root elsewhere that leads into the site. Its lines are policed
// there too; a free site's, reached the same way, apply. Every directory allows links only
// where owners match, so a link that works shows that the .htaccess line FollowSymLinks applied.
TEST(LinkedSites, AJailedSiteReachedThroughLinksIsPoliced) {
  const std::string jailed = realhost::kSites + "/site303";
  const std::string free = realhost::kSites + "/site304";
  realhost::Host host("LinkedSites");
  for (const std::string &site : {jailed, free}) {
    realhost::write_file(site + "/info/current/apache",
                         site == jailed ? "jail = 1\n" : "jail = 0\n");
    const std::string html = site + "/fst/var/www/html";
    realhost::write_file(html + "/.htaccess", "Options FollowSymLinks\n");
    ASSERT_NO_FATAL_FAILURE(write_target_and_link(html));
  }
  for (const char *number : {"303", "304"}) {
    const std::string domain = realhost::kSites + "/dom" + number + ".example";
    if (!std::filesystem::is_symlink(domain)) {
      std::filesystem::create_symlink(std::string("site") + number, domain);
    }
  }
  std::filesystem::create_symlink(jailed + "/fst/var/www/html", host.dir() + "/docroot");
  ASSERT_TRUE(
      host.start("LoadModule brisel_module {module}\n"
                 "<Directory />\nOptions SymLinksIfOwnerMatch\nAllowOverride All\n"
                 "</Directory>\n"
                 "Alias /jailed {root}/home/virtual/site303/fst/var/www/html\n"
                 "Alias /jailed-domain "
                 "{root}/home/virtual/dom303.example/fst/var/www/html\n"
                 "Alias /jailed-docroot {dir}/docroot\n"
                 "Alias /free {root}/home/virtual/site304/fst/var/www/html\n"
                 "Alias /free-domain "
                 "{root}/home/virtual/dom304.example/fst/var/www/html\n"))
      << host.stderr_text();
  const struct {
    const char *path;
    int link;
  } cases[] = {
      {"/jailed", 403}, {"/jailed-domain", 403}, {"/jailed-docroot", 403},
      {"/free", 200},   {"/free-domain", 200},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(host.get(std::string(c.path) + "/link.txt").status, c.link) << c.path;
    EXPECT_EQ(host.get(std::string(c.path) + "/target.txt").body, "target\n") << c.path;
  }
  EXPECT_EQ(host.stop(), 0);
}

}  // namespace
