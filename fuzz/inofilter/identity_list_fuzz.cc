// Fuzz target: an identity list of any bytes, loaded and read in blocks of any size, against a set.
#include <sys/mman.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "identity.h"
#include "identity_list.h"
#include "identity_set.h"

namespace {

using Key = std::pair<int32_t, uint64_t>;

[[noreturn]] void fail(const char* what, const std::string& line = {}) {
  fprintf(stderr, "property failed: %s\n  %s\n", what, line.c_str());
  abort();
}

void require(bool holds, const char* what, const std::string& line = {}) {
  if (!holds) fail(what, line);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A signed number of at most 18 digits at s[*at], which int64_t holds without care; false for
// a longer one.
bool read_small_number(const std::string& s, size_t* at, int64_t* value) {
  size_t i = *at;
  const bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t digits = i;
  int64_t v = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    if (i - digits == 18) return false;
    v = v * 10 + (s[i] - '0');
  }
  if (i == digits) return false;
  *value = negative ? -v : v;
  *at = i;
  return true;
}

// The key of a line whose numbers are small: the device value modulo 2^32 as a signed value, the
// inode value as written, or when negative its 32-bit two's complement.
bool small_line_key(const std::string& line, Key* key) {
  size_t at = 0;
  while (at < line.size() && is_blank(line[at])) ++at;
  int64_t device, inode;
  if (!read_small_number(line, &at, &device)) return false;
  if (at == line.size() || !is_blank(line[at])) return false;
  while (at < line.size() && is_blank(line[at])) ++at;
  if (!read_small_number(line, &at, &inode)) return false;
  *key = {static_cast<int32_t>(static_cast<uint32_t>(device)),
          inode < 0 ? static_cast<uint32_t>(inode) : static_cast<uint64_t>(inode)};
  return true;
}

// What each line gave, the list's bytes fed to the parser in blocks of sizes from a small
// generator seeded by the list's first byte, so that the bytes stay as the fuzzer made them.
std::vector<std::optional<Key>> keys_in_blocks(const std::string& list) {
  ListParser parser;
  std::vector<std::optional<Key>> taken;
  uint32_t state = list.empty() ? 0 : static_cast<unsigned char>(list[0]);
  for (size_t at = 0; at < list.size();) {
    state = state * 1103515245u + 12345u;
    const size_t n = std::min<size_t>(1 + (state >> 16) % 64, list.size() - at);
    parser.feed(list.data() + at, list.data() + at + n, [&](const IdentityKey* key) {
      taken.push_back(key ? std::optional<Key>(Key(key->device, key->inode)) : std::nullopt);
      return true;
    });
    at += n;
  }
  return taken;
}

// The key of one line, fed whole.
std::optional<Key> line_key(const std::string& line) {
  const std::string text = line + "\n";
  ListParser parser;
  std::optional<Key> key;
  parser.feed(text.data(), text.data() + text.size(), [&](const IdentityKey* k) {
    if (k) key = Key(k->device, k->inode);
    return true;
  });
  return key;
}

bool held(const IdentitySet& set, Key key) { return set.contains({key.first, key.second}); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), size);
  int fd = memfd_create("identity-list", 0);
  require(fd >= 0, "memfd_create");
  require(write(fd, list.data(), list.size()) == static_cast<ssize_t>(list.size()), "write");
  require(lseek(fd, 0, SEEK_SET) == 0, "lseek");
  IdentitySet set;
  uint64_t skipped = 0;
  require(load_identity_list(fd, &set, &skipped) == ListEnd::kLoaded, "the list loads");
  close(fd);

  std::set<Key> keys;
  std::vector<std::optional<Key>> per_line;
  size_t rejected = 0;
  size_t at = 0;
  for (size_t nl; (nl = list.find('\n', at)) != std::string::npos; at = nl + 1) {
    std::string line = list.substr(at, nl - at);
    std::optional<Key> parsed = line_key(line);
    per_line.push_back(parsed);
    Key small;
    if (!parsed) {
      ++rejected;
      require(!small_line_key(line, &small), "a line of two small numbers gives a key", line);
      continue;
    }
    if (small_line_key(line, &small)) {
      require(small == *parsed, "the key of two small numbers", line);
    }
    keys.insert(*parsed);
  }
  require(keys_in_blocks(list) == per_line, "lines cut between blocks read as whole ones");
  require(skipped == rejected, "every line without a key is counted");
  require(set.size() == keys.size(), "each distinct key is held once");
  for (const Key& key : keys) {
    require(held(set, key), "a listed key is held");
    // Neighbours of a listed key are held exactly when they are listed too.
    for (const Key& near :
         {Key(key.first, key.second + 1), Key(key.first, key.second - 1),
          Key(static_cast<int32_t>(static_cast<uint32_t>(key.first) + 1), key.second),
          Key(key.first ^ INT32_MIN, key.second)}) {
      require(held(set, near) == keys.count(near) > 0, "an unlisted key is not held");
    }
  }
  return 0;
}
