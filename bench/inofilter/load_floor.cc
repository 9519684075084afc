// The floor for loading an identity list: parse into a vector, sort, drop repeats.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

int32_t clamp32(long long value) {
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  std::FILE* file = std::fopen(argv[1], "r");
  if (file == nullptr) return 1;
  std::vector<std::pair<int32_t, int32_t>> keys;
  char* line = nullptr;
  size_t capacity = 0;
  while (getline(&line, &capacity, file) > 0) {
    char* end;
    long long device = std::strtoll(line, &end, 10);
    if (end == line) continue;
    char* second = end;
    long long inode = std::strtoll(second, &end, 10);
    if (end == second) continue;
    keys.emplace_back(clamp32(device), clamp32(inode));
  }
  std::free(line);
  std::fclose(file);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::printf("%zu\n", keys.size());
  return 0;
}
