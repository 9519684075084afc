// The identity keys that filter mode holds back: keys in buckets by a hash, each behind a filter.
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

  // Adds a key; returns false when memory runs out. A key equal to the one
  // added just before takes no room.
  bool add(IdentityKey key);

  // Groups the keys, drops repeated ones and indexes them: call it after
  // the last add() and before the first contains(), unless nothing was
  // added. Returns false when memory runs out.
  bool seal();

  bool contains(IdentityKey key) const;

  // Drops every key: the set holds nothing, as a new one.
  void clear();

  // The number of keys held; after seal(), of distinct ones.
  size_t size() const { return size_; }

  // A key as held: the device and the inode's high and low halves. Twelve
  // bytes, with no padding.
  struct Packed {
    uint32_t word[3];
  };

  // Where a bucket's keys start (the next bucket's start ends them), and
  // two bits set for each of them: one for its inode's place in its group
  // of eight, one chosen by the group's hash.
  struct Bucket {
    uint32_t start;
    uint32_t filter;
  };

 private:
  Packed* keys_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  Bucket* buckets_ = nullptr;  // one more entry than there are buckets
  uint32_t bucket_count_ = 0;
};

#endif  // INOFILTER_IDENTITY_SET_H_
