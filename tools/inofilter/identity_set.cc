// The identity keys that filter mode holds back: keys in buckets by a hash, each behind a filter.
//
// Inode numbers of real trees come in dense runs, some devices hold most
// keys and others a few, so any map of the numbers' own order leaves
// crowded buckets. A key's bucket is therefore taken from a hash of its
// group, the key less the last three bits of its inode, which spreads
// every shape of list alike: a bucket holds four keys on average and,
// unless a list is made against the hash, a few groups at most. A lookup
// reads one bucket and, unless its filter rules the key out, the few keys
// behind it. Paths in the order of a directory walk have neighbouring
// inodes, so most of them meet the bucket of the path before, already in
// the cache.
//
// The keys are grouped into their buckets in place, so the set takes the
// room of its keys and one bucket for four of them, and no more while it
// is built.
#include "identity_set.h"

#include <algorithm>
#include <cstdlib>

namespace {

using Packed = IdentitySet::Packed;
using Bucket = IdentitySet::Bucket;

constexpr size_t kFirstCapacity = 4096;
// Bucket starts are 32-bit.
constexpr size_t kMaxKeys =
    SIZE_MAX / sizeof(Packed) < UINT32_MAX ? SIZE_MAX / sizeof(Packed) : UINT32_MAX;
constexpr size_t kKeysPerBucket = 4;
// Keys are moved to their buckets through at most this many runs of them.
constexpr uint32_t kRuns = 512;
// Buckets at most this large are scanned by a lookup, larger ones searched
// by halves.
constexpr size_t kScanMax = 24;

Packed pack(IdentityKey key) {
  return {{static_cast<uint32_t>(key.device), static_cast<uint32_t>(key.inode >> 32),
           static_cast<uint32_t>(key.inode)}};
}

// The order of keys within a bucket: the inode's low half first, which
// mostly tells apart the keys that share a bucket in one comparison.
bool less(const Packed& a, const Packed& b) {
  if (a.word[2] != b.word[2]) return a.word[2] < b.word[2];
  if (a.word[0] != b.word[0]) return a.word[0] < b.word[0];
  return a.word[1] < b.word[1];
}

bool same(const Packed& a, const Packed& b) {
  return a.word[0] == b.word[0] && a.word[1] == b.word[1] && a.word[2] == b.word[2];
}

// Inodes are grouped by this many neighbours, which share a bucket.
constexpr uint32_t kGroupBits = 3;

// A hash of the key's group: the key less the low bits of its inode. Every
// bit depends on every bit of the group's number, so groups spread evenly
// over the buckets however the inodes lie.
uint32_t hash_of(const Packed& key) {
  uint32_t h = (key.word[2] >> kGroupBits) + key.word[0] * 0x9e3779b1u + key.word[1] * 0x85ebca77u;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

// The bucket of a hash, from its high bits.
uint32_t bucket_of(uint32_t hash, uint32_t buckets) {
  return static_cast<uint32_t>((uint64_t{hash} * buckets) >> 32);
}

// The two filter bits of a key: one for its place in its group, one chosen
// by the group's hash from its low bits, which the bucket hardly depends
// on.
constexpr uint32_t kGroupSize = uint32_t{1} << kGroupBits;
uint32_t filter_bits_of(const Packed& key, uint32_t hash) {
  return (uint32_t{1} << (key.word[2] & (kGroupSize - 1))) |
         (uint32_t{1} << (kGroupSize + (((hash & 0xff) * (32 - kGroupSize)) >> 8)));
}

// Moves each key to the group that group_of gives, in place: group g's
// keys end at end(g), and cursor(g) is where its next key goes.
template <typename Cursor, typename End, typename GroupOf>
void place_by_cycles(Packed* keys, uint32_t groups, Cursor cursor, End end, GroupOf group_of) {
  for (uint32_t g = 0; g < groups; ++g) {
    while (cursor(g) < end(g)) {
      Packed key = keys[cursor(g)];
      uint32_t d = group_of(key);
      while (d != g) {
        Packed displaced = keys[cursor(d)];
        keys[cursor(d)++] = key;
        key = displaced;
        d = group_of(key);
      }
      keys[cursor(g)++] = key;
    }
  }
}

}  // namespace

IdentitySet::~IdentitySet() { clear(); }

void IdentitySet::clear() {
  std::free(keys_);
  std::free(buckets_);
  keys_ = nullptr;
  buckets_ = nullptr;
  size_ = capacity_ = 0;
  bucket_count_ = 0;
}

bool IdentitySet::add(IdentityKey key) {
  Packed packed = pack(key);
  // A list may repeat one key at length; the run takes the room of one.
  if (size_ != 0 && same(packed, keys_[size_ - 1])) return true;
  if (size_ == capacity_) {
    size_t capacity = capacity_ ? capacity_ * 2 : kFirstCapacity;
    if (capacity > kMaxKeys) capacity = kMaxKeys;
    if (capacity == capacity_) return false;
    // realloc, unlike a vector's growth, can move large blocks without
    // copying them, so loading needs no second copy of the keys.
    void* grown = std::realloc(keys_, capacity * sizeof(Packed));
    if (grown == nullptr) return false;
    keys_ = static_cast<Packed*>(grown);
    capacity_ = capacity;
  }
  keys_[size_++] = packed;
  return true;
}

bool IdentitySet::seal() {
  if (keys_ == nullptr) return true;
  const uint32_t buckets = static_cast<uint32_t>((size_ + kKeysPerBucket - 1) / kKeysPerBucket);
  buckets_ = static_cast<Bucket*>(std::calloc(buckets + size_t{1}, sizeof(Bucket)));
  if (buckets_ == nullptr) return false;
  bucket_count_ = buckets;

  // Each bucket's count, then its start.
  for (size_t i = 0; i < size_; ++i) {
    ++buckets_[bucket_of(hash_of(keys_[i]), buckets)].filter;
  }
  uint32_t start = 0;
  for (uint32_t b = 0; b <= buckets; ++b) {
    uint32_t count = buckets_[b].filter;
    buckets_[b] = {start, start};
    start += count;
  }
  // Keys go to their buckets by cycles, so no second array is needed. A
  // cycle that leapt across all the keys would wait for memory at each
  // step, so keys first go to runs of neighbouring buckets, few enough
  // that the places they go to stay in the cache, and then to their
  // buckets within each run, whose keys fit in the cache.
  uint32_t shift = 0;
  while (((buckets - 1) >> shift) >= kRuns) ++shift;
  const uint32_t runs = ((buckets - 1) >> shift) + 1;
  uint32_t next[kRuns];
  uint32_t end[kRuns];
  for (uint32_t r = 0; r < runs; ++r) {
    next[r] = buckets_[r << shift].start;
    end[r] = r + 1 < runs ? buckets_[(r + 1) << shift].start : static_cast<uint32_t>(size_);
  }
  place_by_cycles(
      keys_, runs, [&](uint32_t r) -> uint32_t& { return next[r]; },
      [&](uint32_t r) { return end[r]; },
      [&](const Packed& key) { return bucket_of(hash_of(key), buckets) >> shift; });
  // The filter field serves as the place where a bucket's next key goes.
  place_by_cycles(
      keys_, buckets, [&](uint32_t b) -> uint32_t& { return buckets_[b].filter; },
      [&](uint32_t b) { return buckets_[b + 1].start; },
      [&](const Packed& key) { return bucket_of(hash_of(key), buckets); });

  // Each bucket sorted, its repeats dropped, and moved down over the room
  // that earlier repeats left.
  size_t kept = 0;
  for (uint32_t b = 0; b < buckets; ++b) {
    Packed* first = keys_ + buckets_[b].start;
    Packed* last = keys_ + buckets_[b + 1].start;
    std::sort(first, last, less);
    buckets_[b] = {static_cast<uint32_t>(kept), 0};
    for (Packed* key = first; key != last; ++key) {
      if (key != first && same(*key, key[-1])) continue;
      buckets_[b].filter |= filter_bits_of(*key, hash_of(*key));
      keys_[kept++] = *key;
    }
  }
  buckets_[buckets] = {static_cast<uint32_t>(kept), 0};
  size_ = kept;
  void* shrunk = std::realloc(keys_, size_ * sizeof(Packed));
  if (shrunk != nullptr) keys_ = static_cast<Packed*>(shrunk);
  capacity_ = size_;
  return true;
}

bool IdentitySet::contains(IdentityKey key) const {
  // A set never sealed has had no keys added: it holds nothing.
  if (bucket_count_ == 0) return false;
  const Packed wanted = pack(key);
  const uint32_t hash = hash_of(wanted);
  const Bucket& bucket = buckets_[bucket_of(hash, bucket_count_)];
  const uint32_t bits = filter_bits_of(wanted, hash);
  if ((bucket.filter & bits) != bits) return false;
  size_t low = bucket.start;
  size_t high = (&bucket)[1].start;
  const size_t end = high;
  if (high - low <= kScanMax) {
    // A bucket of the common size is scanned on the inode's low half.
    while (low != end && keys_[low].word[2] < wanted.word[2]) ++low;
  } else {
    // A larger one, as keys made to share a hash would give, is searched
    // by halves, which stays short however the hashes of a list fall.
    while (low < high) {
      size_t middle = low + (high - low) / 2;
      if (less(keys_[middle], wanted)) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
  }
  // Keys that share the low half follow each other.
  for (; low != end && keys_[low].word[2] == wanted.word[2]; ++low) {
    if (same(keys_[low], wanted)) return true;
  }
  return false;
}
