#pragma once
// ASCII case folding, the engine's one way of it: A-Z become a-z, every other byte (UTF-8
// sequences included) stays. Used for case-insensitive names (classes, file paths, options).

#include <cstddef>
#include <string>

inline char ToLowerASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// In place.
inline void ToLowerASCII(std::string& text)
{
    for (char& c : text)
        c = ToLowerASCII(c);
}

// A lower-cased copy.
inline std::string ToLowerASCIICopy(const std::string& text)
{
    std::string lower(text);
    ToLowerASCII(lower);
    return lower;
}

inline char ToUpperASCII(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// An upper-cased copy.
inline std::string ToUpperASCIICopy(const std::string& text)
{
    std::string upper(text);
    for (char& c : upper)
        c = ToUpperASCII(c);
    return upper;
}

// Whether two byte ranges are equal when A-Z and a-z count as the same.
inline bool EqualsIgnoringASCIICase(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
        if (ToLowerASCII(a[i]) != ToLowerASCII(b[i]))
            return false;
    return true;
}
