/*
 * Computes MD5 over input that arrives in pieces of any size. MD5Init sets the start state,
 * MD5Update compresses every full 64-byte block and keeps the rest in the context's buffer, and
 * MD5Final pads that rest and writes the state out as bytes. The low six bits of the byte count
 * double as the fill level of the buffer, so count and buffer must change together. A context
 * needs MD5Init again before it can hash another message.
 */
#include "Runtime/FoundationHash/MD5.h"

#include <cstring>

namespace
{
// One additive constant per step, indexed by the step number 0..63.
const uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

inline uint32_t Rotl(uint32_t v, int n)
{
    return (v << n) | (v >> (32 - n));
}

// Expands to two statements and evaluates its arguments more than once, so it fits only as a full
// statement with plain arguments. Callers rotate the order of a, b, c, d from step to step instead
// of moving values between the registers.
#define MD5_STEP(f, a, b, c, d, x, s, t)                                                                     \
    a += f(b, c, d) + (x) + (t);                                                                             \
    a = Rotl(a, s) + b;

// Bitwise choice: y where x has a 1, z where it has a 0. G does the same with z as the selector.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z)
{
    return z ^ (x & (y ^ z));
}
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z)
{
    return y ^ (z & (x ^ y));
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z)
{
    return x ^ y ^ z;
}
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z)
{
    return y ^ (x | ~z);
}

void Transform(uint32_t state[4], const uint8_t* block)
{
    uint32_t m[16];
    // Words are assembled low byte first, which fixes the result on any machine and allows an
    // unaligned block.
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    static const int s1[4] = {7, 12, 17, 22}, s2[4] = {5, 9, 14, 20}, s3[4] = {4, 11, 16, 23},
                     s4[4] = {6, 10, 15, 21};
    for (int i = 0; i < 16; i += 4)
    {
        MD5_STEP(F, a, b, c, d, m[i], s1[0], kSines[i]);
        MD5_STEP(F, d, a, b, c, m[i + 1], s1[1], kSines[i + 1]);
        MD5_STEP(F, c, d, a, b, m[i + 2], s1[2], kSines[i + 2]);
        MD5_STEP(F, b, c, d, a, m[i + 3], s1[3], kSines[i + 3]);
    }
    // Each round visits all 16 words in its own order. Here step i takes word (5 * i + 1) mod 16:
    // steps 16 to 19 read words 1, 6, 11 and 0.
    for (int i = 16; i < 32; i += 4)
    {
        MD5_STEP(G, a, b, c, d, m[(5 * i + 1) & 15], s2[0], kSines[i]);
        MD5_STEP(G, d, a, b, c, m[(5 * i + 6) & 15], s2[1], kSines[i + 1]);
        MD5_STEP(G, c, d, a, b, m[(5 * i + 11) & 15], s2[2], kSines[i + 2]);
        MD5_STEP(G, b, c, d, a, m[(5 * i + 16) & 15], s2[3], kSines[i + 3]);
    }
    for (int i = 32; i < 48; i += 4)
    {
        MD5_STEP(H, a, b, c, d, m[(3 * i + 5) & 15], s3[0], kSines[i]);
        MD5_STEP(H, d, a, b, c, m[(3 * i + 8) & 15], s3[1], kSines[i + 1]);
        MD5_STEP(H, c, d, a, b, m[(3 * i + 11) & 15], s3[2], kSines[i + 2]);
        MD5_STEP(H, b, c, d, a, m[(3 * i + 14) & 15], s3[3], kSines[i + 3]);
    }
    for (int i = 48; i < 64; i += 4)
    {
        MD5_STEP(I, a, b, c, d, m[(7 * i) & 15], s4[0], kSines[i]);
        MD5_STEP(I, d, a, b, c, m[(7 * i + 7) & 15], s4[1], kSines[i + 1]);
        MD5_STEP(I, c, d, a, b, m[(7 * i + 14) & 15], s4[2], kSines[i + 2]);
        MD5_STEP(I, b, c, d, a, m[(7 * i + 21) & 15], s4[3], kSines[i + 3]);
    }
    // Adding to the old state, rather than replacing it, chains this block to the ones before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}
} // namespace

void MD5Transform(uint32_t state[4], const uint8_t block[64])
{
    Transform(state, block);
}

void MD5Init(MD5Context* context)
{
    context->count = 0;
    context->overflow = 0;
    context->state[0] = 0x67452301u;
    context->state[1] = 0xEFCDAB89u;
    context->state[2] = 0x98BADCFEu;
    context->state[3] = 0x10325476u;
}

void MD5Update(MD5Context* context, const void* bytes, ptrdiff_t length)
{
    if (length <= 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    size_t remaining = static_cast<size_t>(length);
    const size_t used = context->count & 63u;
    const uint32_t before = context->count;
    // The sum wraps at 2^32, and a result below the old count reveals the carry. Bits 32 and up of
    // a large length are added to overflow separately.
    context->count += static_cast<uint32_t>(remaining);
    if (context->count < before)
        ++context->overflow;
    context->overflow += static_cast<uint32_t>(static_cast<uint64_t>(remaining) >> 32);

    // Older bytes must be compressed first. With 60 bytes held and 10 arriving, 4 complete the
    // block and 6 end up in the buffer.
    if (used != 0)
    {
        const size_t take = remaining < 64 - used ? remaining : 64 - used;
        std::memcpy(context->buffer + used, p, take);
        p += take;
        remaining -= take;
        if (used + take < 64)
            return;
        Transform(context->state, context->buffer);
    }
    for (; remaining >= 64; remaining -= 64, p += 64)
        Transform(context->state, p);
    std::memcpy(context->buffer, p, remaining);
}

void MD5Final(MD5Context* context, uint8_t digest[16])
{
    const uint64_t bits = ((static_cast<uint64_t>(context->overflow) << 32) | context->count) << 3;
    size_t used = context->count & 63u;
    context->buffer[used++] = 0x80;
    // The length needs the last 8 bytes. A rest of 55 bytes plus the 0x80 marker just fits in one
    // block; a rest of 56 leaves only 7 bytes, so an extra block is compressed.
    if (used > 56)
    {
        std::memset(context->buffer + used, 0, 64 - used);
        Transform(context->state, context->buffer);
        used = 0;
    }
    std::memset(context->buffer + used, 0, 56 - used);
    // The bit count goes in low byte first: a 3-byte message stores 24 in byte 56 and zeros after
    // it.
    for (int i = 0; i < 8; ++i)
        context->buffer[56 + i] = static_cast<uint8_t>(bits >> (8 * i));
    Transform(context->state, context->buffer);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<uint8_t>(context->state[i] >> (8 * j));
}
