// A module record the host must refuse: built once with a wrong cookie, once with a wrong version.
#include "test_module.h"

extern "C" {
__attribute__((visibility("default"))) module bad_module =
    test_module_record("tests/realhost/bad_module.cc", BAD_VERSION, BAD_MAGIC);
}
