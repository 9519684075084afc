// SipHash-2-4, the keyed hash of the tags that name the module's records.
#ifndef BRISEL_KEYED_HASH_H
#define BRISEL_KEYED_HASH_H

#include <stddef.h>
#include <stdint.h>

// SipHash-2-4 of size bytes at data under the 16-byte key.
uint64_t keyed_hash(const unsigned char *key, const void *data, size_t size);

#endif
