/* The floor for list mode: one lstat and one write per line, nothing else. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(void) {
  char *line = NULL;
  size_t capacity = 0;
  ssize_t size;
  while ((size = getline(&line, &capacity, stdin)) > 0) {
    if (line[size - 1] != '\n') break;
    line[size - 1] = '\0';
    struct stat info;
    if (lstat(line, &info) != 0) continue;
    char text[48];
    int n = snprintf(text, sizeof text, "%llu %llu\n",
                     (unsigned long long)info.st_dev,
                     (unsigned long long)info.st_ino);
    if (write(STDOUT_FILENO, text, n) != n) return 1;
  }
  free(line);
  return 0;
}
