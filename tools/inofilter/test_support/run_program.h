// Runs the built program for end-to-end tests, with chosen input and output.
#ifndef INOFILTER_TEST_SUPPORT_RUN_PROGRAM_H_
#define INOFILTER_TEST_SUPPORT_RUN_PROGRAM_H_

#include <sys/types.h>

#include <string>
#include <vector>

// Where the program's standard output goes.
enum class Output {
  kPipe,             // read by the test
  kFullDevice,       // /dev/full, where every write fails for want of space
  kClosedPipe,       // a pipe without reader, SIGPIPE ignored
  kNonblockingPipe,  // a pipe set not to block, read after a pause
};

struct RunOptions {
  std::vector<std::string> args;  // after the program name
  std::string directory;          // where it runs
  std::string input;
  // Standard input set not to block, fed its first line and the rest after
  // a pause.
  bool nonblocking_input = false;
  bool one_stream = false;  // standard error into standard output
  Output output = Output::kPipe;
  size_t memory_limit = 0;  // bytes the program may take, when not 0
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal that ended it
};

// A started program whose standard input stays open until close_input().
class Child {
 public:
  explicit Child(const RunOptions& options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  int input() const { return in_; }
  int out() const { return out_; }
  int err() const { return err_; }
  void close_input();
  // Waits for the end; returns the status as RunResult has it.
  int wait();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// Runs the program to its end, feeding options.input and collecting what it
// writes.
RunResult run_program(const RunOptions& options);

// Reads from fd until a newline has come, the stream ends, or the wait for
// more exceeds timeout_ms; returns what came.
std::string read_line(int fd, int timeout_ms);

#endif  // INOFILTER_TEST_SUPPORT_RUN_PROGRAM_H_
