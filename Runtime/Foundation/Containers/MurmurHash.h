#pragma once

#include <cstddef>
#include <cstdint>

// 64-bit MurmurHash2 (the "64A" form for 64-bit platforms) of `length` bytes. Reads the
// input byte by byte (any alignment), little-endian 8-byte blocks.
uint64_t MurmurHash64A(const void* key, size_t length, uint64_t seed);
