// What identity key tests share: how a key prints, and the powers of two at its numbers' edges.
#ifndef INOFILTER_TEST_SUPPORT_IDENTITY_KEYS_H_
#define INOFILTER_TEST_SUPPORT_IDENTITY_KEYS_H_

#include <cstdint>
#include <ostream>

#include "identity.h"

inline void PrintTo(const IdentityKey& key, std::ostream* out) {
  *out << '(' << key.device << ", " << key.inode << ')';
}

constexpr uint64_t k2_31 = uint64_t{1} << 31;
constexpr uint64_t k2_32 = uint64_t{1} << 32;

#endif  // INOFILTER_TEST_SUPPORT_IDENTITY_KEYS_H_
