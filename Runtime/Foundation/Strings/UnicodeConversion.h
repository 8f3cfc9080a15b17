#pragma once
// Conversion between the engine's UTF-8 text and UTF-16 (wide strings, IME text). Both
// directions are lenient: what cannot be represented becomes U+FFFD or the surrogate's own
// three-byte form rather than an error.

#include <cstddef>
#include <string>

// UTF-8 to UTF-16 into a caller's buffer of at least `length` units. Every decoded code
// point becomes one unit: code points above U+FFFF and encoded surrogates become U+FFFD (no
// surrogate pairs are produced). A sequence cut by the end of the input ends the conversion
// with success and the units so far; an illegal sequence fails it (false, outLength 0).
bool ConvertUTF8ToUTF16(const char* utf8, size_t length, char16_t* utf16, size_t& outLength);
// UTF-16 to UTF-8: surrogate pairs combine, an unpaired surrogate is written as the
// three-byte sequence of its own value. False (and an empty string) when it cannot finish.
bool ConvertUTF16ToUTF8(const char16_t* utf16, size_t length, std::string& utf8);

// Zero-terminated forms; a null pointer or a failed conversion gives the empty string.
std::string WideStringToUTF8(const char16_t* text);
std::u16string UTF8ToWideString(const char* text);
