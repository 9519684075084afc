// Running the domain listing tool through the shell, its run bounded in time.
#ifndef BRISEL_LISTER_H
#define BRISEL_LISTER_H

#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>
#include <time.h>

// One run of a command: the shell runs it in a process group of its own, and its standard
// output is read through a stream that ends where the output ends, or where the time is up.
struct ListerRun {
  pid_t shell;
  int fd;                // the read end of the output pipe; -1 once the output has ended
  timespec deadline;     // on the monotonic clock
  bool out_of_time;
  FILE *output;
  size_t held;           // bytes read, not yet handed to the stream
  char pending[4096];
};

// Starts "/bin/sh -c command" with its standard output into run->output, for at most seconds
// seconds from now. False, with errno set, when no pipe, stream or process could be made.
// At the end of the time the stream ends, without the last word when no white space follows it
// yet: a word cut short by the stop is never read as a whole one. The stream reads through
// run, which stays in place until finish_lister.
bool start_lister(const char *command, int seconds, ListerRun *run);

// Ends the run: closes the stream and waits for the shell, never past the deadline. A shell
// still running then is stopped with its whole process group. Gives the wait status, as pclose
// does; *stopped tells whether the run was stopped.
int finish_lister(ListerRun *run, bool *stopped);

#endif
