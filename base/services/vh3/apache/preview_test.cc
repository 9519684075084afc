// Tests of the admin preview guard: prefixes, the request hook and the 301 fix-up.
#include "preview.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "module_state.h"
#include "test_directory.h"
#include "test_support.h"

namespace {

using brisel_test::DirectoryHandlerTest;
using brisel_test::fake_directory;
using brisel_test::make_request;
using brisel_test::module_host;
using brisel_test::servers_config;

struct prefix_case {
  const char *path;
  const char *rest;  // null: no preview prefix
};

const prefix_case prefix_cases[] = {
    {"/~admin5", ""},
    {"/~admin5/index.html", "/index.html"},
    {"/admin12/", "/"},
    {"/admin007?x", "?x"},
    {"/admin5#top", "#top"},
    {"/~admin12//", "//"},
    {"/admin5/~admin3", "/~admin3"},
    {"/~admin/x", nullptr},
    {"/admin5x/", nullptr},
    {"/~admin5x", nullptr},
    {"/administrator/", nullptr},
    {"/Admin5/", nullptr},
    {"/foo/~admin5/", nullptr},
    {"/", nullptr},
    {"", nullptr},
    {nullptr, nullptr},
    {"xadmin5/", "/"},
    {"/admin00000000000000000000000000000001", ""},
};

class SkipPreviewPrefixTest : public testing::TestWithParam<prefix_case> {};

TEST_P(SkipPreviewPrefixTest, GivesTheRestInsideThePath) {
  const prefix_case &c = GetParam();
  const char *rest = skip_preview_prefix(c.path);
  if (!c.rest) {
    EXPECT_EQ(rest, nullptr);
    return;
  }
  ASSERT_NE(rest, nullptr);
  EXPECT_STREQ(rest, c.rest);
  EXPECT_EQ(rest, c.path + strlen(c.path) - strlen(c.rest)) << "the rest points into the path";
}

INSTANTIATE_TEST_SUITE_P(Preview, SkipPreviewPrefixTest, testing::ValuesIn(prefix_cases));

struct normalize_case {
  const char *raw;
  const char *served;
};

const normalize_case normalize_cases[] = {
    {"/%7Eadmin5/", "/~admin5/"}, {"/~%61dmin5", "/~admin5"},
    {"/./~admin5/", "/~admin5/"}, {"/x/../admin5/", "/admin5/"},
    {"//admin5/", "/admin5/"},    {"/%2E%2E/x/%2e/admin5", "/x/admin5"},
    {"/%2561dmin5", "/%61dmin5"}, {"/x//../admin5", "/x/admin5"},
    {"/a/b/../../..", "/"},       {"/a/.", "/a/"},
    {"/bad%zz%4", "/bad%zz%4"},   {"/nul%00x", "/nul%00x"},
    {"%2e%2e/x", "../x"},         {"", ""},
};

class NormalizeTest : public testing::TestWithParam<normalize_case> {};

TEST_P(NormalizeTest, WritesThePathTheHostServesWithinTheRawLength) {
  const normalize_case &c = GetParam();
  // Exactly the room the guard gives it, so a memory checker sees any overrun.
  std::vector<char> out(strlen(c.raw) + 1);
  normalize_request_path(c.raw, out.data());
  EXPECT_STREQ(out.data(), c.served);
}

INSTANTIATE_TEST_SUITE_P(Preview, NormalizeTest, testing::ValuesIn(normalize_cases));

class GuardTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host_.start(servers_config, &error)) << error;
  }
  void TearDown() override { standin::destroy_pool(pool_); }
  server_rec *server(const char *name) { return host_.host().find_server(name)->rec; }
  int guard(const char *server_name, const char *path) {
    return brisel_post_read_request(make_request(pool_, server(server_name), path));
  }

  module_host host_;
  pool *pool_ = standin::make_pool(nullptr);
};

struct guard_case {
  const char *server;  // "" is the main server
  const char *path;
  int status;
};

const guard_case guard_cases[] = {
    {"alpha", "/~admin5/", DECLINED},
    {"gamma", "/~admin5/", DECLINED},
    {"", "/~admin5/", HTTP_FORBIDDEN},
    {"", "/admin5", HTTP_FORBIDDEN},
    {"beta", "/admin5", HTTP_FORBIDDEN},
    {"", "/admin5x", DECLINED},
    {"", "/administrator", DECLINED},
    {"", "/foo/~admin5/", DECLINED},
    {"", "/%2561dmin5", DECLINED},
    {"", "/", DECLINED},
    {"", "", DECLINED},
    {"", nullptr, DECLINED},
    {"", "/%7Eadmin5/", HTTP_FORBIDDEN},
    {"", "/~%61dmin5", HTTP_FORBIDDEN},
    {"", "/./~admin5/", HTTP_FORBIDDEN},
    {"", "/x/../admin5/", HTTP_FORBIDDEN},
    {"", "//admin5/", HTTP_FORBIDDEN},
    {"", "/~admin5/../x", HTTP_FORBIDDEN},
    {"beta", "/x/%2E%2E/%7eadmin9", HTTP_FORBIDDEN},
};

TEST_F(GuardTest, RefusesPreviewPathsOnlyWhereOff) {
  for (const guard_case &c : guard_cases) {
    EXPECT_EQ(guard(c.server, c.path), c.status)
        << "server \"" << c.server << "\" path " << (c.path ? c.path : "(null)");
  }
}

TEST_F(GuardTest, QueryIsNotPartOfTheParsedPath) {
  uri_components parts;
  ASSERT_EQ(ap_parse_uri_components(pool_, "/admin5?x=1", &parts), HTTP_OK);
  EXPECT_EQ(guard("", parts.path), HTTP_FORBIDDEN);
}

TEST_F(GuardTest, SubRequestsAndInternalRedirectsPass) {
  request_rec *initial = make_request(pool_, server(""), "/site5/");
  request_rec *sub = make_request(pool_, server(""), "/~admin5/");
  sub->main = initial;
  request_rec *redirected = make_request(pool_, server(""), "/~admin5/");
  redirected->prev = initial;
  EXPECT_EQ(brisel_post_read_request(sub), DECLINED);
  EXPECT_EQ(brisel_post_read_request(redirected), DECLINED);
}

TEST_F(GuardTest, OnServerNeverTouchesThePool) {
  // Any allocation from the absent pool would crash the test.
  request_rec *r = make_request(pool_, server("alpha"), "/~admin5/x/../y");
  r->pool = nullptr;
  EXPECT_EQ(brisel_post_read_request(r), DECLINED);
}

struct location_case {
  const char *server;
  const char *request_path;
  int status;
  const char *location;  // what the displaced handler wrote
  const char *expected;  // what the client gets
};

const location_case location_cases[] = {
    {"", "/~admin7/docs", 301, "http://www.example:8080/admin7/docs/?a=1",
     "http://www.example:8080/~admin7/docs/?a=1"},
    {"", "/admin7/docs", 301, "http://www.example/~admin7/docs/?a=1",
     "http://www.example/admin7/docs/?a=1"},
    {"", "/site7/docs", 301, "http://u:secret@www.example:81/~admin7/docs/#top",
     "http://u:secret@www.example:81/site7/docs/#top"},
    {"", "/~admin7", 301, "/admin7/", "/~admin7/"},
    {"", "/docs", 301, "http://www.example/docs/", "http://www.example/docs/"},
    {"alpha", "/~admin7/docs", 301, "http://alpha/admin7/docs/", "http://alpha/admin7/docs/"},
    {"", "/~admin7/docs", 302, "http://www.example/admin7/docs/",
     "http://www.example/admin7/docs/"},
    {"", "/~admin7/docs", 301, "http://www.example:80x/admin7/docs/",
     "http://www.example:80x/admin7/docs/"},
    {"", "", 301, "http://www.example/admin7/", "http://www.example/admin7/"},
    {"", nullptr, 301, "http://www.example/admin7/", "http://www.example/admin7/"},
    // The host has decoded the request's path by now: what the client escaped is escaped again.
    {"", "/a\r\nContent-Length: 12\r\n\r\nINJECTEDBODY/p5/docs", 301,
     "http://off.example/admin5/docs/",
     "http://off.example/a%0d%0aContent-Length:%2012%0d%0a%0d%0aINJECTEDBODY/docs/"},
    {"", "/en\r\nSet-Cookie: evil=2/p5/docs", 301, "http://off.example/admin5/docs/",
     "http://off.example/en%0d%0aSet-Cookie:%20evil=2/docs/"},
    {"", "/a?b/p5/docs", 301, "http://off.example/admin5/docs/?q",
     "http://off.example/a%3fb/docs/?q"},
    {"", "/a#b%c d/p5", 301, "http://off.example/admin5/", "http://off.example/a%23b%25c%20d/"},
    {"", "/caf\xc3\xa9;\t\x7f/p5", 301, "/admin5/", "/caf%c3%a9%3b%09%7f/"},
    {"", "/~u:x@y$-_.+!*'(),&=/p5", 301, "/admin5/", "/~u:x@y$-_.+!*'(),&=/"},
};

TEST_F(DirectoryHandlerTest, CorrectsOnlyPreviewLocationsOfRedirectsWhereOff) {
  start();
  for (const location_case &c : location_cases) {
    fake_directory::status = c.status;
    fake_directory::location = c.location;
    request_rec *r = make_request(pool_, server(c.server), c.request_path);
    EXPECT_EQ(serve(r), c.status);
    EXPECT_STREQ(ap_table_get(r->headers_out, "Location"), c.expected)
        << "request " << (c.request_path ? c.request_path : "(null)") << ", " << c.location;
  }
}

TEST_F(DirectoryHandlerTest, RedirectWithoutLocationPasses) {
  start();
  request_rec *r = make_request(pool_, server(""), "/~admin7/docs");
  EXPECT_EQ(serve(r), HTTP_MOVED_PERMANENTLY);
  EXPECT_EQ(ap_table_get(r->headers_out, "Location"), nullptr);
  EXPECT_EQ(fake_directory::calls, 1);
}

}  // namespace
