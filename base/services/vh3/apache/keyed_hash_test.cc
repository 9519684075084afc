// Tests of the keyed hash against the published test vectors.
#include "keyed_hash.h"

#include <gtest/gtest.h>

namespace {

struct hash_case {
  size_t size;
  uint64_t hash;
};

// The published test vectors: key 00 01 ... 0f, message 00 01 ... of the given size.
const hash_case hash_cases[] = {
    {0, 0x726fdb47dd0e0e31ULL},
    {7, 0xab0200f58b01d137ULL},
    {8, 0x93f5f5799a932462ULL},
    {15, 0xa129ca6149be45e5ULL},
};

TEST(KeyedHashTest, GivesTheSipHashTestVectors) {
  unsigned char key[16], message[16];
  for (unsigned char i = 0; i < 16; ++i) key[i] = message[i] = i;
  for (const hash_case &c : hash_cases) {
    EXPECT_EQ(keyed_hash(key, message, c.size), c.hash) << c.size;
  }
}

}  // namespace
