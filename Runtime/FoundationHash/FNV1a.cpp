/*
 * XORs each byte in before multiplying; an empty text skips the loop but still gets the final mix.
 */
#include "Runtime/FoundationHash/FNV1a.h"

uint32_t HashStringFNV1a(const char* text)
{
    uint32_t h = 0x811C9DC5u;
    for (const char* p = text; *p != '\0'; ++p)
    {
        h ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        h *= 16777619u;
    }
    h *= 0x2001u;
    h ^= h >> 7;
    h *= 9u;
    h ^= h >> 17;
    h *= 33u;
    return h;
}
