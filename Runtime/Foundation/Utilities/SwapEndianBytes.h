/*
 * Reverses byte order through compiler builtins, with a template that picks the width from the
 * type's size at compile time.
 */
#pragma once
// Byte-order reversal of 1-, 2-, 4- and 8-byte values in place.

#include <cstdint>
#include <cstring>
#include <type_traits>

inline uint16_t SwapEndianBytes16(uint16_t value)
{
    return __builtin_bswap16(value);
}
inline uint32_t SwapEndianBytes32(uint32_t value)
{
    return __builtin_bswap32(value);
}
inline uint64_t SwapEndianBytes64(uint64_t value)
{
    return __builtin_bswap64(value);
}

// Reverses the bytes of any trivially copyable value of 1, 2, 4 or 8 bytes (floats too).
template <typename T> inline void SwapEndianBytes(T& value)
{
    static_assert(std::is_trivially_copyable_v<T>, "only plain values swap");
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "1, 2, 4 or 8 bytes");
    // A 1-byte value matches no branch and stays as it is.
    if constexpr (sizeof(T) == 2)
    {
        uint16_t bits;
        std::memcpy(&bits, &value, 2);
        bits = SwapEndianBytes16(bits);
        std::memcpy(&value, &bits, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        // The bytes travel through an unsigned integer by memcpy, so a float is neither converted
        // to a number nor read through a pointer of another type: 1.0f, bits 0x3F800000, ends up
        // with bits 0x0000803F.
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        bits = SwapEndianBytes32(bits);
        std::memcpy(&value, &bits, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        bits = SwapEndianBytes64(bits);
        std::memcpy(&value, &bits, 8);
    }
}
