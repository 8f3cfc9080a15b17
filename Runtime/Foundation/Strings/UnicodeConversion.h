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

// True when every byte belongs to a well-formed UTF-8 sequence: no lone continuation byte, no
// overlong form, no encoded surrogate, nothing above U+10FFFF and no 0xC0, 0xC1 or 0xF5-0xFF.
bool IsValidUTF8(const char* text, size_t length);
inline bool IsValidUTF8(const std::string& text)
{
    return IsValidUTF8(text.data(), text.size());
}
// The text unchanged when it is valid UTF-8; otherwise each byte that belongs to no
// well-formed sequence is written as "%" and two upper-case hex digits (a Latin-1 "\xfc"
// becomes "%FC"), so that the result is always valid UTF-8. For names shown or handed to a
// component that requires UTF-8; the result names no file.
std::string EscapeInvalidUTF8(const std::string& text);
// UTF-8 to UTF-16 that keeps every byte: well-formed sequences become their code points
// (surrogate pairs above U+FFFF), and each byte that belongs to none becomes the lone
// surrogate U+DC00 + byte (U+DC80-U+DCFF). For text that must come back to the same bytes,
// such as the name of a folder that is not UTF-8 handed to scripts.
std::u16string UTF8ToUTF16KeepingInvalidBytes(const std::string& text);
// The way back: a lone surrogate U+DC80-U+DCFF becomes its byte again; pairs combine, and any
// other lone surrogate is written as the three-byte sequence of its own value.
std::string UTF16ToUTF8RestoringInvalidBytes(const char16_t* utf16, size_t length);
// True when the text holds a lone surrogate in U+DC80-U+DCFF (a kept byte).
bool HasKeptInvalidBytes(const char16_t* utf16, size_t length);

// Zero-terminated forms; a null pointer or a failed conversion gives the empty string.
std::string WideStringToUTF8(const char16_t* text);
std::u16string UTF8ToWideString(const char* text);
