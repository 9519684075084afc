// The set of identity keys that filter mode holds back: sorted inodes per device, each behind a bucketed filter.
//
// Paths come in the order of a directory walk, so neighbouring paths have
// neighbouring inode numbers on one device. Keys are therefore held in
// their own order, device by device, and each device's inode numbers are
// spread over buckets by a linear map of their range: neighbouring inodes
// meet the same bucket, already in the cache, and a path in any other order
// costs one read of a bucket in most cases.
//
// A bucket holds four keys on average and a 32-bit filter with two bits
// set for each of them: most lookups of keys not held end at that one read,
// and the others, about one in twenty, go on to search the bucket's keys.
#include "identity_set.h"

#include <cstdlib>
#include <cstring>

namespace {

using Packed = IdentitySet::Packed;
using Inode = IdentitySet::Inode;
using Device = IdentitySet::Device;
using Bucket = IdentitySet::Bucket;

constexpr size_t kKeyBytes = sizeof(Packed);
constexpr size_t kFirstCapacity = 4096;
// Bucket starts are 32-bit.
constexpr size_t kMaxKeys =
    SIZE_MAX / kKeyBytes < UINT32_MAX ? SIZE_MAX / kKeyBytes : UINT32_MAX;
constexpr int kDigits = kKeyBytes;
constexpr size_t kKeysPerBucket = 4;
// Buckets at most this small are sorted by insertion rather than by digits.
constexpr size_t kInsertionSortMax = 24;

Packed pack(IdentityKey key) {
  return {{static_cast<uint32_t>(key.device),
           static_cast<uint32_t>(key.inode >> 32),
           static_cast<uint32_t>(key.inode)}};
}

uint64_t inode_of(const Inode& inode) {
  return uint64_t{inode.high} << 32 | inode.low;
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
// the bytes before `digit`, and on the bytes that are clear in `varying`.
void radix_sort(Packed* keys, size_t n, int digit, const Packed& varying) {
  for (; digit < kDigits; ++digit) {
    if (n <= kInsertionSortMax) {
      insertion_sort(keys, n);
      return;
    }
    // The high bytes of devices and inodes mostly agree in every key.
    if (digit_of(varying, digit) == 0) continue;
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
      if (count[b] > 1) {
        radix_sort(keys + bucket_start, count[b], digit + 1, varying);
      }
      bucket_start += count[b];
    }
    return;
  }
}

// The shifted offset of an inode number from its device's lowest. Above
// last_offset, the inode lies outside the device's range and is not held;
// one below lowest wraps around to a large offset.
uint64_t offset_in_device(const Device& device, uint64_t inode) {
  return (inode - device.lowest) >> device.shift;
}

// The bucket of an offset within its device's buckets, for an offset of at
// most last_offset.
uint32_t bucket_in_device(const Device& device, uint64_t offset) {
  return static_cast<uint32_t>(
      (uint64_t{static_cast<uint32_t>(offset)} * device.multiplier) >> 32);
}

// Fits the map of a device whose `count` inode numbers lie from lowest to
// highest; returns its number of buckets.
uint32_t fit_device(Device* device, size_t count, uint64_t highest) {
  uint64_t span = highest - device->lowest;
  device->shift = 0;
  while ((span >> device->shift) > UINT32_MAX) ++device->shift;
  device->last_offset = static_cast<uint32_t>(span >> device->shift);
  uint64_t offsets = uint64_t{device->last_offset} + 1;
  uint64_t buckets = (count + kKeysPerBucket - 1) / kKeysPerBucket;
  if (buckets > offsets) buckets = offsets;
  // The largest offset maps below `buckets`, and the map never falls.
  uint64_t multiplier = (buckets << 32) / offsets;
  device->multiplier =
      multiplier > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(multiplier);
  return static_cast<uint32_t>(buckets);
}

// The two filter bits of an inode number. The bucket takes the leading
// bits of its offset; a multiplying hash makes these depend on them all.
uint32_t filter_bits_of(uint64_t inode) {
  uint32_t h = (static_cast<uint32_t>(inode) ^
                static_cast<uint32_t>(inode >> 32) * 0x85ebca6bu) *
               0x9e3779b1u;
  return (uint32_t{1} << (h >> 27)) | (uint32_t{1} << ((h >> 22) & 31));
}

}  // namespace

IdentitySet::~IdentitySet() { clear(); }

void IdentitySet::clear() {
  std::free(keys_);
  std::free(inodes_);
  std::free(devices_);
  std::free(buckets_);
  keys_ = nullptr;
  inodes_ = nullptr;
  devices_ = nullptr;
  buckets_ = nullptr;
  size_ = capacity_ = device_count_ = last_device_ = 0;
  all_set_ = all_clear_ = {};
}

bool IdentitySet::add(IdentityKey key) {
  if (size_ == capacity_) {
    size_t capacity = capacity_ ? capacity_ * 2 : kFirstCapacity;
    if (capacity > kMaxKeys) return false;
    // realloc, unlike a vector's growth, can move large blocks without
    // copying them, so loading needs no second copy of the keys.
    void* grown = std::realloc(keys_, capacity * kKeyBytes);
    if (grown == nullptr) return false;
    keys_ = static_cast<Packed*>(grown);
    capacity_ = capacity;
  }
  Packed packed = pack(key);
  for (int w = 0; w < 3; ++w) {
    all_set_.word[w] |= packed.word[w];
    all_clear_.word[w] |= ~packed.word[w];
  }
  keys_[size_++] = packed;
  return true;
}

bool IdentitySet::seal() {
  if (keys_ == nullptr) return true;
  // A bit that is set in some key and clear in another varies.
  Packed varying;
  for (int w = 0; w < 3; ++w) {
    varying.word[w] = all_set_.word[w] & all_clear_.word[w];
  }
  if (size_ > 1) radix_sort(keys_, size_, 0, varying);
  size_t kept = 0;
  size_t devices = 0;
  for (size_t i = 0; i < size_; ++i) {
    if (kept != 0 && same(keys_[i], keys_[kept - 1])) continue;
    if (kept == 0 || keys_[i].word[0] != keys_[kept - 1].word[0]) ++devices;
    keys_[kept++] = keys_[i];
  }
  size_ = kept;

  // Where each device's keys start, kept while the keys give way to their
  // inode numbers.
  struct DeviceStart {
    uint32_t device;
    uint32_t first_key;
  };
  DeviceStart* starts =
      static_cast<DeviceStart*>(std::malloc(devices * sizeof *starts));
  if (starts == nullptr) return false;
  for (size_t i = 0, d = 0; i < size_; ++i) {
    if (i == 0 || keys_[i].word[0] != keys_[i - 1].word[0]) {
      starts[d++] = {keys_[i].word[0], static_cast<uint32_t>(i)};
    }
  }

  // The inode numbers take the place of the keys, in the same block, before
  // the tables take memory of their own: each goes to an earlier place than
  // the key it comes from.
  for (size_t i = 0; i < size_; ++i) {
    Inode inode{keys_[i].word[1], keys_[i].word[2]};
    std::memcpy(reinterpret_cast<char*>(keys_) + i * sizeof(Inode), &inode,
                sizeof inode);
  }
  void* shrunk = std::realloc(keys_, size_ * sizeof(Inode));
  inodes_ = static_cast<Inode*>(shrunk != nullptr ? shrunk : static_cast<void*>(keys_));
  keys_ = nullptr;

  Device* table = static_cast<Device*>(std::malloc(devices * sizeof *table));
  if (table == nullptr) {
    std::free(starts);
    return false;
  }
  size_t buckets = 0;
  for (size_t d = 0; d < devices; ++d) {
    size_t first = starts[d].first_key;
    size_t end = d + 1 < devices ? starts[d + 1].first_key : size_;
    Device& device = table[d];
    device.device = starts[d].device;
    device.first_key = static_cast<uint32_t>(first);
    device.first_bucket = static_cast<uint32_t>(buckets);
    device.lowest = inode_of(inodes_[first]);
    buckets += fit_device(&device, end - first, inode_of(inodes_[end - 1]));
  }
  std::free(starts);

  buckets_ = static_cast<Bucket*>(std::malloc((buckets + 1) * sizeof *buckets_));
  if (buckets_ == nullptr) {
    std::free(table);
    return false;
  }
  for (size_t d = 0; d < devices; ++d) {
    const Device& device = table[d];
    size_t at = device.first_key;
    size_t keys_end = d + 1 < devices ? table[d + 1].first_key : size_;
    size_t end = d + 1 < devices ? table[d + 1].first_bucket : buckets;
    // The map never falls and stays below the device's bucket count, so
    // each bucket takes the run of inodes that map to it.
    for (size_t b = device.first_bucket; b < end; ++b) {
      buckets_[b] = {static_cast<uint32_t>(at), 0};
      for (; at < keys_end; ++at) {
        uint64_t inode = inode_of(inodes_[at]);
        uint64_t offset = offset_in_device(device, inode);
        if (bucket_in_device(device, offset) != b - device.first_bucket) break;
        buckets_[b].filter |= filter_bits_of(inode);
      }
    }
  }
  buckets_[buckets] = {static_cast<uint32_t>(size_), 0};
  devices_ = table;
  device_count_ = devices;
  return true;
}

bool IdentitySet::contains(IdentityKey key) const {
  // A set never sealed has had no keys added: it holds nothing.
  if (device_count_ == 0) return false;
  uint32_t wanted = static_cast<uint32_t>(key.device);
  // Paths mostly come from one device: the last one found is tried first,
  // where a search of many devices would take a dozen reads.
  if (devices_[last_device_].device != wanted) {
    size_t low = 0;
    size_t high = device_count_;
    while (low < high) {
      size_t middle = low + (high - low) / 2;
      if (devices_[middle].device < wanted) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    if (low == device_count_ || devices_[low].device != wanted) return false;
    last_device_ = low;
  }
  const Device& device = devices_[last_device_];
  uint64_t offset = offset_in_device(device, key.inode);
  if (offset > device.last_offset) return false;
  const Bucket& bucket =
      buckets_[device.first_bucket + bucket_in_device(device, offset)];
  uint32_t bits = filter_bits_of(key.inode);
  if ((bucket.filter & bits) != bits) return false;
  // Binary search within the bucket's inodes, few unless they pile up.
  size_t low = bucket.start;
  size_t high = (&bucket)[1].start;
  const size_t end = high;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (inode_of(inodes_[middle]) < key.inode) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < end && inode_of(inodes_[low]) == key.inode;
}
