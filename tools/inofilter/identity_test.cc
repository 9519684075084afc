// Tests of identity keys and of the text form of identities.
#include "identity.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/identity_keys.h"

namespace {

struct FileCase {
  uint64_t device_number;
  uint64_t inode_number;
  IdentityKey key;
};

void PrintTo(const FileCase& c, std::ostream* out) {
  *out << c.device_number << ' ' << c.inode_number;
}

class KeyForFile : public testing::TestWithParam<FileCase> {};

TEST_P(KeyForFile, TakesLowDeviceBitsSignedAndTheWholeInode) {
  const FileCase& c = GetParam();
  EXPECT_EQ(key_for_file(c.device_number, c.inode_number), c.key);
}

INSTANTIATE_TEST_SUITE_P(Values, KeyForFile,
                         testing::ValuesIn(std::vector<FileCase>{
                             {0, 0, {0, 0}},
                             {2049, 1234, {2049, 1234}},
                             {k2_31 - 1, k2_31 - 1, {INT32_MAX, k2_31 - 1}},
                             {k2_31, k2_31, {INT32_MIN, k2_31}},
                             {k2_32 - 1, k2_32 - 1, {-1, k2_32 - 1}},
                             {k2_32, k2_32, {0, k2_32}},
                             {k2_32 + 5, k2_32 + 5, {5, k2_32 + 5}},
                             {UINT64_MAX, UINT64_MAX, {-1, UINT64_MAX}},
                         }));

struct DecimalCase {
  uint64_t value;
  const char* text;
};

void PrintTo(const DecimalCase& c, std::ostream* out) { *out << c.value; }

class FormatDecimal : public testing::TestWithParam<DecimalCase> {};

TEST_P(FormatDecimal, WritesUnsignedDecimal) {
  const DecimalCase& c = GetParam();
  char out[kDecimalMax];
  size_t size = format_decimal(c.value, out);
  EXPECT_EQ(std::string(out, size), c.text);
}

INSTANTIATE_TEST_SUITE_P(Values, FormatDecimal,
                         testing::ValuesIn(std::vector<DecimalCase>{
                             {0, "0"},
                             {7, "7"},
                             {10, "10"},
                             {k2_31, "2147483648"},
                             {k2_32 - 1, "4294967295"},
                             {k2_32, "4294967296"},
                             {99, "99"},
                             {100, "100"},
                             {1000000000, "1000000000"},
                             {1000000000000000000, "1000000000000000000"},
                             {4294967296000000001, "4294967296000000001"},
                             {10000000000000000000u, "10000000000000000000"},
                             {UINT64_MAX, "18446744073709551615"},
                         }));

std::string identity_line(IdentityLineWriter* writer, uint64_t device, uint64_t inode) {
  char out[IdentityLineWriter::kRoom];
  char* end = out + IdentityLineWriter::kRoom;
  return std::string(writer->write_before(device, inode, end), end);
}

// One writer for a run of lines, so that the device kept from one line is
// reused, replaced, and never leaks into the next line's text.
TEST(IdentityLineWriter, WritesDeviceBlankInodeNewline) {
  const struct {
    uint64_t device, inode;
    const char* line;
  } lines[] = {
      {0, 12, "0 12\n"},
      {0, UINT64_MAX, "0 18446744073709551615\n"},
      {UINT64_MAX, UINT64_MAX, "18446744073709551615 18446744073709551615\n"},
      {2049, 4294967296000000001, "2049 4294967296000000001\n"},
      {2049, 7, "2049 7\n"},
      {9, 0, "9 0\n"},
      {0, 1, "0 1\n"},
      {k2_32, 10, "4294967296 10\n"},
  };
  IdentityLineWriter writer;
  for (const auto& l : lines) {
    EXPECT_EQ(identity_line(&writer, l.device, l.inode), l.line);
  }
}

}  // namespace
