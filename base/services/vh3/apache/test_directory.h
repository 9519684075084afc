// A stand-in directory module with a handler table the tests shape, the servers the guard and
// the fix-up are tried on, and requests as the host hands them to the module.
#ifndef BRISEL_TEST_DIRECTORY_H
#define BRISEL_TEST_DIRECTORY_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "module_state.h"
#include "test_support.h"

namespace brisel_test {

// The servers the guard and the fix-up are tried on: Off in the main server and in beta.
inline const char servers_config[] =
    "AdminPreview Off\n"
    "<VirtualHost alpha>\nServerName alpha\n</VirtualHost>\n"
    "<VirtualHost beta>\nServerName beta\nAdminPreview Off\n</VirtualHost>\n"
    "<VirtualHost gamma>\nServerName gamma\nAdminPreview On\n</VirtualHost>\n";

// A request as the host has it when post_read_request runs: the path still encoded.
inline request_rec *make_request(pool *p, server_rec *server, const char *path) {
  auto *r = static_cast<request_rec *>(ap_pcalloc(p, sizeof(request_rec)));
  r->pool = p;
  r->server = server;
  r->headers_out = ap_make_table(p, 4);
  r->parsed_uri.path = path ? ap_pstrdup(p, path) : nullptr;
  r->uri = r->parsed_uri.path;
  return r;
}

// A stand-in for the host's directory module, with a table the tests shape.
struct fake_directory {
  inline static int status;
  inline static const char *location;
  inline static int calls;
  static int answer(request_rec *r) {
    ++calls;
    if (location) ap_table_set(r->headers_out, "Location", location);
    return status;
  }
  static int second(request_rec *) { return HTTP_OK; }
};
inline handler_rec fake_handlers[40];
inline module fake_dir_module;

inline void set_fake_table(std::initializer_list<handler_rec> entries) {
  size_t i = 0;
  for (const handler_rec &entry : entries) fake_handlers[i++] = entry;
  fake_handlers[i] = {nullptr, nullptr};
}

// The fake module's table as its record shows it now, up to its closing entry.
inline std::vector<int (*)(request_rec *)> record_handlers() {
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
    set_fake_table(
        {{"text/html", fake_directory::second}, {"httpd/unix-directory", fake_directory::answer}});
    fake_directory::status = HTTP_MOVED_PERMANENTLY;
    fake_directory::location = nullptr;
    fake_directory::calls = 0;
    host_ = new module_host;
    standin::add_prelinked_module(&fake_dir_module);
  }
  void TearDown() override {
    delete host_;
    standin::destroy_pool(pool_);
  }
  void start() {
    std::string error;
    ASSERT_TRUE(host_->start(servers_config, &error)) << error;
  }
  server_rec *server(const char *name) { return host_->host().find_server(name)->rec; }
  // Runs the request through the handler the host dispatches directories to.
  int serve(request_rec *r) { return standin::dispatch_handler(DIR_MAGIC_TYPE)(r); }

  module_host *host_ = nullptr;
  pool *pool_ = standin::make_pool(nullptr);
};

}  // namespace brisel_test

#endif
