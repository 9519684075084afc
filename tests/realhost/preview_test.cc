// The admin preview guard in the real host: preview paths in every form the host serves them,
// refused or served by each server's AdminPreview setting, and the redirect fix-up.
#include <gtest/gtest.h>

#include "realhost_support.h"

namespace {

// Preview paths reach site 5's tree through aliases, and /previewN reaches /adminN through a
// rewrite; the virtual hosts answer on port1.
const std::string kSites =
    "LoadModule brisel_module {module}\n"
    "Alias /~admin5 {dir}/site5\nAlias /admin5 {dir}/site5\nAlias /admin7 {dir}/site7\n"
    "Listen 127.0.0.1:{port1}\nNameVirtualHost 127.0.0.1:{port1}\n";
const std::string kRewrite =
    "RewriteEngine On\nRewriteRule ^/preview([0-9]+)(.*)$ /admin$1$2 [PT]\n";
const std::string kOpen =
    "<VirtualHost 127.0.0.1:{port1}>\nServerName open.example\n" + kRewrite + "</VirtualHost>\n";
const std::string kClosed = "<VirtualHost 127.0.0.1:{port1}>\nServerName closed.example\n" +
                            kRewrite + "AdminPreview Off\n</VirtualHost>\n";

struct PathCase {
  const char *target;
  int off;  // the status where AdminPreview is Off
  int on;   // where it is On: the host's own answer
};

const PathCase kPaths[] = {
    {"/~admin5/", 403, 200},      {"/~admin5/index.html", 403, 200}, {"/admin5", 403, 301},
    {"/admin5/", 403, 200},       {"/admin5/?x=1", 403, 200},        {"/%7Eadmin5/", 403, 200},
    {"/~%61dmin5/", 403, 200},    {"/%61dmin5/", 403, 200},          {"/./admin5/", 403, 200},
    {"/x/../admin5/", 403, 200},  {"//admin5/", 403, 200},           {"/admin5x", 404, 404},
    {"/administrator", 404, 404}, {"/%2561dmin5/", 404, 404},        {"/docs/notes.txt", 200, 200},
};

class PreviewTest : public testing::Test {
 protected:
  void SetUp() override {
    host_.write("htdocs/docs/notes.txt", "notes\n");
    host_.write("site5/index.html", "site 5\n");
    host_.write("site7/docs/index.html", "site 7 docs\n");
  }
  void TearDown() override { EXPECT_EQ(host_.stop(), 0); }

  // Every path's status at one server, against the expected column.
  void expect_paths(const std::string &server, bool off) {
    for (const PathCase &c : kPaths) {
      realhost::Response response =
          server.empty() ? host_.get(c.target) : host_.get(c.target, server, 1);
      EXPECT_EQ(response.status, off ? c.off : c.on) << c.target << " at " << server;
      if (response.status == 200 && std::string(c.target).find("dmin5") != std::string::npos) {
        EXPECT_EQ(response.body, "site 5\n") << c.target << " at " << server;
      }
    }
  }

  realhost::Host host_{testing::UnitTest::GetInstance()->current_test_info()->name()};
};

// A virtual host without an AdminPreview line of its own is On, whatever the main server says.
TEST_F(PreviewTest, OffInTheMainServerOnlyRefusesThereAndNowhereElse) {
  ASSERT_TRUE(host_.start(kSites + kRewrite + "AdminPreview Off\n" + kOpen)) << host_.stderr_text();
  expect_paths("", true);
  expect_paths("open.example", false);
  EXPECT_EQ(host_.get("/preview7/docs", "open.example", 1).header("Location"),
            "http://open.example:" + std::to_string(host_.port(1)) + "/admin7/docs/");
}

// The directory module redirects /previewN/docs to the path it served, /adminN/docs/; where
// AdminPreview is Off the Location names the requested path instead.
TEST_F(PreviewTest, OffInOneVirtualHostOnlyRefusesAndRedirectsThereAndNowhereElse) {
  ASSERT_TRUE(host_.start(kSites + kRewrite + kOpen + kClosed)) << host_.stderr_text();
  expect_paths("", false);
  expect_paths("open.example", false);
  expect_paths("closed.example", true);
  const std::string main = "http://localhost:" + std::to_string(host_.port());
  const std::string closed = "http://closed.example:" + std::to_string(host_.port(1));
  const std::string open = "http://open.example:" + std::to_string(host_.port(1));
  struct RedirectCase {
    const char *target;
    const char *server;
    std::string location;
  } cases[] = {
      {"/preview7/docs", "", main + "/admin7/docs/"},
      {"/preview7/docs", "closed.example", closed + "/preview7/docs/"},
      {"/preview7/docs?a=1&b", "closed.example", closed + "/preview7/docs/?a=1&b"},
      {"/preview7/docs", "open.example", open + "/admin7/docs/"},
  };
  for (const RedirectCase &c : cases) {
    realhost::Response response =
        *c.server ? host_.get(c.target, c.server, 1) : host_.get(c.target);
    EXPECT_EQ(response.status, 301) << c.target << " at " << c.server;
    EXPECT_EQ(response.header("Location"), c.location) << c.target << " at " << c.server;
  }
}

TEST_F(PreviewTest, RedirectInTheOffMainServerNamesTheRequestedPath) {
  ASSERT_TRUE(host_.start(kSites + kRewrite + "AdminPreview Off\n")) << host_.stderr_text();
  const std::string main = "http://localhost:" + std::to_string(host_.port());
  for (const char *query : {"", "?a=1"}) {
    realhost::Response response = host_.get(std::string("/preview7/docs") + query);
    EXPECT_EQ(response.status, 301) << query;
    EXPECT_EQ(response.header("Location"), main + "/preview7/docs/" + query);
  }
  EXPECT_EQ(host_.get("/preview7/docs/").body, "site 7 docs\n");
}

// A rule that maps any first component: the client's own component goes back into the Location
// escaped, so no line break, blank, '?', '#' or '%' it sent reaches the header as it decoded.
TEST_F(PreviewTest, RedirectCarriesTheClientsComponentEscaped) {
  const std::string rule = "RewriteRule ^/[^/]+/p([0-9]+)(.*)$ /admin$1$2 [PT]\n";
  ASSERT_TRUE(host_.start(kSites +
                          "<VirtualHost 127.0.0.1:{port1}>\nServerName split.example\n"
                          "RewriteEngine On\n" +
                          rule + "AdminPreview Off\n</VirtualHost>\n"))
      << host_.stderr_text();
  const std::string split = "http://split.example:" + std::to_string(host_.port(1));
  struct EscapeCase {
    const char *target;
    const char *location_path;
  } cases[] = {
      {"/a%0d%0aContent-Length:%2012%0d%0a%0d%0aINJECTEDBODY/p7/docs",
       "/a%0d%0aContent-Length:%2012%0d%0a%0d%0aINJECTEDBODY/docs/"},
      {"/en%0d%0aSet-Cookie:%20evil=2/p7/docs", "/en%0d%0aSet-Cookie:%20evil=2/docs/"},
      {"/a%3Fb/p7/docs", "/a%3fb/docs/"},
      {"/a%23b/p7/docs", "/a%23b/docs/"},
      {"/a%20b/p7/docs", "/a%20b/docs/"},
      {"/a%25b/p7/docs?q=1", "/a%25b/docs/?q=1"},
  };
  for (const EscapeCase &c : cases) {
    realhost::Response response = host_.get(c.target, "split.example", 1);
    EXPECT_EQ(response.status, 301) << c.target;
    EXPECT_EQ(response.header("Location"), split + c.location_path) << c.target;
    EXPECT_EQ(response.header("Set-Cookie"), "") << c.target;
    EXPECT_EQ(response.header("Content-Length"), "") << c.target;
    EXPECT_NE(response.body.rfind("INJECTEDBODY", 0), 0u) << c.target;
  }
}

}  // namespace
