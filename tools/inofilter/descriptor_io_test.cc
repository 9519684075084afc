// Tests of whole writes: pieces of any size, empty ones among them, into a pipe that takes little.
#include "descriptor_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct PiecesCase {
  const char* name;
  std::vector<size_t> sizes;
};

void PrintTo(const PiecesCase& c, std::ostream* out) { *out << c.name; }

// Bytes that tell apart every piece and every place within it, so that a
// piece written twice, skipped or cut at the wrong place shows.
std::vector<std::string> pieces_of(const std::vector<size_t>& sizes) {
  std::vector<std::string> pieces;
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string piece(sizes[i], '\0');
    for (size_t j = 0; j < piece.size(); ++j) piece[j] = static_cast<char>(i * 31 + j % 251);
    pieces.push_back(piece);
  }
  return pieces;
}

// What send(fd) sends through a pipe set not to block whose room is one
// page, read by a reader that starts late, so that writes come back short
// and with EAGAIN.
std::string through_small_pipe(bool (*send)(int fd, const std::vector<std::string>& pieces),
                               const std::vector<std::string>& pieces, bool* written) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  EXPECT_GE(fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);
  EXPECT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    char buffer[1000];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  });
  *written = send(ends[1], pieces);
  close(ends[1]);
  reader.join();
  close(ends[0]);
  return received;
}

bool write_pieces(int fd, const std::vector<std::string>& pieces) {
  std::vector<iovec> vector;
  for (const std::string& piece : pieces) {
    vector.push_back({const_cast<char*>(piece.data()), piece.size()});
  }
  return write_all(fd, vector.data(), static_cast<int>(vector.size()));
}

bool write_joined(int fd, const std::vector<std::string>& pieces) {
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  return write_all(fd, joined.data(), joined.size());
}

class WriteAll : public testing::TestWithParam<PiecesCase> {};

TEST_P(WriteAll, SendsEveryByteOnceInOrder) {
  const std::vector<std::string> pieces = pieces_of(GetParam().sizes);
  std::string expected;
  for (const std::string& piece : pieces) expected += piece;
  for (auto send : {write_pieces, write_joined}) {
    bool written = false;
    const std::string received = through_small_pipe(send, pieces, &written);
    EXPECT_TRUE(written);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, WriteAll,
                         testing::ValuesIn(std::vector<PiecesCase>{
                             {"OnePieceManyTimesThePipe", {100000}},
                             {"EmptyPiecesAmongOthers", {0, 5, 0, 0, 20000, 0, 3}},
                             {"EndsInEmptyPieces", {9000, 0, 0}},
                             {"PiecesCutAtPipeFills", {4095, 1, 4097, 4096, 1, 12000}},
                             {"ManySmallPieces", std::vector<size_t>(900, 37)},
                         }),
                         [](const testing::TestParamInfo<PiecesCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
