#pragma once
// The 32-bit FNV-1a hash of a zero-terminated text with a final mix (look-up keys of names,
// such as input axes). Bytes enter sign-extended, so 0x80..0xFF XOR in as 0xFFFFFF80..
// 0xFFFFFFFF.

#include <cstdint>

uint32_t HashStringFNV1a(const char* text);
