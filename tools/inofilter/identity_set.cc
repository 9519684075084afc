// The set of identity keys that filter mode holds back: a sorted array, an index, a filter.
//
// Only membership is ever asked, so any order serves. Keys are held with
// their device word mixed with a hash of the inode words: sorted that way,
// keys spread evenly, radix sorting takes few passes, and an index on the
// leading bits takes a lookup straight to a handful of keys, where a plain
// binary search of a large set would miss the cache at every step.
//
// Between two lookups the lstat of a path pushes the set out of the
// nearer caches, so each miss there costs a good part of a path's time.
// A filter of a byte a key answers most lookups of keys not held with one
// read; only the others, one in fifteen or so, go on to the index and keys.
#include "identity_set.h"

#include <cstdlib>
#include <initializer_list>

namespace {

using Packed = IdentitySet::Packed;

constexpr size_t kKeyBytes = sizeof(Packed);
constexpr size_t kFirstCapacity = 4096;
constexpr int kDigits = kKeyBytes;
// Buckets at most this small are sorted by insertion rather than by digits.
constexpr size_t kInsertionSortMax = 24;

uint32_t rotate(uint32_t x, int by) { return (x << by) | (x >> (32 - by)); }

// A well-spread 32-bit hash of two words (the 32-bit Murmur3 steps).
uint32_t mix(uint32_t a, uint32_t b) {
  uint32_t h = 0;
  for (uint32_t k : {a, b}) {
    k *= 0xcc9e2d51u;
    k = rotate(k, 15);
    k *= 0x1b873593u;
    h ^= k;
    h = rotate(h, 13) * 5 + 0xe6546b64u;
  }
  h ^= 8;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

// The inode words stay as they are, so the mixing can be undone: two keys
// are held alike only when they are alike.
Packed pack(IdentityKey key) {
  uint32_t high = static_cast<uint32_t>(key.inode >> 32);
  uint32_t low = static_cast<uint32_t>(key.inode);
  return {{static_cast<uint32_t>(key.device) ^ mix(high, low), high, low}};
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

// The index entry of a key: the leading `bits` bits of its first word.
size_t bucket_of(const Packed& key, int bits) {
  return static_cast<size_t>((uint64_t{key.word[0]} << bits) >> 32);
}

// The filter word of a key. The first word is spread already when inode
// numbers differ; multiplying spreads it when only devices do.
size_t filter_word_of(const Packed& key, size_t words) {
  uint32_t h = key.word[0] * 0x9e3779b1u;
  return static_cast<size_t>((uint64_t{h} * words) >> 32);
}

// The two bits of a key in its filter word.
uint32_t filter_bits_of(const Packed& key) {
  uint32_t w = key.word[0];
  return (uint32_t{1} << (w & 31)) | (uint32_t{1} << ((w >> 5) & 31));
}

}  // namespace

IdentitySet::~IdentitySet() {
  std::free(keys_);
  std::free(index_);
  std::free(filter_);
}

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

bool IdentitySet::seal() {
  if (size_ > 1) radix_sort(keys_, size_, 0);
  size_t kept = 0;
  for (size_t i = 0; i < size_; ++i) {
    if (kept == 0 || !same(keys_[i], keys_[kept - 1])) keys_[kept++] = keys_[i];
  }
  size_ = kept;

  // Four to eight keys to an entry on average keep the index within a
  // byte a key, and so does the filter with eight bits a key.
  index_bits_ = 0;
  while ((size_t{8} << index_bits_) <= size_) ++index_bits_;
  size_t entries = (size_t{1} << index_bits_) + 1;
  filter_words_ = size_ / 4 + 1;
  std::free(index_);
  std::free(filter_);
  index_ = static_cast<uint32_t*>(std::malloc(entries * sizeof *index_));
  filter_ = static_cast<uint32_t*>(std::calloc(filter_words_, sizeof *filter_));
  if (index_ == nullptr || filter_ == nullptr) {
    std::free(index_);
    std::free(filter_);
    index_ = nullptr;
    filter_ = nullptr;
    return false;
  }
  size_t at = 0;
  for (size_t entry = 0; entry < entries; ++entry) {
    while (at < size_ && bucket_of(keys_[at], index_bits_) < entry) ++at;
    index_[entry] = static_cast<uint32_t>(at);
  }
  for (size_t i = 0; i < size_; ++i) {
    filter_[filter_word_of(keys_[i], filter_words_)] |= filter_bits_of(keys_[i]);
  }
  return true;
}

bool IdentitySet::contains(IdentityKey key) const {
  // A set never sealed has had no keys added: it holds nothing.
  if (index_ == nullptr) return false;
  Packed wanted = pack(key);
  uint32_t bits = filter_bits_of(wanted);
  if ((filter_[filter_word_of(wanted, filter_words_)] & bits) != bits) {
    return false;
  }
  size_t entry = bucket_of(wanted, index_bits_);
  size_t low = index_[entry];
  size_t high = index_[entry + 1];
  // Binary search within the entry's keys, few unless keys pile up.
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (less(keys_[middle], wanted)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < index_[entry + 1] && same(keys_[low], wanted);
}
