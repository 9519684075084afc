// End-to-end tests of brisel-check: its report of sample files, its messages and exit codes.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fixture.h"

namespace {

// Runs the tool through the shell and compares its standard output, standard error and exit status
// with literal texts. Set-up builds a tree of sites under check_root first. The table's cases
// write {root} for that directory; expanded fills it in for the arguments before run_check starts
// the tool, and for the expected texts before they are compared. A last test adds a third site and
// runs the tool both as nobody and as root. The tree and the one stderr file are shared, so runs
// must follow one another.
const std::string check_root = BRISEL_CHECK_ROOT;
const std::string sites_dir = check_root + "/home/virtual";
const std::string jailed_dir = sites_dir + "/site1/fst/html";
const std::string free_dir = sites_dir + "/site2/fst/html";

// The sixth line ends in a backslash and joins the seventh, so these eight lines give seven in a
// report, numbered 1 to 5, 7 and 8.
const char mixed_config[] =
    "Options All +Indexes\n"
    "Options FollowSymLinks\n"
    "AddType perl-script .pl\n"
    "Options -All\n"
    "# Options All\n"
    "Options Indexes \\\n"
    "  FollowSymLinks\n"
    "DirectoryIndex index.html\n";

const char usage_text[] =
    "usage: brisel-check file ...\n"
    "       brisel-check -n name [file]\n";

struct check_run {
  std::string out;
  std::string err;
  // Stays -1, which no case expects, when the shell cannot be started or does not exit normally.
  int status = -1;
};

// The tool run through the shell with arguments (and redirections), from dir when one is given,
// under the command runner when one is given.
check_run run_check(const std::string &arguments, const std::string &dir = "",
                    const std::string &runner = "") {
  const std::string err_path = check_root + "/stderr";
  // The arguments go in unquoted, so that a case can carry its own redirection such as
  // <{root}/input; paths must therefore hold no blanks or shell characters. The final 2> binds to
  // the tool and its runner, not to the cd before them.
  const std::string command = (dir.empty() ? "" : "cd " + dir + " && ") + runner + " " +
                              BRISEL_CHECK " " + arguments + " 2>" + err_path;
  check_run result;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  // Read before pclose, which closes the pipe and would cut off output still to come.
  result.out = fixture::read_all(pipe);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  FILE *err = fopen(err_path.c_str(), "r");
  if (err) {
    result.err = fixture::read_all(err);
    fclose(err);
  }
  return result;
}

std::string expanded(std::string text) {
  // The search resumes where the replacement begins, so it ends only because check_root itself
  // holds no {root}.
  for (size_t at = text.find("{root}"); at != std::string::npos; at = text.find("{root}", at)) {
    text.replace(at, 6, check_root);
  }
  return text;
}

// A jailed site 1 and a free site 2, each with the mixed file, a file with nothing to change and
// a small one; a domain's link to each site, a document root outside that leads into site 2, and
// a file under no site.
class BriselCheck : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // An earlier run may have left its tree behind, and create_symlink throws when the link
    // already exists.
    std::filesystem::remove_all(check_root);
    fixture::write_file(sites_dir + "/site1/info/current/apache", "jail = 1\n");
    fixture::write_file(sites_dir + "/site2/info/current/apache", "jail = 0\n");
    for (const std::string &dir : {jailed_dir, free_dir}) {
      fixture::write_file(dir + "/.htaccess", mixed_config);
      fixture::write_file(dir + "/kept/.htaccess", "DirectoryIndex index.html\n");
      fixture::write_file(dir + "/small/.htaccess", "Options FollowSymLinks\n");
    }
    // The target is relative to the directory that holds the link, so dom1.example leads to the
    // site1 beside it.
    std::filesystem::create_symlink("site1", sites_dir + "/dom1.example");
    std::filesystem::create_symlink(free_dir, check_root + "/docroot");
    fixture::write_file(check_root + "/outside/.htaccess", "Options All\n");
    fixture::write_file(check_root + "/input", "Options All\n");
  }
};

// The texts keep {root} unexpanded. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct check_case {
  const char *name;
  const char *arguments;  // {root} for the fixture root
  const char *out;
  const char *err;
  int status;
  const char *dir = "";  // where it runs, when not here
};

// googletest finds this by argument type and shows the case's name in place of the bytes of the
// struct.
void PrintTo(const check_case &c, std::ostream *out) { *out << c.name; }

// WithParamInterface adds the parameter without a second testing::Test base, so the cases get the
// same tree from BriselCheck.
class BriselCheckCases : public BriselCheck, public testing::WithParamInterface<check_case> {};

TEST_P(BriselCheckCases, ReportsEachLineWithItsExitStatus) {
  const check_case &c = GetParam();
  const check_run result = run_check(expanded(c.arguments), expanded(c.dir));
  EXPECT_EQ(result.out, expanded(c.out));
  EXPECT_EQ(result.err, expanded(c.err));
  EXPECT_EQ(result.status, c.status);
}

// A report line is number, verdict and text, parted by tabs; a rebuilt line is followed by its
// replacement, marked "to". The joined line bears the number of its last read, 7, and its three
// blanks are the one before the backslash and the two that indent the next line.
const char mixed_policed[] =
    "1\trebuilt\tOptions All +Indexes\n"
    "\tto\tOptions ExecCGI Includes Indexes SymLinksIfOwnerMatch +Indexes\n"
    "2\tdropped\tOptions FollowSymLinks\n"
    "3\tdropped\tAddType perl-script .pl\n"
    "4\tkept\tOptions -All\n"
    "5\tkept\t# Options All\n"
    "7\trebuilt\tOptions Indexes   FollowSymLinks\n"
    "\tto\tOptions  Indexes\n"
    "8\tkept\tDirectoryIndex index.html\n";

// Same numbers and texts as in mixed_policed, since lines are read alike for both sites and only
// the verdicts differ.
const char mixed_kept[] =
    "1\tkept\tOptions All +Indexes\n"
    "2\tkept\tOptions FollowSymLinks\n"
    "3\tkept\tAddType perl-script .pl\n"
    "4\tkept\tOptions -All\n"
    "5\tkept\t# Options All\n"
    "7\tkept\tOptions Indexes   FollowSymLinks\n"
    "8\tkept\tDirectoryIndex index.html\n";

// Macros rather than strings, so that they join with neighbouring literals into the const char
// pointers a case holds.
#define SITE1 "{root}/home/virtual/site1/fst/html"
#define SITE2 "{root}/home/virtual/site2/fst/html"

// The cases point into this string and the two after it through c_str(), so they must live as long
// as the tests and stay unchanged.
const std::string jailed_mixed = std::string(SITE1 "/.htaccess: site 1, jailed\n") + mixed_policed;
const std::string free_mixed = std::string(SITE2 "/.htaccess: site 2, not jailed\n") + mixed_kept;
const std::string two_files = free_mixed + jailed_mixed;

// Status 0 means that every line was kept, 1 that some line was rebuilt or dropped, and 2 is for
// trouble or wrong usage. Trouble wins: with a missing file among others the readable one is still
// reported, yet the status is 2, and the small jailed file, whose dropped line would give 1, gives
// 2 when its report cannot be written.
INSTANTIATE_TEST_SUITE_P(
    Cases, BriselCheckCases,
    testing::ValuesIn(std::vector<check_case>{
        {"JailedSitesLinesRebuiltDroppedOrKept", SITE1 "/.htaccess", jailed_mixed.c_str(), "", 1},
        {"FreeSitesLinesAllKept", SITE2 "/.htaccess", free_mixed.c_str(), "", 0},
        {"JailedSiteWithNothingToChange", SITE1 "/kept/.htaccess",
         SITE1 "/kept/.htaccess: site 1, jailed\n1\tkept\tDirectoryIndex index.html\n", "", 0},
        {"SeveralFiles", SITE2 "/.htaccess " SITE1 "/.htaccess", two_files.c_str(), "", 1},
        {"UnderNoSite", "{root}/outside/.htaccess",
         "{root}/outside/.htaccess: under no site\n1\tkept\tOptions All\n", "", 0},
        {"DomainLinkToAJailedSiteJudgedByTheFileOpened",
         "{root}/home/virtual/dom1.example/fst/html/small/.htaccess",
         "{root}/home/virtual/dom1.example/fst/html/small/.htaccess: site 1, jailed\n"
         "1\tdropped\tOptions FollowSymLinks\n",
         "", 1},
        {"DocumentRootLeadingIntoAFreeSite", "{root}/docroot/small/.htaccess",
         "{root}/docroot/small/.htaccess: site 2, not jailed\n"
         "1\tkept\tOptions FollowSymLinks\n",
         "", 0},
        {"RelativeNameFromTheWorkingDirectory", "site1/fst/html/small/.htaccess",
         "site1/fst/html/small/.htaccess: site 1, jailed\n1\tdropped\tOptions FollowSymLinks\n", "",
         1, "{root}/home/virtual"},
        {"StandardInputJudgedByName", "-n " SITE1 "/new/.htaccess <{root}/input",
         SITE1 "/new/.htaccess: site 1, jailed\n1\trebuilt\tOptions All\n"
               "\tto\tOptions ExecCGI Includes Indexes SymLinksIfOwnerMatch\n",
         "", 1},
        {"FileJudgedAsAnother", "-n " SITE2 "/small/.htaccess " SITE1 "/small/.htaccess",
         SITE2 "/small/.htaccess: site 2, not jailed\n1\tkept\tOptions FollowSymLinks\n", "", 0},
        {"NameUnderNoSiteThatNamesNoFileCannotBeTold", "-n {root}/nowhere/.htaccess <{root}/input",
         "{root}/nowhere/.htaccess: cannot tell which site it is under (No such file or "
         "directory): its lines are policed as a jailed site's\n"
         "1\trebuilt\tOptions All\n\tto\tOptions ExecCGI Includes Indexes SymLinksIfOwnerMatch\n",
         "", 1},
        {"MissingFileAmongOthers", "{root}/missing " SITE2 "/small/.htaccess",
         SITE2 "/small/.htaccess: site 2, not jailed\n1\tkept\tOptions FollowSymLinks\n",
         "brisel-check: {root}/missing: No such file or directory\n", 2},
        {"DirectoryIsNoRegularFile", "{root}/outside", "",
         "brisel-check: {root}/outside: not a regular file, which the server never reads\n", 2},
        {"MissingInputOfAJudgedName", "-n " SITE1 "/.htaccess {root}/missing", "",
         "brisel-check: {root}/missing: No such file or directory\n", 2},
        {"StandardOutputFull", SITE1 "/small/.htaccess >/dev/full", "",
         "brisel-check: standard output: No space left on device\n", 2},
        {"NoFile", "", "", usage_text, 2},
        {"UnknownOption", "-q " SITE1 "/.htaccess", "", usage_text, 2},
        {"NameWithoutItsArgument", "-n", "", usage_text, 2},
        {"TwoFilesWithAName", "-n " SITE1 "/.htaccess {root}/input {root}/input", "", usage_text,
         2},
    }),
    [](const testing::TestParamInfo<check_case> &info) { return std::string(info.param.name); });

// As a user who cannot read a site's settings file, the site looks free; the tool says that its
// answer may not be the server's, which reads the file as root.
TEST_F(BriselCheck, UnreadableSettingsFileIsTrouble) {
  // Only root can switch to nobody with setpriv; skipping here comes before anything is added to
  // the tree.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the tool as nobody";
  const std::string settings = sites_dir + "/site3/info/current/apache";
  fixture::write_file(settings, "jail = 1\n");
  ASSERT_EQ(chmod(settings.c_str(), 0600), 0);
  fixture::write_file(sites_dir + "/site3/fst/.htaccess", "Options All\n");
  const std::string file = sites_dir + "/site3/fst/.htaccess";
  // The shell, still root, opens the stderr file before setpriv gives up its rights, so nobody
  // needs no write access to it.
  const check_run result =
      run_check(file, "", "setpriv --reuid=nobody --regid=nogroup --clear-groups");
  // The settings say jail = 1, so "not jailed" can only come from the failure to read them.
  EXPECT_EQ(result.out, file + ": site 3, not jailed\n1\tkept\tOptions All\n");
  EXPECT_EQ(result.err, "brisel-check: " + settings +
                            ": Permission denied: the server may find site 3 jailed\n");
  // No line was changed, which alone would give 0; the doubt about the settings makes it 2.
  EXPECT_EQ(result.status, 2);
  // As root the same file is a jailed site's.
  EXPECT_EQ(run_check(file).status, 1);
  // Leaves the shared tree with the two sites that set-up made.
  std::filesystem::remove_all(sites_dir + "/site3");
}

}  // namespace
