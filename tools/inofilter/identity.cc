// File identities: taken from a directory entry, keyed, and written as text.
#include "identity.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>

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
    if (syscall(SYS_statx, AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS,
                &info) == 0) {
      *identity = {device_number(info.stx_dev_major, info.stx_dev_minor), info.stx_ino};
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

IdentityKey key_for_file(uint64_t device_number, uint64_t inode_number) {
  return {static_cast<int32_t>(static_cast<uint32_t>(device_number)), inode_number};
}

namespace {

// Both numbers of a line are written in one call, without a call of their
// own.
[[gnu::always_inline]] inline char* decimal_before(uint64_t value, char* end) {
  // Digits are taken two at a time in 32-bit steps, a multiplication each.
  // A 64-bit division is a library call on 32-bit targets, so a value
  // beyond 32 bits is cut into groups of nine digits with one such
  // division a group.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  while (value > UINT32_MAX) {
    uint64_t rest = value / 1000000000;
    uint32_t group = static_cast<uint32_t>(value - rest * 1000000000);
    for (int i = 0; i < 4; ++i) {
      end -= 2;
      std::memcpy(end, kPairs + 2 * (group % 100), 2);
      group /= 100;
    }
    *--end = static_cast<char>('0' + group);
    value = rest;
  }
  uint32_t small = static_cast<uint32_t>(value);
  while (small >= 100) {
    end -= 2;
    std::memcpy(end, kPairs + 2 * (small % 100), 2);
    small /= 100;
  }
  if (small >= 10) {
    end -= 2;
    std::memcpy(end, kPairs + 2 * small, 2);
  } else {
    *--end = static_cast<char>('0' + small);
  }
  return end;
}

}  // namespace

size_t format_decimal(uint64_t value, char* out) {
  char digits[kDecimalMax];
  char* start = decimal_before(value, digits + kDecimalMax);
  size_t n = digits + kDecimalMax - start;
  std::memcpy(out, start, n);
  return n;
}

char* IdentityLineWriter::write_before(uint64_t device_number, uint64_t inode_number, char* end) {
  *--end = '\n';
  end = decimal_before(inode_number, end);
  if (device_number != device_) {
    char* device_end = device_text_ + kDeviceRoom;
    device_end[-1] = ' ';
    char* start = decimal_before(device_number, device_end - 1);
    device_ = device_number;
    device_size_ = device_end - start;
  }
  std::memcpy(end - kDeviceRoom, device_text_, kDeviceRoom);
  return end - device_size_;
}
