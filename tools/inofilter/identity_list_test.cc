// Tests of the identity list: each line's key, from blocks cut anywhere; a failed read ends a load.
#include "identity_list.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "test_support/identity_keys.h"

namespace {

// What a line gave: its key, or none.
using Taken = std::optional<IdentityKey>;

std::vector<Taken> keys_of(const std::vector<std::string>& blocks) {
  ListParser parser;
  std::vector<Taken> taken;
  for (const std::string& block : blocks) {
    EXPECT_TRUE(parser.feed(block.data(), block.data() + block.size(), [&](const IdentityKey* key) {
      taken.push_back(key ? Taken(*key) : Taken());
      return true;
    }));
  }
  return taken;
}

struct ListCase {
  const char* line;
  bool has_key;
  IdentityKey key;
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class ListLine : public testing::TestWithParam<ListCase> {};

// Whole, cut at every place into two blocks, and a byte at a time.
TEST_P(ListLine, ReadsTwoNumbersOrNoKeyInBlocksOfAnySize) {
  const ListCase& c = GetParam();
  const std::string line = std::string(c.line) + "\n";
  std::vector<std::vector<std::string>> splits = {{line}};
  for (size_t cut = 1; cut < line.size(); ++cut) {
    splits.push_back({line.substr(0, cut), line.substr(cut)});
  }
  std::vector<std::string> bytes;
  for (char byte : line) bytes.push_back(std::string(1, byte));
  splits.push_back(bytes);
  const std::vector<Taken> expected = {c.has_key ? Taken(c.key) : Taken()};
  for (const auto& blocks : splits) {
    EXPECT_EQ(keys_of(blocks), expected) << testing::PrintToString(blocks);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ListLine,
                         testing::ValuesIn(std::vector<ListCase>{
                             {"5 7", true, {5, 7}},   {"5 7 further text", true, {5, 7}},
                             {"5 7x", true, {5, 7}},  {" \t\r\v\f5 \t\r\v\f7\r", true, {5, 7}},
                             {"+5 +7", true, {5, 7}}, {"0005 0007", true, {5, 7}},
                             {"-0 -0", true, {0, 0}}, {"", false, {}},
                             {"   ", false, {}},      {"5", false, {}},
                             {"5 ", false, {}},       {"5 x", false, {}},
                             {"x 5 7", false, {}},    {"5x 7", false, {}},
                             {"5,7", false, {}},      {"- 5 7", false, {}},
                             {"5 - 7", false, {}},    {"+-5 7", false, {}},
                             {"5 +", false, {}},      {"5 7\r\v", true, {5, 7}},
                         }));

INSTANTIATE_TEST_SUITE_P(Devices, ListLine,
                         testing::ValuesIn(std::vector<ListCase>{
                             {"2147483647 1", true, {INT32_MAX, 1}},
                             {"2147483648 1", true, {INT32_MIN, 1}},
                             {"-2147483648 1", true, {INT32_MIN, 1}},
                             {"-2147483649 1", true, {INT32_MAX, 1}},
                             {"4294967295 1", true, {-1, 1}},
                             {"-1 1", true, {-1, 1}},
                             {"4294967296 1", true, {0, 1}},
                             {"4294967301 1", true, {5, 1}},
                             {"18446744073709551615 1", true, {-1, 1}},
                             {"-18446744073709551615 1", true, {1, 1}},
                             {"18446744073709551616 1", false, {}},
                             {"-18446744073709551616 1", false, {}},
                             {"99999999999999999999999 1", false, {}},
                         }));

INSTANTIATE_TEST_SUITE_P(Inodes, ListLine,
                         testing::ValuesIn(std::vector<ListCase>{
                             {"1 2147483647", true, {1, k2_31 - 1}},
                             {"1 2147483648", true, {1, k2_31}},
                             {"1 4294967295", true, {1, k2_32 - 1}},
                             {"1 4294967296", true, {1, k2_32}},
                             {"1 18446744073709551615", true, {1, UINT64_MAX}},
                             {"1 -1", true, {1, k2_32 - 1}},
                             {"1 -2147483648", true, {1, k2_31}},
                             {"1 -4294967295", true, {1, 1}},
                             {"1 -4294967296", true, {1, 0}},
                             {"1 18446744073709551616", false, {}},
                             {"1 -18446744073709551616", false, {}},
                         }));

// Lines follow each other in a block and across blocks; bytes after the
// last newline give nothing.
TEST(ListLines, EachLineGivesItsOwn) {
  EXPECT_EQ(keys_of({"5 7\n\n8 9 x\n1 2\n1", " 3\n", "4"}),
            (std::vector<Taken>{IdentityKey{5, 7}, Taken(), IdentityKey{8, 9}, IdentityKey{1, 2},
                                IdentityKey{1, 3}}));
  EXPECT_EQ(keys_of({"junk 5 7\n5 7"}), std::vector<Taken>{Taken()});
}

// Leading white space and zeros and the skipped rest may be longer than
// any block: a line is read from its numbers alone.
TEST(ListLines, LongLinesReadInSmallBlocks) {
  const std::string blanks(100000, ' ');
  const std::string zeros(100000, '0');
  const std::string text = blanks + zeros + "5" + blanks + "-" + zeros + "7" + blanks + "x\n" +
                           zeros + "1 " + zeros + "99999999999999999999\n3 4\n";
  std::vector<std::string> blocks;
  for (size_t at = 0; at < text.size(); at += 4096) {
    blocks.push_back(text.substr(at, 4096));
  }
  EXPECT_EQ(keys_of(blocks),
            (std::vector<Taken>{IdentityKey{5, k2_32 - 7}, Taken(), IdentityKey{3, 4}}));
}

TEST(ListLines, StopsWhenTakeSaysSo) {
  ListParser parser;
  const std::string text = "1 2\n3 4\n";
  int calls = 0;
  EXPECT_FALSE(parser.feed(text.data(), text.data() + text.size(),
                           [&](const IdentityKey*) { return ++calls < 1; }));
  EXPECT_EQ(calls, 1);
}

// What list mode writes for a file must read back as that file's key, so
// that a list made by list mode holds back exactly the files it lists.
TEST(IdentityLine, ReadsBackAsTheFileKey) {
  const uint64_t values[] = {0,     1,         k2_31 - 1,      k2_31,     k2_32 - 1,
                             k2_32, k2_32 + 1, UINT64_MAX - 1, UINT64_MAX};
  for (uint64_t device : values) {
    for (uint64_t inode : values) {
      char text[IdentityLineWriter::kRoom];
      char* end = text + IdentityLineWriter::kRoom;
      IdentityLineWriter writer;
      std::string line(writer.write_before(device, inode, end), end);
      EXPECT_EQ(keys_of({line}), std::vector<Taken>{key_for_file(device, inode)}) << line;
    }
  }
}

// Lists written for 32-bit keys give values of 2^31 and more as negative
// numbers; they must still hold back the same files.
TEST(IdentityLine, SignedFormHoldsBackTheSameFile) {
  const uint64_t values[] = {0, 1, k2_31 - 1, k2_31, k2_32 - 2, k2_32 - 1};
  for (uint64_t device : values) {
    for (uint64_t inode : values) {
      std::string line = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(device))) + " " +
                         std::to_string(static_cast<int32_t>(static_cast<uint32_t>(inode)));
      EXPECT_EQ(keys_of({line + "\n"}), std::vector<Taken>{key_for_file(device, inode)}) << line;
    }
  }
}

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
Loaded load_to_end(const std::string& bytes, const std::vector<IdentityKey>& asked) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(ends[1]);
  Loaded loaded = load(ends[0], asked);
  close(ends[0]);
  return loaded;
}

// The bytes through a terminal's controller side, whose reads fail with
// EIO once the bytes are read and the terminal side is closed.
Loaded load_to_failure(const std::string& bytes, const std::vector<IdentityKey>& asked) {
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
  EXPECT_EQ(write(terminal, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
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
  EXPECT_EQ(failed.end, ListEnd::kLoaded);
  EXPECT_EQ(failed.skipped, c.skipped);
  EXPECT_EQ(failed.held, c.held);

  Loaded ended = load_to_end(c.bytes, kAsked);
  EXPECT_EQ(ended.end, ListEnd::kLoaded);
  EXPECT_EQ(ended.skipped, c.skipped);
  EXPECT_EQ(ended.held, c.held);
}

INSTANTIATE_TEST_SUITE_P(Lists, ReadFailure,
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
