// brisel-check against the real host: for each fixture file of a jailed and of a free site, the
// tool's report equals what the host did with the file's lines, as two recorder modules saw them
// on either side of the module: each line as the host handed it over, and what the module left.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "realhost_support.h"

namespace {

// Sites of this suite in the module's fixture tree (other suites use other numbers).
const std::string kJailed = realhost::kSites + "/site321";
const std::string kFree = realhost::kSites + "/site322";
// A domain's name for the jailed site, a link in the sites directory.
const std::string kDomain = realhost::kSites + "/dom321.example";

struct FixtureFile {
  const char *name;     // its directory below the site's document root: t/NAME
  std::string content;  // its per-directory file
};

// The per-directory files of the jail and rewrite rule suites, each line the host refuses last
// (the host reads no further), and files whose lines the host reads in its own way.
const FixtureFile kFiles[] = {
    {"all", "Options All\n"},
    {"plus_all", "Options +All\n"},
    {"minus_all", "Options -All\n"},
    {"follow", "Options FollowSymLinks\n"},
    {"indexes_follow", "Options Indexes FollowSymLinks\n"},
    {"bare", "Options\n"},
    {"force_type", "ForceType perl-script\n"},
    {"add_type", "AddType perl-script .txt\n"},
    {"set_handler", "SetHandler perl-script\n"},
    {"add_handler", "AddHandler perl-script .txt\n"},
    {"perl_set_var", "PerlSetVar Mode on\n"},
    {"perl_section", "<Perl>\n"},
    {"rule_plain", "RewriteEngine On\nRewriteRule txt - [T=perl-script]\n"},
    {"rule_quote_after_blank", "RewriteEngine On\nRewriteRule \"txt|a \" b\" - [T=perl-script]\n"},
    {"rule_quote_after_tab", "RewriteEngine On\nRewriteRule \"txt|a\t\" b\" - [T=perl-script]\n"},
    {"rule_two_quotes", "RewriteEngine On\nRewriteRule \"txt|x \"\" - [T=perl-script]\n"},
    {"rule_quoted_flags", "RewriteEngine On\nRewriteRule \"txt\" \"-\" \"[L, T=perl-script]\"\n"},
    {"rule_pattern_to_the_end", "RewriteEngine On\nRewriteRule \"txt|x \" - [T=perl-script]\n"},
    {"rule_flags_in_substitution", "RewriteEngine On\nRewriteRule txt \"- \" [T=perl-script]\n"},
    {"quoted_name", "\"Options\" All\n"},
    {"continuation", "Options Indexes \\\n  FollowSymLinks\n"},
    {"continued_comment", "# note \\\nOptions All\n"},
    {"escaped_continuation", "# note \\\\\nOptions All\n"},
    {"joined_at_the_end", "Options Indexes\nOptions All \\\n"},
    {"carriage_returns", "Options Indexes FollowSymLinks\r\nDirectoryIndex x\r\n"},
    {"white_space", "  \tOptions\tAll  \n\n# Options All\n"},
    {"nul_byte", std::string("Options All\0 Indexes\n", 21)},
    {"no_final_newline", "Options +FollowSymLinks"},
    {"long_comment", "#" + std::string(8190, 'x') + "Options All\n"},
};

void write_site(const std::string &site, int jail) {
  realhost::write_file(site + "/info/current/apache", "jail = " + std::to_string(jail) + "\n");
  for (const FixtureFile &f : kFiles) {
    const std::string dir = site + "/fst/var/www/html/t/" + f.name;
    realhost::write_file(dir + "/.htaccess", f.content);
    realhost::write_file(dir + "/target.txt", "target\n");
  }
}

// A line of a file as the host handed it over, and as the module left it.
struct HandedLine {
  unsigned number;
  std::string read;
  std::string left;
  bool seen_after = false;
};

// The lines of each file's first read, from the recorders' records "STAGE\tFILE\tNUMBER\tLINE".
std::map<std::string, std::vector<HandedLine>> first_reads(const std::string &records) {
  std::map<std::string, std::vector<HandedLine>> reads;
  std::map<std::string, bool> read_again;
  std::istringstream in(records);
  std::string record;
  while (std::getline(in, record)) {
    const size_t a = record.find('\t');
    const size_t b = record.find('\t', a + 1);
    const size_t c = record.find('\t', b + 1);
    if (c == std::string::npos) continue;
    const std::string stage = record.substr(0, a);
    const std::string file = record.substr(a + 1, b - a - 1);
    const unsigned number = static_cast<unsigned>(std::stoul(record.substr(b + 1, c - b - 1)));
    const std::string line = record.substr(c + 1);
    std::vector<HandedLine> &lines = reads[file];
    if (read_again[file]) continue;
    if (stage == "before") {
      // A line number that does not grow starts another read of the file.
      if (!lines.empty() && number <= lines.back().number) {
        read_again[file] = true;
        continue;
      }
      lines.push_back({number, line, ""});
    } else if (!lines.empty() && lines.back().number == number && !lines.back().seen_after) {
      lines.back().left = line;
      lines.back().seen_after = true;
    }
  }
  return reads;
}

// The tool's report of a file from what the host did with its lines.
std::string report_of(const std::string &file, const std::string &judgement,
                      const std::vector<HandedLine> &lines) {
  std::string report = file + ": " + judgement + "\n";
  for (const HandedLine &line : lines) {
    const std::string number = std::to_string(line.number);
    if (line.left == line.read) {
      report += number + "\tkept\t" + line.read + "\n";
    } else if (line.left.empty()) {
      report += number + "\tdropped\t" + line.read + "\n";
    } else {
      report += number + "\trebuilt\t" + line.read + "\n\tto\t" + line.left + "\n";
    }
  }
  return report;
}

TEST(BriselCheck, ReportsWhatTheHostDidWithEachLine) {
  realhost::Host host("BriselCheck");
  const std::string perl_script = host.perl_script_handler();
  write_site(kJailed, 1);
  write_site(kFree, 0);
  if (!std::filesystem::is_symlink(kDomain)) std::filesystem::create_symlink("site321", kDomain);
  // Each module loaded goes ahead of those loaded before it in the hooks' order.
  ASSERT_TRUE(host.start("LoadModule line_recorder_after_module " REALHOST_RECORDER_AFTER "\n"
                         "LoadModule brisel_module {module}\n"
                         "LoadModule line_recorder_before_module " REALHOST_RECORDER_BEFORE "\n"
                         "RecordLines_before {dir}/lines\nRecordLines_after {dir}/lines\n"
                         "<Directory {root}/home/virtual>\nOptions SymLinksIfOwnerMatch\n"
                         "AllowOverride All\n"
                         "</Directory>\n" +
                         perl_script +
                         "Alias /jailed {root}/home/virtual/site321/fst/var/www/html\n"
                         "Alias /free {root}/home/virtual/site322/fst/var/www/html\n"
                         "Alias /domain {root}/home/virtual/dom321.example/fst/var/www/html\n"))
      << host.stderr_text();

  std::vector<std::string> all;
  for (const FixtureFile &f : kFiles) all.push_back(f.name);
  const std::vector<std::string> through_domain = {"all", "follow", "set_handler"};
  // Each way in: the path the host serves it at, the site tree's name, the files read there,
  // how the tool judges them, and its exit status.
  const struct {
    const char *path;
    const std::string &tree;
    const std::vector<std::string> &files;
    const char *judgement;
    int status;
  } ways_in[] = {{"/jailed", kJailed, all, "site 321, jailed", 1},
                 {"/free", kFree, all, "site 322, not jailed", 0},
                 {"/domain", kDomain, through_domain, "site 321, jailed", 1}};
  for (const auto &way : ways_in) {
    for (const std::string &file : way.files) {
      host.get(std::string(way.path) + "/t/" + file + "/target.txt");
    }
  }

  const auto reads = first_reads(realhost::read_file(host.dir() + "/lines"));
  for (const auto &way : ways_in) {
    std::string expected;
    std::string arguments;
    for (const std::string &file : way.files) {
      const std::string name = way.tree + "/fst/var/www/html/t/" + file + "/.htaccess";
      const auto read = reads.find(name);
      ASSERT_NE(read, reads.end()) << "the host read no line of " << name;
      expected += report_of(name, way.judgement, read->second);
      arguments += " '" + name + "'";
    }
    const std::string errors = host.dir() + "/check.stderr";
    // Its messages apart from its report.
    const realhost::Run check =
        realhost::run("{ " REALHOST_BRISEL_CHECK + arguments + " 2>" + errors + "; }");
    EXPECT_EQ(check.output, expected) << way.path;
    EXPECT_EQ(check.status, way.status) << way.path << ": " << realhost::read_file(errors);
  }
  EXPECT_EQ(host.stop(), 0);
}

}  // namespace
