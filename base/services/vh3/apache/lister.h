// Running the domain listing tool through the shell, its run bounded in time and in output.
#ifndef BRISEL_LISTER_H
#define BRISEL_LISTER_H

#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>
#include <time.h>

// One run of a command. A watcher process of the module's runs the shell in a process group of
// its own and ends the whole group when the host dies; the shell gets descriptors 0 to 2 alone.
// Its standard output is read through a stream that ends where the output ends, where the time
// is up, or where the output passes its bound.
struct lister_run {
  pid_t watcher;      // leads the tool's process group; exits as the shell exits
  int fd;             // the read end of the output pipe; -1 once the output has ended
  timespec deadline;  // on the monotonic clock
  bool out_of_time;
  bool too_much;      // the output passed its bound, or the reader stopped it
  size_t bytes_left;  // what the stream may still take of the output
  FILE *output;
  size_t held;  // bytes read, not yet handed to the stream
  char pending[4096];
};

// How a run ended.
enum class lister_end {
  finished,          // the shell exited and its output ended, in time
  out_of_time,       // still running at the deadline: stopped with its group
  output_not_ended,  // the shell exited, but what it left running held its output past the
                     // deadline: stopped
  too_much_output,   // its output passed the bound: stopped with its group
};

// Starts "/bin/sh -c command" with its standard output into run->output, for at most seconds
// seconds from now and max_bytes bytes of output. False, with errno set, when no pipe, stream or
// process could be made. At the end of the time or of the bytes the stream ends, without the
// last word when no white space follows it: a word cut short by the stop is never read as a
// whole one. The stream reads through run, which stays in place until finish_lister.
bool start_lister(const char *command, int seconds, size_t max_bytes, lister_run *run);

// Ends the output where the reader has got to: the run is stopped as one whose output passed
// its bound.
void cut_lister(lister_run *run);

// Ends the run: closes the stream and waits for the shell, never past the deadline. A run that
// did not finish is stopped with its whole process group. *status is the wait status, as
// pclose gives it (-1 when it could not be had).
lister_end finish_lister(lister_run *run, int *status);

#endif
