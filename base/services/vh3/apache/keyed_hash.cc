// SipHash-2-4, the keyed hash of the tags that name the module's records.
#include "keyed_hash.h"

namespace {

// Seeds four 64-bit words from a 16-byte key, stirs the message in eight bytes at a time, then the
// tail with the length, and folds the words into one.
uint64_t rotate(uint64_t x, int bits) { return x << bits | x >> (64 - bits); }

void sip_rounds(uint64_t v[4], int rounds) {
  for (int i = 0; i < rounds; ++i) {
    v[0] += v[1];
    v[1] = rotate(v[1], 13) ^ v[0];
    v[0] = rotate(v[0], 32);
    v[2] += v[3];
    v[3] = rotate(v[3], 16) ^ v[2];
    v[0] += v[3];
    v[3] = rotate(v[3], 21) ^ v[0];
    v[2] += v[1];
    v[1] = rotate(v[1], 17) ^ v[2];
    v[2] = rotate(v[2], 32);
  }
}

// Byte by byte, so data needs no alignment and any host gets the same value; size is at most 8, as
// a ninth byte would shift by 64.
uint64_t load_little_endian(const unsigned char *bytes, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

}  // namespace

uint64_t keyed_hash(const unsigned char *key, const void *data, size_t size) {
  const uint64_t k0 = load_little_endian(key, 8);
  const uint64_t k1 = load_little_endian(key + 8, 8);
  uint64_t v[4] = {k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
                   k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
  const unsigned char *bytes = static_cast<const unsigned char *>(data);
  const size_t whole = size - size % 8;
  for (size_t at = 0; at < whole; at += 8) {
    const uint64_t m = load_little_endian(bytes + at, 8);
    v[3] ^= m;
    sip_rounds(v, 2);
    v[0] ^= m;
  }
  // The tail is at most seven bytes, so the size modulo 256 has the top byte alone: size 15 puts
  // 0x0f above bytes 8 to 14.
  const uint64_t last =
      static_cast<uint64_t>(size) << 56 | load_little_endian(bytes + whole, size % 8);
  v[3] ^= last;
  sip_rounds(v, 2);
  v[0] ^= last;
  v[2] ^= 0xff;
  sip_rounds(v, 4);
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}
