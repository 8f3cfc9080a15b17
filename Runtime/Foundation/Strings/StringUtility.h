#pragma once
// The engine's small text toolkit: printf-style formatting, number and hexadecimal
// conversions, prefix and suffix tests, comparisons, trimming, splitting and packed version
// numbers. Case-insensitive always folds only A-Z (AsciiCase.h).

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Formatted into a 10240-byte buffer: longer output is cut to its first 10239 characters.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* format, va_list arguments);

// "NaN", "-Infinity" and "Infinity" for those values, else the value printed with format.
std::string FloatToString(float value, const char* format = "%f");
std::string IntToString(int value);

std::string Append(const char* first, const char* second);
std::string AppendToString(const std::string& first, const char* second);
// first, the separator when both are non-empty, second.
std::string JoinWithSeparator(const std::string& first, const std::string& separator,
                              const std::string& second);
// Without leading and trailing characters of the set.
std::string TrimString(const std::string& text, const char* characters = " \t\r\n");
// Appends the non-empty pieces between delimiters; with a maximum above 0 the last piece
// holds the rest of the text (delimiters included) once maximum - 1 pieces were taken.
void SplitStringByDelimiter(const std::string& text, char delimiter, std::vector<std::string>& out,
                            int maximum = 0);

bool BeginsWith(const char* text, const char* prefix);
bool BeginsWith(const std::string& text, const std::string& prefix);
bool BeginsWithCaseInsensitive(const std::string& text, const std::string& prefix);
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWith(const std::string& text, const std::string& suffix);

// The difference of the first differing bytes (unsigned), 0 when equal.
int StrCmp(const char* a, const char* b);
int StrICmp(const char* a, const char* b);

// The standard C decimal conversion.
int StringToInt(const char* text);
// An optional sign, digits, an optional "." and fraction digits; no exponent, no blanks.
// consumed receives the characters read (sign included).
float StringToFloat(const char* text, int* consumed = nullptr);
// Whether the whole text is a number (one leading sign, at most one "." or ",", at least one
// digit); examined receives the characters looked at.
bool IsNumberText(const char* text, int* examined = nullptr);

// Two hexadecimal characters per byte, high digit first (no validation).
// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other character.
int HexDigitValue(char c);
void HexToBytes(const char* hex, size_t byteCount, uint8_t* out);
// Two lower-case characters per byte; returns count.
size_t BytesToHex(const uint8_t* bytes, size_t count, char* out);
std::string BytesToHexString(const void* bytes, size_t count);

// An engine version text ("4.7.2p3") as a number that orders versions: major (two digits),
// minor, patch, release type (d 2, a 4, b 6, f/r 8, p 10, others 0) and a three-digit
// revision, one nibble each. 0 for the empty text.
uint32_t PackVersionNumber(const std::string& version);
