// Tests of identity keys and of the text form of identities.
#include "identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

void PrintTo(const IdentityKey& key, std::ostream* out) {
  *out << '(' << key.device << ", " << key.inode << ')';
}

namespace {

constexpr uint64_t k2_31 = uint64_t{1} << 31;
constexpr uint64_t k2_32 = uint64_t{1} << 32;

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

INSTANTIATE_TEST_SUITE_P(
    Values, KeyForFile,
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

struct ListCase {
  const char* line;
  bool has_key;
  IdentityKey key;
};

void PrintTo(const ListCase& c, std::ostream* out) {
  *out << '"' << c.line << '"';
}

class ParseListLine : public testing::TestWithParam<ListCase> {};

TEST_P(ParseListLine, ReadsTwoNumbersOrNoKey) {
  const ListCase& c = GetParam();
  const IdentityKey untouched{77, 88};
  IdentityKey key = untouched;
  ASSERT_EQ(parse_list_line(c.line, std::strlen(c.line), &key), c.has_key)
      << '"' << c.line << '"';
  EXPECT_EQ(key, c.has_key ? c.key : untouched) << '"' << c.line << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ParseListLine,
    testing::ValuesIn(std::vector<ListCase>{
        {"5 7", true, {5, 7}},
        {"5 7 further text", true, {5, 7}},
        {"5 7x", true, {5, 7}},
        {" \t\r\v\f5 \t\r\v\f7\r", true, {5, 7}},
        {"+5 +7", true, {5, 7}},
        {"0005 0007", true, {5, 7}},
        {"-0 -0", true, {0, 0}},
        {"", false, {}},
        {"   ", false, {}},
        {"5", false, {}},
        {"5 ", false, {}},
        {"5 x", false, {}},
        {"x 5 7", false, {}},
        {"5x 7", false, {}},
        {"5,7", false, {}},
        {"- 5 7", false, {}},
        {"5 - 7", false, {}},
        {"+-5 7", false, {}},
        {"5\n7", false, {}},
    }));

INSTANTIATE_TEST_SUITE_P(
    Devices, ParseListLine,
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

INSTANTIATE_TEST_SUITE_P(
    Inodes, ParseListLine,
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

TEST(ParseListLine, StopsAtTheGivenSize) {
  const char text[] = "5 78";
  IdentityKey key{};
  ASSERT_TRUE(parse_list_line(text, 3, &key));
  EXPECT_EQ(key, (IdentityKey{5, 7}));
  EXPECT_FALSE(parse_list_line(text, 2, &key));
}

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

INSTANTIATE_TEST_SUITE_P(
    Values, FormatDecimal,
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

std::string identity_line(IdentityLineWriter* writer, uint64_t device,
                          uint64_t inode) {
  char out[IdentityLineWriter::kRoom];
  char* end = out + IdentityLineWriter::kRoom;
  return std::string(writer->write_before(device, inode, end), end);
}

std::string identity_line(uint64_t device, uint64_t inode) {
  IdentityLineWriter writer;
  return identity_line(&writer, device, inode);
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

// What list mode writes for a file must read back as that file's key, so
// that a list made by list mode holds back exactly the files it lists.
TEST(IdentityLine, ReadsBackAsTheFileKey) {
  const uint64_t values[] = {0,         1,         k2_31 - 1, k2_31,
                             k2_32 - 1, k2_32,     k2_32 + 1, UINT64_MAX - 1,
                             UINT64_MAX};
  for (uint64_t device : values) {
    for (uint64_t inode : values) {
      std::string line = identity_line(device, inode);
      IdentityKey key;
      ASSERT_TRUE(parse_list_line(line.data(), line.size() - 1, &key));
      EXPECT_EQ(key, key_for_file(device, inode)) << device << ' ' << inode;
    }
  }
}

// Lists written for 32-bit keys give values of 2^31 and more as negative
// numbers; they must still hold back the same files.
TEST(IdentityLine, SignedFormHoldsBackTheSameFile) {
  const uint64_t values[] = {0, 1, k2_31 - 1, k2_31, k2_32 - 2, k2_32 - 1};
  for (uint64_t device : values) {
    for (uint64_t inode : values) {
      std::string line =
          std::to_string(static_cast<int32_t>(static_cast<uint32_t>(device))) +
          " " +
          std::to_string(static_cast<int32_t>(static_cast<uint32_t>(inode)));
      IdentityKey key;
      ASSERT_TRUE(parse_list_line(line.data(), line.size(), &key)) << line;
      EXPECT_EQ(key, key_for_file(device, inode)) << line;
    }
  }
}

}  // namespace
