// The device and inode numbers of a directory entry itself, a symbolic link not followed.
#include "entry_identity.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Set once the kernel has answered that it has no statx.
bool statx_missing = false;

// The device number of the last entry, put together from its two parts:
// entries mostly lie on one device, and the parts take some shifting.
struct Device {
  uint32_t major, minor;
  uint64_t number;
};
Device last_device = {0, 0, makedev(0, 0)};

uint64_t device_number(uint32_t major, uint32_t minor) {
  if (major != last_device.major || minor != last_device.minor) {
    last_device = {major, minor, makedev(major, minor)};
  }
  return last_device.number;
}

}  // namespace

bool identity_of_entry(const char* path, EntryIdentity* identity) {
  // The C library's lstat asks the kernel for statx and converts the whole
  // result into its own layout, which costs more than the call itself. The
  // call is made as it makes it, and only the two numbers are taken, the
  // device put together as it puts st_dev together.
  if (!statx_missing) {
    struct statx info;
    if (syscall(SYS_statx, AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_BASIC_STATS, &info) == 0) {
      *identity = {device_number(info.stx_dev_major, info.stx_dev_minor),
                   info.stx_ino};
      return true;
    }
    if (errno != ENOSYS) return false;
    statx_missing = true;
  }
  struct stat info;
  if (lstat(path, &info) != 0) return false;
  *identity = {info.st_dev, info.st_ino};
  return true;
}
