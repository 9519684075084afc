// The SSL domain defines in the real host: sections they open, the command line's own defines,
// the listing tool's exit status, and the list over restarts.
#include <gtest/gtest.h>
#include <signal.h>

#include "realhost_support.h"

namespace {

// Each listed domain opens an alias to a directory of its own; /keep is opened by a define of the
// command line.
const std::string kConf =
    "LoadModule brisel_module {module}\n"
    "<IfDefine SSL.alpha.example>\nAlias /alpha {dir}/alpha\n</IfDefine>\n"
    "<IfDefine SSL.beta.example>\nAlias /beta {dir}/beta\n</IfDefine>\n"
    "<IfDefine SSL.gamma.example>\nAlias /gamma {dir}/gamma\n</IfDefine>\n"
    "<IfDefine SSL.cmdline.example>\nAlias /cmdline {dir}/cmdline\n</IfDefine>\n"
    "<IfDefine KEEP>\nAlias /keep {dir}/keep\n</IfDefine>\n";

class DefinesTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char *name : {"alpha", "beta", "gamma", "cmdline", "keep"}) {
      host_.write(std::string(name) + "/index.html", std::string(name) + "\n");
    }
  }
  // The status of each alias, in the order of kConf, as "alpha=200 beta=404 ...".
  std::string open_aliases() {
    std::string seen;
    for (const char *name : {"alpha", "beta", "gamma", "cmdline", "keep"}) {
      seen += std::string(seen.empty() ? "" : " ") + name + "=" +
              std::to_string(host_.get(std::string("/") + name + "/").status);
    }
    return seen;
  }
  std::string defines() {
    return realhost::with_record_masked(host_.defines(), realhost::kRecordEntry);
  }

  realhost::Host host_{testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(DefinesTest, ListedDomainsOpenTheirSectionsAndTheCommandLinesSslDefineIsBlanked) {
  host_.lister("-DSSL.alpha.example -DSSL.100%.example\nnot-a-token\n-DSSL.beta.example\n");
  ASSERT_TRUE(host_.start(kConf, "-D SSL.cmdline.example -D KEEP")) << host_.stderr_text();
  EXPECT_EQ(open_aliases(), "alpha=200 beta=200 gamma=404 cmdline=404 keep=200");
  EXPECT_EQ(defines(),
            "0 \"\"\n"
            "1 \"KEEP\"\n"
            "2 \"tolvi_start_defines\"\n"
            "3 \"SSL.alpha.example\"\n"
            "4 \"SSL.100%.example\"\n"
            "5 \"SSL.beta.example\"\n"
            "6 \"tolvi_define_slots:ADDRESS:TAG\"\n");
  EXPECT_EQ(host_.syslog(), "");
}

TEST_F(DefinesTest, TheToolsExitStatusIsLoggedEachCycleAndItsNamesStillPublished) {
  host_.lister("-DSSL.alpha.example\n", 1);
  ASSERT_TRUE(host_.start(kConf)) << host_.stderr_text();
  EXPECT_EQ(open_aliases(), "alpha=200 beta=404 gamma=404 cmdline=404 keep=404");
  EXPECT_EQ(host_.syslog(),
            "<3> brisel: Venquist exited with code 256\n"
            "<3> brisel: Venquist exited with code 256\n");
}

// Each restart retracts the names and publishes them again into the same slots; only a cycle
// that lists more domains than any before it adds a slot, and one that lists fewer leaves
// placeholders.
TEST_F(DefinesTest, SlotsAreReusedOverRestartsAndGrowOnlyForNewDomains) {
  host_.lister("-DSSL.alpha.example\n-DSSL.beta.example\n");
  ASSERT_TRUE(host_.start(kConf)) << host_.stderr_text();
  const std::string two =
      "0 \"tolvi_start_defines\"\n"
      "1 \"SSL.alpha.example\"\n"
      "2 \"SSL.beta.example\"\n"
      "3 \"tolvi_define_slots:ADDRESS:TAG\"\n";
  EXPECT_EQ(defines(), two);
  const std::string first = host_.defines();
  for (int signal : {SIGHUP, SIGUSR1, SIGUSR1, SIGHUP}) {
    ASSERT_TRUE(host_.restart(signal)) << host_.error_log();
    EXPECT_EQ(host_.defines(), first) << "after signal " << signal;
  }
  EXPECT_EQ(open_aliases(), "alpha=200 beta=200 gamma=404 cmdline=404 keep=404");

  host_.lister("-DSSL.gamma.example\n-DSSL.alpha.example\n-DSSL.beta.example\n");
  ASSERT_TRUE(host_.restart(SIGUSR1)) << host_.error_log();
  EXPECT_EQ(defines(),
            "0 \"tolvi_start_defines\"\n"
            "1 \"SSL.gamma.example\"\n"
            "2 \"SSL.alpha.example\"\n"
            "3 \"tolvi_define_slots:ADDRESS:TAG\"\n"
            "4 \"SSL.beta.example\"\n");
  EXPECT_EQ(open_aliases(), "alpha=200 beta=200 gamma=200 cmdline=404 keep=404");

  host_.lister("-DSSL.beta.example\n");
  ASSERT_TRUE(host_.restart(SIGHUP)) << host_.error_log();
  EXPECT_EQ(defines(),
            "0 \"tolvi_start_defines\"\n"
            "1 \"SSL.beta.example\"\n"
            "2 \"tolvi_alloc_define\"\n"
            "3 \"tolvi_define_slots:ADDRESS:TAG\"\n"
            "4 \"tolvi_alloc_define\"\n");
  EXPECT_EQ(open_aliases(), "alpha=404 beta=200 gamma=404 cmdline=404 keep=404");
  EXPECT_EQ(host_.stop(), 0);
}

// ClearModuleList without AddModule brisel.cc: the host drops the module from its list without
// its removal hook, so it is never enabled and never withdraws, yet each cycle loads it afresh
// and it publishes. It takes back the names of the cycle before first: a domain no longer listed
// goes at the next cycle, and the list keeps its length.
TEST_F(DefinesTest, ModuleLeftOutOfTheRebuiltListWithdrawsItsOldNames) {
  host_.lister("-DSSL.alpha.example\n-DSSL.beta.example\n");
  ASSERT_TRUE(host_.start(kConf +
                          "ClearModuleList\n"
                          "AddModule mod_so.c mod_log_config.c mod_mime.c mod_alias.c mod_dir.c\n"))
      << host_.stderr_text();
  EXPECT_EQ(open_aliases(), "alpha=200 beta=200 gamma=404 cmdline=404 keep=404");
  EXPECT_EQ(defines(),
            "0 \"tolvi_start_defines\"\n"
            "1 \"SSL.alpha.example\"\n"
            "2 \"SSL.beta.example\"\n"
            "3 \"tolvi_define_slots:ADDRESS:TAG\"\n");
  host_.lister("-DSSL.alpha.example\n");
  for (int restart = 1; restart <= 3; ++restart) {
    ASSERT_TRUE(host_.restart(SIGHUP)) << host_.error_log();
    EXPECT_EQ(defines(),
              "0 \"tolvi_start_defines\"\n"
              "1 \"SSL.alpha.example\"\n"
              "2 \"tolvi_alloc_define\"\n"
              "3 \"tolvi_define_slots:ADDRESS:TAG\"\n")
        << "after restart " << restart;
    EXPECT_EQ(open_aliases(), "alpha=200 beta=404 gamma=404 cmdline=404 keep=404") << restart;
  }
  EXPECT_EQ(host_.lister_runs(), 2 + 3);
  EXPECT_EQ(host_.error_log().find("brisel: enabled"), std::string::npos);
  EXPECT_EQ(host_.stop(), 0);
}

}  // namespace
