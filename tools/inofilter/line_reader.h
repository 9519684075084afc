// Splits a byte stream, handed over in blocks, into lines ended by a separator: newline or NUL.
#ifndef INOFILTER_LINE_READER_H_
#define INOFILTER_LINE_READER_H_

#include <cstddef>
#include <cstring>

// A line's bytes, without its separator. The separator stays in the buffer
// just after them, so a caller may put a NUL there while it uses the line.
struct Line {
  char* data;
  size_t size;
  bool holds_nul;  // whether a NUL byte lies among them; newline-ended only
};

// The caller reads into room(), reports the bytes with fill(), and takes
// the complete lines with next(). Bytes after the last separator never form
// a line.
class LineReader {
 public:
  // Each room() offers at least read_size bytes. Lines end at separator.
  explicit LineReader(size_t read_size, char separator = '\n')
      : read_size_(read_size), separator_(separator) {}
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Takes the next complete line; false when none is buffered. The line
  // stays valid until the next call of room(). Defined here: called once a
  // line, it is inlined into the loop that takes the lines.
  bool next(Line* line) {
    if (scan_ == end_) return false;
    void* separator = std::memchr(buffer_ + scan_, separator_, end_ - scan_);
    if (separator == nullptr) {
      // Bytes already searched are not searched again when more arrive.
      scan_ = end_;
      return false;
    }
    size_t at = static_cast<char*>(separator) - buffer_;
    *line = {buffer_ + start_, at - start_, nul_ < at};
    start_ = scan_ = at + 1;
    if (nul_ < start_) find_nul(start_);
    return true;
  }

  // Space for new bytes after those not yet taken, at least read_size of
  // them; null when memory runs out.
  char* room(size_t* size);

  // Accepts n bytes written at the start of room().
  void fill(size_t n);

 private:
  size_t read_size_;
  char separator_;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  size_t start_ = 0;  // the first byte not yet taken
  size_t scan_ = 0;   // where the search for a separator goes on
  size_t end_ = 0;    // the end of the bytes filled
  // The first NUL byte from start_ to end_, or kNoNul. Whole blocks are
  // searched once as they come, which costs less than a search per line.
  static constexpr size_t kNoNul = static_cast<size_t>(-1);
  size_t nul_ = kNoNul;
  // Sets nul_ to the first NUL byte from `from` to end_.
  void find_nul(size_t from);
};

#endif  // INOFILTER_LINE_READER_H_
