#pragma once
// The Murmur family of hash keys. All read their input byte by byte (any alignment) as
// little-endian blocks.

#include <cstddef>
#include <cstdint>

// 64-bit MurmurHash2 (the "64A" form): 8-byte blocks, multiplier 0xC6A4A7935BD1E995.
uint64_t MurmurHash64A(const void* key, size_t length, uint64_t seed);

// 32-bit MurmurHash2: 4-byte blocks, multiplier 0x5BD1E995, h starts at seed ^ length.
uint32_t MurmurHash2(const void* key, size_t length, uint32_t seed);

// The incremental MurmurHash2 ("2A"): h starts at the seed; the tail (0..3 bytes, 0 when
// none) and the length are mixed in as two more blocks.
uint32_t MurmurHash2A(const void* key, size_t length, uint32_t seed);

// MurmurHash3, x86 32-bit form.
void MurmurHash3_x86_32(const void* key, size_t length, uint32_t seed, uint32_t* out);
