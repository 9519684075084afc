// The record of a test module: the host's version, cookie and the module's name, every hook
// empty; each module fills in the hooks it has.
#ifndef TESTS_REALHOST_TEST_MODULE_H
#define TESTS_REALHOST_TEST_MODULE_H

#include "httpd.h"

#include "http_config.h"

constexpr module test_module_record(const char *name, int version = MODULE_MAGIC_NUMBER_MAJOR,
                                    unsigned long magic = MODULE_MAGIC_COOKIE) {
  module record{};
  record.version = version;
  record.module_index = -1;
  record.name = name;
  record.magic = magic;
  return record;
}

#endif
