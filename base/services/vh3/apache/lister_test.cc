// Tests of the listing tool's run: its bounds, its wait status, what it inherits, and its end
// with the host's.
#include "lister.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct run_result {
  std::string output;
  lister_end end;
  int status;
  double seconds;
};

run_result run_command(const char *command, int seconds, size_t max_bytes) {
  const auto started = std::chrono::steady_clock::now();
  lister_run run;
  run_result result{};
  if (!start_lister(command, seconds, max_bytes, &run)) {
    ADD_FAILURE() << "the run did not start: " << command;
    return result;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, run.output)) > 0) result.output.append(buffer, n);
  result.end = finish_lister(&run, &result.status);
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

struct bound_case {
  const char *name;
  const char *command;
  size_t max_bytes;
  const char *output;  // exactly, or null when only its size is known
  lister_end end;
};

const bound_case bound_cases[] = {
    {"within_the_bound", "printf -- '-DSSL.a\\n-DSSL.b\\n'", 16, "-DSSL.a\n-DSSL.b\n",
     lister_end::finished},
    // The word that would pass the bound is not read at all, so no shorter name comes of it.
    {"word_across_the_bound", "printf -- '-DSSL.a\\n-DSSL.bb\\n-DSSL.c\\n'; exec sleep 30", 12,
     "-DSSL.a\n", lister_end::too_much_output},
    {"endless_output", "exec yes -- -DSSL.a.example", 1 << 20, nullptr,
     lister_end::too_much_output},
};

class BoundTest : public testing::TestWithParam<bound_case> {};

// A run whose output passes its bound ends there at once, its tool stopped, with what came
// before the last whole word within the bound.
TEST_P(BoundTest, OutputEndsAtItsBound) {
  const bound_case &c = GetParam();
  const run_result result = run_command(c.command, 20, c.max_bytes);
  EXPECT_EQ(result.end, c.end);
  EXPECT_LT(result.seconds, 10);
  if (c.output) {
    EXPECT_EQ(result.output, c.output);
  } else {
    EXPECT_LE(result.output.size(), c.max_bytes);
    EXPECT_GT(result.output.size(), c.max_bytes - 20);
    EXPECT_EQ(result.output.back(), '\n');
  }
}

INSTANTIATE_TEST_SUITE_P(Lister, BoundTest, testing::ValuesIn(bound_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The host reads the shell's own wait status, through the watcher.
TEST(ListerTest, TheShellsWaitStatusIsGiven) {
  run_result exited = run_command("exit 3", 5, 1024);
  EXPECT_EQ(exited.end, lister_end::finished);
  EXPECT_TRUE(WIFEXITED(exited.status) && WEXITSTATUS(exited.status) == 3) << exited.status;
  run_result killed = run_command("kill -TERM $$", 5, 1024);
  EXPECT_EQ(killed.end, lister_end::finished);
  EXPECT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGTERM) << killed.status;
}

// The host's files are not the tool's: it has its standard descriptors alone, whether or not
// the host's are marked to close on exec.
TEST(ListerTest, TheToolGetsTheStandardDescriptorsAlone) {
  const int inherited = open("/dev/null", O_RDONLY);
  ASSERT_GT(inherited, 2);
  const run_result result = run_command("ls /proc/$$/fd", 5, 1024);
  close(inherited);
  EXPECT_EQ(result.output, "0\n1\n2\n");
}

bool has_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t state = text.rfind(") ");
  return text.empty() || (state != std::string::npos && text[state + 2] == 'Z');
}

// A host killed while its tool runs takes the tool's whole group with it: here a host in a
// child process, whose tool leaves a process of its own running and waits.
TEST(ListerTest, TheToolEndsWithTheHost) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t host = fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    close(report[0]);
    lister_run run;
    if (!start_lister("sleep 300 & echo $!; wait", 60, 1024, &run)) _exit(1);
    char line[32] = {};
    if (!fgets(line, sizeof line, run.output)) _exit(1);
    if (write(report[1], line, strlen(line)) < 0) _exit(1);
    pause();
    _exit(0);
  }
  close(report[1]);
  char line[32] = {};
  ASSERT_GT(read(report[0], line, sizeof line - 1), 0);
  close(report[0]);
  const pid_t left_running = atoi(line);
  ASSERT_GT(left_running, 0);
  ASSERT_EQ(kill(host, SIGKILL), 0);
  ASSERT_EQ(waitpid(host, nullptr, 0), host);
  bool ended = false;
  for (int i = 0; i < 300 && !(ended = has_ended(left_running)); ++i) usleep(10000);
  EXPECT_TRUE(ended) << "process " << left_running << " outlived its host";
  if (!ended) kill(left_running, SIGKILL);
}

}  // namespace
