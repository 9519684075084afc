// Tests of the directory handler takeover: the copy of the table, what is taken and given back.
#include "directory_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_state.h"
#include "preview.h"
#include "test_directory.h"
#include "test_support.h"

namespace {

using brisel_test::DirectoryHandlerTest;
using brisel_test::fake_dir_module;
using brisel_test::fake_directory;
using brisel_test::fake_handlers;
using brisel_test::make_request;
using brisel_test::module_host;
using brisel_test::record_handlers;
using brisel_test::set_fake_table;

const char pointed_elsewhere[] =
    "brisel: mod_dir.c no longer dispatches through the module's copy of its handler table; its "
    "directory handler is back in the copy";

TEST_F(DirectoryHandlerTest, TakesAndGivesBackOnlyTheFirstDirectoryEntry) {
  // The directory type stands at index 1 and again at index 2, with different handlers, so taking
  // the wrong one or both would show in the list of handlers.
  set_fake_table({{"text/html", fake_directory::second},
                  {"httpd/unix-directory", fake_directory::answer},
                  {"httpd/unix-directory", fake_directory::second}});
  start();
  using handler_list = std::vector<int (*)(request_rec *)>;
  EXPECT_EQ(record_handlers(),
            (handler_list{fake_directory::second, brisel_dir_handler, fake_directory::second}));
  EXPECT_STREQ(fake_dir_module.handlers[1].content_type, "httpd/unix-directory");
  EXPECT_EQ(fake_handlers[1].handler, fake_directory::answer)
      << "the module's own table is untouched";
  EXPECT_EQ(saved_directory_handler, fake_directory::answer);
  EXPECT_EQ(standin::dispatch_handler(DIR_MAGIC_TYPE), brisel_dir_handler);
  // Kept to compare with the record after a second init and after the stop; the entries are also
  // read once the host has stopped.
  const handler_rec *copy = fake_dir_module.handlers;
  // The record already points at the copy, so this init finds it there. The saved handler comes
  // from the copy's own_handler field, not from the entry, which by now holds brisel_dir_handler.
  brisel_module.init(server(""), pool_);
  EXPECT_EQ(saved_directory_handler, fake_directory::answer) << "a second init takes nothing";
  EXPECT_EQ(fake_dir_module.handlers, copy);
  host_->host().stop();
  // The record stays on the copy, which now dispatches as the module's own table does.
  EXPECT_EQ(fake_dir_module.handlers, copy);
  EXPECT_EQ(record_handlers(),
            (handler_list{fake_directory::second, fake_directory::answer, fake_directory::second}));
  // The types are compared as strings because the copy's directory entry points at a string inside
  // the copy, not at the one the module's table names.
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(copy[i].content_type, fake_handlers[i].content_type) << "entry " << i;
  }
  EXPECT_EQ(saved_directory_handler, nullptr);
  EXPECT_EQ(brisel_test::error_log_count(pointed_elsewhere), 0);
}

TEST_F(DirectoryHandlerTest, TableTooLongToCopyIsLeftAloneWithOneLine) {
  std::vector<handler_rec> entries(39, handler_rec{"text/plain", fake_directory::second});
  // The directory entry is at index 38, past the 32 entries the takeover reads. The length check
  // comes before the one for a missing directory entry, so the table is reported instead of being
  // passed over silently.
  entries[38] = {"httpd/unix-directory", fake_directory::answer};
  for (size_t i = 0; i < entries.size(); ++i) fake_handlers[i] = entries[i];
  fake_handlers[entries.size()] = {nullptr, nullptr};
  start();
  EXPECT_EQ(fake_dir_module.handlers, fake_handlers);
  EXPECT_EQ(saved_directory_handler, nullptr);
  EXPECT_EQ(brisel_test::error_log_count("brisel: cannot take over the directory handler: the "
                                         "handler table of mod_dir.c has more than 31 entries"),
            2)
      << "once for each of the two cycles of a start";
  // A refused takeover does not keep the rest of the module from starting.
  EXPECT_EQ(brisel_test::error_log_count("brisel: enabled"), 2);
  // The host goes on serving directories with the directory module's own handler.
  request_rec *r = make_request(pool_, server(""), "/~admin7/docs");
  fake_directory::location = "http://www.example/admin7/docs/";
  EXPECT_EQ(serve(r), HTTP_MOVED_PERMANENTLY);
  EXPECT_EQ(fake_directory::calls, 1);
  EXPECT_STREQ(ap_table_get(r->headers_out, "Location"), "http://www.example/admin7/docs/");
}

// Another module that points the record at a table of its own, copied from the one it finds.
struct other_module {
  handler_rec table[3];
  const handler_rec *found;
  void swap() {
    found = fake_dir_module.handlers;
    table[0] = found[0];
    // This is the directory entry. Its content type still points into the module's copy, but this
    // table does not lie at the copy's offset from that string, so copy_of does not mistake it for
    // the copy.
    table[1] = found[1];
    table[2] = {nullptr, nullptr};
    fake_dir_module.handlers = table;
  }
};

TEST_F(DirectoryHandlerTest, TableOfAnotherModuleIsLeftWithOneLineAndTheCopyKeepsServing) {
  start();
  other_module other;
  other.swap();
  // The stop writes the own handler into the copy alone; the other table keeps brisel_dir_handler
  // in its entry.
  host_->host().stop();
  EXPECT_EQ(fake_dir_module.handlers, other.table);
  EXPECT_EQ(saved_directory_handler, nullptr);
  EXPECT_EQ(brisel_test::error_log_count(pointed_elsewhere), 1);
  // Pointed back by the other module, the record reaches the directory module's handler.
  fake_dir_module.handlers = other.found;
  EXPECT_EQ(other.found[1].handler, fake_directory::answer);
  // The next cycle takes the entry in the same copy again.
  start();
  // The record points at the copy again, so copy_of recognises it and no second copy is made.
  EXPECT_EQ(fake_dir_module.handlers, other.found);
  EXPECT_EQ(fake_dir_module.handlers[1].handler, brisel_dir_handler);
  EXPECT_EQ(saved_directory_handler, fake_directory::answer);
}

TEST_F(DirectoryHandlerTest, TableOfAnotherModuleHoldingTheHandlerIsNotTakenAndRefuses) {
  start();
  other_module other;
  other.swap();
  host_->host().stop();
  // The other table is not the copy, and its directory entry already holds brisel_dir_handler. The
  // takeover returns before copying, since a copy would record that handler as its own and forward
  // to itself.
  start();
  EXPECT_EQ(saved_directory_handler, nullptr) << "its own handler is never the displaced one";
  EXPECT_EQ(fake_dir_module.handlers, other.table);

  // The stop has logged that the record points elsewhere; clearing that leaves only what the
  // request logs.
  standin::clear_logs();
  request_rec *r = make_request(pool_, server(""), "/docs");
  EXPECT_EQ(serve(r), HTTP_INTERNAL_SERVER_ERROR);
  EXPECT_EQ(fake_directory::calls, 0);
  ASSERT_EQ(standin::error_log_lines().size(), 1u);
  EXPECT_EQ(standin::error_log_lines()[0].text,
            "brisel: no directory handler to forward the request to");
  EXPECT_EQ(standin::error_log_lines()[0].level, BRISEL_LOG_ERR);
}

TEST(DirectoryModuleTest, OneCopyServesEveryCycleAndNothingGrows) {
  module_host host;
  standin::add_prelinked_module(standin::directory_module());
  std::string error;
  ASSERT_TRUE(host.start("", &error)) << error;
  const handler_rec *copy = standin::directory_module()->handlers;
  EXPECT_NE(copy, standin::directory_module_table());
  // Measured once the copy has been allocated, so any further copy made by a restart would raise
  // the figure.
  const size_t first = standin::pool_bytes(ap_server_config_defines->pool);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(standin::dispatch_handler(DIR_MAGIC_TYPE), brisel_dir_handler);
    EXPECT_EQ(standin::directory_module()->handlers, copy);
    EXPECT_EQ(standin::pool_bytes(ap_server_config_defines->pool), first);
    // The module's own table keeps its handler even while the host dispatches to
    // brisel_dir_handler through the copy.
    EXPECT_EQ(standin::directory_module_table()[0].handler, standin::directory_module_handler());
    ASSERT_TRUE(host.host().restart(&error)) << error;
  }
  host.host().stop();
  EXPECT_EQ(standin::directory_module()->handlers, copy);
  // After the stop the record still leads to the copy, so the entry there must hold the directory
  // module's handler again.
  EXPECT_EQ(copy[0].handler, standin::directory_module_handler());
  EXPECT_EQ(saved_directory_handler, nullptr);
}

}  // namespace
