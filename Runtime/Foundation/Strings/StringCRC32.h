#pragma once
// The standard CRC-32 of a zero-terminated text's bytes (null: that of the empty text).

#include "Runtime/FoundationHash/CRC32.h"

#include <cstring>

inline uint32_t CRC32OfString(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    return CRC32Finish(CRC32Accumulate(CRC32Finish(0), text ? text : "", length));
}
