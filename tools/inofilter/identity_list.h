// The identity list that filter mode holds back: each line's key, and the list loaded into a set.
#ifndef INOFILTER_IDENTITY_LIST_H_
#define INOFILTER_IDENTITY_LIST_H_

#include <cstdint>
#include <cstring>

#include "identity.h"
#include "identity_set.h"

// A line holds two decimal integers, each with an optional sign, the first
// led and both parted by white space; anything after the second is
// skipped. The device value is the first number modulo 2^32; the inode
// value is the second as written, or, when negative, its 32-bit two's
// complement. A line gives no key when it does not begin so or a number's
// magnitude does not fit in 64 bits.
//
// Only the numbers are kept as they come, so a line of any length takes no
// memory, and a line cut between blocks reads as a whole one.
class ListParser {
 public:
  // Reads the bytes from p to end. For each line that ends among them,
  // calls take(key), key null for a line that gives none; take returns
  // false to stop, and feed then returns false. Bytes after the last
  // newline wait for the next block.
  template <typename Take>
  bool feed(const char* p, const char* end, Take take);

 private:
  enum class Stage : uint8_t {
    kLead,    // white space before the first number
    kFirst,   // the first number's sign and digits
    kGap,     // white space between the numbers
    kSecond,  // the second number's sign and digits
    kRest,    // after the second number: the line gives key_
    kReject,  // the line gives no key
  };

  static bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Starts a number at p, taking its sign; returns where its digits start.
  const char* start_number(const char* p) {
    negative_ = *p == '-';
    digits_ = 0;
    magnitude_ = 0;
    return p + (*p == '+' || *p == '-');
  }

  // Reads digits from p on into magnitude_; returns where they stop: at
  // end, at a byte that is no digit, or at the digit that would overflow.
  // So they stop at a digit only on overflow, which always lies before end.
  const char* read_digits(const char* p, const char* end);

  // The number read modulo 2^32, as unsigned 64-bit arithmetic wraps.
  uint32_t low_bits() const {
    return static_cast<uint32_t>(negative_ ? 0 - magnitude_ : magnitude_);
  }

  Stage stage_ = Stage::kLead;
  bool negative_ = false;
  uint32_t digits_ = 0;  // of the number being read, counted up to 9
  uint64_t magnitude_ = 0;
  int32_t device_ = 0;
  IdentityKey key_ = {};
};

inline const char* ListParser::read_digits(const char* p, const char* end) {
  // Nine digits fit 32 bits, which are cheap on 32-bit targets; the rest
  // are added in 64 bits, bounded by comparison, since a 64-bit division
  // per digit would cost a library call there. Leading zeros count as
  // digits here, which only moves numbers to the 64-bit loop sooner.
  if (digits_ < 9) {
    uint32_t head = static_cast<uint32_t>(magnitude_);
    const ptrdiff_t room = 9 - digits_;
    const char* head_end = end - p > room ? p + room : end;
    const char* from = p;
    for (; p != head_end && is_digit(*p); ++p) head = head * 10 + (*p - '0');
    magnitude_ = head;
    digits_ += p - from;
    if (digits_ < 9) return p;
  }
  constexpr uint64_t kTenth = UINT64_MAX / 10;
  constexpr unsigned kLastDigit = UINT64_MAX % 10;
  uint64_t magnitude = magnitude_;
  for (; p != end && is_digit(*p); ++p) {
    unsigned digit = *p - '0';
    if (magnitude > kTenth || (magnitude == kTenth && digit > kLastDigit)) break;
    magnitude = magnitude * 10 + digit;
  }
  magnitude_ = magnitude;
  return p;
}

template <typename Take>
bool ListParser::feed(const char* p, const char* end, Take take) {
  // Each stage goes on where the last block left it and falls through to
  // the next, so a line within one block reads straight through.
  for (;;) {
    switch (stage_) {
      case Stage::kLead:
        while (p != end && is_blank(*p)) ++p;
        if (p == end) return true;
        p = start_number(p);
        stage_ = Stage::kFirst;
        [[fallthrough]];
      case Stage::kFirst:
        p = read_digits(p, end);
        if (p == end) return true;
        if (digits_ == 0 || !is_blank(*p)) {
          stage_ = Stage::kReject;
          break;
        }
        device_ = static_cast<int32_t>(low_bits());
        stage_ = Stage::kGap;
        [[fallthrough]];
      case Stage::kGap:
        while (p != end && is_blank(*p)) ++p;
        if (p == end) return true;
        p = start_number(p);
        stage_ = Stage::kSecond;
        [[fallthrough]];
      case Stage::kSecond:
        p = read_digits(p, end);
        if (p == end) return true;
        // Digits stop at a digit only where the number overflows.
        if (digits_ == 0 || is_digit(*p)) {
          stage_ = Stage::kReject;
          break;
        }
        // A negative inode number is the form that lists of 32-bit keys
        // hold.
        key_ = {device_, negative_ ? low_bits() : magnitude_};
        stage_ = Stage::kRest;
        [[fallthrough]];
      case Stage::kRest:
      case Stage::kReject: {
        // What follows is skipped unread up to the newline.
        const void* newline = std::memchr(p, '\n', end - p);
        if (newline == nullptr) return true;
        p = static_cast<const char*>(newline) + 1;
        const IdentityKey* key = stage_ == Stage::kRest ? &key_ : nullptr;
        stage_ = Stage::kLead;
        if (!take(key)) return false;
        break;
      }
    }
  }
}

enum class ListEnd { kLoaded, kOutOfMemory };

// Reads the list from fd to its end, adds the key of every line to *set and
// seals it. Lines that give no key are counted in *skipped. A read that
// fails ends the list as its end would: the keys of the lines before it
// stand, and the bytes after the last newline form no line.
ListEnd load_identity_list(int fd, IdentitySet* set, uint64_t* skipped);

#endif  // INOFILTER_IDENTITY_LIST_H_
