#pragma once
// Text helpers of the kernel: UTF-8 <-> UTF-16, ASCII case mapping, Windows-1250 decoding,
// printf-style formatting into strings, value <-> text. Stateless and thread-safe; bad input is
// reported through the logger and the part that could be converted is returned.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
namespace Util
{
// Case mapping: only the ASCII letters change; everything else passes unchanged. The UTF-8
// forms stop (and log) at the first invalid sequence.
nb::string ToUpper(const char* text);
nb::string ToUpper(const char* text, size_t length);
nb::string ToUpper(const nb::string& text);
nb::string ToLower(const char* text);
nb::string ToLower(const char* text, size_t length);
nb::string ToLower(const nb::string& text);
nb::wstring ToUpper(const char16_t* text);
nb::wstring ToUpper(const char16_t* text, size_t length);
nb::wstring ToUpper(const nb::wstring& text);
nb::wstring ToLower(const char16_t* text);
nb::wstring ToLower(const char16_t* text, size_t length);
nb::wstring ToLower(const nb::wstring& text);

// UTF-8 -> UTF-16; logs and returns the units before the first invalid sequence.
nb::wstring ToWideString(const char* text);
nb::wstring ToWideString(const char* text, size_t length);
nb::wstring ToWideString(const nb::string& text);
// UTF-16 -> UTF-8; logs and returns the bytes before the first unpaired surrogate.
nb::string ToString(const char16_t* text);
nb::string ToString(const char16_t* text, size_t length);
nb::string ToString(const nb::wstring& text);
// The low 8 bits of every unit, unchecked.
nb::string ToNarrowString(const char16_t* text);
nb::string ToNarrowString(const char16_t* text, size_t length);
nb::string ToNarrowString(const nb::wstring& text);
// Windows-1250 bytes -> UTF-8 / UTF-16. Never fails.
nb::string Cp1250ToString(const char* text);
nb::string Cp1250ToString(const char* text, size_t length);
nb::string Cp1250ToString(const nb::string& text);
nb::wstring Cp1250ToWideString(const char* text);
nb::wstring Cp1250ToWideString(const char* text, size_t length);
nb::wstring Cp1250ToWideString(const nb::string& text);
// Whether the bytes are valid UTF-8 (shortest form, no surrogates, at most U+10FFFF).
bool IsValidUtf8(const char* text, size_t length);

// Stop silently at the first invalid item; out keeps what came before it.
void ToCodePoints(const nb::string& utf8, std::vector<uint32_t>& out);
void FromCodePoints(const std::vector<uint32_t>& codePoints, nb::string& out);

// printf formatting into a string; any length. The wide forms take a UTF-16 format, format it
// as UTF-8 (narrow %s arguments are UTF-8 text) and return the UTF-16 result.
nb::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
void FormatV(nb::string& out, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
nb::wstring FormatWide(const char16_t* format, ...);
void FormatWideV(nb::wstring& out, const char16_t* format, va_list arguments);

// Text form of a value (replaces out).
void FormatValue(nb::string& out, bool value);
void FormatValue(nb::string& out, int value);
void FormatValue(nb::string& out, long value);
void FormatValue(nb::string& out, long long value);
void FormatValue(nb::string& out, unsigned int value);
void FormatValue(nb::string& out, unsigned long value);
void FormatValue(nb::string& out, unsigned long long value);
void FormatValue(nb::string& out, float value);
void FormatValue(nb::string& out, double value);
void FormatValue(nb::string& out, const nb::string& value);
void FormatValue(nb::string& out, const nb::wstring& value);

// Parses the first length characters; true and out set on success, false and out untouched on
// failure. Nothing is logged on failure. float/double read up to the text's terminating NUL.
bool ParseValue(const char* text, size_t length, bool& out);
bool ParseValue(const char* text, size_t length, int& out);
bool ParseValue(const char* text, size_t length, long long& out);
bool ParseValue(const char* text, size_t length, float& out);
bool ParseValue(const char* text, size_t length, double& out);
bool ParseValue(const char* text, size_t length, nb::string& out);
bool ParseValue(const char* text, size_t length, nb::wstring& out);
// "0x"/"0X" followed by hex digits; excess leading digits wrap (only the low bits remain).
bool ParseHex(const char* text, size_t length, uint32_t& out);
bool ParseHex(const char* text, size_t length, uint64_t& out);

// Case-insensitive (ASCII) comparison of two NUL-terminated UTF-16 texts: <0, 0 or >0.
int WideCompareNoCase(const char16_t* a, const char16_t* b);

// Orders byte strings case-insensitively (ASCII letters only): the comparator of header maps.
struct string_case_insensitive_less
{
    bool operator()(const nb::string& a, const nb::string& b) const;
};
} // namespace Util
} // namespace nbprv
