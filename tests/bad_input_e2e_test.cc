// Hostile input end to end: the host keeps running, says what it refused, and serves the next request.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"

namespace {

const std::string kSites = BRISEL_E2E_ROOT "/home/virtual";
const std::string kJailed = kSites + "/site12/fst/var/www/html";
const std::string kKiB(1024, 'a');

using fixture::occurrences;

std::string repeat(const std::string &text, size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// The jailed rebuild of an Options line of n unsigned All tokens, cut where the rewriter cuts it.
std::string rebuilt_alls(size_t n) {
  std::string line = "Options" + repeat(" ExecCGI Includes Indexes SymLinksIfOwnerMatch", n);
  return line.substr(0, 8191);
}

void write_tool_output(const std::string &output) { fixture::write_lister(BRISEL_E2E_ROOT, output); }

void write_htaccess(const std::string &content) { e2e::write_file(kJailed + "/.htaccess", content); }

// Entries of /home/virtual: 20,000 sites without settings, most of them numbered past the registry, the
// longest names an entry can have, and numbers that a narrower or wrapping reading would turn into site 12 or
// 13.
void write_crowded_sites() {
  for (int n = 20; n < 20000; ++n) std::filesystem::create_directory(kSites + "/site" + std::to_string(n));
  std::filesystem::create_directory(kSites + "/site" + std::string(251, '9'));
  std::filesystem::create_directory(kSites + "/" + std::string(255, 's'));
  for (const char *name : {"site2147483648", "site4294967308", "site4294967309", "site8204"}) {
    e2e::write_file(kSites + "/" + name + "/info/current/apache", "jail = 1\n");
  }
  e2e::write_file(kSites + "/site13/info/current/apache", "jail = 0\n");
  e2e::write_file(kSites + "/site13/fst/.htaccess", "Options All\n");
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

struct BadInput {
  const char *name;
  void (*prepare)();
  std::string commands;  // run between the start and the probe request
  // Texts that must appear in the output, each with its number of occurrences.
  std::vector<std::pair<std::string, int>> expected;
};

std::string htaccess_line(int number, const std::string &text) {
  return "  " + kJailed + "/.htaccess:" + std::to_string(number) + ": " + text + "\n";
}

std::string jailed_htaccess() { return "htaccess " + kJailed + "\n"; }

const std::vector<BadInput> &cases() {
  static const std::vector<BadInput> table = {
      {"HtaccessOf50000OptionsLines",
       [] { write_htaccess(repeat("Options All +Indexes\n", 50000)); },
       jailed_htaccess(),
       {{": Options ExecCGI Includes Indexes SymLinksIfOwnerMatch +Indexes\n", 50000}}},
      // The host reads through a buffer of 8192 bytes: a longer line reaches the module as pieces
      // of 8191 characters; the first piece of the Options line is rebuilt, the others are no
      // directive of a module's.
      {"HtaccessLineOf64KiB",
       [] { write_htaccess("Options" + repeat(" All", 16384) + "\nDirectoryIndex " +
                           repeat(kKiB, 64) + "\n"); },
       jailed_htaccess(),
       {{htaccess_line(1, rebuilt_alls(16384)), 1},
        {".htaccess:1: ", 9},
        {htaccess_line(2, ("DirectoryIndex " + repeat(kKiB, 64)).substr(0, 8191)), 1},
        {".htaccess:2: ", 9}}},
      {"HtaccessLineOf4MiB",
       [] { write_htaccess("Options All " + repeat(kKiB, 4096) + "\n"); },
       jailed_htaccess(),
       {{htaccess_line(1, "Options ExecCGI Includes Indexes SymLinksIfOwnerMatch"), 1},
        {"Options All", 0}}},
      // The longest line the host hands on, a run of blanks in it, is decided by the pattern.
      {"HtaccessLongestOptionsLine",
       [] { write_htaccess("Options" + std::string(4092, ' ') + std::string(4092, 'x') + "\n"); },
       jailed_htaccess(),
       {{"pcre_exec error", 0},
        {htaccess_line(1, "Options" + std::string(4092, ' ') + std::string(4092, 'x')), 1}}},
      {"HtaccessOfCrLfLines",
       [] { write_htaccess("Options Indexes \\\r\n  FollowSymLinks\r\nDirectoryIndex a\\\\\r\n"
                           "Options All\r\n"); },
       jailed_htaccess(),
       {{htaccess_line(1, "Options  Indexes"), 1},
        {"FollowSymLinks", 0},
        {htaccess_line(3, "DirectoryIndex a\\\\"), 1},
        {htaccess_line(4, "Options ExecCGI Includes Indexes SymLinksIfOwnerMatch"), 1}}},
      {"HtaccessNulBytesAndInvalidUtf8",
       [] { write_htaccess(std::string("Options All\0FollowSymLinks\n", 27) +
                           "Options \xff\xfe All\n"
                           "AddHandler perl-script .p\xc3\x28l\n"
                           "Options FollowSymLinks \xc0\xaf\n"); },
       jailed_htaccess(),
       {{htaccess_line(1, "Options ExecCGI Includes Indexes SymLinksIfOwnerMatch"), 1},
        {htaccess_line(2, "Options  \xff\xfe ExecCGI Includes Indexes SymLinksIfOwnerMatch"), 1},
        {".htaccess:3:", 0},
        {htaccess_line(4, "Options  \xc0\xaf"), 1}}},
      {"ToolOutputOf10MiB",
       [] { write_tool_output(ten_mib_of_tokens()); },
       "status\n",
       // The marker, a slot per token and the entry naming the module's record of its slots.
       {{"defines: " + std::to_string(2 + occurrences(ten_mib_of_tokens(), "\n")) + "\n", 1}}},
      {"ToolTokenOf1MiB",
       [] { write_tool_output("-DSSL." + repeat(kKiB, 1024) + "\n-DSSL.after.example\n"); },
       "defines\n",
       {{"syslog <3> brisel: skipped a domain longer than 271 characters: " + std::string(32, 'a') +
             "...\n", 2},
        {"defines: 3\n0 \"tolvi_start_defines\"\n1 \"SSL.after.example\"\n2 \"tolvi_define_slots:", 1}}},
      {"ToolOutputWithoutNewline",
       [] { write_tool_output("-DSSL.one.example\t-DSSL.two.example"); },
       "defines\n",
       {{"defines: 4\n0 \"tolvi_start_defines\"\n1 \"SSL.one.example\"\n2 \"SSL.two.example\"\n"
         "3 \"tolvi_define_slots:", 1}}},
      {"ToolOutputWithNulBytes",
       [] { write_tool_output(std::string("-DSSL.cut\0short.example\n\0\0\n-DSSL.ok.example\n\0", 46)); },
       "defines\n",
       {{"defines: 3\n0 \"tolvi_start_defines\"\n1 \"SSL.ok.example\"\n2 \"tolvi_define_slots:", 1},
        {"SSL.cut", 0}}},
      {"SitesDirectoryOf20000Entries",
       write_crowded_sites,
       jailed_htaccess() + "htaccess " + kSites + "/site13/fst\n",
       // The start-time line comes once in each of the two cycles of a start: sites 8192 to 19999 and the
       // four larger numbers, in one line.
       {{"[error] brisel: cannot record 11812 site directories numbered past 8191; the first by name is "
         "site10000\n", 2},
        {"[error]", 2},
        {htaccess_line(1, "Options ExecCGI Includes Indexes SymLinksIfOwnerMatch"), 1},
        {"  " + kSites + "/site13/fst/.htaccess:1: Options All\n", 1}}},
      {"RequestPathOf8KiB", nullptr, "request GET /" + repeat(kKiB, 8) + "\n",
       {{"HTTP/1.1 404 Not Found\n", 1}}},
      {"PreviewPathOf8KiB", nullptr, "request GET /~admin5/" + repeat(kKiB, 8) + "\n",
       {{"HTTP/1.1 403 Forbidden\n", 1}}},
      {"EscapesOf8KiB", nullptr, "request GET /" + repeat("%41", 2731) + "\n",
       {{"HTTP/1.1 404 Not Found\n", 1}}},
      {"DotSegmentsOf8KiBToAPreviewPath", nullptr,
       "request GET /" + repeat("../", 2731) + "admin5/\n", {{"HTTP/1.1 403 Forbidden\n", 1}}},
      {"InvalidEscapes", nullptr,
       "request GET /%zz\nrequest GET /%4\nrequest GET /~%6\nrequest GET /%\nrequest GET /%%41\n",
       {{"HTTP/1.1 400 Bad Request\n", 5}}},
      {"NulEscapes", nullptr,
       "request GET /%00\nrequest GET /~admin5%00/\nrequest GET /index.html%00\n"
       "request GET /docs%00/../index.html\n",
       {{"HTTP/1.1 404 Not Found\n", 4}}},
  };
  return table;
}

class BadInputTest : public testing::TestWithParam<BadInput> {
 protected:
  void SetUp() override {
    dir_ = e2e::scratch_dir();
    e2e::write_file(dir_ + "/htdocs/index.html", "main page\n");
    write_tool_output("");
    e2e::write_file(kSites + "/site12/info/current/apache", "jail = 1\n");
    write_htaccess("Options All\n");
    // Off, so that every request path passes the guard's own reading of it too.
    e2e::write_file(dir_ + "/httpd.conf", std::string("LoadModule brisel_module ") + BRISEL_E2E_SO +
                                              "\nDocumentRoot " + dir_ + "/htdocs\nAdminPreview Off\n");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    std::filesystem::remove_all(BRISEL_E2E_ROOT "/usr/lib/dravolin");
    for (const auto &entry : std::filesystem::directory_iterator(kSites)) {
      std::filesystem::remove_all(entry.path());
    }
  }
  std::string dir_;
};

TEST_P(BadInputTest, HostKeepsServing) {
  const BadInput &c = GetParam();
  if (c.prepare) c.prepare();
  e2e::Run run = e2e::run_standin("start " + dir_ + "/httpd.conf\n" + c.commands +
                                      "request GET /index.html\nstop\n", dir_);
  EXPECT_EQ(run.status, 0) << run.output.substr(0, 2000);
  const std::string probe =
      "HTTP/1.1 200 OK\nContent-Type: text/html\nContent-Length: 10\n\nmain page\nstopped\n";
  ASSERT_GE(run.output.size(), probe.size());
  EXPECT_EQ(run.output.substr(run.output.size() - probe.size()), probe)
      << run.output.substr(run.output.size() > 2000 ? run.output.size() - 2000 : 0);
  EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output.substr(0, 4000);
  // Only the probe is served.
  EXPECT_EQ(occurrences(run.output, "HTTP/1.1 200 OK\n"), 1u);
  for (const auto &[text, count] : c.expected) {
    EXPECT_EQ(occurrences(run.output, text), static_cast<size_t>(count))
        << text.substr(0, 200);
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, BadInputTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<BadInput> &info) { return info.param.name; });

}  // namespace
