// Runs the built program for end-to-end tests, with chosen input and output.
#include "run_program.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Long enough for the program to have read or written all it could.
constexpr useconds_t kPauseUs = 300000;

void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Makes allocations beyond the limit fail. The sanitizers map large areas
// for their own use, so a program built with them cannot run under an
// address space limit; their allocator is told to fail instead. Its warning
// about that goes to a log in the working directory, and a fault that it
// finds gives a status of its own.
void limit_memory(size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
  std::string asan_options =
      "allocator_may_return_null=1:log_path=sanitizer.log:exitcode=99:"
      "max_allocation_size_mb=" +
      std::to_string(bytes >> 20);
  setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
#else
  rlimit limit{bytes, bytes};
  if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
#endif
}

// In the child: set up its descriptors and limits, then become the program.
[[noreturn]] void exec_program(const RunOptions& options, int in, int out, int err) {
  if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
      dup2(options.one_stream ? out : err, STDERR_FILENO) < 0) {
    _exit(126);
  }
  signal(SIGPIPE, options.output == Output::kClosedPipe ? SIG_IGN : SIG_DFL);
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) {
    _exit(126);
  }
  if (options.memory_limit != 0) limit_memory(options.memory_limit);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("inofilter"));
  for (const std::string& arg : options.args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  execv(INOFILTER_PROGRAM, argv.data());
  _exit(127);
}

}  // namespace

Child::Child(const RunOptions& options) {
  // The test writes to a program that may have ended; that must not kill it.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    return;
  }
  int child_out = out[1];
  // The flag belongs to the pipe's end, which the program then shares.
  if (options.nonblocking_input) fcntl(in[0], F_SETFL, O_NONBLOCK);
  if (options.output == Output::kNonblockingPipe) {
    fcntl(out[1], F_SETFL, O_NONBLOCK);
  }
  if (options.output == Output::kFullDevice) {
    child_out = open("/dev/full", O_WRONLY | O_CLOEXEC);
  } else if (options.output == Output::kClosedPipe) {
    close_fd(&out[0]);
  }
  pid_ = fork();
  if (pid_ == 0) exec_program(options, in[0], child_out, err[1]);
  if (child_out != out[1]) close(child_out);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Feeding the program never waits, so that its output is read meanwhile.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
}

Child::~Child() {
  close_input();
  close_fd(&out_);
  close_fd(&err_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    wait();
  }
}

void Child::close_input() { close_fd(&in_); }

int Child::wait() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  pid_ = -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

RunResult run_program(const RunOptions& options) {
  RunResult result;
  Child child(options);
  if (!child.started()) return result;
  size_t fed = 0;
  if (options.input.empty()) child.close_input();
  std::string* sinks[2] = {&result.out, &result.err};
  bool paused = false;
  bool open[2] = {child.out() >= 0, child.err() >= 0};
  // Input and output move together, so that neither side waits on a full pipe.
  while (open[0] || open[1]) {
    pollfd fds[3] = {{open[0] ? child.out() : -1, POLLIN, 0},
                     {open[1] ? child.err() : -1, POLLIN, 0},
                     {child.input(), POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents != 0) {
      // Input that is not waited for comes as its first line, and the rest
      // once the program has found nothing more to read.
      bool first_line = options.nonblocking_input && fed == 0;
      size_t size = first_line ? options.input.find('\n') + 1 : options.input.size() - fed;
      ssize_t n = write(child.input(), options.input.data() + fed, size);
      if (n > 0) fed += n;
      if (first_line && fed == size) usleep(kPauseUs);
      bool again = n < 0 && (errno == EAGAIN || errno == EINTR);
      if ((n < 0 && !again) || fed == options.input.size()) child.close_input();
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      // A slow reader lets the pipe fill up.
      if (i == 0 && options.output == Output::kNonblockingPipe && !paused) {
        usleep(kPauseUs);
        paused = true;
      }
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, n);
      } else if (n == 0 || errno != EINTR) {
        open[i] = false;
      }
    }
  }
  result.status = child.wait();
  return result;
}

std::string read_line(int fd, int timeout_ms) {
  std::string line;
  while (line.empty() || line.back() != '\n') {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) break;
    char c;
    if (read(fd, &c, 1) != 1) break;
    line += c;
  }
  return line;
}
