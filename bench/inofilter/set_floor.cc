// Floors for loading an identity list and looking paths up in it: a vector sorted once, a
// radix-sorted array, a hash table.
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
#include <vector>

#include "floor_sets.h"

namespace {

using namespace floor_sets;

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
