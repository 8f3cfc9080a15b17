#include "Runtime/FoundationHash/DXBCChecksum.h"

#include "Runtime/FoundationHash/MD5.h"

#include <cstring>

namespace
{
void Write32(std::uint8_t* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
} // namespace

void ComputeDXBCChecksum(const std::uint8_t* data, std::size_t length, std::uint8_t checksum[16])
{
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, data, static_cast<ptrdiff_t>(length));
    // The byte count the final block carries is kept modulo 2^29, as the format's own counter.
    const std::uint32_t count = static_cast<std::uint32_t>(length) & 0x1fffffffu;
    std::size_t used = context.count & 63u;
    context.buffer[used++] = 0x80;
    if (64 - used < 8)
    {
        std::memset(context.buffer + used, 0, 64 - used);
        MD5Transform(context.state, context.buffer);
        used = 0;
    }
    std::memset(context.buffer + used, 0, 56 - used);
    // The bit count leads the final block and the leftover data follow it, 4 bytes later than
    // in plain MD5; the last word is the doubled count with its low bit set.
    std::uint8_t block[64];
    Write32(block, count * 8u);
    std::memcpy(block + 4, context.buffer, 56);
    Write32(block + 60, (count * 2u) | 1u);
    MD5Transform(context.state, block);
    for (int i = 0; i < 4; ++i)
        Write32(checksum + 4 * i, context.state[i]);
    std::memset(&context, 0, sizeof(context));
}
