// Tests of the names' reading: entry names, and file names read literally and resolved.
#include "site_names.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <string>

namespace {

// Checks three readings of a name against tables: a directory entry's name, a path resolved in
// name only, and a path taken as plain text. Each test walks rows of input and expected site and
// makes one call per row; no test creates a file or directory. A mismatch does not stop the loop,
// so one run reports every wrong row. Some inputs stand in both path tables with different
// answers: site 1 followed by "/../../etc/passwd" is site 1 as text but no site once resolved.
struct entry_case {
  const char *name;
  int site;
};

// Signs and spaces are refused here, though the path readings accept them. 8192 comes back as a
// number although the bitmap ends at 8191, so the range check is left to the caller. INT_MAX
// itself and anything longer give the same result.
const entry_case entry_cases[] = {
    {"site0", 0},
    {"site007", 7},
    {"site8191", 8191},
    {"site8192", 8192},
    {"site", no_site},
    {"site12x", no_site},
    {"site-3", no_site},
    {"site+3", no_site},
    {"site 3", no_site},
    {"Site3", no_site},
    {"site3.old", no_site},
    {".", no_site},
    {"..", no_site},
    {"sit", no_site},
    {"site99999999999999999999", INT_MAX},
    {"site2147483647", INT_MAX},
    {"site2147483648", INT_MAX},
};

TEST(SiteNamesTest, EntryNames) {
  for (const entry_case &c : entry_cases) EXPECT_EQ(site_of_entry_name(c.name), c.site) << c.name;
}

struct file_case {
  // Owns its text, because rows are joined at run time and a pointer into such a temporary would
  // dangle once the table is built.
  std::string name;
  int site;
};

// The name read as the file it opens: runs of slashes are one, "." and ".." resolved.
TEST(SiteNamesTest, ResolvedNames) {
  const std::string root = BRISEL_ROOT "/home/virtual/site";
  // A ".." removes the segment before it: in "site1/fst/../../site3" the first drops fst, the
  // second site1, which leaves site 3. At the root it removes nothing. The substr(1) row loses its
  // leading slash, and a relative name has no site.
  const file_case cases[] = {
      {root + "12/fst/var/www/html/.htaccess", 12},
      {root + "007/fst/a", 7},
      {root + " 12/fst/a", 12},
      {root + "+12/fst/a", 12},
      {root + "12", 12},
      {root + "-0/fst/a", 0},
      {root + "9000/fst/a", 9000},
      {root + "-3/fst/a", no_site},
      {root + "99999999999/fst/a", no_site},
      {root + "X/fst/a", no_site},
      {root + "/fst/a", no_site},
      {"/etc/server/main.conf", no_site},
      {BRISEL_ROOT "/home/virtual/Site12/fst/a", no_site},
      {BRISEL_ROOT "/home/virtual//site1/fst/a", 1},
      {BRISEL_ROOT "/home/virtual/./site1/fst/a", 1},
      {BRISEL_ROOT "/home//virtual/site1/fst/a", 1},
      {BRISEL_ROOT "/home/./virtual///./site1/fst/a", 1},
      {"/" BRISEL_ROOT "/home/virtual/site1/fst/a", 1},
      {"/../.." BRISEL_ROOT "/home/virtual/site1/fst/a", 1},
      {BRISEL_ROOT "/home/virtual/site2/../site1/fst/a", 1},
      {BRISEL_ROOT "/home/virtual/x/../site1/fst/a", 1},
      {BRISEL_ROOT "/home/x/../virtual/site1/fst/a", 1},
      {BRISEL_ROOT "/home/virtual/../../home/virtual/site1/fst/a", 1},
      {root + "1//fst/./a/../.htaccess", 1},
      {root + "1/fst/../../site3/fst/a", 3},
      {root + "1/./../site4", 4},
      {root + "5/", 5},
      {root + "1/..hidden/.../a../.htaccess", 1},
      {root + "1/fst/a/..", 1},
      {BRISEL_ROOT "/home/virtual/site1/./", 1},
      {root + "1/../../etc/passwd", no_site},
      {root + "1/..", no_site},
      {root + "1/../fst/a", no_site},
      {BRISEL_ROOT "/home/virtual/../virtual2/site1/fst/a", no_site},
      {BRISEL_ROOT "/home/virtual/.site1/fst/a", no_site},
      {BRISEL_ROOT "/home/virtual/site/1/fst/a", no_site},
      {std::string(BRISEL_ROOT "/home/virtual/site1").substr(1), no_site},
      {"", no_site},
      {"/", no_site},
      {"/..", no_site},
  };
  for (const file_case &c : cases) {
    EXPECT_EQ(resolved_site_of_name(c.name.c_str()), c.site) << c.name;
  }
}

// The name as text: the number after the sites directory and "site" as "%d" reads it.
TEST(SiteNamesTest, LiteralNames) {
  const std::string root = BRISEL_ROOT "/home/virtual/site";
  // Reading stops at the first character that is no digit, so "12x" is 12, and later ".." segments
  // change nothing. Unlike an entry name, a number too long for an int gives no_site, not INT_MAX.
  const file_case cases[] = {
      {root + "12/fst/var/www/html/.htaccess", 12},
      {root + "007/fst/a", 7},
      {root + " \t\n\v\f\r12/fst/a", 12},
      {root + "+12", 12},
      {root + "-0/fst/a", 0},
      {root + "12x/fst/a", 12},
      {root + "1/fst/a/../../../site2/q", 1},
      {root + "1/../../etc/passwd", 1},
      {root + "2147483647/a", INT_MAX},
      {root + "-3/fst/a", no_site},
      {root + "- 3/fst/a", no_site},
      {root + "+-3/fst/a", no_site},
      {root + "99999999999/fst/a", no_site},
      {root + "X/fst/a", no_site},
      {root + "/fst/a", no_site},
      {root, no_site},
      {BRISEL_ROOT "/home/virtual//site1/fst/a", no_site},
      {BRISEL_ROOT "/home/virtual/./site1/fst/a", no_site},
      {"/" BRISEL_ROOT "/home/virtual/site1/fst/a", no_site},
      {BRISEL_ROOT "/home/virtual/Site12/fst/a", no_site},
      {"/etc/server/main.conf", no_site},
      {"", no_site},
  };
  for (const file_case &c : cases)
    EXPECT_EQ(literal_site_of_name(c.name.c_str()), c.site) << c.name;
}

// Long and deep names are walked in place, whatever their length.
TEST(SiteNamesTest, LongConfigFileNames) {
  const std::string root = BRISEL_ROOT "/home/virtual/site";
  std::string deep, up;
  // Both strings grow in the same pass, so deep followed by up cancels exactly.
  for (int i = 0; i < 100000; ++i) deep += "d/", up += "../";
  // After deep and up the name is back in site 6; one more "../" leaves it, so what follows
  // decides.
  const file_case cases[] = {
      {root + "6/" + deep + up + "a", 6},
      {root + "6/" + deep + up + "../site7/a", 7},
      {root + "6/" + deep + up + "../a", no_site},
      {root + "6/" + deep + std::string(100000, '/') + "a", 6},
      {BRISEL_ROOT "/home/virtual" + std::string(100000, '/') + "site8/a", 8},
      {BRISEL_ROOT "/" + deep + up + "home/virtual/site9", 9},
      {up + up + BRISEL_ROOT "/home/virtual/site10/a", no_site},
      {"/" + up + up + BRISEL_ROOT "/home/virtual/site10/a", 10},
  };
  for (const file_case &c : cases) {
    // Names run to hundreds of thousands of characters, so a failure prints only the start.
    EXPECT_EQ(resolved_site_of_name(c.name.c_str()), c.site) << c.name.substr(0, 80);
  }
}

}  // namespace
