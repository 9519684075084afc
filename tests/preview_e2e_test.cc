// The admin preview guard in the stand-in host: scripted requests, and curl over loopback.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>

#include "e2e_support.h"

namespace {

using fixture::occurrences;
using fixture::read_all;

// Lines the module's other parts log at start and stop; they are not this test's subject.
std::string without_log_lines(const std::string &output) {
  std::istringstream in(output);
  std::string line;
  std::string kept;
  while (std::getline(in, line)) {
    // A find from the back limited to position 0 tests only the start of the line. An answer's
    // body line opening with a bracket would be dropped as well, so the test pages avoid that.
    if (line.rfind("[", 0) == 0 || line.rfind("syslog <", 0) == 0) continue;
    kept += line + "\n";
  }
  return kept;
}

// Builds the header block as the scripted request command prints it, with bare newlines. The extra
// text goes ahead of Content-Type and must bring its own newline.
std::string head(const std::string &status, const std::string &type, size_t length,
                 const std::string &extra = "") {
  return "HTTP/1.1 " + status + "\n" + extra + "Content-Type: " + type + "\n" +
         "Content-Length: " + std::to_string(length) + "\n\n";
}

std::string response(const std::string &status, const std::string &type, const std::string &body,
                     const std::string &extra = "") {
  return head(status, type, body.size(), extra) + body;
}

// The status line's text doubles as the body: 403 with Forbidden gives the body "403 Forbidden"
// and a newline, 14 bytes, the length the curl test spells out.
std::string refusal(int status, const std::string &reason) {
  std::string line = std::to_string(status) + " " + reason;
  return response(line, "text/plain", line + "\n");
}

std::string moved(const std::string &location) {
  return response("301 Moved Permanently", "text/plain", "301 Moved Permanently\n",
                  "Location: " + location + "\n");
}

class PreviewTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = e2e::scratch_dir();
    e2e::write_file(dir_ + "/htdocs/index.html", "main page\n");
    e2e::write_file(dir_ + "/htdocs/docs/notes.txt", "notes\n");
    // The pages differ in text so an answer shows which tree it came from. Neither docs folder has
    // an index.html, which is why /docs/ is expected to be refused although it is no preview path.
    e2e::write_file(dir_ + "/site5/index.html", "site 5 preview\n");
    e2e::write_file(dir_ + "/site5/docs/notes.txt", "site 5 notes\n");
    // Preview paths reach site 5's tree through an alias; /site5 reaches it through a rewrite,
    // so the directory module's redirects for /site5 name /admin5.
    e2e::write_file(conf(), std::string("LoadModule brisel_module ") + BRISEL_E2E_SO + "\n" +
                                "ServerName www.example\nListen 127.0.0.1:0\n"
                                "DocumentRoot " + dir_ + "/htdocs\n"
                                "Alias /~admin5 " + dir_ + "/site5\n"
                                "Alias /admin5 " + dir_ + "/site5\n"
                                "RewritePrefix /site5 /admin5\n"
                                "RewritePrefix /a?b%c /admin5\n"
                                "AdminPreview Off\n"
                                "<VirtualHost open>\nServerName open.example\n</VirtualHost>\n");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string conf() const { return dir_ + "/httpd.conf"; }

  std::string dir_;
};

struct RequestCase {
  const char *request;  // method, target and host of the driver's request command
  std::string answer;
};

TEST_F(PreviewTest, ScriptedRequestsSeeTheGuardAndTheCorrectedRedirect) {
  const std::string site5 = response("200 OK", "text/html", "site 5 preview\n");
  const std::string forbidden = refusal(403, "Forbidden");
  // /admin5x is not found rather than forbidden, so the guard matches whole path segments.
  // /%2561dmin5/ decodes once to /%61dmin5/, which is no preview path, whereas /~%61dmin5 decodes
  // to one. The path /a?b%c comes back in its redirect as /a%3fb%25c, escaped again. AdminPreview
  // Off applies to the main server only: open.example serves the preview, and its redirect still
  // names /admin5.
  const RequestCase cases[] = {
      {"GET /~admin5/", forbidden},
      {"GET /admin5", forbidden},
      {"GET /admin5/?x=1", forbidden},
      {"GET /%7Eadmin5/", forbidden},
      {"GET /~%61dmin5", forbidden},
      {"GET /./~admin5/", forbidden},
      {"GET /x/../admin5/", forbidden},
      {"GET //admin5/", forbidden},
      {"GET /admin5x", refusal(404, "Not Found")},
      {"GET /administrator", refusal(404, "Not Found")},
      {"GET /%2561dmin5/", refusal(404, "Not Found")},
      {"GET /site5/", site5},
      {"GET /site5/docs", moved("http://www.example/site5/docs/")},
      {"GET /site5/docs?a=1", moved("http://www.example/site5/docs/?a=1")},
      {"GET /a%3Fb%25c/docs", moved("http://www.example/a%3fb%25c/docs/")},
      {"GET /docs", moved("http://www.example/docs/")},
      {"GET /docs/", forbidden},
      {"GET /docs/notes.txt", response("200 OK", "text/plain", "notes\n")},
      {"HEAD /", head("200 OK", "text/html", 10)},
      {"GET /bad%zz", refusal(400, "Bad Request")},
      {"GET /a%2Fb", refusal(404, "Not Found")},
      {"GET /a%00b", refusal(404, "Not Found")},
      {"POST /", refusal(501, "Not Implemented")},
      {"GET /~admin5/ open.example", site5},
      {"GET /%7Eadmin5/ open.example", site5},
      {"GET /x/../admin5/ open.example", site5},
      {"GET //admin5/ open.example", site5},
      {"GET /site5/docs open.example", moved("http://open.example/admin5/docs/")},
  };
  std::string script = "start " + conf() + "\n";
  std::string expected = "started\n";
  for (const RequestCase &c : cases) {
    script += std::string("request ") + c.request + "\n";
    expected += c.answer;
    // The answers above all end in a newline already; this matters only for a case whose body does
    // not, so that the next answer starts on its own line.
    if (expected.back() != '\n') expected += '\n';
  }
  e2e::Run run = e2e::run_standin(script + "stop\n", dir_);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(without_log_lines(run.output), expected + "stopped\n");
}

// A module initialised after this one points the directory module's record at its own table and,
// when removed, back at the one it found: this module's copy, which must outlive the module.
TEST_F(PreviewTest, CopyOfTheDirectoryTableOutlivesTheModule) {
  // Replaces the configuration SetUp wrote. The order of the LoadModule lines matters, since the
  // swapping module has to find this module's table already in place.
  e2e::write_file(conf(), std::string("LoadModule brisel_module ") + BRISEL_E2E_SO + "\n" +
                              "LoadModule table_swap_module " + TABLE_SWAP_SO + "\n" +
                              "ServerName www.example\nDocumentRoot " + dir_ + "/htdocs\n" +
                              "Alias /admin5 " + dir_ + "/site5\nRewritePrefix /site5 /admin5\n" +
                              "AdminPreview Off\n");
  // The five cycles counted below fit two for each of the two starts and one for the restart. The
  // request comes after the restart, so it shows the redirect still corrected by a reloaded
  // module.
  e2e::Run run = e2e::run_standin(
      "start " + conf() + "\nrestart\nrequest GET /site5/docs\nstop\nstatus\nstart " + conf() +
          "\nstop\nstatus\n",
      dir_);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(moved("http://www.example/site5/docs/")), std::string::npos)
      << run.output;
  // Each of the five cycles ends with the record on the other module's table.
  EXPECT_EQ(occurrences(run.output, "brisel: mod_dir.c no longer dispatches through the "
                                    "module's copy of its handler table; its directory handler "
                                    "is back in the copy"),
            5u)
      << run.output;
  // One match for each stop: the directory module must be back on its own handler both times,
  // including after a second start in the same process.
  EXPECT_EQ(occurrences(run.output, "host: stopped\ndefines: 1\ndirectory handler: own\n"), 2u)
      << run.output;
}

// One request with curl; every wait is bounded, so a silent host fails the test, not hangs it.
std::string curl(const std::string &arguments) {
  // The noproxy option keeps proxy settings in the environment from diverting loopback requests,
  // and -i puts the headers into the compared text.
  std::string command = "curl -s -i --noproxy '*' --max-time 5 " + arguments;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return "curl did not start";
  std::string out = read_all(pipe);
  pclose(pipe);
  return out;
}

TEST_F(PreviewTest, CurlOverLoopbackGetsTheGuardsAnswers) {
  // The number after serve must equal the count of curl calls below, since the host is expected to
  // go on to stop after the fourth. Add or remove a call and this has to change with it.
  e2e::write_file(dir_ + "/script", "start " + conf() + "\nserve 4\nstop\n");
  std::string command = std::string(STANDIN_PATH) + " < " + dir_ + "/script 2>&1";
  // Opened as a pipe instead of through run_standin, which returns only once the host has exited,
  // because curl has to talk to it while it runs.
  FILE *host = popen(command.c_str(), "r");
  ASSERT_NE(host, nullptr);
  std::string port;
  std::string seen;
  char line[512];
  // The configuration listens on port 0, so the system picks the port and the host's output is the
  // only place to learn it. Lines read on the way are kept for the failure message.
  while (port.empty() && fgets(line, sizeof line, host)) {
    seen += line;
    std::string text = line;
    // The prefix is 23 characters long and the line ends in a newline, hence 24 to take off. With
    // port 40001 the line has 29 characters, and the 5 from position 23 are the port.
    if (text.rfind("listening on 127.0.0.1:", 0) == 0) port = text.substr(23, text.size() - 24);
  }
  ASSERT_FALSE(port.empty()) << seen;
  std::string base = "http://127.0.0.1:" + port;

  const char *eol = "\r\n";
  std::string close = std::string("Connection: close") + eol;
  EXPECT_EQ(curl(base + "/~admin5/"),
            "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: 14\r\n" + close +
                eol + "403 Forbidden\n");
  EXPECT_EQ(curl("-H 'Host: open.example' " + base + "/~admin5/"),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 15\r\n" + close + eol +
                "site 5 preview\n");
  // The Location carries the port really listened on, although ServerName gives none.
  EXPECT_EQ(curl(base + "/site5/docs"),
            "HTTP/1.1 301 Moved Permanently\r\nLocation: http://www.example:" + port +
                "/site5/docs/\r\nContent-Type: text/plain\r\nContent-Length: 22\r\n" + close + eol +
                "301 Moved Permanently\n");
  // A HEAD request over HTTP/1.0: the length is still that of the 14-byte body, but no body
  // follows the blank line.
  EXPECT_EQ(curl("-0 -I " + base + "/%7Eadmin5/"),
            "HTTP/1.0 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: 14\r\n" + close +
                eol);

  // Reading to the end of the pipe waits for the host to finish writing, so closing it afterwards
  // cannot cut off its last lines.
  std::string rest = read_all(host);
  int status = pclose(host);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << rest;
  // Everything up to the listening line was consumed by the loop above, so of the lines that are
  // not log lines only this one is left.
  EXPECT_EQ(without_log_lines(rest), "stopped\n");
}

}  // namespace
