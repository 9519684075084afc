// RewriteRule lines of a jailed site in the real host: split as its rewrite engine splits them,
// quotes included, so a rule that gives files to perl-script never stays.
#include <gtest/gtest.h>

#include "realhost_support.h"

namespace {

// Sites of this suite in the module's fixture tree (other suites use other numbers).
const std::string kJailed = realhost::kSites + "/site311";
const std::string kFree = realhost::kSites + "/site312";

struct RuleCase {
  const char *name;    // directory below the site's document root: t/NAME
  const char *rule;    // the RewriteRule line of its per-directory file
  const char *jailed;  // outcome in the jailed site
  const char *free;    // outcome in the free site
};

// Outcome: the status of a request for a file there, and its content type when it is served.
// The engine reads a blank or tab inside quotes as keeping the character after it in the
// argument, a quote included.
const RuleCase kCases[] = {
    {"plain", "RewriteRule txt - [T=perl-script]", "200 text/plain", "200 perl/handled"},
    {"quote_after_blank", "RewriteRule \"txt|a \" b\" - [T=perl-script]", "200 text/plain",
     "200 perl/handled"},
    {"quote_after_tab", "RewriteRule \"txt|a\t\" b\" - [T=perl-script]", "200 text/plain",
     "200 perl/handled"},
    {"two_quotes", "RewriteRule \"txt|x \"\" - [T=perl-script]", "200 text/plain",
     "200 perl/handled"},
    {"quoted_flags", "RewriteRule \"txt\" \"-\" \"[L, T=perl-script]\"", "200 text/plain",
     "200 perl/handled"},
    // The pattern runs to the end of the line: the host refuses the line, kept or not.
    {"pattern_to_the_end", "RewriteRule \"txt|x \" - [T=perl-script]", "500", "500"},
    // The flags belong to the substitution: a file of that name, which does not exist.
    {"flags_in_substitution", "RewriteRule txt \"- \" [T=perl-script]", "404", "404"},
};

void write_site(const std::string &site, int jail) {
  realhost::write_file(site + "/info/current/apache", "jail = " + std::to_string(jail) + "\n");
  for (const RuleCase &c : kCases) {
    const std::string dir = site + "/fst/var/www/html/t/" + c.name;
    realhost::write_file(dir + "/.htaccess", std::string("Options SymLinksIfOwnerMatch\n"
                                                         "RewriteEngine On\n") +
                                                 c.rule + "\n");
    realhost::write_file(dir + "/target.txt", "target\n");
  }
}

class RewriteRuleTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string perl_script = host_.perl_script_handler();
    write_site(kJailed, 1);
    write_site(kFree, 0);
    ASSERT_TRUE(host_.start(
        "LoadModule brisel_module {module}\n"
        "<Directory {root}/home/virtual>\nOptions None\nAllowOverride All\n</Directory>\n" +
        perl_script +
        "Alias /jailed {root}/home/virtual/site311/fst/var/www/html\n"
        "Alias /free {root}/home/virtual/site312/fst/var/www/html\n"))
        << host_.stderr_text();
  }
  void TearDown() override { EXPECT_EQ(host_.stop(), 0); }

  std::string outcome(const std::string &dir) {
    realhost::Response file = host_.get(dir + "/target.txt");
    return std::to_string(file.status) +
           (file.status == 200 ? std::string(" ").append(file.header("Content-Type")) : "");
  }

  realhost::Host host_{testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(RewriteRuleTest, RulesOfAJailedSiteNeverGiveFilesToPerlScript) {
  for (const RuleCase &c : kCases) {
    EXPECT_EQ(outcome(std::string("/jailed/t/") + c.name), c.jailed) << c.rule;
    EXPECT_EQ(outcome(std::string("/free/t/") + c.name), c.free) << c.rule;
  }
}

}  // namespace
