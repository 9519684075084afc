// Tests of loading the identity list from a descriptor: a read that fails ends the list as its end would.
#include "identity_list.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What the loader makes of a list's bytes.
struct Loaded {
  ListEnd end;
  uint64_t skipped;
  std::vector<bool> held;  // for each key asked about
};

Loaded load(int fd, const std::vector<IdentityKey>& asked) {
  IdentitySet set;
  Loaded loaded;
  loaded.end = load_identity_list(fd, &set, &loaded.skipped);
  for (const IdentityKey& key : asked) loaded.held.push_back(set.contains(key));
  return loaded;
}

// The bytes through a pipe, which then ends.
Loaded load_to_end(const std::string& bytes,
                   const std::vector<IdentityKey>& asked) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  close(ends[1]);
  Loaded loaded = load(ends[0], asked);
  close(ends[0]);
  return loaded;
}

// The bytes through a terminal's controller side, whose reads fail with
// EIO once the bytes are read and the terminal side is closed.
Loaded load_to_failure(const std::string& bytes,
                       const std::vector<IdentityKey>& asked) {
  int controller = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(controller, 0);
  EXPECT_EQ(grantpt(controller), 0);
  EXPECT_EQ(unlockpt(controller), 0);
  int terminal = open(ptsname(controller), O_RDWR | O_NOCTTY);
  EXPECT_GE(terminal, 0);
  // Raw, so that the bytes pass unchanged.
  termios mode;
  EXPECT_EQ(tcgetattr(terminal, &mode), 0);
  cfmakeraw(&mode);
  EXPECT_EQ(tcsetattr(terminal, TCSANOW, &mode), 0);
  EXPECT_EQ(write(terminal, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  close(terminal);
  Loaded loaded = load(controller, asked);
  // The loader met a failed read, not an end.
  char byte;
  ssize_t n = read(controller, &byte, 1);
  int error = errno;
  EXPECT_EQ(n, -1);
  EXPECT_EQ(error, EIO);
  close(controller);
  return loaded;
}

struct FailureCase {
  const char* name;
  std::string bytes;
  uint64_t skipped;
  std::vector<bool> held;  // of kAsked
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

const std::vector<IdentityKey> kAsked = {{1, 2}, {3, 4}, {-5, 6}};

class ReadFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ReadFailure, EndsTheListAsItsEndWould) {
  const FailureCase& c = GetParam();
  Loaded failed = load_to_failure(c.bytes, kAsked);
  EXPECT_EQ(failed.end, ListEnd::loaded);
  EXPECT_EQ(failed.skipped, c.skipped);
  EXPECT_EQ(failed.held, c.held);

  Loaded ended = load_to_end(c.bytes, kAsked);
  EXPECT_EQ(ended.end, ListEnd::loaded);
  EXPECT_EQ(ended.skipped, c.skipped);
  EXPECT_EQ(ended.held, c.held);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ReadFailure,
    testing::ValuesIn(std::vector<FailureCase>{
        {"NothingRead", "", 0, {false, false, false}},
        {"KeysReadStand", "1 2\n3 4\n-5 6\n", 0, {true, true, true}},
        {"UnfinishedLineDropped", "1 2\n3 4", 0, {true, false, false}},
        {"SkippedLinesCounted", "junk\n1 2\n\n-5 6\n", 2, {true, false, true}},
    }),
    [](const testing::TestParamInfo<FailureCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
