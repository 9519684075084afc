/* The floor for list mode: one lstat, or one statx system call, and one flushed write per path,
 * input read in 64 KiB blocks. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

enum { block = 64 * 1024 };

static const char pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/* Writes value in decimal so that it ends at end, two digits a step from a table of pairs;
   returns where it starts. A 64-bit division is taken only while the value does not fit in
   32 bits. */
static char *decimal(uint64_t value, char *end) {
  while (value > UINT32_MAX) {
    *--end = (char)('0' + value % 10);
    value /= 10;
  }
  uint32_t small = (uint32_t)value;
  while (small >= 100) {
    end -= 2;
    memcpy(end, pairs + 2 * (small % 100), 2);
    small /= 100;
  }
  if (small >= 10) {
    end -= 2;
    memcpy(end, pairs + 2 * small, 2);
  } else {
    *--end = (char)('0' + small);
  }
  return end;
}

/* The device and inode numbers of an entry, by the C library's lstat or by statx itself. */
static int identity(const char *path, int use_statx, uint64_t *device, uint64_t *inode) {
  if (use_statx) {
    struct statx info;
    if (syscall(SYS_statx, AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS,
                &info) != 0)
      return 0;
    *device = makedev(info.stx_dev_major, info.stx_dev_minor);
    *inode = info.stx_ino;
    return 1;
  }
  struct stat info;
  if (lstat(path, &info) != 0) return 0;
  *device = info.st_dev;
  *inode = info.st_ino;
  return 1;
}

/* An argument holding 0: paths end in NULs, not newlines; holding s: statx, not lstat. */
int main(int argc, char *argv[]) {
  const char *mode = argc > 1 ? argv[1] : "";
  const char separator = strchr(mode, '0') ? '\0' : '\n';
  const int use_statx = strchr(mode, 's') != NULL;
  static char buffer[2 * block];
  size_t kept = 0;
  ssize_t n;
  while ((n = read(STDIN_FILENO, buffer + kept, block)) > 0) {
    size_t end = kept + (size_t)n;
    size_t start = 0;
    char *found;
    while ((found = memchr(buffer + start, separator, end - start)) != NULL) {
      *found = '\0';
      uint64_t device, inode;
      if (identity(buffer + start, use_statx, &device, &inode)) {
        char text[48];
        char *p = text + sizeof text;
        *--p = '\n';
        p = decimal(inode, p);
        *--p = ' ';
        p = decimal(device, p);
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
