/*
 * Advances a reflected CRC-32 one byte at a time through a table built at compile time.
 */
#include "Runtime/Foundation/Hash/CRC32.h"

namespace
{
struct CRC32Table
{
    uint32_t entries[256];
    constexpr CRC32Table() : entries()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            entries[i] = c;
        }
    }
};
constexpr CRC32Table kTable;
} // namespace

// Inverts crc neither on entry nor on return, so passing a result back in continues the sum over
// split data.
uint32_t CRC32Accumulate(uint32_t crc, const void* bytes, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ kTable.entries[(crc ^ p[i]) & 0xFFu];
    return crc;
}
