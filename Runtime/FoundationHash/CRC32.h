#pragma once
// CRC-32 (reflected IEEE 802.3, polynomial 0xEDB88320), fed in pieces:
//   crc = CRC32Finish(0); crc = CRC32Accumulate(crc, ...) ...; result = CRC32Finish(crc);
// which gives the standard CRC-32 of all bytes fed.

#include <cstddef>
#include <cstdint>

// The bitwise complement: starts (on 0) and finishes a CRC.
inline uint32_t CRC32Finish(uint32_t crc)
{
    return ~crc;
}

uint32_t CRC32Accumulate(uint32_t crc, const void* bytes, size_t length);
