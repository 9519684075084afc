// Hostile input in the real host: module files and configuration lines it refuses with its own
// message, and per-directory files, listing tool output and requests after which it keeps serving.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "realhost_support.h"

namespace {

using realhost::kSites;
using realhost::occurrences;

const std::string kJailed = kSites + "/site360/fst/var/www/html";
const std::string kKiB(1024, 'a');

std::string repeat(const std::string &text, size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

struct BadConfiguration {
  const char *name;
  std::string body;      // after the common head
  int line;              // the line of the body refused, 0 when the host names none
  std::string expected;  // what httpd -t prints after the name of that line
};

const BadConfiguration kBadConfigurations[] = {
    {"module_without_the_cookie", "LoadModule bad_module " REALHOST_BAD_MAGIC "\n", 1,
     "API module structure `bad_module' in file " REALHOST_BAD_MAGIC
     " is garbled - perhaps this is not an Apache module DSO?\n"},
    {"module_of_another_version", "LoadModule bad_module " REALHOST_BAD_VERSION "\n", 0,
     "httpd: module \"tests/realhost/bad_module.cc\" is not compatible with this version of "
     "Apache.\nPlease contact the vendor for the correct version.\n"},
    {"admin_preview_in_a_directory",
     "LoadModule brisel_module {module}\n<Directory /srv>\nAdminPreview Off\n</Directory>\n", 3,
     "AdminPreview not allowed here\n"},
    {"module_added_by_its_whole_name",
     "LoadModule brisel_module {module}\nClearModuleList\n"
     "AddModule base/services/vh3/apache/brisel.cc\n",
     3,
     "Cannot add module via name "
     "'base/services/vh3/apache/brisel.cc': not in list of loaded modules\n"},
};

// The host refuses each with its own message and status 1.
TEST(BadInput, ConfigurationTheHostRefusesIsNamed) {
  for (const BadConfiguration &c : kBadConfigurations) {
    realhost::Host host(std::string("refused_") + c.name);
    host.write_conf(c.body);
    realhost::Run check = realhost::run(host.command("-t"));
    // The body's line n is the line n after the common head's.
    const size_t head = occurrences(host.conf(""), "\n");
    const std::string expected = (c.line ? "Syntax error on line " + std::to_string(head + c.line) +
                                               " of " + host.conf_path() + ":\n"
                                         : "") +
                                 c.expected;
    EXPECT_EQ(check.output, expected) << c.name;
    EXPECT_EQ(check.status, 1) << c.name;
  }
}

// The jailed rebuild of an Options line of n unsigned All tokens, cut where the rewriter cuts it.
std::string rebuilt_alls(size_t n) {
  std::string line = "Options" + repeat(" ExecCGI Includes Indexes SymLinksIfOwnerMatch", n);
  return line.substr(0, 8191);
}

// Tokens of long domains, one a line, up to 10 MiB.
const std::string &ten_mib_of_tokens() {
  static const std::string output = [] {
    std::string text;
    for (int i = 0; text.size() < 10 * 1024 * 1024; ++i) {
      text += "-DSSL." + std::to_string(i) + "." + std::string(200, 'd') + ".example\n";
    }
    return text;
  }();
  return output;
}

// The define list's entry for the last token of ten_mib_of_tokens(), after the module's marker.
std::string last_of_ten_mib() {
  const size_t tokens = occurrences(ten_mib_of_tokens(), "\n");
  return std::to_string(tokens) + " \"SSL." + std::to_string(tokens - 1) + "." +
         std::string(200, 'd') + ".example\"\n" + std::to_string(tokens + 1) +
         " \"tolvi_define_slots:";
}

// A line of the jailed site's .htaccess as the module left it for the host.
std::string left(int number, const std::string &text) {
  return "after\t" + kJailed + "/.htaccess\t" + std::to_string(number) + "\t" + text + "\n";
}

struct Request {
  std::string target;
  int status;
};

struct BadInput {
  const char *name;
  std::string htaccess;  // the jailed site's .htaccess
  std::string tool;      // what the listing tool prints
  std::vector<Request> requests;
  // Texts that must appear in what the host showed (the lines the module left, the error log,
  // the system log, the define list), each with its number of occurrences.
  std::vector<std::pair<std::string, int>> expected;
};

const std::vector<BadInput> &cases() {
  static const std::vector<BadInput> table = {
      {"htaccess_of_50000_options_lines",
       repeat("Options All +Indexes\n", 50000),
       "",
       {{"/jailed/", 200}},
       {{"\tOptions ExecCGI Includes Indexes SymLinksIfOwnerMatch +Indexes\n", 50000}}},
      // The host reads through a buffer of 8192 bytes: a longer line reaches the module as pieces
      // of 8191 characters; the first piece of the Options line is rebuilt, the others are no
      // directive of a module's.
      {"htaccess_line_of_64_kib",
       "Options" + repeat(" All", 16384) + "\nDirectoryIndex " + repeat(kKiB, 64) + "\n",
       "",
       {{"/jailed/", 500}},
       {{left(1, rebuilt_alls(16384)), 1}}},
      {"htaccess_line_of_4_mib",
       "Options All " + repeat(kKiB, 4096) + "\n",
       "",
       {{"/jailed/", 500}},
       {{left(1, "Options ExecCGI Includes Indexes SymLinksIfOwnerMatch"), 1}, {"Options All", 0}}},
      // The longest line the host hands on, a run of blanks in it, is decided by the pattern.
      {"htaccess_longest_options_line",
       "Options" + std::string(4092, ' ') + std::string(4092, 'x') + "\n",
       "",
       {{"/jailed/", 500}},
       {{"pcre_exec error", 0},
        {left(1, "Options" + std::string(4092, ' ') + std::string(4092, 'x')), 1}}},
      {"htaccess_of_crlf_lines",
       "Options Indexes \\\r\n  FollowSymLinks\r\nDirectoryIndex a\\\\\r\nOptions All\r\n",
       "",
       {{"/jailed/", 200}},
       // The host numbers a joined line by the last line it read.
       {{left(2, "Options  Indexes"), 1},
        {"FollowSymLinks", 0},
        {left(3, "DirectoryIndex a\\"), 1},
        {left(4, "Options ExecCGI Includes Indexes SymLinksIfOwnerMatch"), 1}}},
      // The host refuses an option it does not know, so the file ends with the one it refuses;
      // a line dropped is handed on empty.
      {"htaccess_nul_bytes_and_invalid_utf8",
       std::string("Options All\0FollowSymLinks\n", 27) +
           "AddHandler perl-script .p\xc3\x28l\nOptions \xff\xfe All\n",
       "",
       {{"/jailed/", 500}},
       {{left(1, "Options ExecCGI Includes Indexes SymLinksIfOwnerMatch"), 1},
        {left(2, ""), 1},
        {left(3, "Options  \xff\xfe ExecCGI Includes Indexes SymLinksIfOwnerMatch"), 1},
        // The error log escapes the bytes it writes.
        {".htaccess: Illegal option \\xff\\xfe\n", 1}}},
      {"tool_output_of_10_mib", "", ten_mib_of_tokens(), {}, {{last_of_ten_mib(), 1}}},
      {"tool_token_of_1_mib",
       "",
       "-DSSL." + repeat(kKiB, 1024) + "\n-DSSL.after.example\n",
       {},
       {{"<3> brisel: skipped a domain longer than 271 characters: " + std::string(32, 'a') +
             "...\n",
         2},
        {"0 \"tolvi_start_defines\"\n1 \"SSL.after.example\"\n2 \"tolvi_define_slots:", 1}}},
      {"tool_output_without_newline",
       "",
       "-DSSL.one.example\t-DSSL.two.example",
       {},
       {{"0 \"tolvi_start_defines\"\n1 \"SSL.one.example\"\n2 \"SSL.two.example\"\n"
         "3 \"tolvi_define_slots:",
         1}}},
      {"tool_output_with_nul_bytes",
       "",
       std::string("-DSSL.cut\0short.example\n\0\0\n-DSSL.ok.example\n\0", 46),
       {},
       {{"0 \"tolvi_start_defines\"\n1 \"SSL.ok.example\"\n2 \"tolvi_define_slots:", 1},
        {"SSL.cut", 0}}},
      {"request_path_of_8_kib", "", "", {{"/" + repeat(kKiB, 8), 414}}, {}},
      {"preview_path_of_8_kib", "", "", {{"/~admin5/" + repeat(kKiB, 7), 403}}, {}},
      {"escapes_of_8_kib", "", "", {{"/" + repeat("%41", 2700), 403}}, {}},
      {"dot_segments_to_a_preview_path",
       "",
       "",
       {{"/" + repeat("../", 2700) + "admin5/", 403}},
       {}},
      {"invalid_escapes",
       "",
       "",
       {{"/%zz", 400}, {"/%4", 400}, {"/~%6", 400}, {"/%", 400}, {"/%%41", 400}},
       {}},
      {"nul_escapes",
       "",
       "",
       {{"/%00", 404},
        {"/~admin5%00/", 404},
        {"/index.html%00", 404},
        {"/docs%00/../index.html", 404}},
       {}},
  };
  return table;
}

// A failing case is named by its name, not by its bytes.
void PrintTo(const BadInput &c, std::ostream *out) { *out << c.name; }

class BadInputTest : public testing::TestWithParam<BadInput> {
 protected:
  void TearDown() override { std::filesystem::remove_all(kSites + "/site360"); }
};

TEST_P(BadInputTest, HostKeepsServing) {
  const BadInput &c = GetParam();
  realhost::Host host(std::string("bad_input_") + c.name);
  host.write("htdocs/index.html", "main page\n");
  host.lister(c.tool);
  realhost::write_file(kSites + "/site360/info/current/apache", "jail = 1\n");
  realhost::write_file(kJailed + "/.htaccess", c.htaccess.empty() ? "Options All\n" : c.htaccess);
  // The recorder, loaded ahead of the module, sees each line as the module left it.
  ASSERT_TRUE(host.start("LoadModule line_recorder_after_module " REALHOST_RECORDER_AFTER "\n"
                         "RecordLines_after {dir}/records\n"
                         "LoadModule brisel_module {module}\n"
                         "Alias /jailed " +
                         kJailed +
                         "\nAlias /~admin5 {dir}/htdocs\n"
                         "AdminPreview Off\n"))
      << host.stderr_text();
  for (const Request &r : c.requests) {
    EXPECT_EQ(host.get(r.target).status, r.status) << r.target.substr(0, 200);
  }
  EXPECT_EQ(host.get("/index.html").body, "main page\n");
  // The define list is read (slowly, with a debugger) only where the tool printed something.
  const std::string seen = realhost::read_file(host.dir() + "/records") + host.error_log() +
                           host.syslog() + (c.tool.empty() ? "" : host.defines());
  EXPECT_TRUE(host.alive());
  EXPECT_EQ(host.stop(), 0);
  for (const char *crash : {"caught SIGSEGV", "seg fault", "exit signal"}) {
    EXPECT_EQ(host.error_log().find(crash), std::string::npos) << host.error_log().substr(0, 2000);
  }
  for (const auto &[text, count] : c.expected) {
    EXPECT_EQ(occurrences(seen, text), static_cast<size_t>(count)) << text.substr(0, 200);
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, BadInputTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<BadInput> &info) {
                           return info.param.name;
                         });

// A sites folder of 20,000 entries, in a mount namespace of the host's own: most are numbered past
// what the registry records, some have the longest names an entry can have, and some numbers
// would be sites 12 and 13 to a reading that wraps at 32 bits. Each start's two readings log the
// summary once; the free sites 12 and 13 stay free and apply their lines, and a jailed site in
// the registry's range is still policed.
TEST(BadInput, CrowdedSitesFolderIsScannedAndSummarized) {
  realhost::Host host("crowded_sites");
  const std::string perl_script = host.perl_script_handler();
  std::string settings;
  for (const char *jailed : {"site14", "site2147483648", "site4294967308", "site4294967309"}) {
    settings += std::string("mkdir -p ") + jailed + "/info/current && echo 'jail = 1' >" + jailed +
                "/info/current/apache\n";
  }
  for (const char *site : {"site12", "site13", "site14"}) {
    settings += std::string("mkdir -p ") + site +
                "/fst/var/www/html && echo 'AddType perl-script " + ".txt' >" + site +
                "/fst/var/www/html/.htaccess && echo text >" + site + "/fst/var/www/html/a.txt\n";
  }
  host.write("crowd.sh", host.expand("set -e\n"
                                     "mount -t tmpfs -o mode=755 crowd {root}/home/virtual\n"
                                     "cd {root}/home/virtual\n"
                                     "seq 15 19999 | sed 's/^/site/' | xargs mkdir\n"
                                     "mkdir site" +
                                     std::string(251, '9') + " " + std::string(255, 's') +
                                     "\n"
                                     "mkdir -p site12/info/current site13/info/current\n"
                                     "echo 'jail = 0' >site12/info/current/apache\n"
                                     "echo 'jail = 0' >site13/info/current/apache\n" +
                                     settings + "cd /\nexec \"$@\"\n"));
  host.launch_through("unshare --mount --propagation private sh {dir}/crowd.sh");
  ASSERT_TRUE(
      host.start("LoadModule brisel_module {module}\n"
                 "<Directory {root}/home/virtual>\nOptions None\nAllowOverride All\n"
                 "</Directory>\n" +
                 perl_script +
                 "Alias /s12 {root}/home/virtual/site12/fst/var/www/html\n"
                 "Alias /s13 {root}/home/virtual/site13/fst/var/www/html\n"
                 "Alias /s14 {root}/home/virtual/site14/fst/var/www/html\n"))
      << host.stderr_text();
  // Sites 15 to 19999 less the 8177 up to 8191, the three large numbers and the 251 nines.
  const std::string summary =
      "brisel: cannot record 11812 site directories numbered past 8191; the first by name is "
      "site10000";
  const std::string shown = host.stderr_text() + host.error_log();
  EXPECT_EQ(occurrences(shown, summary), 2u) << shown;
  EXPECT_EQ(host.get("/s12/a.txt").header("Content-Type"), "perl/handled");
  EXPECT_EQ(host.get("/s13/a.txt").header("Content-Type"), "perl/handled");
  EXPECT_EQ(host.get("/s14/a.txt").header("Content-Type"), "text/plain");
  EXPECT_EQ(host.stop(), 0);
}

}  // namespace
