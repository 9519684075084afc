// The stand-in host with the module: a jailed site's files are known by the name the host opens,
// and a settings file that is no regular file never holds up the start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"

namespace {

const std::string kSites = BRISEL_E2E_ROOT "/home/virtual";

// Site 1's .htaccess as the host applies it, read under the name file.
std::string policed_lines(const std::string &file) {
  return "  " + file + ":1: Options ExecCGI Includes Indexes SymLinksIfOwnerMatch\n"
         "  " + file + ":4: DirectoryIndex index.html\n";
}

class SiteFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = e2e::scratch_dir();
    // A listing tool with no SSL domains, so the define publisher stays quiet.
    fixture::write_lister(BRISEL_E2E_ROOT, "");
    e2e::write_file(kSites + "/site1/info/current/apache", "jail = 1\n");
    e2e::write_file(kSites + "/site1/fst/.htaccess",
                    "Options All\n"
                    "AddHandler perl-script .pl\n"
                    "</Perl>\n"
                    "DirectoryIndex index.html\n");
    e2e::write_file(kSites + "/site1/fst/index.html", "site 1\n");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    std::filesystem::remove_all(BRISEL_E2E_ROOT "/usr/lib/dravolin");
    std::filesystem::remove_all(kSites + "/site1");
    std::filesystem::remove_all(kSites + "/site2");
  }
  std::string config(const std::string &lines) const {
    const std::string conf = dir_ + "/httpd.conf";
    e2e::write_file(conf, std::string("LoadModule brisel_module ") + BRISEL_E2E_SO +
                              "\nAccessFileName .htaccess\n" + lines);
    return conf;
  }
  std::string dir_;
};

// Through an alias of the sites directory, a request with "//" or "/./" before the site's
// directory reads site 1's .htaccess under a name other than the plain one: its lines are
// policed all the same, so the request is served (unpoliced, "</Perl>" would refuse it).
TEST_F(SiteFilesTest, SiteFileReachedThroughAnOtherNameIsPoliced) {
  const std::string conf = config("Alias /v " + kSites + "\nAlias /w " + kSites + "/.\n");
  const std::string served =
      "HTTP/1.1 200 OK\nContent-Type: text/html\nContent-Length: 7\n\nsite 1\n";
  const struct {
    std::string script;  // a request, or the per-directory files of a path
    std::string output;
  } cases[] = {
      {"request GET /v//site1/fst/index.html", served},
      {"request GET /w/site1/fst/index.html", served},
      {"htaccess " + kSites + "//site1/fst/index.html",
       "per-directory lines for " + kSites + "//site1/fst/index.html:\n" +
           policed_lines(kSites + "/site1/fst/.htaccess")},
      {"htaccess " + kSites + "/./site1/fst/index.html",
       "per-directory lines for " + kSites + "/./site1/fst/index.html:\n" +
           policed_lines(kSites + "/./site1/fst/.htaccess")},
  };
  for (const auto &c : cases) {
    e2e::Run run = e2e::run_standin("start " + conf + "\n" + c.script + "\nstop\n", dir_, 30);
    EXPECT_EQ(run.status, 0) << c.script;
    EXPECT_EQ(run.output, "[notice] brisel: enabled\n[notice] brisel: enabled\nstarted\n" +
                              c.output + "stopped\n")
        << c.script;
  }
}

// Site 2's settings file is a FIFO or a link to /dev/zero: each of the start's two cycles logs
// one line for it and goes on, and site 1 is still read and jailed.
TEST_F(SiteFilesTest, SettingsFileThatIsNoRegularFileIsPassedOver) {
  const std::string settings = kSites + "/site2/info/current/apache";
  const std::string conf = config("");
  const struct {
    const char *kind;
    void (*make)(const std::string &path);
  } cases[] = {
      {"FIFO", [](const std::string &path) { mkfifo(path.c_str(), 0600); }},
      {"link to /dev/zero",
       [](const std::string &path) { std::filesystem::create_symlink("/dev/zero", path); }},
  };
  const std::string passed_over =
      "[error] brisel: cannot read " + settings + ": not a regular file\n";
  for (const auto &c : cases) {
    std::filesystem::remove_all(kSites + "/site2");
    std::filesystem::create_directories(kSites + "/site2/info/current");
    c.make(settings);
    e2e::Run run = e2e::run_standin(
        "start " + conf + "\nhtaccess " + kSites + "/site1/fst/index.html\nstop\n", dir_, 30);
    EXPECT_EQ(run.status, 0) << c.kind;
    EXPECT_EQ(run.output,
              passed_over + "[notice] brisel: enabled\n" + passed_over +
                  "[notice] brisel: enabled\nstarted\n"
                  "per-directory lines for " + kSites + "/site1/fst/index.html:\n" +
                  policed_lines(kSites + "/site1/fst/.htaccess") + "stopped\n")
        << c.kind;
  }
}

}  // namespace
