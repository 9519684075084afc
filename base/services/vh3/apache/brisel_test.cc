// Tests of the module's frame: the AdminPreview setting and the once-per-cycle hooks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "module_state.h"
#include "test_support.h"

namespace {

using brisel_test::error_log_count;
using brisel_test::module_host;

// The expected values are read after start-up; the main server's comes first, then those of the
// two virtual hosts the test appends.
struct preview_case {
  const char *name;
  const char *config;
  int main_value;
  int alpha_value;
  int beta_value;
};

// Each name becomes part of a test name, where GoogleTest accepts only letters, digits and
// underscores, and no two may be equal.
const preview_case preview_cases[] = {
    {"absent", "", 1, 1, 1},
    {"off_in_main_only", "AdminPreview Off\n", 0, 1, 1},
    {"off_in_one_vhost", "<VirtualHost alpha>\nAdminPreview Off\n</VirtualHost>\n", 1, 0, 1},
    {"vhost_inside_ifdefine",
     "<IfDefine !NOT.SET>\n<VirtualHost alpha>\nAdminPreview Off\n</VirtualHost>\n</IfDefine>\n", 1,
     0, 1},
    {"later_line_wins_off", "AdminPreview On\nAdminPreview off\n", 0, 1, 1},
    {"later_line_wins_on",
     "<VirtualHost beta>\nAdminPreview Off\nAdminPreview ON\n</VirtualHost>\n", 1, 1, 1},
    {"words_after_the_first_ignored", "AdminPreview Off On\n", 0, 1, 1},
};

class AdminPreviewTest : public testing::TestWithParam<preview_case> {};

// For off_in_main_only the directive writes 0 into the main server's record. The alpha section has
// no line of the module, so the init hook gives it a fresh record, which starts at 1; without that
// step it would read the main server's 0.
TEST_P(AdminPreviewTest, EachServerKeepsItsOwnValue) {
  const preview_case &c = GetParam();
  module_host host;
  std::string error;
  // The case's text stands in front of the sections, so a bare AdminPreview line belongs to the
  // main server and not to a virtual host.
  std::string config = std::string(c.config) +
                       "<VirtualHost alpha>\nServerName alpha\n</VirtualHost>\n"
                       "<VirtualHost beta>\nServerName beta\n</VirtualHost>\n";
  ASSERT_TRUE(host.start(config, &error)) << error;
  EXPECT_EQ(brisel_config_of(host.host().main_server()->rec)->admin_preview, c.main_value);
  EXPECT_EQ(brisel_config_of(host.host().find_server("alpha")->rec)->admin_preview, c.alpha_value);
  EXPECT_EQ(brisel_config_of(host.host().find_server("beta")->rec)->admin_preview, c.beta_value);
}

INSTANTIATE_TEST_SUITE_P(Frame, AdminPreviewTest, testing::ValuesIn(preview_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Only the part of the message behind the file and line is kept here; the test builds the front
// part from the path the host used.
struct refusal_case {
  const char *name;
  const char *config;
  const char *message;
};

// The host checks a flag's argument itself and never shows the directive's usage text.
const refusal_case refusals[] = {
    {"wrong_argument", "ServerName x\nAdminPreview maybe\n", "AdminPreview must be On or Off"},
    {"no_argument", "ServerName x\nAdminPreview\n", "AdminPreview must be On or Off"},
    {"directory_section", "<Directory /x>\nAdminPreview Off\n</Directory>\n",
     "AdminPreview not allowed here"},
};

class RefusalTest : public testing::TestWithParam<refusal_case> {};

TEST_P(RefusalTest, HostRefusesTheLineWithFileAndLine) {
  const refusal_case &c = GetParam();
  module_host host;
  std::string error;
  ASSERT_FALSE(host.start(c.config, &error));
  EXPECT_EQ(error, "Syntax error on line 2 of " + host.config_path() + ": " + c.message);
}

INSTANTIATE_TEST_SUITE_P(Frame, RefusalTest, testing::ValuesIn(refusals),
                         [](const auto &info) { return std::string(info.param.name); });

// RSRC_CONF in the command table confines the directive to the server configuration. The file's
// first line is valid and already applied when the second is refused, so exactly one directive is
// in the list.
TEST(FrameTest, PerDirectoryFileMayNotSetAdminPreview) {
  module_host host;
  std::string error;
  ASSERT_TRUE(host.start("", &error)) << error;
  brisel_test::write_file(host.dir() + "/docs/.htaccess", "Options None\nAdminPreview Off\n");
  pool *p = standin::make_pool(nullptr);
  std::vector<standin::Directive> applied;
  EXPECT_FALSE(host.host().read_per_dir_files(host.host().main_server(), host.dir() + "/docs", p,
                                              &applied, &error));
  EXPECT_EQ(error, "Syntax error on line 2 of " + host.dir() +
                       "/docs/.htaccess: " + "AdminPreview not allowed here");
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].text, "Options None");
  standin::destroy_pool(p);
}

// The record carries the values the host checks and the source file name the build records; the
// host shortens the name when it adds the module, the error log keeps it whole.
TEST(FrameTest, RecordAsTheHostReadsIt) {
  EXPECT_EQ(brisel_module.version, 19990320);
  EXPECT_EQ(brisel_module.minor_version, 11);
  EXPECT_EQ(brisel_module.magic, 0x45415049UL);
  module_host host;
  std::string error;
  ASSERT_TRUE(host.start("", &error)) << error;
  EXPECT_STREQ(brisel_module.name, "brisel.cc");
  // Calling back() on an empty list would be undefined, so the test ends here if nothing was
  // logged.
  ASSERT_FALSE(standin::error_log_lines().empty());
  EXPECT_EQ(standin::error_log_lines().back().file, "base/services/vh3/apache/brisel.cc");
}

// Calls the hooks straight through the module record, without a host, so that a test can leave
// out, repeat or reorder them.
class LifecycleTest : public testing::Test {
 protected:
  void SetUp() override {
    standin::set_error_log_stream(nullptr);
    standin::set_system_log_stream(nullptr);
    standin::clear_logs();
    unsetenv("ZAZAZIVI_DEFINES_DEBUG");
    // The zeroed record has a null next, so the walks over virtual hosts in the init hook find
    // none.
    server_ = static_cast<server_rec *>(ap_pcalloc(pool_, sizeof(server_rec)));
  }
  // The pool goes last: after an init, log_server points to a record that was allocated from it.
  void TearDown() override {
    brisel_test::end_module_cycle();
    standin::destroy_pool(pool_);
  }
  void add() { brisel_module.add_module(&brisel_module); }
  void init() { brisel_module.init(server_, pool_); }
  void remove() { brisel_module.remove_module(&brisel_module); }

  pool *pool_ = standin::make_pool(nullptr);
  server_rec *server_ = nullptr;
};

// The second init returns at the module_enabled check, before it compiles, builds or logs
// anything.
TEST_F(LifecycleTest, InitTwiceLogsAndBuildsOnce) {
  add();
  init();
  init();
  EXPECT_EQ(error_log_count("brisel: enabled"), 1);
  EXPECT_EQ(module_enabled, 1);
  const auto &line = standin::error_log_lines().back();
  EXPECT_EQ(line.level, APLOG_NOTICE | APLOG_NOERRNO);
  EXPECT_EQ(line.server, server_);
  EXPECT_EQ(line.file, "base/services/vh3/apache/brisel.cc");
}

// Each half of the removal hook has its own flag. The test covers defines without init, nothing at
// all, and init without defines.
TEST_F(LifecycleTest, RemoveUndoesOnlyWhatRan) {
  add();
  remove();
  EXPECT_EQ(defines_published, 0);
  EXPECT_EQ(module_enabled, 0);
  remove();
  EXPECT_EQ(defines_published, 0);
  init();
  remove();
  EXPECT_EQ(module_enabled, 0);
}

// The hook ignores which module it is called for and goes by defines_published alone.
TEST_F(LifecycleTest, AddForSeveralModulesRunsOnce) {
  module other{};
  add();
  EXPECT_EQ(defines_published, 1);
  const size_t lines_after_first = standin::system_log_lines().size();
  const int defines_after_first = ap_server_config_defines->nelts;
  // Set only now, so that debug_logging would turn 1 if the second call got past the flag check.
  setenv("ZAZAZIVI_DEFINES_DEBUG", "", 1);
  brisel_module.add_module(&other);
  EXPECT_EQ(debug_logging, 0) << "a later add_module of the cycle must not look at the variable";
  EXPECT_EQ(standin::system_log_lines().size(), lines_after_first) << "the publisher ran again";
  EXPECT_EQ(ap_server_config_defines->nelts, defines_after_first);
}

// The hook tests only whether the variable exists, so an empty value counts. Nothing in the add or
// removal hook sets debug_logging back to 0, which keeps it on in the next cycle.
TEST_F(LifecycleTest, DebugVariableSetEmptyStaysOnAfterUnset) {
  setenv("ZAZAZIVI_DEFINES_DEBUG", "", 1);
  add();
  EXPECT_EQ(debug_logging, 1);
  remove();
  unsetenv("ZAZAZIVI_DEFINES_DEBUG");
  add();
  EXPECT_EQ(debug_logging, 1);
}

// Removal clears both flags, so the second add and init run in full and log a second enabled line.
TEST_F(LifecycleTest, SecondCycleRedoesEverything) {
  add();
  init();
  remove();
  EXPECT_EQ(module_enabled, 0);
  EXPECT_EQ(defines_published, 0);
  add();
  init();
  EXPECT_EQ(defines_published, 1);
  EXPECT_EQ(module_enabled, 1);
  EXPECT_EQ(error_log_count("brisel: enabled"), 2);
}

}  // namespace
