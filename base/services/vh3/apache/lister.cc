// Running the domain listing tool: a shell under a watcher of the module's, in a group of its
// own, read and awaited to a deadline and a bound.
#include "lister.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "posix_text.h"

extern char **environ;

namespace {

constexpr long nanos_per_second = 1000000000L;
// The wait for a shell whose output has ended: it normally exits at once, so the first pauses
// are short; they grow so that a slow shell costs few wake-ups.
constexpr long first_pause_nanos = 100000L;
constexpr long longest_pause_nanos = 50000000L;
// The signal the kernel sends the watcher when the host dies.
constexpr int host_died_signal = SIGUSR1;

timespec now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

// Nanoseconds from now to the deadline; 0 once it has passed.
long long nanos_left(const timespec &deadline) {
  const timespec t = now();
  const long long left = (static_cast<long long>(deadline.tv_sec) - t.tv_sec) * nanos_per_second +
                         (deadline.tv_nsec - t.tv_nsec);
  return left > 0 ? left : 0;
}

// The first n held bytes less the word at their end that no white space has ended yet.
size_t whole_words(const lister_run *run, size_t n) {
  while (n > 0 && !is_white_space(run->pending[n - 1])) --n;
  return n;
}

// How many of the held bytes the stream may have: all once the output has ended; while it may
// go on, those up to the last white space, so that what the stop cuts off is a whole word.
// Held bytes without white space that fill the buffer go too: a word that long is no name.
size_t bytes_ready(const lister_run *run) {
  if (run->fd < 0 || run->held == sizeof run->pending) return run->held;
  return whole_words(run, run->held);
}

// Reads what the tool has written, waiting no longer than the deadline; false when the time
// is up. At the end of the output the descriptor is closed.
bool fill(lister_run *run) {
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
  auto *run = static_cast<lister_run *>(cookie);
  size_t ready = 0;
  while (!run->too_much && (ready = bytes_ready(run)) == 0 && run->fd >= 0 && !run->out_of_time) {
    if (!fill(run)) run->out_of_time = true;
  }
  if (run->out_of_time) return 0;
  // Past the bound the output ends at the last whole word within it.
  if (run->too_much || ready > run->bytes_left) {
    run->too_much = true;
    ready = whole_words(run, run->bytes_left < run->held ? run->bytes_left : run->held);
  }
  const size_t n = ready < size ? ready : size;
  memcpy(buffer, run->pending, n);
  memmove(run->pending, run->pending + n, run->held - n);
  run->held -= n;
  run->bytes_left -= n;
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

// Closes every descriptor from lowest on: the host's files (the configuration being read, its
// logs) are not the tool's to have, whether or not they are marked to close on exec.
void close_from(int lowest) {
  if (syscall(SYS_close_range, lowest, ~0U, 0) == 0) return;
  const long highest = sysconf(_SC_OPEN_MAX);
  for (long fd = lowest; fd < highest; ++fd) close(static_cast<int>(fd));
}

// Every signal back to its default and unblocked, as a freshly started program expects.
void default_signals() {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void run_shell(const char *command, int output) {
  default_signals();
  if (dup2(output, STDOUT_FILENO) < 0) _exit(127);
  close_from(STDERR_FILENO + 1);
  char shell_name[] = "sh";
  char dash_c[] = "-c";
  char *argv[] = {shell_name, dash_c, const_cast<char *>(command), nullptr};
  execve("/bin/sh", argv, environ);
  _exit(127);
}

// Ends the watcher as the shell ended, so that the host reads the shell's wait status.
[[noreturn]] void exit_as(int status) {
  if (WIFSIGNALED(status)) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    default_signals();
    kill(getpid(), WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// The watcher: leads the tool's process group, starts the shell in it and waits for it. When
// the host dies first, the kernel tells the watcher, which ends the whole group, itself too.
[[noreturn]] void run_watcher(const char *command, int output, pid_t host) {
  default_signals();
  setpgid(0, 0);
  sigset_t watched;
  sigemptyset(&watched);
  sigaddset(&watched, SIGCHLD);
  sigaddset(&watched, host_died_signal);
  sigprocmask(SIG_BLOCK, &watched, nullptr);
  if (prctl(PR_SET_PDEATHSIG, host_died_signal) != 0 || getppid() != host) kill(0, SIGKILL);
  const pid_t shell = fork();
  if (shell < 0) _exit(127);
  if (shell == 0) run_shell(command, output);
  close_from(STDERR_FILENO + 1);
  for (;;) {
    siginfo_t info;
    if (sigwaitinfo(&watched, &info) < 0) continue;
    if (info.si_signo == host_died_signal) {
      if (getppid() != host) kill(0, SIGKILL);
      continue;
    }
    int status;
    if (waitpid(shell, &status, WNOHANG) == shell) exit_as(status);
  }
}

// Whether the watcher has exited, leaving it to be reaped.
bool has_exited(pid_t watcher) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(watcher), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == watcher;
}

// Waits for the watcher until the deadline; false when it is still running then.
bool wait_until_deadline(const lister_run *run, int *status) {
  long pause = first_pause_nanos;
  for (;;) {
    const pid_t waited = waitpid(run->watcher, status, WNOHANG);
    if (waited == run->watcher) return true;
    if (waited < 0 && errno != EINTR) {
      *status = -1;
      return true;
    }
    const long long left = nanos_left(run->deadline);
    if (left == 0) return false;
    const long long nap = left < pause ? left : pause;
    const timespec t{static_cast<time_t>(nap / nanos_per_second),
                     static_cast<long>(nap % nanos_per_second)};
    nanosleep(&t, nullptr);
    if (pause < longest_pause_nanos) pause *= 2;
  }
}

void stop_and_reap(pid_t watcher, int *status) {
  kill(-watcher, SIGKILL);
  while (waitpid(watcher, status, 0) < 0) {
    if (errno != EINTR) {
      *status = -1;
      return;
    }
  }
}

}  // namespace

bool start_lister(const char *command, int seconds, size_t max_bytes, lister_run *run) {
  run->deadline = now();
  run->deadline.tv_sec += seconds;
  run->out_of_time = false;
  run->too_much = false;
  run->bytes_left = max_bytes;
  run->held = 0;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t host = getpid();
  if (!move_above_standard(&fds[0]) || !move_above_standard(&fds[1]) ||
      (run->watcher = fork()) < 0) {
    const int error = errno;
    close(fds[0]);
    close(fds[1]);
    errno = error;
    return false;
  }
  if (run->watcher == 0) run_watcher(command, fds[1], host);
  // Set here as well, so that a stop that comes before the watcher has set it still finds the
  // group.
  setpgid(run->watcher, run->watcher);
  close(fds[1]);
  run->fd = fds[0];
  static const cookie_io_functions_t functions{read_output, nullptr, nullptr, nullptr};
  run->output = fopencookie(run, "r", functions);
  if (run->output) return true;
  const int error = errno;
  close(run->fd);
  int status;
  stop_and_reap(run->watcher, &status);
  errno = error;
  return false;
}

void cut_lister(lister_run *run) { run->too_much = true; }

lister_end finish_lister(lister_run *run, int *status) {
  fclose(run->output);
  run->output = nullptr;
  if (run->fd >= 0) {
    close(run->fd);
    run->fd = -1;
  }
  *status = 0;
  lister_end end;
  if (run->too_much) {
    end = lister_end::too_much_output;
  } else if (run->out_of_time) {
    end = has_exited(run->watcher) ? lister_end::output_not_ended : lister_end::out_of_time;
  } else {
    end = wait_until_deadline(run, status) ? lister_end::finished : lister_end::out_of_time;
  }
  if (end != lister_end::finished) stop_and_reap(run->watcher, status);
  return end;
}
