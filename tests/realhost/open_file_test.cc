// A jailed site's per-directory files in the real host, decided from the file the host opened:
// reached through a domain link to a real path too long to name, renamed while the host reads
// them, and in a sites folder whose entries have inode numbers past 32 bits.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "realhost_support.h"

namespace {

using realhost::kSites;

// Every directory allows links only where owners match, and its per-directory files may say
// anything: a link owned by another user than its target works only where a file's
// FollowSymLinks (here Options All) applied.
const std::string kLinksIfOwnerMatch =
    "LoadModule brisel_module {module}\n"
    "<Directory />\nOptions SymLinksIfOwnerMatch\nAllowOverride All\n</Directory>\n";

// Writes name in the directory open as dir.
void write_at(int dir, const char *name, const std::string &content) {
  const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << name << ": " << strerror(errno);
  EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
}

// In the directory open as dir: the per-directory file, target.txt, and link.txt, a link to it
// owned by nobody (one an earlier run left is kept).
void write_link_fixture(int dir, const std::string &htaccess) {
  ASSERT_NO_FATAL_FAILURE(write_at(dir, ".htaccess", htaccess));
  ASSERT_NO_FATAL_FAILURE(write_at(dir, "target.txt", "target\n"));
  ASSERT_TRUE(symlinkat("target.txt", dir, "link.txt") == 0 || errno == EEXIST);
  const passwd *nobody = getpwnam("nobody");
  ASSERT_EQ(fchownat(dir, "link.txt", nobody->pw_uid, nobody->pw_gid, AT_SYMLINK_NOFOLLOW), 0);
}

// Opens the directory parent/levels[0]/levels[1]/..., making each level from the one above it,
// since no single call takes a name of PATH_MAX bytes or more; -1 when one cannot be opened.
int open_levels(const std::string &parent, const std::vector<std::string> &levels) {
  std::filesystem::create_directories(parent);
  int dir = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const std::string &level : levels) {
    if (dir < 0) break;
    mkdirat(dir, level.c_str(), 0755);  // an earlier run's is kept
    const int next = openat(dir, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(dir);
    dir = next;
  }
  return dir;
}

void write_link_fixture(const std::string &dir, const std::string &htaccess) {
  const int fd = open_levels(dir, {});
  ASSERT_GE(fd, 0) << dir;
  ASSERT_NO_FATAL_FAILURE(write_link_fixture(fd, htaccess));
  close(fd);
}

// kSites/domNUMBER.example, a domain's name for site NUMBER, and the site's settings.
void write_linked_site(int number, int jail) {
  const std::string site = "site" + std::to_string(number);
  realhost::write_file(kSites + "/" + site + "/info/current/apache",
                       "jail = " + std::to_string(jail) + "\n");
  const std::string domain = kSites + "/dom" + std::to_string(number) + ".example";
  if (!std::filesystem::is_symlink(domain)) std::filesystem::create_symlink(site, domain);
}

// The document root of site NUMBER through its domain's name, as an alias.
std::string domain_alias(const std::string &alias, int number) {
  return "Alias " + alias + " {root}/home/virtual/dom" + std::to_string(number) +
         ".example/fst/var/www/html\n";
}

// One level of the deep directories: long, yet within the longest name a directory can have.
const std::string kLevel(203, 'd');

struct LongPathCase {
  int site;
  int jail;
  size_t levels;  // directories kLevel from the document root to the file's
  bool too_long;  // whether the file's real path has PATH_MAX bytes or more
  int link;       // the status of link.txt
};

// The file sits in a directory that a short link in the document root names, reached through
// the site's domain. A free site's file keeps its lines there: not everything is policed.
const LongPathCase kLongPathCases[] = {
    {330, 1, 20, true, 403},
    {331, 0, 1, false, 200},
};

TEST(OpenFileSite, AJailedSitesFileWhoseRealPathIsTooLongToNameIsPoliced) {
  realhost::Host host("LongRealPath");
  std::string aliases;
  for (const LongPathCase &c : kLongPathCases) {
    write_linked_site(c.site, c.jail);
    const std::string html = kSites + "/site" + std::to_string(c.site) + "/fst/var/www/html";
    const std::vector<std::string> levels(c.levels, kLevel);
    const int dir = open_levels(html, levels);
    ASSERT_GE(dir, 0) << strerror(errno);
    ASSERT_NO_FATAL_FAILURE(write_link_fixture(dir, "Options All\n"));
    close(dir);
    // A link's text has at most PATH_MAX - 1 bytes; the real path is longer.
    std::string deep;
    for (const std::string &level : levels) deep += (deep.empty() ? "" : "/") + level;
    std::filesystem::remove(html + "/deep");
    std::filesystem::create_symlink(deep, html + "/deep");
    const size_t real_length =
        std::filesystem::canonical(html).string().size() + 1 + deep.size() + strlen("/.htaccess");
    ASSERT_EQ(real_length >= PATH_MAX, c.too_long) << real_length;
    aliases += domain_alias("/site" + std::to_string(c.site), c.site);
  }
  ASSERT_TRUE(host.start(kLinksIfOwnerMatch + aliases)) << host.stderr_text();
  for (const LongPathCase &c : kLongPathCases) {
    const std::string deep = "/site" + std::to_string(c.site) + "/deep/";
    EXPECT_EQ(host.get(deep + "link.txt").status, c.link) << c.site;
    EXPECT_EQ(host.get(deep + "target.txt").body, "target\n") << c.site;
  }
  EXPECT_EQ(host.stop(), 0);
  // The deep levels go, so that tools that copy by whole names can copy the fixture tree.
  for (const LongPathCase &c : kLongPathCases) {
    const std::string html = kSites + "/site" + std::to_string(c.site) + "/fst/var/www/html";
    realhost::run("rm -rf " + html + "/deep " + html + "/" + kLevel);
  }
}

// The jailed site of the renames, and a free site whose folder a link in it may name.
constexpr int kRenamedSite = 332;
constexpr int kFreeSite = 333;
const std::string kRenamedHtml =
    kSites + "/site" + std::to_string(kRenamedSite) + "/fst/var/www/html";
const std::string kFreeFolder =
    kSites + "/site" + std::to_string(kFreeSite) + "/fst/var/www/html/other";

// Each turn changes a name on the path of the jailed site's file, alternately one way and back.
struct RenameCase {
  const char *name;
  const char *folder;  // where file.txt is asked for, under the jailed site's document root
  void (*turn)(int n);
};

// The file itself, renamed away and back.
void rename_file(int n) {
  const std::string file = kRenamedHtml + "/real/.htaccess";
  const std::string away = file + ".away";
  rename((n % 2 ? away : file).c_str(), (n % 2 ? file : away).c_str());
}

// A folder on its path, a link, swapped in one step between the site's own folder and a free
// site's: the name then leads without error to a free site's file.
void swap_link(int n) {
  const std::string next = kRenamedHtml + "/swapped.next";
  symlink(n % 2 ? "real" : kFreeFolder.c_str(), next.c_str());
  rename(next.c_str(), (kRenamedHtml + "/swapped").c_str());
}

const RenameCase kRenameCases[] = {
    {"file renamed", "real", rename_file},
    {"folder link swapped", "swapped", swap_link},
};

// 20,000 comment lines make each read long enough for the renames to meet it; the last line,
// kept, would hand file.txt to perl-script.
TEST(OpenFileSite, AJailedSitesFileRenamedWhileReadKeepsNoLine) {
  realhost::Host host("RenameLoop");
  write_linked_site(kRenamedSite, 1);
  write_linked_site(kFreeSite, 0);
  realhost::write_file(kFreeFolder + "/.htaccess", "# a free site's own file\n");
  std::string htaccess;
  for (int line = 0; line < 20000; ++line) htaccess += "# comment " + std::to_string(line) + "\n";
  htaccess += "AddType perl-script .txt\n";
  realhost::write_file(kRenamedHtml + "/real/file.txt", "file\n");
  const std::string perl_script = host.perl_script_handler();
  ASSERT_TRUE(host.start(kLinksIfOwnerMatch + perl_script + domain_alias("/renamed", kRenamedSite)))
      << host.stderr_text();
  for (const RenameCase &c : kRenameCases) {
    realhost::write_file(kRenamedHtml + "/real/.htaccess", htaccess);
    std::filesystem::remove(kRenamedHtml + "/real/.htaccess.away");
    std::filesystem::remove(kRenamedHtml + "/swapped");
    std::filesystem::create_symlink("real", kRenamedHtml + "/swapped");
    std::atomic<bool> done = false;
    std::thread renamer([&] {
      for (int n = 0; !done; ++n) c.turn(n);
    });
    int kept = 0;
    std::map<int, int> statuses;
    for (int request = 0; request < 200; ++request) {
      const realhost::Response r = host.get(std::string("/renamed/") + c.folder + "/file.txt");
      ++statuses[r.status];
      kept += r.header("Content-Type") == "perl/handled";
    }
    done = true;
    renamer.join();
    std::ostringstream seen;
    for (const auto &[status, count] : statuses) seen << " " << count << "x" << status;
    EXPECT_EQ(kept, 0) << c.name << ": of 200 answers" << seen.str();
  }
  EXPECT_EQ(host.stop(), 0);
}

// The inode numbers of the sites folder's entries, "NUMBER NAME" a line as ls -i prints them.
std::map<std::string, unsigned long long> inode_numbers(const std::string &listing) {
  std::map<std::string, unsigned long long> numbers;
  std::istringstream in(listing);
  unsigned long long number;
  std::string name;
  while (in >> number >> name) numbers[name] = number;
  return numbers;
}

// The sites folder, for the host alone, an overlay of two file systems in a mount namespace of
// its own; the overlay gives the lower layer's entries inode numbers past 32 bits, and lists them
// first. The 32-bit host cannot look at such files itself, so the sites it serves lie in the upper
// layer; the lower holds another jailed site and the served jailed site's settings.
TEST(OpenFileSite, EverySiteOfASitesFolderWithLargeInodeNumbersIsScanned) {
  realhost::Host host("LargeInodes");
  const std::string lower = host.dir() + "/staged/lower";
  const std::string upper = host.dir() + "/staged/upper";
  realhost::write_file(lower + "/site341/info/current/apache", "jail = 1\n");
  realhost::write_file(lower + "/settings340/current/apache", "jail = 1\n");
  realhost::write_file(upper + "/site342/info/current/apache", "jail = 0\n");
  for (const char *site : {"/site340", "/site342"}) {
    ASSERT_NO_FATAL_FAILURE(
        write_link_fixture(upper + site + "/fst/var/www/html", "Options All\n"));
  }
  std::filesystem::create_symlink("../settings340", upper + "/site340/info");
  std::filesystem::create_directories(host.dir() + "/lower");
  std::filesystem::create_directories(host.dir() + "/upper");
  host.write("overlay.sh",
             host.expand("set -e\n"
                         "mount -t tmpfs -o inode32 lower {dir}/lower\n"
                         "mount -t tmpfs -o inode32 upper {dir}/upper\n"
                         "cp -a {dir}/staged/lower/. {dir}/lower/\n"
                         "mkdir {dir}/upper/layer {dir}/upper/work\n"
                         "cp -a {dir}/staged/upper/. {dir}/upper/layer/\n"
                         "mount -t overlay sites -o lowerdir={dir}/lower,upperdir={dir}/upper/"
                         "layer,workdir={dir}/upper/work,xino=on {root}/home/virtual\n"
                         "ls -fi {root}/home/virtual >{dir}/inodes\n"
                         "exec \"$@\"\n"));
  host.launch_through("unshare --mount --propagation private sh {dir}/overlay.sh");
  ASSERT_TRUE(host.start(kLinksIfOwnerMatch +
                         "Alias /jailed {root}/home/virtual/site340/fst/var/www/html\n"
                         "Alias /free {root}/home/virtual/site342/fst/var/www/html\n"))
      << host.stderr_text();
  const std::string listing = realhost::read_file(host.dir() + "/inodes");
  const auto inodes = inode_numbers(listing);
  const struct {
    const char *name;
    bool large;
  } layers[] = {{"site341", true}, {"settings340", true}, {"site340", false}, {"site342", false}};
  for (const auto &entry : layers) {
    ASSERT_EQ(inodes.count(entry.name), 1u) << listing;
    EXPECT_EQ(inodes.at(entry.name) > 0xffffffffull, entry.large) << listing;
  }
  EXPECT_EQ(host.get("/jailed/link.txt").status, 403);
  EXPECT_EQ(host.get("/free/link.txt").status, 200);
  EXPECT_EQ(host.get("/jailed/target.txt").body, "target\n");
  EXPECT_EQ(host.error_log().find("brisel: readdir:"), std::string::npos) << host.error_log();
  EXPECT_EQ(host.stop(), 0);
}

}  // namespace
