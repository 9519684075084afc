// The module loaded by the stand-in host's library in this process: a site's settings file that is
// no regular file is passed over at each cycle's start in the host's own process, and the sites
// around it are still read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"
#include "standin.h"

namespace {

const std::string kSites = BRISEL_E2E_ROOT "/home/virtual";
const std::string kSettings = kSites + "/site2/info/current/apache";

class SiteSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::scratch_dir();
    // A listing tool with no SSL domains, so the define publisher stays quiet.
    fixture::write_lister(BRISEL_E2E_ROOT, "");
    fixture::write_file(kSites + "/site1/info/current/apache", "jail = 1\n");
    fixture::write_file(kSites + "/site1/fst/.htaccess", "Options All\n");
    standin::clear_prelinked_modules();
    standin::set_error_log_stream(nullptr);
    standin::set_system_log_stream(nullptr);
    standin::clear_logs();
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    std::filesystem::remove_all(BRISEL_E2E_ROOT "/usr/lib/dravolin");
    std::filesystem::remove_all(kSites + "/site1");
    std::filesystem::remove_all(kSites + "/site2");
  }
  std::string dir_;
};

TEST_F(SiteSettingsTest, SettingsFileThatIsNoRegularFileIsPassedOver) {
  const std::string conf = dir_ + "/httpd.conf";
  fixture::write_file(conf, std::string("LoadModule brisel_module ") + BRISEL_E2E_SO + "\n");
  const std::string passed_over = "brisel: cannot read " + kSettings + ": not a regular file";
  for (const fixture::NotRegularFile &c : fixture::not_regular_files) {
    std::filesystem::remove_all(kSites + "/site2");
    std::filesystem::create_directories(kSites + "/site2/info/current");
    c.make(kSettings);
    standin::clear_logs();
    standin::Host host;
    std::string error;
    ASSERT_TRUE(host.start(conf, &error)) << c.kind << ": " << error;
    std::vector<std::string> texts;
    for (const standin::ErrorLogLine &line : standin::error_log_lines()) texts.push_back(line.text);
    // Each of the start's two cycles passes it over once.
    EXPECT_EQ(texts, (std::vector<std::string>{passed_over, "brisel: enabled", passed_over,
                                               "brisel: enabled"}))
        << c.kind;
    // Site 1, read after it, is jailed: its line is rebuilt.
    pool *p = standin::make_pool(nullptr);
    std::vector<standin::Directive> applied;
    ASSERT_TRUE(
        host.read_per_dir_files(host.main_server(), kSites + "/site1/fst", p, &applied, &error))
        << c.kind << ": " << error;
    ASSERT_EQ(applied.size(), 1u) << c.kind;
    EXPECT_EQ(applied[0].text, "Options ExecCGI Includes Indexes SymLinksIfOwnerMatch") << c.kind;
    standin::destroy_pool(p);
    host.stop();
  }
}

}  // namespace
