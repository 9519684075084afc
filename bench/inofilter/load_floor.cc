// The floor for loading an identity list: a plain vector of 12-byte keys, sorted once, repeats dropped.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

// The low 32 bits of the device number and the inode number's two halves.
struct Key {
  uint32_t device, high, low;
  bool operator<(const Key& o) const {
    return std::tie(device, high, low) < std::tie(o.device, o.high, o.low);
  }
  bool operator==(const Key& o) const = default;
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A signed decimal number at p, before end, its magnitude taken modulo 2^64; the low 32 bits
// of a negative one are its two's complement.
const char* number(const char* p, const char* end, uint64_t* value) {
  bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  if (p == end || *p < '0' || *p > '9') return nullptr;
  uint64_t v = 0;
  for (; p != end && *p >= '0' && *p <= '9'; ++p) v = v * 10 + (*p - '0');
  *value = negative ? static_cast<uint32_t>(0 - v) : v;
  return p;
}

void parse(const char* p, const char* end, std::vector<Key>* keys) {
  while (p != end && blank(*p)) ++p;
  uint64_t device, inode;
  if ((p = number(p, end, &device)) == nullptr || p == end || !blank(*p)) return;
  while (p != end && blank(*p)) ++p;
  if (number(p, end, &inode) == nullptr) return;
  keys->push_back({static_cast<uint32_t>(device), static_cast<uint32_t>(inode >> 32),
                   static_cast<uint32_t>(inode)});
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  static_assert(sizeof(Key) == 12);
  std::vector<Key> keys;
  constexpr size_t kBlock = 64 * 1024;
  static char buffer[2 * kBlock];
  size_t kept = 0;
  ssize_t n;
  while ((n = read(fd, buffer + kept, kBlock)) > 0) {
    const char* end = buffer + kept + n;
    const char* start = buffer;
    const char* newline;
    while ((newline = static_cast<const char*>(std::memchr(start, '\n', end - start))) != nullptr) {
      parse(start, newline, &keys);
      start = newline + 1;
    }
    kept = end - start;
    std::memmove(buffer, start, kept);
    if (kept > kBlock) return 1;
  }
  close(fd);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::printf("%zu\n", keys.size());
  return 0;
}
