// A jailed site's files in the real host under names other than the plain one, and a settings
// file that is no regular file, which never holds up the start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "realhost_support.h"

namespace {

using realhost::kSites;

const std::string kSite = kSites + "/site362";
const std::string kSettings = kSites + "/site363/info/current/apache";

// Unpoliced, "</Perl>" makes the host refuse every request under the file with 500.
class SiteFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    realhost::write_file(kSite + "/info/current/apache", "jail = 1\n");
    realhost::write_file(
        kSite + "/fst/.htaccess",
        "Options All\nAddHandler perl-script .pl\n</Perl>\nDirectoryIndex index.html\n");
    realhost::write_file(kSite + "/fst/index.html", "site 362\n");
  }
  void TearDown() override {
    std::filesystem::remove_all(kSite);
    std::filesystem::remove_all(kSites + "/site363");
  }
  realhost::Host host_{testing::UnitTest::GetInstance()->current_test_info()->name()};
};

// Through an alias of the sites folder, a "/./" before the site's folder names its .htaccess
// otherwise than plainly (a "//" the host reads as one slash, and a "/./" in the request's path it
// resolves); its lines are policed all the same.
TEST_F(SiteFilesTest, SiteFileReachedUnderAnotherNameIsPoliced) {
  ASSERT_TRUE(host_.start("LoadModule brisel_module {module}\nAlias /v " + kSites + "\nAlias /w " +
                          kSites + "/.\n"))
      << host_.stderr_text();
  for (const char *target : {"/v/site362/fst/index.html", "/v//site362/fst/index.html",
                             "/w/site362/fst/index.html", "/v/./site362/fst/index.html"}) {
    realhost::Response response = host_.get(target);
    EXPECT_EQ(response.status, 200) << target;
    EXPECT_EQ(response.body, "site 362\n") << target;
  }
  EXPECT_EQ(host_.stop(), 0);
}

// Each of the start's two cycles logs one line for it and goes on; site 362 is still jailed.
TEST_F(SiteFilesTest, SettingsFileThatIsNoRegularFileIsPassedOver) {
  for (const fixture::NotRegularFile &c : fixture::not_regular_files) {
    std::filesystem::remove_all(kSites + "/site363");
    std::filesystem::create_directories(kSites + "/site363/info/current");
    c.make(kSettings);
    realhost::Host host(std::string("settings_") + (c.kind[0] == 'F' ? "fifo" : "link"));
    ASSERT_TRUE(host.start("LoadModule brisel_module {module}\nAlias /site " + kSite + "\n"))
        << c.kind << ": " << host.stderr_text();
    EXPECT_EQ(host.get("/site/fst/index.html").body, "site 362\n") << c.kind;
    EXPECT_EQ(host.stop(), 0) << c.kind;
    EXPECT_EQ(realhost::occurrences(host.error_log(), "[error] brisel: cannot read " + kSettings +
                                                          ": not a regular file\n"),
              2u)
        << c.kind << ": " << host.error_log();
  }
}

}  // namespace
