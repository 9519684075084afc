// Tests of the admin preview guard: prefixes, the request hook, the directory handler takeover.
#include "preview.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "brisel.h"
#include "test_support.h"

namespace {

using brisel_test::ModuleHost;

struct PrefixCase {
  const char *path;
  const char *rest;  // null: no preview prefix
};

const PrefixCase kPrefixCases[] = {
    {"/~admin5", ""},           {"/~admin5/index.html", "/index.html"},
    {"/admin12/", "/"},         {"/admin007?x", "?x"},
    {"/admin5#top", "#top"},    {"/~admin12//", "//"},
    {"/admin5/~admin3", "/~admin3"},
    {"/~admin/x", nullptr},     {"/admin5x/", nullptr},
    {"/~admin5x", nullptr},     {"/administrator/", nullptr},
    {"/Admin5/", nullptr},      {"/foo/~admin5/", nullptr},
    {"/", nullptr},             {"", nullptr},
    {nullptr, nullptr},         {"xadmin5/", "/"},
    {"/admin00000000000000000000000000000001", ""},
};

class SkipPreviewPrefixTest : public testing::TestWithParam<PrefixCase> {};

TEST_P(SkipPreviewPrefixTest, GivesTheRestInsideThePath) {
  const PrefixCase &c = GetParam();
  const char *rest = skip_preview_prefix(c.path);
  if (!c.rest) {
    EXPECT_EQ(rest, nullptr);
    return;
  }
  ASSERT_NE(rest, nullptr);
  EXPECT_STREQ(rest, c.rest);
  EXPECT_EQ(rest, c.path + strlen(c.path) - strlen(c.rest)) << "the rest points into the path";
}

INSTANTIATE_TEST_SUITE_P(Preview, SkipPreviewPrefixTest, testing::ValuesIn(kPrefixCases));

struct NormalizeCase {
  const char *raw;
  const char *served;
};

const NormalizeCase kNormalizeCases[] = {
    {"/%7Eadmin5/", "/~admin5/"},
    {"/~%61dmin5", "/~admin5"},
    {"/./~admin5/", "/~admin5/"},
    {"/x/../admin5/", "/admin5/"},
    {"//admin5/", "/admin5/"},
    {"/%2E%2E/x/%2e/admin5", "/x/admin5"},
    {"/%2561dmin5", "/%61dmin5"},
    {"/x//../admin5", "/x/admin5"},
    {"/a/b/../../..", "/"},
    {"/a/.", "/a/"},
    {"/bad%zz%4", "/bad%zz%4"},
    {"/nul%00x", "/nul%00x"},
    {"%2e%2e/x", "../x"},
    {"", ""},
};

class NormalizeTest : public testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeTest, WritesThePathTheHostServesWithinTheRawLength) {
  const NormalizeCase &c = GetParam();
  // Exactly the room the guard gives it, so a memory checker sees any overrun.
  std::vector<char> out(strlen(c.raw) + 1);
  normalize_request_path(c.raw, out.data());
  EXPECT_STREQ(out.data(), c.served);
}

INSTANTIATE_TEST_SUITE_P(Preview, NormalizeTest, testing::ValuesIn(kNormalizeCases));

const char kServers[] =
    "AdminPreview Off\n"
    "<VirtualHost alpha>\nServerName alpha\n</VirtualHost>\n"
    "<VirtualHost beta>\nServerName beta\nAdminPreview Off\n</VirtualHost>\n"
    "<VirtualHost gamma>\nServerName gamma\nAdminPreview On\n</VirtualHost>\n";

// A request as the host has it when post_read_request runs: the path still encoded.
request_rec *make_request(pool *p, server_rec *server, const char *path) {
  auto *r = static_cast<request_rec *>(ap_pcalloc(p, sizeof(request_rec)));
  r->pool = p;
  r->server = server;
  r->headers_out = ap_make_table(p, 4);
  r->parsed_uri.path = path ? ap_pstrdup(p, path) : nullptr;
  r->uri = r->parsed_uri.path;
  return r;
}

class GuardTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host_.start(kServers, &error)) << error;
  }
  void TearDown() override { standin::destroy_pool(pool_); }
  server_rec *server(const char *name) { return host_.host().find_server(name)->rec; }
  int guard(const char *server_name, const char *path) {
    return brisel_post_read_request(make_request(pool_, server(server_name), path));
  }

  ModuleHost host_;
  pool *pool_ = standin::make_pool(nullptr);
};

struct GuardCase {
  const char *server;  // "" is the main server
  const char *path;
  int status;
};

const GuardCase kGuardCases[] = {
    {"alpha", "/~admin5/", DECLINED},         {"gamma", "/~admin5/", DECLINED},
    {"", "/~admin5/", HTTP_FORBIDDEN},        {"", "/admin5", HTTP_FORBIDDEN},
    {"beta", "/admin5", HTTP_FORBIDDEN},      {"", "/admin5x", DECLINED},
    {"", "/administrator", DECLINED},         {"", "/foo/~admin5/", DECLINED},
    {"", "/%2561dmin5", DECLINED},            {"", "/", DECLINED},
    {"", "", DECLINED},                       {"", nullptr, DECLINED},
    {"", "/%7Eadmin5/", HTTP_FORBIDDEN},      {"", "/~%61dmin5", HTTP_FORBIDDEN},
    {"", "/./~admin5/", HTTP_FORBIDDEN},      {"", "/x/../admin5/", HTTP_FORBIDDEN},
    {"", "//admin5/", HTTP_FORBIDDEN},        {"", "/~admin5/../x", HTTP_FORBIDDEN},
    {"beta", "/x/%2E%2E/%7eadmin9", HTTP_FORBIDDEN},
};

TEST_F(GuardTest, RefusesPreviewPathsOnlyWhereOff) {
  for (const GuardCase &c : kGuardCases) {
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

// A stand-in for the host's directory module, with a table the tests shape.
struct FakeDirectory {
  static int status;
  static const char *location;
  static int calls;
  static int answer(request_rec *r) {
    ++calls;
    if (location) ap_table_set(r->headers_out, "Location", location);
    return status;
  }
  static int second(request_rec *) { return HTTP_OK; }
};
int FakeDirectory::status;
const char *FakeDirectory::location;
int FakeDirectory::calls;

handler_rec fake_handlers[40];
module fake_dir_module;

void set_fake_table(std::initializer_list<handler_rec> entries) {
  size_t i = 0;
  for (const handler_rec &entry : entries) fake_handlers[i++] = entry;
  fake_handlers[i] = {nullptr, nullptr};
}

// The fake module's table as its record shows it now, up to its closing entry.
std::vector<int (*)(request_rec *)> record_handlers() {
  std::vector<int (*)(request_rec *)> handlers;
  for (const handler_rec *h = fake_dir_module.handlers; h && h->handler; ++h) {
    handlers.push_back(h->handler);
  }
  return handlers;
}

class DirectoryHandlerTest : public testing::Test {
 protected:
  void SetUp() override {
    fake_dir_module = {};
    fake_dir_module.version = MODULE_MAGIC_NUMBER_MAJOR;
    fake_dir_module.module_index = -1;
    fake_dir_module.name = "mod_dir.c";
    fake_dir_module.magic = MODULE_MAGIC_COOKIE;
    fake_dir_module.handlers = fake_handlers;
    set_fake_table({{"text/html", FakeDirectory::second},
                    {"httpd/unix-directory", FakeDirectory::answer}});
    FakeDirectory::status = HTTP_MOVED_PERMANENTLY;
    FakeDirectory::location = nullptr;
    FakeDirectory::calls = 0;
    host_ = new ModuleHost;
    standin::add_prelinked_module(&fake_dir_module);
  }
  void TearDown() override {
    delete host_;
    standin::destroy_pool(pool_);
  }
  void start() {
    std::string error;
    ASSERT_TRUE(host_->start(kServers, &error)) << error;
  }
  server_rec *server(const char *name) { return host_->host().find_server(name)->rec; }
  // Runs the request through the handler the host dispatches directories to.
  int serve(request_rec *r) { return standin::dispatch_handler(DIR_MAGIC_TYPE)(r); }

  ModuleHost *host_ = nullptr;
  pool *pool_ = standin::make_pool(nullptr);
};

struct LocationCase {
  const char *server;
  const char *request_path;
  int status;
  const char *location;  // what the displaced handler wrote
  const char *expected;  // what the client gets
};

const LocationCase kLocationCases[] = {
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
    {"", "/a\r\nContent-Length: 12\r\n\r\nINJECTEDBODY/p5/docs", 301, "http://off.example/admin5/docs/",
     "http://off.example/a%0d%0aContent-Length:%2012%0d%0a%0d%0aINJECTEDBODY/docs/"},
    {"", "/en\r\nSet-Cookie: evil=2/p5/docs", 301, "http://off.example/admin5/docs/",
     "http://off.example/en%0d%0aSet-Cookie:%20evil=2/docs/"},
    {"", "/a?b/p5/docs", 301, "http://off.example/admin5/docs/?q", "http://off.example/a%3fb/docs/?q"},
    {"", "/a#b%c d/p5", 301, "http://off.example/admin5/", "http://off.example/a%23b%25c%20d/"},
    {"", "/caf\xc3\xa9;\t\x7f/p5", 301, "/admin5/", "/caf%c3%a9%3b%09%7f/"},
    {"", "/~u:x@y$-_.+!*'(),&=/p5", 301, "/admin5/", "/~u:x@y$-_.+!*'(),&=/"},
};

TEST_F(DirectoryHandlerTest, CorrectsOnlyPreviewLocationsOfRedirectsWhereOff) {
  start();
  for (const LocationCase &c : kLocationCases) {
    FakeDirectory::status = c.status;
    FakeDirectory::location = c.location;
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
  EXPECT_EQ(FakeDirectory::calls, 1);
}

const char kPointedElsewhere[] =
    "brisel: mod_dir.c no longer dispatches through the module's copy of its handler table; its "
    "directory handler is back in the copy";

TEST_F(DirectoryHandlerTest, TakesAndGivesBackOnlyTheFirstDirectoryEntry) {
  set_fake_table({{"text/html", FakeDirectory::second},
                  {"httpd/unix-directory", FakeDirectory::answer},
                  {"httpd/unix-directory", FakeDirectory::second}});
  start();
  using Handlers = std::vector<int (*)(request_rec *)>;
  EXPECT_EQ(record_handlers(),
            (Handlers{FakeDirectory::second, brisel_dir_handler, FakeDirectory::second}));
  EXPECT_STREQ(fake_dir_module.handlers[1].content_type, "httpd/unix-directory");
  EXPECT_EQ(fake_handlers[1].handler, FakeDirectory::answer) << "the module's own table is untouched";
  EXPECT_EQ(saved_directory_handler, FakeDirectory::answer);
  EXPECT_EQ(standin::dispatch_handler(DIR_MAGIC_TYPE), brisel_dir_handler);
  const handler_rec *copy = fake_dir_module.handlers;
  brisel_module.init(server(""), pool_);
  EXPECT_EQ(saved_directory_handler, FakeDirectory::answer) << "a second init takes nothing";
  EXPECT_EQ(fake_dir_module.handlers, copy);
  host_->host().stop();
  // The record stays on the copy, which now dispatches as the module's own table does.
  EXPECT_EQ(fake_dir_module.handlers, copy);
  EXPECT_EQ(record_handlers(),
            (Handlers{FakeDirectory::second, FakeDirectory::answer, FakeDirectory::second}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(copy[i].content_type, fake_handlers[i].content_type) << "entry " << i;
  }
  EXPECT_EQ(saved_directory_handler, nullptr);
  EXPECT_EQ(brisel_test::error_log_count(kPointedElsewhere), 0);
}

TEST_F(DirectoryHandlerTest, TableTooLongToCopyIsLeftAloneWithOneLine) {
  std::vector<handler_rec> entries(39, handler_rec{"text/plain", FakeDirectory::second});
  entries[38] = {"httpd/unix-directory", FakeDirectory::answer};
  for (size_t i = 0; i < entries.size(); ++i) fake_handlers[i] = entries[i];
  fake_handlers[entries.size()] = {nullptr, nullptr};
  start();
  EXPECT_EQ(fake_dir_module.handlers, fake_handlers);
  EXPECT_EQ(saved_directory_handler, nullptr);
  EXPECT_EQ(brisel_test::error_log_count("brisel: cannot take over the directory handler: the "
                                         "handler table of mod_dir.c has more than 31 entries"),
            2)
      << "once for each of the two cycles of a start";
  EXPECT_EQ(brisel_test::error_log_count("brisel: enabled"), 2);
  // The host goes on serving directories with the directory module's own handler.
  request_rec *r = make_request(pool_, server(""), "/~admin7/docs");
  FakeDirectory::location = "http://www.example/admin7/docs/";
  EXPECT_EQ(serve(r), HTTP_MOVED_PERMANENTLY);
  EXPECT_EQ(FakeDirectory::calls, 1);
  EXPECT_STREQ(ap_table_get(r->headers_out, "Location"), "http://www.example/admin7/docs/");
}

// Another module that points the record at a table of its own, copied from the one it finds.
struct OtherModule {
  handler_rec table[3];
  const handler_rec *found;
  void swap() {
    found = fake_dir_module.handlers;
    table[0] = found[0];
    table[1] = found[1];
    table[2] = {nullptr, nullptr};
    fake_dir_module.handlers = table;
  }
};

TEST_F(DirectoryHandlerTest, TableOfAnotherModuleIsLeftWithOneLineAndTheCopyKeepsServing) {
  start();
  OtherModule other;
  other.swap();
  host_->host().stop();
  EXPECT_EQ(fake_dir_module.handlers, other.table);
  EXPECT_EQ(saved_directory_handler, nullptr);
  EXPECT_EQ(brisel_test::error_log_count(kPointedElsewhere), 1);
  // Pointed back by the other module, the record reaches the directory module's handler.
  fake_dir_module.handlers = other.found;
  EXPECT_EQ(other.found[1].handler, FakeDirectory::answer);
  // The next cycle takes the entry in the same copy again.
  start();
  EXPECT_EQ(fake_dir_module.handlers, other.found);
  EXPECT_EQ(fake_dir_module.handlers[1].handler, brisel_dir_handler);
  EXPECT_EQ(saved_directory_handler, FakeDirectory::answer);
}

TEST_F(DirectoryHandlerTest, TableOfAnotherModuleHoldingTheHandlerIsNotTakenAndRefuses) {
  start();
  OtherModule other;
  other.swap();
  host_->host().stop();
  start();
  EXPECT_EQ(saved_directory_handler, nullptr) << "its own handler is never the displaced one";
  EXPECT_EQ(fake_dir_module.handlers, other.table);

  standin::clear_logs();
  request_rec *r = make_request(pool_, server(""), "/docs");
  EXPECT_EQ(serve(r), HTTP_INTERNAL_SERVER_ERROR);
  EXPECT_EQ(FakeDirectory::calls, 0);
  ASSERT_EQ(standin::error_log_lines().size(), 1u);
  EXPECT_EQ(standin::error_log_lines()[0].text,
            "brisel: no directory handler to forward the request to");
  EXPECT_EQ(standin::error_log_lines()[0].level, BRISEL_LOG_ERR);
}

TEST(DirectoryModuleTest, OneCopyServesEveryCycleAndNothingGrows) {
  ModuleHost host;
  standin::add_prelinked_module(standin::directory_module());
  std::string error;
  ASSERT_TRUE(host.start("", &error)) << error;
  const handler_rec *copy = standin::directory_module()->handlers;
  EXPECT_NE(copy, standin::directory_module_table());
  const size_t first = standin::pool_bytes(ap_server_config_defines->pool);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(standin::dispatch_handler(DIR_MAGIC_TYPE), brisel_dir_handler);
    EXPECT_EQ(standin::directory_module()->handlers, copy);
    EXPECT_EQ(standin::pool_bytes(ap_server_config_defines->pool), first);
    EXPECT_EQ(standin::directory_module_table()[0].handler, standin::directory_module_handler());
    ASSERT_TRUE(host.host().restart(&error)) << error;
  }
  host.host().stop();
  EXPECT_EQ(standin::directory_module()->handlers, copy);
  EXPECT_EQ(copy[0].handler, standin::directory_module_handler());
  EXPECT_EQ(saved_directory_handler, nullptr);
}

}  // namespace
