#include "Runtime/FoundationHash/CRC32.h"

#include <zlib.h>

// zlib computes this same CRC and takes the finished value in and out (it complements on
// entry and on exit), while our state is the running register: complementing around the call
// keeps every state, and so every checksum already stored, the same.
uint32_t CRC32Accumulate(uint32_t crc, const void* bytes, size_t length)
{
    if (length == 0)
        return crc; // zlib answers 0 for a null buffer; no bytes leave any state as it was
    return ~static_cast<uint32_t>(crc32_z(~crc, static_cast<const Bytef*>(bytes), length));
}
