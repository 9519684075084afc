// Tests of the directive rewriter: the rebuild table, dropped lines and the pattern failures.
#include "rewrite.h"

#include <gtest/gtest.h>
#include <string.h>
#include <syslog.h>

#include <filesystem>
#include <memory>
#include <string>

#include "module_state.h"
#include "open_file_site.h"
#include "options.h"
#include "patterns.h"
#include "test_support.h"

namespace {

using brisel_test::module_host;
using brisel_test::write_file;

const char sites_dir[] = BRISEL_ROOT "/home/virtual";
const char jailed_file[] = BRISEL_ROOT "/home/virtual/site12/fst/var/www/html/.htaccess";
const char unjailed_file[] = BRISEL_ROOT "/home/virtual/site13/fst/var/www/html/.htaccess";
// A server's own file, under no site.
const char server_file[] = BRISEL_ROOT "/etc/server/main.conf";
constexpr const char *line_kept = nullptr;
const char jailed_all[] = "Options ExecCGI Includes Indexes SymLinksIfOwnerMatch";
const char jailed_plus_all[] = "Options +ExecCGI +Includes +Indexes +SymLinksIfOwnerMatch";

// A started host whose site 12 is jailed and site 13 is not, and a command pool for the lines.
class RewriteTest : public testing::Test {
 protected:
  void SetUp() override {
    write_file(std::string(sites_dir) + "/site12/info/current/apache", "jail = 1\n");
    write_file(std::string(sites_dir) + "/site13/info/current/apache", "jail = 0\n");
    pool_ = standin::make_pool(nullptr);
  }
  void TearDown() override {
    host_.reset();
    standin::destroy_pool(pool_);
    std::filesystem::remove_all(sites_dir);
    std::filesystem::remove_all(BRISEL_ROOT "/etc");
    brisel_test::end_module_cycle();
  }
  void start() {
    host_ = std::make_unique<module_host>();
    std::string error;
    ASSERT_TRUE(host_->start("", &error)) << error;
  }
  // line as the host hands it over from file: through a record the host's reader opened when
  // the file exists, else through one of another reader, which gives only the name.
  const char *rewrite(const char *file, const char *line) {
    configfile_t *opened = file ? ap_pcfg_openfile(pool_, file) : nullptr;
    configfile_t other_reader{};
    other_reader.name = file;
    other_reader.line_number = 1;
    const char *result = rewrite_line(opened ? opened : file ? &other_reader : nullptr, line);
    if (opened) ap_cfg_closefile(opened);
    return result;
  }
  const char *rewrite_line(configfile_t *file, const char *line) {
    cmd_parms parms{};
    parms.config_file = file;
    parms.pool = pool_;
    if (file) ++file->line_number;
    return brisel_module.rewrite_command(&parms, nullptr, line);
  }
  int system_log_count(const std::string &text) const {
    int n = 0;
    for (const auto &line : standin::system_log_lines())
      n += line.priority == LOG_ERR && line.text == text;
    return n;
  }
  std::unique_ptr<module_host> host_;
  pool *pool_ = nullptr;
};

struct line_case {
  const char *line;
  const char *result;  // line_kept: the host keeps the line
};

const line_case line_cases[] = {
    // The worked examples.
    {"Options", jailed_all},
    {"Options All", jailed_all},
    {"options all", jailed_all},
    {"Options +All", jailed_plus_all},
    {"Options -All", "Options -All"},
    {"Options FollowSymLinks", ""},
    {"Options +FollowSymLinks", ""},
    {"Options -FollowSymLinks", "Options -FollowSymLinks"},
    {"Options Indexes FollowSymLinks", "Options  Indexes"},
    {"Options +Includes -Indexes +FollowSymLinks", "Options +Includes -Indexes"},
    {"Options Indexes All", "Options  Indexes ExecCGI Includes Indexes SymLinksIfOwnerMatch"},
    {"Options +All -FollowSymLinks",
     "Options +ExecCGI +Includes +Indexes +SymLinksIfOwnerMatch -FollowSymLinks"},
    {"Options IncludesNOEXEC FollowSymLinks ExecCGI", "Options  IncludesNOEXEC  ExecCGI"},
    {"Options Allow", "Options  Allow"},
    {"Options + All", "Options + ExecCGI Includes Indexes SymLinksIfOwnerMatch"},
    {"Options All +", "Options ExecCGI Includes Indexes SymLinksIfOwnerMatch +"},
    {"Options Indexes", line_kept},
    {"Options None", line_kept},
    {"AddHandler perl-script .pl", ""},
    {"AddType perl-script .pl", ""},
    {"SetHandler perl-script", ""},
    {"ForceType Perl-Script", ""},
    {"PerlSetVar Name value", ""},
    {"<Perl>", ""},
    {"AddHandler cgi-script .pl", line_kept},
    {"SetHandler perl-script extra", line_kept},
    {"AddHandler perl-script", line_kept},
    // White space: tabs, trailing blanks, a sign standing alone.
    {"Options\tAll", jailed_all},
    {"Options All   ", jailed_all},
    {"Options All\t \t", jailed_all},
    {"Options\tIndexes\tFollowSymLinks", "Options  Indexes"},
    {"Options - All", "Options - ExecCGI Includes Indexes SymLinksIfOwnerMatch"},
    {"Options +\tFollowSymLinks Indexes", "Options +  Indexes"},
    {"OPTIONS", jailed_all},
    {"Options \t ", jailed_all},
    // Quoted options, as the host reads them.
    {"Options \"FollowSymLinks\"", ""},
    {"Options 'followsymlinks'", ""},
    {"Options \"+All\"", jailed_plus_all},
    {"Options +\"All\"", "Options +\"All\""},
    {"Options +\"FollowSymLinks\"", "Options +\"FollowSymLinks\""},
    {"Options +\"x 'All'", "Options +\"x ExecCGI Includes Indexes SymLinksIfOwnerMatch"},
    {"Options 'All'", jailed_all},
    {"Options \"All", jailed_all},
    {"Options \"-All\"", "Options  \"-All\""},
    {"Options -\"FollowSymLinks\"", "Options -\"FollowSymLinks\""},
    {"Options Indexes \"+FollowSymLinks\"", "Options  Indexes"},
    {"Options \"Indexes\"FollowSymLinks", "Options  \"Indexes\""},
    {"Options \"All Indexes\"", "Options  \"All Indexes\""},
    {"Options +' All '", "Options +' ExecCGI Includes Indexes SymLinksIfOwnerMatch  '"},
    {"Options \"Follow\\\"SymLinks\"", line_kept},
    {"\"Options\" All", jailed_all},
    {"'options'FollowSymLinks", ""},
    {"\"Options All\"", line_kept},
    // Handing files to perl-script past the patterns.
    {"SetHandler \"perl-script\"", ""},
    {"SetHandler 'PERL-SCRIPT'", ""},
    {"sethandler perl-script;x=1", ""},
    {"AddType perl-script;x=1 .pl", ""},
    {"AddType \"perl-script ; charset=x\" .pl .cgi", ""},
    {"AddHandler \"perl-script\" .pl", ""},
    {"ForceType perl-script;q=1", ""},
    {"DefaultType perl-script", ""},
    {"DefaultType \"Perl-Script\"", ""},
    {"\"SetHandler\" perl-script", ""},
    {"'PerlHandler' Foo", ""},
    {"RewriteRule ^(.*)$ $1 [T=perl-script]", ""},
    {"RewriteRule ^ - [L,h=Perl-Script;x]", ""},
    {"RewriteRule ^ - \"[L, type = perl-script ]\"", ""},
    // RewriteRule arguments as the rewrite engine splits them.
    {"RewriteRule ^a\\ b - [T=perl-script]", ""},
    {"RewriteRule ^(.*)$ /x\\ y [T=perl-script,L]", ""},
    {"RewriteRule ^a\\\tb - [TYPE=perl-script]", ""},
    {"RewriteRule ^a\vb - [T=perl-script]", ""},
    {"RewriteRule ^a\fb - [HANDLER=perl-script]", ""},
    {"RewriteRule ^a' 'b [T=perl-script]", ""},
    {"RewriteRule \"^a\\\" - [T=perl-script]", ""},
    {"RewriteRule \"^a b\"\t- \"[L, t=perl-script]\"", ""},
    {"RewriteRule 'a b' - [T=perl-script]", line_kept},

    // Observed in the real host: a site's .htaccess that the module leaves as written, holding the
    // rule, then a request for index.html below it. Dropped: the host answered with the type
    // perl-script. Kept: it did not (a 500 for a line it refused, or no file for the substitution
    // it read).
    {"RewriteRule \"html|a \" b\" - [T=perl-script]", ""},
    {"RewriteRule \"html|a \"b\" - [T=perl-script]", ""},
    {"RewriteRule \"html|a\t\" b\" - [T=perl-script]", ""},
    {"RewriteRule \"html|x \"\" - [T=perl-script]", ""},
    {"RewriteRule \"html\"- [T=perl-script]", ""},
    {"RewriteRule \"html\" - \"[T=perl-script]\"", ""},
    {"RewriteRule \"html\" - \"[T=perl-script]", ""},
    {"RewriteRule \"html\" \"-\" \"[L, T=perl-script]\"", ""},
    {"RewriteRule \"(html)\" - [T=perl-script]", ""},
    {"RewriteRule html - [T=perl-script] junk", ""},
    {"RewriteRule html\\ x|html - [T=perl-script]", ""},
    {"RewriteRule\thtml\t-\t[T=perl-script]", ""},
    {"RewriteRule \"html|x \" - [T=perl-script]", line_kept},
    {"RewriteRule \"html|a \" - \" [T=perl-script]", line_kept},
    {"RewriteRule \"html|a \" \" - [T=perl-script]", line_kept},
    {"RewriteRule \"html|a \t\" b\" - [T=perl-script]", line_kept},
    {"RewriteRule \"html|a  \" - [T=perl-script]\"", line_kept},
    {"RewriteRule \"html|a\\ \" b\" - [T=perl-script]", line_kept},
    {"RewriteRule \"html|a\\\" b\" - [T=perl-script]", line_kept},
    {"RewriteRule \"html|a \\ \" - [T=perl-script]\"", line_kept},
    {"RewriteRule \"html\" - \"[L,T=perl-script] \"", line_kept},
    {"RewriteRule html - [T=perl-script]\"x y\"", line_kept},
    {"RewriteRule html \"- [T=perl-script]\"", line_kept},
    {"RewriteRule html \"- \" [T=perl-script]", line_kept},
    {"RewriteRule ^(.*)\\.pl$ $1 [T=text/plain,L]", line_kept},
    {"RewriteRule ^perl-script$ /x [L]", line_kept},
    {"DefaultType text/html", line_kept},
    {"DefaultType perl-script extra", line_kept},
    {"SetHandler perl-scripts", line_kept},
    {"AddType text/perl-script .pl", line_kept},
    {"SetHandler \"perl-script\" extra", line_kept},
    {"AddType perl-script;x=1", line_kept},
    {"DirectoryIndex index.pl", line_kept},
};

TEST_F(RewriteTest, JailedSiteLines) {
  start();
  standin::clear_logs();
  for (const line_case &c : line_cases) {
    const char *result = rewrite(jailed_file, c.line);
    if (!c.result) {
      EXPECT_EQ(result, nullptr) << c.line << " gave " << result;
    } else if (!result) {
      ADD_FAILURE() << c.line << " was kept";
    } else {
      EXPECT_STREQ(result, c.result) << c.line;
    }
  }
  EXPECT_TRUE(standin::system_log_lines().empty());
}

TEST_F(RewriteTest, TwoHundredAllTokensFillTheLineExactly) {
  start();
  std::string line = "Options";
  std::string full = "Options";
  for (int i = 0; i < 200; ++i) {
    line += " All";
    full += " ExecCGI Includes Indexes SymLinksIfOwnerMatch";
  }
  const char *result = rewrite(jailed_file, line.c_str());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(strlen(result), options_line_size - 1);
  EXPECT_EQ(std::string(result), full.substr(0, options_line_size - 1));
}

TEST_F(RewriteTest, RebuiltLineTakesOnlyItsOwnLength) {
  start();
  const char *result = rewrite(jailed_file, "Options Indexes FollowSymLinks");
  ASSERT_STREQ(result, "Options  Indexes");
  EXPECT_EQ(standin::pool_bytes(pool_), strlen(result) + 1);
}

TEST_F(RewriteTest, OtherLinesPassUnchanged) {
  const char *const lines[] = {"Options All", "AddHandler perl-script .pl", "<Perl>", "Options"};
  for (const char *line : lines) EXPECT_EQ(rewrite(jailed_file, line), nullptr) << "before init";
  start();
  const char *const files[] = {unjailed_file, server_file, nullptr,
                               BRISEL_ROOT "/home/virtual/site-12/fst/x",
                               BRISEL_ROOT "/home/virtual/site4294967308/fst/x"};
  for (const char *file : files) {
    if (file) write_file(file, "Options All\n");
  }
  for (const char *file : files) {
    for (const char *line : lines) EXPECT_EQ(rewrite(file, line), nullptr) << file << ": " << line;
  }
  EXPECT_STREQ(rewrite(BRISEL_ROOT "/home/virtual/site012/fst/.htaccess", "Options"), jailed_all);
  host_.reset();
  for (const char *line : lines) EXPECT_EQ(rewrite(jailed_file, line), nullptr) << "after removal";
}

// A name under no site is decided by the file the host opened, at the first line of the read:
// a link into a jailed site is policed for the whole read, even once it leads elsewhere, and a
// read that begins afterwards is not. A record of another reader has no open file to show.
TEST_F(RewriteTest, TheFileOpenedAtTheFirstLineDecidesTheWholeRead) {
  start();
  const std::string outside = BRISEL_ROOT "/srv";
  const std::string link = outside + "/docroot";
  write_file(std::string(jailed_file), "Options All\n");
  write_file(outside + "/free/.htaccess", "Options All\n");
  std::filesystem::remove_all(link);
  std::filesystem::create_symlink(std::filesystem::path(jailed_file).parent_path(), link);
  const std::string name = link + "/.htaccess";
  configfile_t *read = ap_pcfg_openfile(pool_, name.c_str());
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(rewrite_line(read, "Options All"), jailed_all);
  std::filesystem::remove(link);
  std::filesystem::create_symlink(outside + "/free", link);
  EXPECT_STREQ(rewrite_line(read, "Options All"), jailed_all);
  ap_cfg_closefile(read);
  EXPECT_EQ(rewrite(name.c_str(), "Options All"), nullptr);
  configfile_t other_reader{};
  other_reader.name = server_file;
  write_file(server_file, "Options All\n");
  EXPECT_STREQ(rewrite_line(&other_reader, "Options All"), jailed_all);
  std::filesystem::remove_all(outside);
}

// The longest lines the host hands over (8191 characters), runs of blanks and tabs in them, are
// decided by the patterns themselves, with no error.
TEST_F(RewriteTest, LongestHostLinesAreDecidedByThePatterns) {
  start();
  standin::clear_logs();
  std::string run;
  while (run.size() < 8191) run += run.size() % 3 ? ' ' : '\t';
  const auto padded = [&](const std::string &head, const std::string &tail) {
    return head + run.substr(0, 8191 - head.size() - tail.size()) + tail;
  };
  const struct {
    std::string line;
    const char *result;
  } cases[] = {
      {padded("Options", "Indexes"), line_kept},
      {padded("Options", "All"), jailed_all},
      {padded("Options", ""), jailed_all},
      {padded("Options +FollowSymLinks", "Indexes"), "Options  Indexes"},
      {"Options" + std::string(4092, ' ') + std::string(4092, 'x'), line_kept},
      {padded("SetHandler perl-script", ""), ""},
      {padded("SetHandler perl-script", "x"), line_kept},
      {padded("AddHandler", "perl-script .pl"), ""},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(c.line.size(), 8191u);
    const char *result = rewrite(jailed_file, c.line.c_str());
    if (!c.result) {
      EXPECT_EQ(result, nullptr) << c.line.substr(0, 40);
    } else {
      ASSERT_NE(result, nullptr) << c.line.substr(0, 40);
      EXPECT_STREQ(result, c.result) << c.line.substr(0, 40);
    }
  }
  EXPECT_TRUE(standin::system_log_lines().empty());
}

// Lines far longer than the host's, as a caller other than the host's reader may hand them over,
// on which pcre_exec stops at its match limit: none is kept as written.
TEST_F(RewriteTest, MatchLimitNeverKeepsALine) {
  start();
  const std::string many_a(12 << 20, 'a');
  const struct {
    std::string line;
    std::string result;
  } cases[] = {
      {"Options All " + many_a, jailed_all},
      {"Options +Indexes FollowSymLinks " + many_a, "Options +Indexes"},
      {"OPTIONS all\t" + many_a, jailed_all},
      {"Options Indexes " + many_a, "Options  Indexes"},
      {"SetHandler perl-script" + std::string(12 << 20, ' ') + "x", ""},
  };
  for (const auto &c : cases) {
    standin::clear_logs();
    const char *result = rewrite(jailed_file, c.line.c_str());
    ASSERT_NE(result, nullptr) << c.line.substr(0, 40);
    EXPECT_EQ(std::string(result), c.result) << c.line.substr(0, 40);
    EXPECT_EQ(system_log_count("pcre_exec error: -8"), 1) << c.line.substr(0, 40);
  }
}

// A module added after this one, whose rewrite hook notes every line it is handed.
std::vector<std::string> later_hook_lines;
char *note_line(cmd_parms *, void *, const char *line) {
  later_hook_lines.push_back(line);
  return nullptr;
}

// The host hands each rewrite hook the line the previous one gave, a dropped line as an empty
// one, which it then passes over.
TEST_F(RewriteTest, LaterHooksSeeTheRebuiltLineAndADroppedOneEmpty) {
  module later{};
  later.version = MODULE_MAGIC_NUMBER_MAJOR;
  later.module_index = -1;
  later.name = "later.c";
  later.magic = MODULE_MAGIC_COOKIE;
  later.rewrite_command = note_line;
  start();
  standin::add_module(&later);
  later_hook_lines.clear();
  write_file(jailed_file, "Options All\nAddHandler perl-script .pl\nDirectoryIndex x\n");
  pool *p = standin::make_pool(nullptr);
  std::vector<standin::Directive> applied;
  std::string error;
  ASSERT_TRUE(host_->host().read_per_dir_files(host_->host().main_server(), jailed_file, p,
                                               &applied, &error))
      << error;
  EXPECT_EQ(later_hook_lines, (std::vector<std::string>{jailed_all, "", "DirectoryIndex x"}));
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[0].text, jailed_all);
  standin::destroy_pool(p);
  standin::remove_module(&later);
}

// A request's per-directory files are read in one pool, whose one cleanup drops the answer kept
// for the last of them: no later read at the same addresses can take it.
TEST_F(RewriteTest, ClearingTheReadsPoolDropsTheAnswerOfEachRead) {
  start();
  write_file(jailed_file, "# a jailed site's\n");
  write_file(unjailed_file, "# a free site's\n");
  pool *request = standin::make_pool(nullptr);
  const struct {
    const char *file;
    const char *result;
  } reads[] = {{jailed_file, jailed_all}, {unjailed_file, line_kept}, {jailed_file, jailed_all}};
  for (const auto &read : reads) {
    configfile_t *opened = ap_pcfg_openfile(request, read.file);
    ASSERT_NE(opened, nullptr);
    cmd_parms parms{};
    parms.config_file = opened;
    parms.pool = request;
    for (int line = 0; line < 2; ++line) {
      ++opened->line_number;
      const char *result = brisel_module.rewrite_command(&parms, nullptr, "Options All");
      EXPECT_STREQ(result ? result : "kept", read.result ? read.result : "kept") << read.file;
    }
    EXPECT_EQ(current_read.file, opened) << read.file << ": kept for the rest of its read";
    ap_cfg_closefile(opened);
  }
  standin::destroy_pool(request);
  EXPECT_EQ(current_read.file, &no_read_file);
}

// The host reads a jailed site's own server configuration file before init: it stays as written.
TEST_F(RewriteTest, ConfigurationReadBeforeInitIsKept) {
  module_host host;
  const std::string conf = std::string(sites_dir) + "/site12/fst/httpd.conf";
  write_file(conf, "Options All\nSetHandler perl-script\n");
  std::string error;
  ASSERT_TRUE(host.host().start(conf, &error)) << error;
  ASSERT_TRUE(module_enabled);
  std::vector<std::string> texts;
  for (const auto &d : host.host().main_server()->directives) texts.push_back(d.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Options All", "SetHandler perl-script"}));
}

// Swaps pattern texts for ones that do not compile, and puts them back.
class broken_patterns {
 public:
  explicit broken_patterns(std::initializer_list<int> slots) {
    for (int i = 0; i < pattern_count; ++i) saved_[i] = pattern_set[i].text;
    for (int i : slots) pattern_set[i].text = "(";
  }
  ~broken_patterns() {
    for (int i = 0; i < pattern_count; ++i) pattern_set[i].text = saved_[i];
  }

 private:
  const char *saved_[pattern_count];
};

TEST_F(RewriteTest, MissingOptionsPatternKeepsOptionsLines) {
  broken_patterns broken{0};
  start();
  // Once in each of the two cycles of a start.
  EXPECT_EQ(brisel_test::error_log_count("brisel: Unable to create Options_re regex"), 2);
  // and "brisel: enabled", and the line of the listing tool, which the fixture does not have
  EXPECT_EQ(standin::error_log_lines().size(), 6u);
  EXPECT_EQ(
      system_log_count("Compilation of regular expression ( failed at character 1: missing )"), 2);
  EXPECT_EQ(options_re, nullptr);
  ASSERT_NE(addtype_re, nullptr);

  EXPECT_EQ(rewrite(jailed_file, "Options All"), nullptr);
  EXPECT_EQ(rewrite(jailed_file, "Options FollowSymLinks"), nullptr);
  EXPECT_STREQ(rewrite(jailed_file, "AddHandler perl-script .pl"), "");
  EXPECT_EQ(rewrite(unjailed_file, "Options All"), nullptr);
  EXPECT_EQ(system_log_count("pcre_exec error: -2"), 3);
}

TEST_F(RewriteTest, NoPatternCompilesAndPerlLinesStillGo) {
  broken_patterns broken{0, 1, 2, 3, 4, 5};
  start();
  std::vector<std::string> texts;
  for (const auto &line : standin::error_log_lines()) texts.push_back(line.text);
  const std::vector<std::string> cycle{"brisel: Venquist exited with code 32512",
                                       "brisel: Unable to create Options_re regex",
                                       "brisel: Unable to create AddType_re regex",
                                       "brisel: Unable to create AddHandler_re regex",
                                       "brisel: Unable to create SetHandler_re regex",
                                       "brisel: Unable to create ForceType_re regex",
                                       "brisel: Unable to create Perl_re regex",
                                       "brisel: enabled"};
  std::vector<std::string> start_lines = cycle;
  start_lines.insert(start_lines.end(), cycle.begin(), cycle.end());
  EXPECT_EQ(texts, start_lines) << "a start is two cycles";
  EXPECT_EQ(standin::error_log_lines().front().level, BRISEL_LOG_ERR);
  EXPECT_EQ(
      system_log_count("Compilation of regular expression ( failed at character 1: missing )"), 12);
  standin::clear_logs();
  EXPECT_EQ(rewrite(jailed_file, "Options All"), nullptr);
  EXPECT_STREQ(rewrite(jailed_file, "SetHandler perl-script"), "");
  EXPECT_EQ(rewrite(jailed_file, "PerlSetVar a b"), nullptr);
  EXPECT_EQ(system_log_count("pcre_exec error: -2"), 18);
}

}  // namespace
