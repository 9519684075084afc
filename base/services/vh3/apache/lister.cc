// Running the domain listing tool: a shell in a group of its own, read and awaited to a deadline.
#include "lister.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "posix_text.h"

extern char **environ;

namespace {

constexpr long kNanosPerSecond = 1000000000L;
// The wait for a shell whose output has ended: it normally exits at once, so the first pauses
// are short; they grow so that a slow shell costs few wake-ups.
constexpr long kFirstPauseNanos = 100000L;
constexpr long kLongestPauseNanos = 50000000L;

timespec now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

// Nanoseconds from now to the deadline; 0 once it has passed.
long long nanos_left(const timespec &deadline) {
  const timespec t = now();
  const long long left = (static_cast<long long>(deadline.tv_sec) - t.tv_sec) * kNanosPerSecond +
                         (deadline.tv_nsec - t.tv_nsec);
  return left > 0 ? left : 0;
}

// How many of the held bytes the stream may have: all once the output has ended; while it may
// go on, those up to the last white space, so that what the stop cuts off is a whole word.
// Held bytes without white space that fill the buffer go too: a word that long is no name.
size_t bytes_ready(const ListerRun *run) {
  if (run->fd < 0 || run->held == sizeof run->pending) return run->held;
  size_t n = run->held;
  while (n > 0 && !is_white_space(run->pending[n - 1])) --n;
  return n;
}

// Reads what the tool has written, waiting no longer than the deadline; false when the time
// is up. At the end of the output the descriptor is closed.
bool fill(ListerRun *run) {
  for (;;) {
    const long long left = nanos_left(run->deadline);
    if (left == 0) return false;
    pollfd ready{run->fd, POLLIN, 0};
    const int millis = static_cast<int>(left / 1000000 + 1);
    const int polled = poll(&ready, 1, millis);
    if (polled < 0 && errno != EINTR) break;
    if (polled <= 0) continue;
    const ssize_t n = read(run->fd, run->pending + run->held, sizeof run->pending - run->held);
    if (n > 0) {
      run->held += static_cast<size_t>(n);
      return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    break;
  }
  close(run->fd);
  run->fd = -1;
  return true;
}

ssize_t read_output(void *cookie, char *buffer, size_t size) {
  auto *run = static_cast<ListerRun *>(cookie);
  size_t ready;
  while ((ready = bytes_ready(run)) == 0 && run->fd >= 0 && !run->out_of_time) {
    if (!fill(run)) run->out_of_time = true;
  }
  if (run->out_of_time) return 0;
  const size_t n = ready < size ? ready : size;
  memcpy(buffer, run->pending, n);
  memmove(run->pending, run->pending + n, run->held - n);
  run->held -= n;
  return static_cast<ssize_t>(n);
}

// Descriptors 0 to 2 are the child's to have: a pipe end among them is moved above them.
bool move_above_standard(int *fd) {
  if (*fd > 2) return true;
  const int moved = fcntl(*fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  close(*fd);
  *fd = moved;
  return true;
}

bool spawn_shell(const char *command, int output, pid_t *shell) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  // A group of its own, so that a stop reaches the tool and whatever it started.
  int error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  if (error == 0) error = posix_spawnattr_setpgroup(&attributes, 0);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  char shell_name[] = "sh";
  char dash_c[] = "-c";
  char *argv[] = {shell_name, dash_c, const_cast<char *>(command), nullptr};
  if (error == 0) error = posix_spawn(shell, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  errno = error;
  return error == 0;
}

// Waits for the shell until the deadline; false when it is still running then.
bool wait_until_deadline(const ListerRun *run, int *status) {
  long pause = kFirstPauseNanos;
  for (;;) {
    const pid_t waited = waitpid(run->shell, status, WNOHANG);
    if (waited == run->shell) return true;
    if (waited < 0 && errno != EINTR) {
      *status = -1;
      return true;
    }
    const long long left = nanos_left(run->deadline);
    if (left == 0) return false;
    const long long nap = left < pause ? left : pause;
    const timespec t{static_cast<time_t>(nap / kNanosPerSecond),
                     static_cast<long>(nap % kNanosPerSecond)};
    nanosleep(&t, nullptr);
    if (pause < kLongestPauseNanos) pause *= 2;
  }
}

}  // namespace

bool start_lister(const char *command, int seconds, ListerRun *run) {
  run->deadline = now();
  run->deadline.tv_sec += seconds;
  run->out_of_time = false;
  run->held = 0;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  if (!move_above_standard(&fds[0]) || !move_above_standard(&fds[1]) ||
      !spawn_shell(command, fds[1], &run->shell)) {
    const int error = errno;
    close(fds[0]);
    close(fds[1]);
    errno = error;
    return false;
  }
  close(fds[1]);
  run->fd = fds[0];
  static const cookie_io_functions_t functions{read_output, nullptr, nullptr, nullptr};
  run->output = fopencookie(run, "r", functions);
  if (run->output) return true;
  const int error = errno;
  kill(-run->shell, SIGKILL);
  close(run->fd);
  while (waitpid(run->shell, nullptr, 0) < 0 && errno == EINTR) {
  }
  errno = error;
  return false;
}

int finish_lister(ListerRun *run, bool *stopped) {
  fclose(run->output);
  run->output = nullptr;
  if (run->fd >= 0) {
    close(run->fd);
    run->fd = -1;
  }
  int status = 0;
  *stopped = run->out_of_time || !wait_until_deadline(run, &status);
  if (!*stopped) return status;
  kill(-run->shell, SIGKILL);
  while (waitpid(run->shell, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}
