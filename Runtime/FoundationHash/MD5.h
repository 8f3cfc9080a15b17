#pragma once
// MD5 (RFC 1321), fed in pieces. The engine's one MD5: the platform layer's digest service
// computes its MD5 hashes with it too, which is why the hashes build beneath the platform
// layer.

#include <cstddef>
#include <cstdint>

struct MD5Context
{
    uint32_t count;    // bytes hashed, modulo 2^32
    uint32_t overflow; // times count wrapped: with count a 64-bit byte count
    uint32_t state[4];
    uint8_t buffer[64];
};

void MD5Init(MD5Context* context);
// Lengths of 0 or less are ignored.
void MD5Update(MD5Context* context, const void* bytes, ptrdiff_t length);
// One 64-byte block of the compression function (formats with their own padding).
void MD5Transform(uint32_t state[4], const uint8_t block[64]);
// Pads, appends the bit length and writes the 16-byte digest.
void MD5Final(MD5Context* context, uint8_t digest[16]);
