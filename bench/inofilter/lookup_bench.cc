// Times lookups alone: the filter's set against the floors' hash table and radix-sorted array, over
// the keys of real paths.
//
//   inofilter_lookup_bench LIST PATHS
//
// Loads LIST into each set, takes the identity of every path in the file
// PATHS (one a line), and prints lines "SET ORDER NS": for each set, for
// the paths in their own order ("walk") and shuffled, one lookup at a time
// and overlapped ("-overlapped"), the nanoseconds a lookup takes: the best
// of several rounds of the whole loop, so that the machine's other work
// weighs least. Every set must find the same keys.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "floor_sets.h"
#include "identity_list.h"
#include "identity_set.h"

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// The best time a lookup over rounds of the whole loop, and the keys found.
// In the filter a system call comes between two lookups, so that one never
// overlaps the next; with fence set, a fence between them makes each wait
// for the one before as well. Without it, lookups overlap as far as the
// processor can take them: what a set costs back to back.
template <bool fence, typename Contains, typename Key>
double time_lookups(const std::vector<Key>& keys, Contains contains, size_t* found) {
  constexpr int kRounds = 9;
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    size_t hits = 0;
    double start = now();
    for (const Key& key : keys) {
      hits += contains(key);
      if (fence) asm volatile("lfence" ::: "memory");
    }
    double elapsed = now() - start;
    best = std::min(best, elapsed);
    *found = hits;
  }
  return best * 1e9 / keys.size();
}

// Prints each set's time a lookup, for paths in ORDER, under the name
// ORDER followed by suffix; exits when the sets disagree.
template <bool fence>
void measure(const std::vector<IdentityKey>& keys, const std::vector<floor_sets::Key>& floor_keys,
             const IdentitySet& ours, const floor_sets::HashSet& hashed,
             const std::vector<floor_sets::Key>& sorted, const char* order, const char* suffix) {
  size_t found_ours, found_hash, found_radix;
  double ns_ours = time_lookups<fence>(
      keys, [&](const IdentityKey& k) { return ours.contains(k); }, &found_ours);
  double ns_hash = time_lookups<fence>(
      floor_keys, [&](const floor_sets::Key& k) { return hashed.contains(k); }, &found_hash);
  double ns_radix = time_lookups<fence>(
      floor_keys,
      [&](const floor_sets::Key& k) { return std::binary_search(sorted.begin(), sorted.end(), k); },
      &found_radix);
  if (found_ours != found_hash || found_ours != found_radix) {
    std::fprintf(stderr, "lookup_bench: the sets disagree: %zu, %zu, %zu keys found\n", found_ours,
                 found_hash, found_radix);
    std::exit(1);
  }
  std::printf("ours %s%s %.2f\nhash %s%s %.2f\nradix %s%s %.2f\n", order, suffix, ns_ours, order,
              suffix, ns_hash, order, suffix, ns_radix);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: inofilter_lookup_bench LIST PATHS\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  IdentitySet ours;
  uint64_t skipped;
  if (load_identity_list(fd, &ours, &skipped) != ListEnd::kLoaded) return 1;
  if (lseek(fd, 0, SEEK_SET) != 0) return 1;
  std::vector<floor_sets::Key> sorted = floor_sets::read_list(fd);
  close(fd);
  const floor_sets::HashSet hashed(sorted);
  floor_sets::radix_sort(&sorted);

  std::vector<IdentityKey> keys;
  std::vector<floor_sets::Key> floor_keys;
  std::ifstream paths(argv[2]);
  for (std::string path; std::getline(paths, path);) {
    struct statx info;
    if (syscall(SYS_statx, AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_BASIC_STATS, &info) != 0)
      continue;
    uint64_t device = makedev(info.stx_dev_major, info.stx_dev_minor);
    keys.push_back(key_for_file(device, info.stx_ino));
    floor_keys.push_back({static_cast<uint32_t>(device), static_cast<uint32_t>(info.stx_ino >> 32),
                          static_cast<uint32_t>(info.stx_ino)});
  }
  if (keys.empty()) return 1;

  for (const char* order : {"walk", "shuffled"}) {
    if (order[0] == 's') {
      // One permutation for both, so that every set sees the same order.
      std::vector<size_t> permutation(keys.size());
      for (size_t i = 0; i < permutation.size(); ++i) permutation[i] = i;
      std::shuffle(permutation.begin(), permutation.end(), std::mt19937(7));
      std::vector<IdentityKey> k(keys.size());
      std::vector<floor_sets::Key> f(keys.size());
      for (size_t i = 0; i < permutation.size(); ++i) {
        k[i] = keys[permutation[i]];
        f[i] = floor_keys[permutation[i]];
      }
      keys.swap(k);
      floor_keys.swap(f);
    }
    measure<true>(keys, floor_keys, ours, hashed, sorted, order, "");
    measure<false>(keys, floor_keys, ours, hashed, sorted, order, "-overlapped");
  }
  return 0;
}
