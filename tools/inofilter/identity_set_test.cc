// Tests of the identity set: sorting, dropping repeats, membership.
#include "identity_set.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "test_support/identity_keys.h"

namespace {

std::pair<int32_t, uint64_t> as_pair(IdentityKey key) { return {key.device, key.inode}; }

TEST(IdentitySet, NewHoldsNothing) {
  IdentitySet set;
  EXPECT_EQ(set.size(), 0u);
  EXPECT_FALSE(set.contains({0, 0}));
}

TEST(IdentitySet, EmptyHoldsNothing) {
  IdentitySet set;
  ASSERT_TRUE(set.seal());
  EXPECT_EQ(set.size(), 0u);
  EXPECT_FALSE(set.contains({0, 0}));
}

// Keys that differ in one field only, at the places where signed and
// unsigned order or the 32-bit halves of the inode part.
TEST(IdentitySet, TellsApartKeysThatDifferInOneField) {
  const std::vector<IdentityKey> held = {
      {0, 5},         {-1, 5},        {INT32_MIN, 5},  {INT32_MAX, 5},
      {1, 5 + k2_32}, {1, k2_32 - 1}, {1, UINT64_MAX}, {1, 0},
  };
  const std::vector<IdentityKey> absent = {
      {1, 5},         {-1, 5 + k2_32}, {0, 5 + k2_32},         {1, k2_32},
      {INT32_MIN, 4}, {INT32_MAX, 6},  {0, k2_32 + 5 + k2_32}, {2, 0},
  };
  IdentitySet set;
  for (IdentityKey key : held) ASSERT_TRUE(set.add(key));
  ASSERT_TRUE(set.seal());
  for (IdentityKey key : held) {
    EXPECT_TRUE(set.contains(key)) << key.device << ' ' << key.inode;
  }
  for (IdentityKey key : absent) {
    EXPECT_FALSE(set.contains(key)) << key.device << ' ' << key.inode;
  }
}

// A key repeated at length takes the room of one as it is added; repeats
// apart from each other fall away when the set is sealed.
TEST(IdentitySet, RepeatsTakeNoRoom) {
  IdentitySet set;
  for (int i = 0; i < 100000; ++i) ASSERT_TRUE(set.add({5, 7}));
  EXPECT_EQ(set.size(), 1u);
  ASSERT_TRUE(set.add({5, 8}));
  ASSERT_TRUE(set.add({5, 7}));
  EXPECT_EQ(set.size(), 3u);
  ASSERT_TRUE(set.seal());
  EXPECT_EQ(set.size(), 2u);
  EXPECT_TRUE(set.contains({5, 7}));
  EXPECT_TRUE(set.contains({5, 8}));
  EXPECT_FALSE(set.contains({5, 9}));
}

// Keys made to share one hash, and so one bucket, as a list made against
// the set could: each is still found, and only they are.
TEST(IdentitySet, KeysOfOneHashShareABucket) {
  IdentitySet set;
  std::vector<IdentityKey> held;
  for (uint32_t device = 0; held.size() < 2000; ++device) {
    // The hash takes the inode's low half less its last three bits, plus
    // the device times this.
    uint32_t group = 12345 - device * 0x9e3779b1u;
    if (group >> 29 != 0) continue;
    held.push_back({static_cast<int32_t>(device), group << 3 | (device & 7)});
    ASSERT_TRUE(set.add(held.back()));
  }
  ASSERT_TRUE(set.seal());
  EXPECT_EQ(set.size(), held.size());
  for (IdentityKey key : held) {
    EXPECT_TRUE(set.contains(key));
    EXPECT_FALSE(set.contains({key.device, key.inode + 1}));
    EXPECT_FALSE(set.contains({key.device, key.inode + k2_32}));
  }
}

// Large enough to move keys to their buckets by long cycles, with keys drawn
// from few values per field so that repeats and shared prefixes abound.
struct RandomCase {
  const char* name;
  size_t count;
  uint32_t devices;
  uint64_t inode_span;
};

void PrintTo(const RandomCase& c, std::ostream* out) { *out << c.name; }

class IdentitySetRandom : public testing::TestWithParam<RandomCase> {};

TEST_P(IdentitySetRandom, AgreesWithAnOrderedSet) {
  const RandomCase& c = GetParam();
  std::mt19937_64 random(c.count);
  auto draw = [&]() -> IdentityKey {
    int32_t device = static_cast<int32_t>(random() % c.devices) - 2;
    uint64_t inode = random() % c.inode_span;
    if (random() % 4 == 0) inode += k2_32 * (random() % 3);
    return {device, inode};
  };
  std::set<std::pair<int32_t, uint64_t>> reference;
  IdentitySet set;
  for (size_t i = 0; i < c.count; ++i) {
    IdentityKey key = draw();
    reference.insert(as_pair(key));
    ASSERT_TRUE(set.add(key));
  }
  ASSERT_TRUE(set.seal());
  EXPECT_EQ(set.size(), reference.size());
  for (const auto& [device, inode] : reference) {
    ASSERT_TRUE(set.contains({device, inode})) << device << ' ' << inode;
  }
  for (size_t i = 0; i < c.count; ++i) {
    IdentityKey key = draw();
    ASSERT_EQ(set.contains(key), reference.count(as_pair(key)) == 1)
        << key.device << ' ' << key.inode;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, IdentitySetRandom,
                         testing::ValuesIn(std::vector<RandomCase>{
                             {"Few", 20, 3, 10},
                             {"ManyRepeats", 50000, 4, 3000},
                             {"WideInodes", 50000, 5, UINT64_MAX},
                             {"OneDevice", 100000, 1, 1u << 20},
                             {"OneInodeManyDevices", 50000, 50000, 1},
                             {"DenseRun", 100000, 2, 60000},
                         }),
                         [](const testing::TestParamInfo<RandomCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
