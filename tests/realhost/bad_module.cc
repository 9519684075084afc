// A module record the host must refuse: built once with a wrong cookie, once with a wrong version.
#include "httpd.h"

#include "http_config.h"

extern "C" {
__attribute__((visibility("default")))
module bad_module = {BAD_VERSION, 0,       -1,        "tests/realhost/bad_module.cc",
                     nullptr,     nullptr, BAD_MAGIC, nullptr,
                     nullptr,     nullptr, nullptr,   nullptr,
                     nullptr,     nullptr, nullptr,   nullptr,
                     nullptr,     nullptr, nullptr,   nullptr,
                     nullptr,     nullptr, nullptr,   nullptr,
                     nullptr,     nullptr, nullptr,   nullptr,
                     nullptr,     nullptr};
}
