/* The floor for list mode: one lstat and one flushed write per path, input read in 64 KiB blocks. */
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { block = 64 * 1024 };

/* Writes value in decimal so that it ends at end; returns where it starts. A 64-bit division is
   taken only while the value does not fit in 32 bits. */
static char *decimal(uint64_t value, char *end) {
  while (value > UINT32_MAX) {
    *--end = (char)('0' + value % 10);
    value /= 10;
  }
  uint32_t small = (uint32_t)value;
  do {
    *--end = (char)('0' + small % 10);
    small /= 10;
  } while (small != 0);
  return end;
}

/* Paths end in newlines, or in NULs given any argument. */
int main(int argc, char *argv[]) {
  (void)argv;
  const char separator = argc > 1 ? '\0' : '\n';
  static char buffer[2 * block];
  size_t kept = 0;
  ssize_t n;
  while ((n = read(STDIN_FILENO, buffer + kept, block)) > 0) {
    size_t end = kept + (size_t)n;
    size_t start = 0;
    char *found;
    while ((found = memchr(buffer + start, separator, end - start)) != NULL) {
      *found = '\0';
      struct stat info;
      if (lstat(buffer + start, &info) == 0) {
        char text[48];
        char *p = text + sizeof text;
        *--p = '\n';
        p = decimal(info.st_ino, p);
        *--p = ' ';
        p = decimal(info.st_dev, p);
        if (write(STDOUT_FILENO, p, (size_t)(text + sizeof text - p)) < 0) return 1;
      }
      start = (size_t)(found - buffer) + 1;
    }
    kept = end - start;
    memmove(buffer, buffer + start, kept);
    if (kept > block) return 1; /* a path longer than any the floor is given */
  }
  return 0;
}
