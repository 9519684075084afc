// The set of identity keys that filter mode holds back: sorted inodes per device, each behind a bucketed filter.
#ifndef INOFILTER_IDENTITY_SET_H_
#define INOFILTER_IDENTITY_SET_H_

#include <cstddef>
#include <cstdint>

#include "identity.h"

class IdentitySet {
 public:
  IdentitySet() = default;
  ~IdentitySet();
  IdentitySet(const IdentitySet&) = delete;
  IdentitySet& operator=(const IdentitySet&) = delete;

  // Adds a key; returns false when memory runs out.
  bool add(IdentityKey key);

  // Sorts the keys, drops repeated ones and indexes them: call it after the
  // last add() and before the first contains(), unless nothing was added.
  // Returns false when memory runs out.
  bool seal();

  bool contains(IdentityKey key) const;

  // Drops every key: the set holds nothing, as a new one.
  void clear();

  // The number of keys held; after seal(), of distinct ones.
  size_t size() const { return size_; }

  // A key as added: the device and the inode's high and low halves, in the
  // order in which keys are sorted. Twelve bytes, with no padding.
  struct Packed {
    uint32_t word[3];
  };

  // An inode number as held once sealed: the device is the table's.
  struct Inode {
    uint32_t high;
    uint32_t low;
  };

  // The keys of one device: their inode numbers start at first_key and at
  // lowest. An inode's offset from lowest, shifted right by shift, is at
  // most last_offset for every key of the device, and scaled by
  // multiplier / 2^32 it gives the inode's bucket after first_bucket.
  struct Device {
    uint32_t device;
    uint32_t first_key;
    uint32_t first_bucket;
    uint32_t multiplier;
    uint32_t last_offset;
    uint32_t shift;
    uint64_t lowest;
  };

  // Where a bucket's inodes start (the next bucket's start ends them), and
  // two bits set for each of them, chosen by a hash of the inode.
  struct Bucket {
    uint32_t start;
    uint32_t filter;
  };

 private:
  Packed* keys_ = nullptr;    // while adding
  // The bits set in any key added, and those clear in any.
  Packed all_set_ = {};
  Packed all_clear_ = {};
  Inode* inodes_ = nullptr;   // once sealed, in the same block
  size_t size_ = 0;
  size_t capacity_ = 0;
  Device* devices_ = nullptr;
  size_t device_count_ = 0;
  mutable size_t last_device_ = 0;  // where the last lookup found its device
  Bucket* buckets_ = nullptr;  // one more entry than there are buckets
};

#endif  // INOFILTER_IDENTITY_SET_H_
