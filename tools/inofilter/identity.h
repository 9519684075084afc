// File identities: taken from a directory entry, keyed, and written as text.
#ifndef INOFILTER_IDENTITY_H_
#define INOFILTER_IDENTITY_H_

#include <cstddef>
#include <cstdint>

// The device and inode numbers of a directory entry itself, a symbolic link
// not followed.
struct EntryIdentity {
  uint64_t device;  // as lstat's st_dev gives it
  uint64_t inode;
};

// Takes the identity of the entry named by path, a NUL-ended name; false
// when the entry's file information cannot be had.
bool identity_of_entry(const char* path, EntryIdentity* identity);

// What names one file: the low 32 bits of its device number, read as a
// signed value, and its full inode number.
struct IdentityKey {
  int32_t device;
  uint64_t inode;

  friend bool operator==(const IdentityKey&, const IdentityKey&) = default;
};

// The key of a file whose file information gives these numbers.
IdentityKey key_for_file(uint64_t device_number, uint64_t inode_number);

// The longest text that format_decimal writes: 2^64 - 1 has 20 digits.
inline constexpr size_t kDecimalMax = 20;

// Writes value in unsigned decimal at out; returns the number of bytes.
size_t format_decimal(uint64_t value, char* out);

// Writes identity lines, "DEVICE INODE\n". Paths mostly come from one
// device, so the text of the last device is kept and copied whole.
class IdentityLineWriter {
 public:
  // Device 0 is kept at first.
  IdentityLineWriter() {
    device_text_[kDeviceRoom - 2] = '0';
    device_text_[kDeviceRoom - 1] = ' ';
  }

  // The bytes that must lie before the end given to write_before.
  static constexpr size_t kRoom = 48;

  // Writes the line so that it ends just before end; returns where it
  // starts. Written from its end, the line needs no copy.
  char* write_before(uint64_t device_number, uint64_t inode_number, char* end);

 private:
  // "DEVICE " at the end of a block that is copied whole, a fixed size
  // being cheaper to copy than the text's own.
  static constexpr size_t kDeviceRoom = 24;
  static_assert(kDeviceRoom >= kDecimalMax + 1);
  static_assert(kRoom >= kDeviceRoom + kDecimalMax + 1);
  uint64_t device_ = 0;
  char device_text_[kDeviceRoom] = {};
  size_t device_size_ = 2;
};

#endif  // INOFILTER_IDENTITY_H_
