/* Runs a command and prints on standard error the most memory it held at once, in KiB. */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char *argv[]) {
  if (argc < 2) {
    fprintf(stderr, "usage: peak_memory command [argument ...]\n");
    return 2;
  }
  pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) return 2;
  if (fprintf(stderr, "%ld\n", usage.ru_maxrss) < 0) return 2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
