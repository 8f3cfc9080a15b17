#pragma once
// String editing and escaping: trimming, splitting and joining, backslash unescaping, pattern
// replacement, HTML and URL escaping. Stateless; none of these functions fails or logs.
#include <cstddef>
#include <vector>

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
namespace Util
{
// A character belongs to set when it occurs anywhere in set.
nb::string TrimLeft(const nb::string& text, const nb::string& set);
nb::string TrimRight(const nb::string& text, const nb::string& set);
nb::string Trim(const nb::string& text, const nb::string& set);
nb::wstring TrimLeft(const nb::wstring& text, const nb::wstring& set);
nb::wstring TrimRight(const nb::wstring& text, const nb::wstring& set);
nb::wstring Trim(const nb::wstring& text, const nb::wstring& set);

// Splits text at every character of delimiters into pieces (replaced). With trim, the text and
// every piece are trimmed of " \t\r\n"; with skipEmpty, empty pieces are dropped. An empty text
// gives no pieces.
void Split(const nb::string& text, std::vector<nb::string>& pieces, const nb::string& delimiters, bool trim,
           bool skipEmpty);
void Split(const nb::wstring& text, std::vector<nb::wstring>& pieces, const nb::wstring& delimiters,
           bool trim, bool skipEmpty);

// Joins pieces into out with separator (none when null) between them; with trim, every piece
// is trimmed of " \t\r\n".
void Join(nb::string& out, const std::vector<nb::string>& pieces, const char* separator, bool trim);
void Join(nb::wstring& out, const std::vector<nb::wstring>& pieces, const char16_t* separator, bool trim);

// In place: "\\" becomes "\" and "\n" becomes a line feed; any other backslash stays.
void Unescape(nb::string& text);
void Unescape(nb::wstring& text);

// In place; the search continues after each inserted replacement. An empty pattern changes
// nothing.
void ReplaceAll(nb::string& text, const nb::string& pattern, const nb::string& replacement);

// UTF-8 text -> HTML text: invalid UTF-8 sequences become '?', code points below 0x20 or above
// 0x7F become "&#N;", and " ' & < > become entities.
nb::string HtmlEscape(const char* text);
nb::string HtmlEscape(const char* text, size_t length);
nb::string HtmlEscape(const nb::string& text);

// Escapes every byte except ASCII letters and digits, - . _ ~ and the reserved characters
// ! # $ & ' ( ) * + , / : ; = ? [ ] @ as %XX: suits a whole URL, not a single query value.
nb::string UrlEncode(const char* text);
nb::string UrlEncode(const char* text, size_t length);
nb::string UrlEncode(const nb::string& text);
} // namespace Util
} // namespace nbprv
