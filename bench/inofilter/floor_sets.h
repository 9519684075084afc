// The floors' sets of identity keys: the list read keeping only its numbers, a radix-sorted array,
// a hash table.
#ifndef INOFILTER_BENCH_FLOOR_SETS_H_
#define INOFILTER_BENCH_FLOOR_SETS_H_

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

namespace floor_sets {

// The low 32 bits of the device number and the inode number's two halves.
struct Key {
  uint32_t device, high, low;
  bool operator<(const Key& o) const {
    return std::tie(device, high, low) < std::tie(o.device, o.high, o.low);
  }
  bool operator==(const Key& o) const = default;
};
static_assert(sizeof(Key) == 12);

inline bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
inline bool digit(char c) { return c >= '0' && c <= '9'; }

// Reads a list in 64 KiB blocks with a parser that keeps the numbers as they come and skips
// the rest of a line with memchr, so that no line is held. Numbers are taken modulo 2^64.
inline std::vector<Key> read_list(int fd) {
  std::vector<Key> keys;
  static char block[64 * 1024];
  enum { lead, first, gap, second, skip } stage = lead;
  bool negative = false, any = false;
  uint64_t value = 0, device = 0;
  ssize_t n;
  while ((n = read(fd, block, sizeof block)) > 0) {
    const char* p = block;
    const char* end = block + n;
    while (p != end) {
      switch (stage) {
        case lead:
        case gap:
          while (p != end && blank(*p)) ++p;
          if (p == end) break;
          negative = *p == '-';
          p += *p == '-' || *p == '+';
          any = false;
          value = 0;
          stage = stage == lead ? first : second;
          break;
        case first:
        case second:
          for (; p != end && digit(*p); ++p) {
            value = value * 10 + (*p - '0');
            any = true;
          }
          if (p == end) break;
          if (negative) value = static_cast<uint32_t>(0 - value);
          if (!any || (stage == first && !blank(*p))) {
            stage = skip;
          } else if (stage == first) {
            device = value;
            stage = gap;
          } else {
            keys.push_back({static_cast<uint32_t>(device), static_cast<uint32_t>(value >> 32),
                            static_cast<uint32_t>(value)});
            stage = skip;
          }
          break;
        case skip: {
          const void* newline = std::memchr(p, '\n', end - p);
          if (newline == nullptr) {
            p = end;
          } else {
            p = static_cast<const char*>(newline) + 1;
            stage = lead;
          }
          break;
        }
      }
    }
  }
  return keys;
}

// Least significant byte first, skipping the bytes in which all keys agree.
inline void radix_sort(std::vector<Key>* keys) {
  std::vector<Key> other(keys->size());
  size_t count[12][256] = {};
  auto byte = [](const Key& k, int d) {
    const uint32_t word = d < 4 ? k.low : d < 8 ? k.high : k.device;
    return (word >> (8 * (d % 4))) & 0xff;
  };
  for (const Key& k : *keys) {
    for (int d = 0; d < 12; ++d) ++count[d][byte(k, d)];
  }
  for (int d = 0; d < 12; ++d) {
    if (keys->empty() || count[d][byte((*keys)[0], d)] == keys->size()) continue;
    size_t start = 0;
    for (size_t& c : count[d]) start += std::exchange(c, start);
    for (const Key& k : *keys) other[count[d][byte(k, d)]++] = k;
    keys->swap(other);
  }
  keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
}

inline uint32_t hash_of(const Key& k) {
  uint32_t h = k.low + k.device * 0x9e3779b1u + k.high * 0x85ebca77u;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

// Open addressing with linear probing, at most half full.
struct HashSet {
  struct Slot {
    Key key;
    uint32_t used;
  };
  std::vector<Slot> slots;
  uint32_t mask = 0;

  explicit HashSet(const std::vector<Key>& keys) {
    size_t size = 16;
    while (size < 2 * keys.size()) size *= 2;
    slots.assign(size, Slot{});
    mask = static_cast<uint32_t>(size - 1);
    for (const Key& k : keys) {
      uint32_t i = hash_of(k) & mask;
      while (slots[i].used && !(slots[i].key == k)) i = (i + 1) & mask;
      slots[i] = {k, 1};
    }
  }
  // Not inlined, so that its instructions can be counted on their own.
  [[gnu::noinline]] bool contains(const Key& k) const {
    for (uint32_t i = hash_of(k) & mask; slots[i].used; i = (i + 1) & mask) {
      if (slots[i].key == k) return true;
    }
    return false;
  }
};

}  // namespace floor_sets

#endif  // INOFILTER_BENCH_FLOOR_SETS_H_
