// Floors for loading an identity list and looking paths up in it: a vector sorted once, a radix-sorted array, a hash table.
//
//   inofilter_set_floor sort|radix|hash LIST
//
// Reads LIST, keeping of each line only its two numbers; builds the set of
// 12-byte keys the named way; then, like the filter, writes every path of
// the standard input whose identity (statx, no link followed) it does not
// hold. With the standard input empty it measures the load alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>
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
static_assert(sizeof(Key) == 12);

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Reads a list in 64 KiB blocks with a parser that keeps the numbers as they come and skips
// the rest of a line with memchr, so that no line is held. Numbers are taken modulo 2^64.
std::vector<Key> read_list(int fd) {
  std::vector<Key> keys;
  static char block[64 * 1024];
  enum { lead, first, gap, second, skip } stage = lead;
  bool negative = false, any = false;
  uint64_t value = 0, device = 0;
  ssize_t n;
  while ((n = read(fd, block, sizeof block)) > 0) {
    const char* p = block;
    const char* end = block + n;
    while (p != end) {
      switch (stage) {
        case lead:
        case gap:
          while (p != end && blank(*p)) ++p;
          if (p == end) break;
          negative = *p == '-';
          p += *p == '-' || *p == '+';
          any = false;
          value = 0;
          stage = stage == lead ? first : second;
          break;
        case first:
        case second:
          for (; p != end && digit(*p); ++p) {
            value = value * 10 + (*p - '0');
            any = true;
          }
          if (p == end) break;
          if (negative) value = static_cast<uint32_t>(0 - value);
          if (!any || (stage == first && !blank(*p))) {
            stage = skip;
          } else if (stage == first) {
            device = value;
            stage = gap;
          } else {
            keys.push_back({static_cast<uint32_t>(device), static_cast<uint32_t>(value >> 32),
                            static_cast<uint32_t>(value)});
            stage = skip;
          }
          break;
        case skip: {
          const void* newline = std::memchr(p, '\n', end - p);
          if (newline == nullptr) {
            p = end;
          } else {
            p = static_cast<const char*>(newline) + 1;
            stage = lead;
          }
          break;
        }
      }
    }
  }
  return keys;
}

// Least significant byte first, skipping the bytes in which all keys agree.
void radix_sort(std::vector<Key>* keys) {
  std::vector<Key> other(keys->size());
  static size_t count[12][256];
  auto byte = [](const Key& k, int d) {
    const uint32_t word = d < 4 ? k.low : d < 8 ? k.high : k.device;
    return (word >> (8 * (d % 4))) & 0xff;
  };
  for (const Key& k : *keys) {
    for (int d = 0; d < 12; ++d) ++count[d][byte(k, d)];
  }
  for (int d = 0; d < 12; ++d) {
    if (keys->empty() || count[d][byte((*keys)[0], d)] == keys->size()) continue;
    size_t start = 0;
    for (size_t& c : count[d]) start += std::exchange(c, start);
    for (const Key& k : *keys) other[count[d][byte(k, d)]++] = k;
    keys->swap(other);
  }
  keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
}

uint32_t hash_of(const Key& k) {
  uint32_t h = k.low + k.device * 0x9e3779b1u + k.high * 0x85ebca77u;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

// Open addressing with linear probing, at most half full.
struct HashSet {
  struct Slot {
    Key key;
    uint32_t used;
  };
  std::vector<Slot> slots;
  uint32_t mask = 0;

  explicit HashSet(const std::vector<Key>& keys) {
    size_t size = 16;
    while (size < 2 * keys.size()) size *= 2;
    slots.assign(size, Slot{});
    mask = static_cast<uint32_t>(size - 1);
    for (const Key& k : keys) {
      uint32_t i = hash_of(k) & mask;
      while (slots[i].used && !(slots[i].key == k)) i = (i + 1) & mask;
      slots[i] = {k, 1};
    }
  }
  bool contains(const Key& k) const {
    for (uint32_t i = hash_of(k) & mask; slots[i].used; i = (i + 1) & mask) {
      if (slots[i].key == k) return true;
    }
    return false;
  }
};

// Writes every path of the standard input that held() rejects, as the filter does.
template <typename Held>
int filter(Held held) {
  constexpr size_t kBlock = 64 * 1024;
  static char buffer[2 * kBlock];
  size_t kept = 0;
  ssize_t n;
  while ((n = read(STDIN_FILENO, buffer + kept, kBlock)) > 0) {
    char* end = buffer + kept + n;
    char* start = buffer;
    char* newline;
    while ((newline = static_cast<char*>(std::memchr(start, '\n', end - start))) != nullptr) {
      *newline = '\0';
      struct statx info;
      if (syscall(SYS_statx, AT_FDCWD, start, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                  STATX_BASIC_STATS, &info) == 0) {
        uint64_t device = makedev(info.stx_dev_major, info.stx_dev_minor);
        Key key{static_cast<uint32_t>(device), static_cast<uint32_t>(info.stx_ino >> 32),
                static_cast<uint32_t>(info.stx_ino)};
        *newline = '\n';
        if (!held(key) && write(STDOUT_FILENO, start, newline + 1 - start) < 0) return 1;
      }
      start = newline + 1;
    }
    kept = end - start;
    std::memmove(buffer, start, kept);
    if (kept > kBlock) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) return 2;
  int fd = open(argv[2], O_RDONLY);
  if (fd < 0) return 1;
  std::vector<Key> keys = read_list(fd);
  close(fd);
  const std::string_view mode = argv[1];
  if (mode == "hash") {
    const HashSet set(keys);
    keys = {};
    keys.shrink_to_fit();
    return filter([&](const Key& k) { return set.contains(k); });
  }
  if (mode == "radix") {
    radix_sort(&keys);
  } else if (mode == "sort") {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  } else {
    return 2;
  }
  return filter([&](const Key& k) { return std::binary_search(keys.begin(), keys.end(), k); });
}
