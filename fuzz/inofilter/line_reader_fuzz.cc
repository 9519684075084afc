// Fuzz target: the line reader in blocks of any size, and the descriptor loop, for both separators.
#include <sys/mman.h>
#include <unistd.h>

#include <string.h>

#include <string>
#include <vector>

#include "descriptor_io.h"
#include "line_reader.h"

namespace {

[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "property failed: %s\n", what);
  abort();
}

void require(bool holds, const char* what) {
  if (!holds) fail(what);
}

// The lines of a stream: the bytes before each separator; bytes after the last one form no line.
std::vector<std::string> expected_lines(const std::string& stream, char separator) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t nl; (nl = stream.find(separator, at)) != std::string::npos; at = nl + 1) {
    lines.push_back(stream.substr(at, nl - at));
  }
  return lines;
}

// Block sizes from a small generator, so that the stream's own bytes stay as the fuzzer made them.
size_t next_block(uint32_t* state, size_t read_size) {
  *state = *state * 1103515245u + 12345u;
  return 1 + (*state >> 16) % (2 * read_size);
}

void take_lines(LineReader* reader, char separator, std::vector<std::string>* lines) {
  Line line;
  while (reader->next(&line)) {
    require(line.data[line.size] == separator, "the separator follows the line in the buffer");
    require(line.holds_nul == (memchr(line.data, '\0', line.size) != nullptr),
            "a line is known to hold a NUL byte exactly when it does");
    lines->emplace_back(line.data, line.size);
  }
}

void check_blocks(const std::string& stream, char separator, size_t read_size, uint32_t seed) {
  LineReader reader(read_size, separator);
  std::vector<std::string> lines;
  uint32_t state = seed;
  for (size_t at = 0; at < stream.size();) {
    size_t room_size = 0;
    char* room = reader.room(&room_size);
    require(room != nullptr, "room is given");
    require(room_size >= read_size, "room offers at least the read size");
    size_t n = next_block(&state, read_size);
    if (n > room_size) n = room_size;
    if (n > stream.size() - at) n = stream.size() - at;
    memcpy(room, stream.data() + at, n);
    reader.fill(n);
    at += n;
    take_lines(&reader, separator, &lines);
  }
  require(lines == expected_lines(stream, separator), "the lines of the stream, in order");
}

void check_descriptor(const std::string& stream, char separator) {
  int fd = memfd_create("lines", 0);
  require(fd >= 0, "memfd_create");
  require(write(fd, stream.data(), stream.size()) == static_cast<ssize_t>(stream.size()), "write");
  require(lseek(fd, 0, SEEK_SET) == 0, "lseek");
  std::vector<std::string> lines;
  ReadEnd end = read_lines(fd, separator, [&](const Line& line) {
    lines.emplace_back(line.data, line.size);
    return true;
  });
  close(fd);
  require(end == ReadEnd::kInputEnded, "the input ends");
  require(lines == expected_lines(stream, separator), "the lines of the descriptor, in order");
}

}  // namespace

// Input: a byte for the read size (its top bit chooses NUL as the separator), a byte for the
// block sizes, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t read_size = 1 + data[0] % 64;
  const char separator = data[0] & 0x80 ? '\0' : '\n';
  const std::string stream(reinterpret_cast<const char*>(data + 2), size - 2);
  check_blocks(stream, separator, read_size, data[1]);
  check_descriptor(stream, separator);
  return 0;
}
