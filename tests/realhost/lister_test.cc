// The listing tool's run in the real host: its output bounded, the descriptors it gets, and its
// end with the host's.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "realhost_support.h"

namespace {

using std::chrono::steady_clock;

// How a command run in a child of this process ended.
struct Ended {
  bool in_time = false;  // it exited within the bound; else it was killed at the bound
  int status = -1;       // its wait status
  long peak_kb = 0;      // its peak resident size
  double seconds = 0;
};

// line run by the shell in a child of this process; the shell execs what it runs last, so the
// child's pid is that command's.
pid_t spawn(const std::string &line) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits for the child pid for at most bound_seconds, then kills it; its own resource use comes
// from its wait.
Ended await(pid_t pid, int bound_seconds) {
  Ended ended;
  const auto start = steady_clock::now();
  rusage usage{};
  pid_t waited;
  while ((waited = wait4(pid, &ended.status, WNOHANG, &usage)) == 0 &&
         steady_clock::now() - start < std::chrono::seconds(bound_seconds)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ended.in_time = waited == pid;
  if (!ended.in_time) {
    kill(pid, SIGKILL);
    wait4(pid, &ended.status, 0, &usage);
  }
  ended.seconds = std::chrono::duration<double>(steady_clock::now() - start).count();
  ended.peak_kb = usage.ru_maxrss;
  return ended;
}

// The processes whose environment holds entry ("NAME=value") as it was when they started.
std::vector<pid_t> processes_with(const std::string &entry) {
  using namespace std::string_literals;
  std::vector<pid_t> found;
  for (const auto &process : std::filesystem::directory_iterator("/proc")) {
    const std::string name = process.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Each entry ends with a NUL byte.
    const std::string environment = realhost::read_file(process.path().string() + "/environ");
    if (("\0"s + environment).find("\0"s + entry + "\0"s) != std::string::npos) {
      found.push_back(atoi(name.c_str()));
    }
  }
  return found;
}

// A tool that never stops writing names: the host reads to the bound, stops it and goes on, its
// memory flat. Its address space is bounded too, so that a host whose memory grew with the
// output would fail at once rather than take the machine's.
TEST(ListingTool, EndlessOutputIsCutAtItsBoundWithTheHostsMemoryFlat) {
  realhost::Host host("EndlessOutput");
  host.lister_script("exec yes -- -DSSL.a.example\n");
  host.write_conf("LoadModule brisel_module {module}\n");
  const pid_t pid = spawn("ulimit -v 1048576; exec " + host.command("-t") + " >" + host.dir() +
                          "/check.out 2>&1");
  const Ended ended = await(pid, 50);
  const std::string output = realhost::read_file(host.dir() + "/check.out");
  EXPECT_TRUE(ended.in_time) << "still running after " << ended.seconds << " s";
  EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0)
      << "wait status " << ended.status << ": " << output;
  EXPECT_LT(ended.peak_kb, 256 * 1024) << output;
  EXPECT_EQ(host.syslog(),
            "<3> brisel: Venquist wrote more than 16777216 bytes or 500000 names and was "
            "stopped\n");
}

// At a start and at a graceful restart the tool holds descriptors 0 to 2 alone: not the
// configuration file being read, nor a virtual host's own error log. The shell lists its own
// after moving its standard output to a file for good, so that nothing else is open then.
TEST(ListingTool, GetsStandardDescriptorsAloneAtAStartAndAGracefulRestart) {
  realhost::Host host("ToolDescriptors");
  host.lister_script("exec >>{dir}/lister.fds\nls /proc/$$/fd\necho end\n");
  ASSERT_TRUE(
      host.start("LoadModule brisel_module {module}\n"
                 "<VirtualHost 127.0.0.1:{port}>\nServerName vhost.example\n"
                 "ErrorLog {dir}/logs/vhost_error_log\n</VirtualHost>\n"))
      << host.stderr_text();
  auto each_run = [](int runs) {
    std::string lists;
    for (int run = 0; run < runs; ++run) lists += "0\n1\n2\nend\n";
    return lists;
  };
  const int runs_at_start = host.lister_runs();
  ASSERT_GE(runs_at_start, 1);
  EXPECT_EQ(realhost::read_file(host.dir() + "/lister.fds"), each_run(runs_at_start));
  ASSERT_TRUE(host.restart(SIGUSR1)) << host.error_log();
  ASSERT_GT(host.lister_runs(), runs_at_start);
  EXPECT_EQ(realhost::read_file(host.dir() + "/lister.fds"), each_run(host.lister_runs()));
  EXPECT_EQ(host.stop(), 0);
}

// A host killed while the tool runs takes the tool with it, and what the tool started in the
// background too. Whatever is left is killed at the end, so that nothing outlives the test.
TEST(ListingTool, EndsWithAHostKilledWhileItRuns) {
  realhost::Host host("ToolOrphans");
  const std::string mark = "REALHOST_TOOL_MARK=" + host.dir();
  host.lister_script("export " + mark + "\nsleep 300 &\nsleep 300\n");
  host.write_conf("LoadModule brisel_module {module}\n");
  const pid_t pid = spawn("exec " + host.command("-t") + " >" + host.dir() + "/check.out 2>&1");
  for (int i = 0; i < 1000 && processes_with(mark).size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const size_t started = processes_with(mark).size();
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::vector<pid_t> left = processes_with(mark);
  for (pid_t process : left) kill(process, SIGKILL);
  ASSERT_EQ(started, 2u) << "the tool's two sleeps did not start";
  EXPECT_EQ(left.size(), 0u) << "still running 3 s after the host was killed";
}

}  // namespace
