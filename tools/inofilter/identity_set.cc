// The set of identity keys that filter mode holds back: a sorted array, searched by halves.
#include "identity_set.h"

#include <cstdlib>
#include <cstring>

namespace {

using Packed = IdentitySet::Packed;

constexpr size_t kKeyBytes = sizeof(Packed);
constexpr size_t kFirstCapacity = 4096;
// Buckets at most this small are sorted by insertion rather than by digits.
constexpr size_t kInsertionSortMax = 24;

Packed pack(IdentityKey key) {
  // Flipping the sign bit makes unsigned order of the word the signed order.
  uint32_t device = static_cast<uint32_t>(key.device) ^ 0x80000000u;
  return {{device, static_cast<uint32_t>(key.inode >> 32),
           static_cast<uint32_t>(key.inode)}};
}

bool less(const Packed& a, const Packed& b) {
  if (a.word[0] != b.word[0]) return a.word[0] < b.word[0];
  if (a.word[1] != b.word[1]) return a.word[1] < b.word[1];
  return a.word[2] < b.word[2];
}

bool same(const Packed& a, const Packed& b) {
  return a.word[0] == b.word[0] && a.word[1] == b.word[1] &&
         a.word[2] == b.word[2];
}

constexpr int kDigits = kKeyBytes;

// Byte `digit` of the key, counted from the most significant.
unsigned digit_of(const Packed& key, int digit) {
  return (key.word[digit / 4] >> (24 - 8 * (digit % 4))) & 0xff;
}

void insertion_sort(Packed* keys, size_t n) {
  for (size_t i = 1; i < n; ++i) {
    Packed key = keys[i];
    size_t j = i;
    for (; j > 0 && less(key, keys[j - 1]); --j) keys[j] = keys[j - 1];
    keys[j] = key;
  }
}

// Sorts in place, most significant byte first, moving keys into their
// buckets by cycles so that no second array is needed. Every key agrees on
// the bytes before `digit`.
void radix_sort(Packed* keys, size_t n, int digit) {
  for (; digit < kDigits; ++digit) {
    if (n <= kInsertionSortMax) {
      insertion_sort(keys, n);
      return;
    }
    size_t count[256] = {};
    for (size_t i = 0; i < n; ++i) ++count[digit_of(keys[i], digit)];
    // Keys that all agree on this byte go straight on to the next.
    if (count[digit_of(keys[0], digit)] == n) continue;

    size_t next[256];
    size_t end[256];
    size_t start = 0;
    for (int b = 0; b < 256; ++b) {
      next[b] = start;
      start += count[b];
      end[b] = start;
    }
    for (int b = 0; b < 256; ++b) {
      while (next[b] < end[b]) {
        Packed key = keys[next[b]];
        unsigned d = digit_of(key, digit);
        while (d != static_cast<unsigned>(b)) {
          Packed displaced = keys[next[d]];
          keys[next[d]++] = key;
          key = displaced;
          d = digit_of(key, digit);
        }
        keys[next[b]++] = key;
      }
    }
    size_t bucket_start = 0;
    for (int b = 0; b < 256; ++b) {
      if (count[b] > 1) radix_sort(keys + bucket_start, count[b], digit + 1);
      bucket_start += count[b];
    }
    return;
  }
}

}  // namespace

IdentitySet::~IdentitySet() { std::free(keys_); }

bool IdentitySet::add(IdentityKey key) {
  if (size_ == capacity_) {
    size_t capacity = capacity_ ? capacity_ * 2 : kFirstCapacity;
    if (capacity > SIZE_MAX / kKeyBytes) return false;
    // realloc, unlike a vector's growth, can move large blocks without
    // copying them, so loading needs no second copy of the keys.
    void* grown = std::realloc(keys_, capacity * kKeyBytes);
    if (grown == nullptr) return false;
    keys_ = static_cast<Packed*>(grown);
    capacity_ = capacity;
  }
  keys_[size_++] = pack(key);
  return true;
}

void IdentitySet::seal() {
  if (size_ > 1) radix_sort(keys_, size_, 0);
  size_t kept = 0;
  for (size_t i = 0; i < size_; ++i) {
    if (kept == 0 || !same(keys_[i], keys_[kept - 1])) keys_[kept++] = keys_[i];
  }
  size_ = kept;
}

bool IdentitySet::contains(IdentityKey key) const {
  Packed wanted = pack(key);
  size_t low = 0;
  size_t high = size_;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (less(keys_[middle], wanted)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < size_ && same(keys_[low], wanted);
}
