// Tests of the jailed-site registry: jail lines, the bitmap build and the sites of files.
#include "sites.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "module_state.h"
#include "site_names.h"
#include "test_support.h"

namespace {

using brisel_test::write_file;

struct jail_case {
  const char *line;
  bool is_jail_line;
  bool jailed;
};

const jail_case jail_lines[] = {
    {"jail = 1\n", true, true},
    {"jail=1", true, true},
    {"jail  =  2\n", true, true},
    {"jail = -1\n", true, true},
    {"jail = 1 extra\n", true, true},
    {"jail = 0\n", true, false},
    {"jail\t=\t+3", true, true},
    {"jail = 00\n", true, false},
    {"jail = 99999999999999999999\n", true, true},
    {"jail = 00000000000000000000\n", true, false},
    {" jail = 1\n", false, false},
    {"Jail = 1\n", false, false},
    {"jailed = 1\n", false, false},
    {"# jail = 1\n", false, false},
    {"jail = yes\n", false, false},
    {"jail = - 1\n", false, false},
    {"jail =\n", false, false},
    {"jail", false, false},
};

TEST(SitesTest, JailLines) {
  for (const jail_case &c : jail_lines) {
    bool jailed = !c.jailed;
    EXPECT_EQ(parse_jail_line(c.line, &jailed), c.is_jail_line) << c.line;
    if (c.is_jail_line) {
      EXPECT_EQ(jailed, c.jailed) << c.line;
    }
  }
}

struct file_case {
  std::string name;
  int site;
};

TEST(SitesTest, SitesOutsideTheBitmapAreNotJailed) {
  for (int n : {-1, 8192, INT_MAX, INT_MIN}) EXPECT_FALSE(site_is_jailed(n)) << n;
}

// A /home/virtual under the unit root, removed after each test.
class SiteTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(sites_dir);
    standin::set_error_log_stream(nullptr);
    standin::clear_logs();
  }
  void TearDown() override {
    std::filesystem::remove_all(sites_dir);
    debug_logging = 0;
  }
  static void add_site(const std::string &entry, const std::string &settings) {
    write_file(std::string(sites_dir) + "/" + entry + "/info/current/apache", settings);
  }
  std::vector<std::string> log_texts() const {
    std::vector<std::string> texts;
    for (const auto &line : standin::error_log_lines()) {
      EXPECT_EQ(line.level, BRISEL_LOG_ERR);
      EXPECT_EQ(line.server, &server_);
      texts.push_back(line.text);
    }
    return texts;
  }
  // Builds the bitmap in a child process that an alarm ends, so that a build that blocks or
  // never ends fails the test instead of hanging it. False when the child did not finish.
  bool build_in_child(unsigned char *bitmap, size_t size, std::vector<std::string> *texts) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
      close(fds[0]);
      alarm(10);
      build_site_bitmap(bitmap, size, &server_);
      std::string report(reinterpret_cast<char *>(bitmap), size);
      bool levels_right = true;
      for (const auto &line : standin::error_log_lines()) {
        levels_right &= line.level == BRISEL_LOG_ERR && line.server == &server_;
        report += line.text + "\n";
      }
      const bool written =
          write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
      _exit(written && levels_right ? 0 : 1);
    }
    close(fds[1]);
    std::string report;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, n);
    close(fds[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << "the build did not finish";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.size() < size) return false;
    std::copy(report.begin(), report.begin() + size, bitmap);
    for (size_t at = size; at < report.size();) {
      const size_t end = report.find('\n', at);
      texts->push_back(report.substr(at, end - at));
      at = end + 1;
    }
    return true;
  }
  static constexpr const char *sites_dir = BRISEL_ROOT "/home/virtual";
  server_rec server_{};
};

TEST_F(SiteTreeTest, BuildSetsTheBitOfEveryJailedSite) {
  add_site("site0", "jail = 1\n");
  add_site("site9", "# settings\njail = yes\njail = 1\n");
  add_site("site10", "jail = 0\njail = 1\n");
  add_site("site7", "jail = 0\n");
  add_site("site007", "jail=2\n");
  add_site("site11", "nothing here\n");
  add_site("site8191", "jail = -1\n");
  add_site("Site12", "jail = 1\n");
  add_site("site13x", "jail = 1\n");
  std::filesystem::create_directories(std::string(sites_dir) + "/site14/info/current");
  // A long line arrives in pieces; the piece after 4095 characters is tested like a line.
  add_site("site15", std::string(4095, 'x') + "jail = 1\n");
  unsigned char bitmap[site_bitmap_size + 1] = {};
  bitmap[site_bitmap_size] = 0x5a;
  build_site_bitmap(bitmap, site_bitmap_size, &server_);

  unsigned char expected[site_bitmap_size + 1] = {};
  expected[0] = 0x01 | 0x80;  // sites 0 and 7
  expected[1] = 0x02 | 0x80;  // sites 9 and 15
  expected[1023] = 0x80;      // site 8191
  expected[site_bitmap_size] = 0x5a;
  EXPECT_EQ(std::vector<unsigned char>(bitmap, bitmap + sizeof bitmap),
            std::vector<unsigned char>(expected, expected + sizeof expected));
  EXPECT_TRUE(log_texts().empty());
}

// Settings files are read as lines of at most 4095 characters, a longer line in pieces of that
// length, each tested like a line; the first jail line decides, however far into the file.
TEST_F(SiteTreeTest, SettingsFilesOfAnySizeAreReadLineByLine) {
  const std::string x4094(4094, 'x');
  const std::string comments = [] {
    std::string text;
    while (text.size() < 40000) text += "# a comment line of the site's settings\n";
    return text;
  }();
  const struct {
    const char *name;
    std::string settings;
    bool jailed;
  } cases[] = {
      {"empty", "", false},
      {"no_final_newline", "jail = 1", true},
      {"line_of_4095_with_its_newline", x4094 + "\njail = 1\n", true},
      {"line_of_4095_then_newline_alone", x4094 + "x\njail = 1\n", true},
      {"two_pieces_then_the_jail_line", x4094 + x4094 + "xxjail = 1\n", true},
      {"one_more_character_hides_it", x4094 + "xxjail = 1\n", false},
      {"far_into_the_file", comments + "jail = 1\n", true},
      {"first_far_into_the_file_wins", comments + "jail = 0\n" + comments + "jail = 1\n", false},
      {"across_the_first_read", std::string(16380, '#') + "\njail = 1\n", true},
      {"just_after_the_first_read", std::string(16383, '#') + "\njail = 1\n", true},
      {"nul_ends_the_line_for_the_test", std::string("jail\0 = 1\n# x\0y\njail = 2\n", 25), true},
      {"nul_before_the_only_jail_line", std::string("jail =\0 1\n", 10), false},
      {"long_line_with_nuls", std::string(5000, '\0') + "jail = 1\n", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(sites_dir);
    standin::clear_logs();
    add_site("site3", c.settings);
    unsigned char bitmap[1] = {};
    build_site_bitmap(bitmap, sizeof bitmap, &server_);
    EXPECT_EQ(bitmap[0], c.jailed ? 0x08 : 0x00);
    EXPECT_TRUE(log_texts().empty());
  }
}

TEST_F(SiteTreeTest, BuildAddsBitsAndClearsNone) {
  add_site("site3", "jail = 0\n");
  unsigned char bitmap[2] = {0x08, 0x00};
  build_site_bitmap(bitmap, sizeof bitmap, &server_);
  EXPECT_EQ(bitmap[0], 0x08);
  EXPECT_EQ(bitmap[1], 0x00);
}

// Whatever order the listing gives, one line a scan counts them and names the first by name.
TEST_F(SiteTreeTest, SitesBeyondTheBitmapAreCountedInOneLineAndLeftOut) {
  add_site("site15", "jail = 1\n");
  add_site("site16", "jail = 1\n");
  add_site("site99999999999", "jail = 1\n");
  add_site("site0017", "jail = 1\n");
  unsigned char bitmap[2] = {};
  build_site_bitmap(bitmap, sizeof bitmap, &server_);
  EXPECT_EQ(bitmap[0], 0x00);
  EXPECT_EQ(bitmap[1], 0x80);
  EXPECT_EQ(log_texts(),
            std::vector<std::string>{"brisel: cannot record 3 site directories numbered past 15; "
                                     "the first by name is site0017"});
}

TEST_F(SiteTreeTest, DebugLoggingNamesEveryEntry) {
  add_site("site1", "jail = 1\n");
  std::filesystem::create_directories(std::string(sites_dir) + "/other");
  debug_logging = 1;
  unsigned char bitmap[site_bitmap_size] = {};
  build_site_bitmap(bitmap, sizeof bitmap, &server_);
  std::vector<std::string> texts = log_texts();
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"brisel: Analyzing directory entry .",
                                             "brisel: Analyzing directory entry ..",
                                             "brisel: Analyzing directory entry other",
                                             "brisel: Analyzing directory entry site1"}));
  EXPECT_EQ(bitmap[0], 0x02);
}

TEST_F(SiteTreeTest, UnreadableSitesDirectoryIsLoggedOnce) {
  const struct {
    bool as_file;
    const char *message;
  } cases[] = {{false, "brisel: opendir: No such file or directory"},
               {true, "brisel: opendir: Not a directory"}};
  for (const auto &c : cases) {
    std::filesystem::remove_all(sites_dir);
    standin::clear_logs();
    if (c.as_file) write_file(sites_dir, "jail = 1\n");
    unsigned char bitmap[site_bitmap_size] = {};
    build_site_bitmap(bitmap, sizeof bitmap, &server_);
    EXPECT_EQ(log_texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(std::vector<unsigned char>(bitmap, bitmap + sizeof bitmap),
              std::vector<unsigned char>(sizeof bitmap));
  }
}

// Root passes every access check, so the open is made to fail by leaving it no descriptor:
// the listing takes the last one the limit allows.
TEST_F(SiteTreeTest, SettingsFileThatCannotBeOpenedIsLoggedAndSkipped) {
  add_site("site5", "jail = 1\n");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free) + 1;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  unsigned char bitmap[site_bitmap_size] = {};
  build_site_bitmap(bitmap, sizeof bitmap, &server_);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(bitmap[0], 0x00);
  EXPECT_EQ(log_texts(),
            std::vector<std::string>{"brisel: failed to open " + std::string(sites_dir) +
                                     "/site5/info/current/apache: Too many open files"});
}

// A settings file that is no regular file is passed over with a line, and never blocks the build:
// the sites before and after it are still read. A link to a regular file is read as before.
TEST_F(SiteTreeTest, SettingsFileThatIsNoRegularFileIsPassedOver) {
  const std::string settings = std::string(sites_dir) + "/site2/info/current/apache";
  const std::string target = std::string(sites_dir) + "/target";
  const std::string passed_over = "brisel: cannot read " + settings + ": not a regular file";
  const struct {
    const char *kind;
    void (*make)(const std::string &settings, const std::string &target);
    unsigned char byte0;
    std::vector<std::string> texts;
  } cases[] = {
      {"FIFO",
       [](const std::string &path, const std::string &) { mkfifo(path.c_str(), 0600); },
       0x0a,
       {passed_over}},
      {"link to /dev/zero",
       [](const std::string &path, const std::string &) {
         std::filesystem::create_symlink("/dev/zero", path);
       },
       0x0a,
       {passed_over}},
      {"link to a directory",
       [](const std::string &path, const std::string &to) {
         std::filesystem::create_directories(to);
         std::filesystem::create_symlink(to, path);
       },
       0x0a,
       {passed_over}},
      {"directory",
       [](const std::string &path, const std::string &) {
         std::filesystem::create_directories(path);
       },
       0x0a,
       {passed_over}},
      {"link to a regular file",
       [](const std::string &path, const std::string &to) {
         write_file(to, "jail = 1\n");
         std::filesystem::create_symlink(to, path);
       },
       0x0e,
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind);
    std::filesystem::remove_all(sites_dir);
    standin::clear_logs();
    add_site("site1", "jail = 1\n");
    add_site("site3", "jail = 1\n");
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
    c.make(settings, target);
    unsigned char bitmap[site_bitmap_size] = {};
    std::vector<std::string> texts;
    if (!build_in_child(bitmap, sizeof bitmap, &texts)) {
      ADD_FAILURE() << "no report from the build";
      continue;
    }
    EXPECT_EQ(bitmap[0], c.byte0);
    EXPECT_EQ(texts, c.texts);
  }
}

// A file is policed when its literal name or its resolved name names a jailed site, or, for a
// name under no site, the file it opens lies under one as the kernel names it. Sites 1 and 3 are
// jailed, site 2 is not.
class LinkedSiteTest : public SiteTreeTest {
 protected:
  void SetUp() override {
    SiteTreeTest::SetUp();
    std::filesystem::remove_all(outside_dir);
    memcpy(saved_, site_bitmap, sizeof saved_);
    memset(site_bitmap, 0, sizeof site_bitmap);
  }
  void TearDown() override {
    memcpy(site_bitmap, saved_, sizeof saved_);
    std::filesystem::remove_all(outside_dir);
    SiteTreeTest::TearDown();
  }
  // Sites 1, 2 and 3 under dir, each with a document root holding a .htaccess.
  static void add_sites(const std::string &dir) {
    for (const char *site : {"site1", "site2", "site3"}) {
      write_file(dir + "/" + site + "/info/current/apache",
                 site == std::string("site2") ? "jail = 0\n" : "jail = 1\n");
      write_file(dir + "/" + site + "/fst/var/www/html/.htaccess", "Options All\n");
    }
  }
  static void link(const std::string &target, const std::string &name) {
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::filesystem::create_symlink(target, name);
  }
  // Whether the file named name, opened as the host opens it, is a jailed site's; error tells
  // why its open file could not be named. A name under a site needs no open file.
  static bool opened_is_jailed(const std::string &name, int *error) {
    FILE *stream = fopen(name.c_str(), "r");
    const bool jailed = file_is_jailed(name.c_str(), stream, error);
    if (stream) fclose(stream);
    return jailed;
  }
  void expect_sites(const std::vector<file_case> &cases) {
    find_sites_real_dir();
    build_site_bitmap(site_bitmap, sizeof site_bitmap, &server_);
    for (const file_case &c : cases) {
      int error;
      EXPECT_EQ(opened_is_jailed(c.name, &error), c.site == 1 || c.site == 3) << c.name;
      EXPECT_EQ(error, 0) << c.name;
    }
  }
  static constexpr const char *outside_dir = BRISEL_ROOT "/srv";
  unsigned char saved_[site_bitmap_size];
};

TEST_F(LinkedSiteTest, LinksIntoASiteFromOutsideItArePoliced) {
  const std::string sites = sites_dir;
  const std::string outside = outside_dir;
  add_sites(sites);
  link("site1", sites + "/dom.example");
  link("site2", sites + "/other.example");
  link(sites + "/site1/fst/var/www/html", outside + "/docroot");
  link(sites + "/site3/fst/var/www/html/.htaccess", outside + "/plain/linked.htaccess");
  write_file(outside + "/plain/.htaccess", "Options All\n");
  std::filesystem::create_directories(sites + "/site1/fst/a/b/c");
  link("a/b/c", sites + "/site1/fst/deep");
  write_file(sites + "/site2/q", "Options All\n");
  link("../../site1/fst", sites + "/site2/fst/into1");
  expect_sites({
      {sites + "/dom.example/fst/var/www/html/.htaccess", 1},
      {sites + "/dom.example//fst/./var/www/html/.htaccess", 1},
      {outside + "/docroot/.htaccess", 1},
      {outside + "/plain/../docroot/./.htaccess", 1},
      {outside + "/plain/linked.htaccess", 3},
      // The literal name says site 1, whose link leads three levels down inside it.
      {sites + "/site1/fst/deep/../../../site2/q", 1},
      // Unjailed: read as the real file, or as the site its name is under.
      {sites + "/other.example/fst/var/www/html/.htaccess", 2},
      {sites + "/site2/fst/into1/var/www/html/.htaccess", 2},
      {outside + "/plain/.htaccess", no_site},
  });
}

// The sites directory may itself be reached through a link: a real path under its real place
// names the site too.
TEST_F(LinkedSiteTest, SitesDirectoryThatIsALink) {
  const std::string sites = sites_dir;
  const std::string outside = outside_dir;
  add_sites(outside + "/virtual");
  std::filesystem::remove_all(sites);
  link(outside + "/virtual", sites);
  link(sites + "/site3", outside + "/dom.example");
  link(outside + "/virtual/site1", outside + "/virtual/dom.example");
  expect_sites({
      {sites + "/site1/fst/var/www/html/.htaccess", 1},
      {outside + "/dom.example/fst/var/www/html/.htaccess", 3},
      {sites + "/dom.example/fst/var/www/html/.htaccess", 1},
      {outside + "/virtual/site2/fst/var/www/html/.htaccess", 2},
  });
}

// Once the file is open, what happens to the names on its path does not change its site: a
// rename inside the site, a link swapped to lead elsewhere, the file removed.
TEST_F(LinkedSiteTest, TheOpenFileDecidesWhateverHappensToItsNameAfterTheOpen) {
  const std::string sites = sites_dir;
  const std::string outside = outside_dir;
  add_sites(sites);
  link("site1", sites + "/dom.example");
  write_file(outside + "/free/.htaccess", "Options All\n");
  find_sites_real_dir();
  build_site_bitmap(site_bitmap, sizeof site_bitmap, &server_);
  const std::string name = sites + "/dom.example/fst/var/www/html/.htaccess";
  const struct {
    const char *what;
    void (*change)(const std::string &sites, const std::string &outside);
  } cases[] = {
      {"the file renamed",
       [](const std::string &s, const std::string &) {
         std::filesystem::rename(s + "/site1/fst/var/www/html/.htaccess",
                                 s + "/site1/fst/var/www/html/.htaccess.old");
       }},
      {"a folder on its path renamed",
       [](const std::string &s, const std::string &) {
         std::filesystem::rename(s + "/site1/fst/var", s + "/site1/fst/var.old");
       }},
      {"the link swapped to a file under no site",
       [](const std::string &s, const std::string &o) {
         std::filesystem::remove(s + "/dom.example");
         std::filesystem::create_symlink(o + "/free", s + "/dom.example");
       }},
      {"the file removed",
       [](const std::string &s, const std::string &) {
         std::filesystem::remove(s + "/site1/fst/var/www/html/.htaccess");
       }},
  };
  for (const auto &c : cases) {
    std::filesystem::remove_all(sites + "/site1/fst");
    std::filesystem::remove_all(sites + "/dom.example");
    write_file(sites + "/site1/fst/var/www/html/.htaccess", "Options All\n");
    link("site1", sites + "/dom.example");
    FILE *stream = fopen(name.c_str(), "r");
    ASSERT_NE(stream, nullptr) << c.what;
    c.change(sites, outside);
    int error;
    EXPECT_TRUE(file_is_jailed(name.c_str(), stream, &error)) << c.what;
    EXPECT_EQ(error, 0) << c.what;
    fclose(stream);
  }
}

// A name under no site whose open file cannot be named is taken as a jailed site's: a real
// path too long for the kernel to name, or a file the caller could not reach. A name under a
// site needs no open file.
TEST_F(LinkedSiteTest, AnOpenFileThatCannotBeNamedIsPoliced) {
  const std::string sites = sites_dir;
  add_sites(sites);
  link("site2", sites + "/other.example");
  find_sites_real_dir();
  build_site_bitmap(site_bitmap, sizeof site_bitmap, &server_);
  // Folders deep enough that their real path passes PATH_MAX, reached through a short link.
  const std::string html = sites + "/site2/fst/var/www/html";
  int dir = open(html.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  const std::string segment(50, 'd');
  std::string deep;
  while (html.size() + deep.size() < PATH_MAX) {
    ASSERT_EQ(mkdirat(dir, segment.c_str(), 0755), 0);
    const int next = openat(dir, segment.c_str(), O_RDONLY | O_DIRECTORY);
    close(dir);
    ASSERT_GE(next, 0);
    dir = next;
    deep += (deep.empty() ? "" : "/") + segment;
  }
  const int file = openat(dir, ".htaccess", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  close(file);
  close(dir);
  ASSERT_EQ(symlink(deep.c_str(), (html + "/short").c_str()), 0);
  int error;
  EXPECT_TRUE(opened_is_jailed(sites + "/other.example/fst/var/www/html/short/.htaccess", &error));
  EXPECT_EQ(error, ENAMETOOLONG);
  EXPECT_TRUE(file_is_jailed(BRISEL_ROOT "/srv/none/.htaccess", nullptr, &error));
  EXPECT_NE(error, 0);
  EXPECT_FALSE(
      file_is_jailed((sites + "/site2/fst/var/www/html/.htaccess").c_str(), nullptr, &error));
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(
      file_is_jailed((sites + "/site1/fst/var/www/html/.htaccess").c_str(), nullptr, &error));
  EXPECT_EQ(error, 0);
  // Too deep for one call to remove by name.
  EXPECT_EQ(system(("rm -rf " + html).c_str()), 0);
}

}  // namespace
