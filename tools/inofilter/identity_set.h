// The set of identity keys that filter mode holds back: a sorted array, searched by halves.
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

  // Sorts the keys and drops repeated ones: call it after the last add()
  // and before the first contains().
  void seal();

  bool contains(IdentityKey key) const;

  // The number of keys held; after seal(), of distinct ones.
  size_t size() const { return size_; }

  // A key packed into three words whose unsigned order, word by word, is the
  // order of keys: by device value (signed), then by inode number. Twelve
  // bytes, with no padding on any target.
  struct Packed {
    uint32_t word[3];
  };

 private:
  Packed* keys_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

#endif  // INOFILTER_IDENTITY_SET_H_
