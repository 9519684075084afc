// Splits a byte stream, handed over in blocks, into lines ended by a separator: newline or NUL.
#include "line_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

LineReader::~LineReader() { std::free(buffer_); }

void LineReader::fill(size_t n) {
  size_t from = end_;
  end_ += n;
  if (nul_ == kNoNul) find_nul(from);
}

void LineReader::find_nul(size_t from) {
  nul_ = kNoNul;
  // Lines that end in NUL bytes hold none.
  if (separator_ == '\0') return;
  void* nul = std::memchr(buffer_ + from, '\0', end_ - from);
  if (nul != nullptr) nul_ = static_cast<char*>(nul) - buffer_;
}

char* LineReader::room(size_t* size) {
  // Only the unfinished line is moved, so the cost per byte stays small.
  size_t kept = end_ - start_;
  if (kept != 0 && start_ != 0) std::memmove(buffer_, buffer_ + start_, kept);
  scan_ -= start_;
  if (nul_ != kNoNul) nul_ -= start_;
  start_ = 0;
  end_ = kept;
  if (capacity_ - end_ < read_size_) {
    if (capacity_ > SIZE_MAX / 2 || end_ > SIZE_MAX - read_size_) return nullptr;
    size_t capacity = capacity_ ? capacity_ * 2 : 2 * read_size_;
    if (capacity < end_ + read_size_) capacity = end_ + read_size_;
    void* grown = std::realloc(buffer_, capacity);
    if (grown == nullptr) return nullptr;
    buffer_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
  *size = capacity_ - end_;
  return buffer_ + end_;
}
