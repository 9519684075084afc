// The preview guard's answers over loopback to a real HTTP client: HTTP/1.1 with its Host header,
// and HTTP/1.0 HEAD requests.
#include <gtest/gtest.h>
#include <stdio.h>

#include <sstream>

#include "realhost_support.h"

namespace {

// The status line and the named headers of curl's answer, "\r" removed, in the order given;
// every wait is bounded, so a silent host fails the test instead of hanging it.
std::string curl(const std::string &arguments, const std::vector<std::string> &headers) {
  FILE *pipe = popen(("curl -s -i --noproxy '*' --max-time 5 " + arguments).c_str(), "r");
  if (!pipe) return "curl did not start";
  const std::string out = fixture::read_all(pipe);
  pclose(pipe);
  std::istringstream in(out);
  std::string line;
  std::string status;
  std::string shown;
  while (std::getline(in, line) && line != "\r") {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (status.empty()) {
      status = line + "\n";
      continue;
    }
    for (const std::string &name : headers) {
      if (line.rfind(name + ": ", 0) == 0) shown += line + "\n";
    }
  }
  return status + shown;
}

struct LoopbackCase {
  const char *arguments;  // curl's, before the URL
  const char *path;
  int port;              // which of the host's ports
  std::string expected;  // status line, Location and Content-Type headers
};

TEST(Loopback, CurlGetsTheGuardsAnswers) {
  realhost::Host host("curl");
  host.write("site5/index.html", "site 5 preview\n");
  host.write("site5/docs/notes.txt", "notes\n");
  ASSERT_TRUE(
      host.start("LoadModule brisel_module {module}\n"
                 "Alias /~admin5 {dir}/site5\nAlias /admin5 {dir}/site5\n"
                 "RewriteEngine On\nRewriteRule ^/site5(.*)$ /admin5$1 [PT]\n"
                 "AdminPreview Off\n"
                 "Listen 127.0.0.1:{port1}\nNameVirtualHost 127.0.0.1:{port1}\n"
                 "<VirtualHost 127.0.0.1:{port1}>\nServerName open.example\n"
                 "RewriteEngine On\nRewriteRule ^/site5(.*)$ /admin5$1 [PT]\n"
                 "</VirtualHost>\n"))
      << host.stderr_text();
  const std::string main_server = "http://localhost:" + std::to_string(host.port());
  const std::string open = "http://open.example:" + std::to_string(host.port(1));
  const LoopbackCase cases[] = {
      {"", "/~admin5/", 0, "HTTP/1.1 403 Forbidden\nContent-Type: text/html; charset=iso-8859-1\n"},
      {"-0 -I", "/%7Eadmin5/", 0,
       "HTTP/1.1 403 Forbidden\nContent-Type: text/html; charset=iso-8859-1\n"},
      {"", "/site5/docs", 0,
       "HTTP/1.1 301 Moved Permanently\nLocation: " + main_server +
           "/site5/docs/\nContent-Type: text/html; charset=iso-8859-1\n"},
      {"-H 'Host: open.example'", "/~admin5/", 1, "HTTP/1.1 200 OK\nContent-Type: text/html\n"},
      {"-0 -I -H 'Host: open.example'", "/~admin5/", 1,
       "HTTP/1.1 200 OK\nContent-Type: text/html\n"},
      {"-H 'Host: open.example'", "/site5/docs", 1,
       "HTTP/1.1 301 Moved Permanently\nLocation: " + open +
           "/admin5/docs/\nContent-Type: text/html; charset=iso-8859-1\n"},
  };
  for (const LoopbackCase &c : cases) {
    const std::string url = "http://127.0.0.1:" + std::to_string(host.port(c.port)) + c.path;
    EXPECT_EQ(curl(std::string(c.arguments) + " " + url, {"Location", "Content-Type"}), c.expected)
        << c.arguments << " " << c.path;
  }
  EXPECT_EQ(host.stop(), 0);
}

}  // namespace
