/*
 * Produces a 128-bit hash in two 64-bit halves; hash1 and hash2 carry the seeds in and the result
 * out. Hash128 sends input below 192 bytes to Short, which works on four variables in 32-byte
 * steps. Longer input runs through twelve variables in 96-byte blocks: Mix takes each full block,
 * then End absorbs a padded last block and stirs the state. The two paths give different results,
 * so the threshold is part of the hash.
 */
#include "Runtime/FoundationHash/SpookyHash.h"

#include <cstring>

namespace
{
const size_t kNumVars = 12;
const size_t kBlockSize = kNumVars * 8; // 96
const size_t kBufSize = 2 * kBlockSize; // 192
const uint64_t kConst = 0xDEADBEEFDEADBEEFull;

inline uint64_t Rot64(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

// Builds the value low byte first, so alignment and the machine's byte order do not affect the
// hash.
inline uint64_t Read64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

inline uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Each step uses values the step before has just changed, so the order of the lines and of i is
// part of the result. Indices wrap around the twelve variables: step 0 touches s[0], s[1], s[2],
// s[10] and s[11].
void Mix(const uint64_t* data, uint64_t* s)
{
    static const int kRot[12] = {11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46};
    for (size_t i = 0; i < kNumVars; ++i)
    {
        s[i] += data[i];
        s[(i + 2) % 12] ^= s[(i + 10) % 12];
        s[(i + 11) % 12] ^= s[i];
        s[i] = Rot64(s[i], kRot[i]);
        s[(i + 11) % 12] += s[(i + 1) % 12];
    }
}

void EndPartial(uint64_t* h)
{
    static const int kRot[12] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};
    for (size_t i = 0; i < kNumVars; ++i)
    {
        h[(i + 11) % 12] += h[(i + 1) % 12];
        h[(i + 2) % 12] ^= h[(i + 11) % 12];
        h[(i + 1) % 12] = Rot64(h[(i + 1) % 12], kRot[i]);
    }
}

// The last block is added without a Mix, so the three passes alone spread its bits into h[0] and
// h[1], the two that are returned.
void End(const uint64_t* data, uint64_t* h)
{
    for (size_t i = 0; i < kNumVars; ++i)
        h[i] += data[i];
    EndPartial(h);
    EndPartial(h);
    EndPartial(h);
}

// Comma expressions run left to right: each line rotates one variable, adds its neighbour and XORs
// the sum into a third.
inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h2 = Rot64(h2, 50), h2 += h3, h0 ^= h2;
    h3 = Rot64(h3, 52), h3 += h0, h1 ^= h3;
    h0 = Rot64(h0, 30), h0 += h1, h2 ^= h0;
    h1 = Rot64(h1, 41), h1 += h2, h3 ^= h1;
    h2 = Rot64(h2, 54), h2 += h3, h0 ^= h2;
    h3 = Rot64(h3, 48), h3 += h0, h1 ^= h3;
    h0 = Rot64(h0, 38), h0 += h1, h2 ^= h0;
    h1 = Rot64(h1, 37), h1 += h2, h3 ^= h1;
    h2 = Rot64(h2, 62), h2 += h3, h0 ^= h2;
    h3 = Rot64(h3, 34), h3 += h0, h1 ^= h3;
    h0 = Rot64(h0, 5), h0 += h1, h2 ^= h0;
    h1 = Rot64(h1, 36), h1 += h2, h3 ^= h1;
}

inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h3 ^= h2, h2 = Rot64(h2, 15), h3 += h2;
    h0 ^= h3, h3 = Rot64(h3, 52), h0 += h3;
    h1 ^= h0, h0 = Rot64(h0, 26), h1 += h0;
    h2 ^= h1, h1 = Rot64(h1, 51), h2 += h1;
    h3 ^= h2, h2 = Rot64(h2, 28), h3 += h2;
    h0 ^= h3, h3 = Rot64(h3, 9), h0 += h3;
    h1 ^= h0, h0 = Rot64(h0, 47), h1 += h0;
    h2 ^= h1, h1 = Rot64(h1, 54), h2 += h1;
    h3 ^= h2, h2 = Rot64(h2, 32), h3 += h2;
    h0 ^= h3, h3 = Rot64(h3, 25), h0 += h3;
    h1 ^= h0, h0 = Rot64(h0, 63), h1 += h0;
}
} // namespace

void SpookyHash::Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    const uint8_t* p = static_cast<const uint8_t*>(message);
    size_t remainder = length % 32;
    uint64_t a = *hash1, b = *hash2, c = kConst, d = kConst;
    // For 50 bytes, remainder starts at 18: the loop takes 32 bytes, the next step takes 16, and 2
    // are left for the switch. Below 16 bytes both steps are skipped.
    if (length > 15)
    {
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += Read64(p);
            d += Read64(p + 8);
            ShortMix(a, b, c, d);
            // These two words are stirred by the next ShortMix or, after the last step, by
            // ShortEnd.
            a += Read64(p + 16);
            b += Read64(p + 24);
        }
        if (remainder >= 16)
        {
            c += Read64(p);
            d += Read64(p + 8);
            ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }
    // The length takes the top byte of d. Tail bytes reach at most bit 55, so the two do not
    // overlap; lengths from Hash128 are below 192 and fit.
    d += static_cast<uint64_t>(length) << 56;
    switch (remainder)
    {
    case 15:
        d += uint64_t(p[14]) << 48;
        [[fallthrough]];
    case 14:
        d += uint64_t(p[13]) << 40;
        [[fallthrough]];
    case 13:
        d += uint64_t(p[12]) << 32;
        [[fallthrough]];
    case 12:
        // Bytes 8 to 11 fill the low half of d, below byte 12 at bit 32. Each break stops the
        // fall-through once the lower bytes have been read whole.
        d += Read32(p + 8);
        c += Read64(p);
        break;
    case 11:
        d += uint64_t(p[10]) << 16;
        [[fallthrough]];
    case 10:
        d += uint64_t(p[9]) << 8;
        [[fallthrough]];
    case 9:
        d += uint64_t(p[8]);
        [[fallthrough]];
    case 8:
        c += Read64(p);
        break;
    case 7:
        c += uint64_t(p[6]) << 48;
        [[fallthrough]];
    case 6:
        c += uint64_t(p[5]) << 40;
        [[fallthrough]];
    case 5:
        c += uint64_t(p[4]) << 32;
        [[fallthrough]];
    case 4:
        c += Read32(p);
        break;
    case 3:
        c += uint64_t(p[2]) << 16;
        [[fallthrough]];
    case 2:
        c += uint64_t(p[1]) << 8;
        [[fallthrough]];
    case 1:
        c += uint64_t(p[0]);
        break;
    // Reached when no tail is left, as with lengths 0, 16 and 32.
    case 0:
        c += kConst;
        d += kConst;
    }
    ShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}

void SpookyHash::Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    if (length < kBufSize)
    {
        Short(message, length, hash1, hash2);
        return;
    }
    uint64_t h[kNumVars];
    // The seeds and the constant repeat every three variables, so both seeds reach the whole
    // state.
    h[0] = h[3] = h[6] = h[9] = *hash1;
    h[1] = h[4] = h[7] = h[10] = *hash2;
    h[2] = h[5] = h[8] = h[11] = kConst;

    const uint8_t* p = static_cast<const uint8_t*>(message);
    const size_t blocks = length / kBlockSize;
    uint64_t data[kNumVars];
    for (size_t b = 0; b < blocks; ++b, p += kBlockSize)
    {
        for (size_t i = 0; i < kNumVars; ++i)
            data[i] = Read64(p + 8 * i);
        Mix(data, h);
    }
    // The rest is at most 95 bytes, so the final byte is free to hold its size. For 200 bytes, two
    // blocks leave 8: bytes 0 to 7 are data, byte 95 is 8, the others zero. A multiple of 96 still
    // passes an all-zero block to End.
    const size_t remainder = length - blocks * kBlockSize;
    uint8_t last[kBlockSize];
    std::memcpy(last, p, remainder);
    std::memset(last + remainder, 0, kBlockSize - remainder);
    last[kBlockSize - 1] = static_cast<uint8_t>(remainder);
    for (size_t i = 0; i < kNumVars; ++i)
        data[i] = Read64(last + 8 * i);
    End(data, h);
    *hash1 = h[0];
    *hash2 = h[1];
}
