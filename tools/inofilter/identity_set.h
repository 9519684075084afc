// The set of identity keys that filter mode holds back: a sorted array, an index, a filter.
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

  // The number of keys held; after seal(), of distinct ones.
  size_t size() const { return size_; }

  // A key as held: three words, the first of them mixed with the other two
  // so that leading bits spread evenly over keys. Twelve bytes, with no
  // padding on any target.
  struct Packed {
    uint32_t word[3];
  };

 private:
  Packed* keys_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  // Where the keys whose first word begins with each value of its leading
  // index_bits_ bits start, and one more entry for the end.
  uint32_t* index_ = nullptr;
  int index_bits_ = 0;
  // Two bits of one word set for each key held: a key with either bit
  // clear is not held.
  uint32_t* filter_ = nullptr;
  size_t filter_words_ = 0;
};

#endif  // INOFILTER_IDENTITY_SET_H_
