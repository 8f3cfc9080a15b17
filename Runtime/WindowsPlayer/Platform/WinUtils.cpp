// Digest, text and clipboard services over the Platform/Win32 layers.

#include "Runtime/WindowsPlayer/Platform/WinUtils.h"

#include "Platform/Win32/Clipboard.h"
#include "Platform/Win32/Crypt.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/WindowsPlayer/Platform/SystemInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

// Goes through acquire, create, feed and read, giving back what it obtained on the way out. The
// caller's digest is filled only at the end, so it never holds a partial value.
bool ComputeMD5(const void* bytes, std::size_t length, std::uint8_t digest[16])
{
    std::memset(digest, 0, 16);
    // Null is accepted only with length zero, which asks for the digest of empty data.
    if (bytes == nullptr && length != 0)
        return false;
    win32::HCRYPTPROV provider = nullptr;
    // CRYPT_VERIFYCONTEXT asks for a context without a stored key container, which is enough for
    // hashing.
    if (!win32::CryptAcquireContextA(&provider, nullptr, nullptr, win32::PROV_RSA_FULL,
                                     win32::CRYPT_VERIFYCONTEXT))
        return false;
    bool done = false;
    win32::HCRYPTHASH hash = nullptr;
    if (win32::CryptCreateHash(provider, win32::CALG_MD5, nullptr, 0, &hash))
    {
        // The service takes 32-bit lengths: longer data goes in pieces.
        const std::uint8_t* at = static_cast<const std::uint8_t*>(bytes);
        bool fed = true;
        for (std::size_t left = length; fed && left > 0;)
        {
            // For example, 4294967300 bytes go as one piece of 4294967295 and one of 5.
            const std::uint32_t piece = static_cast<std::uint32_t>(
                std::min<std::size_t>(left, std::numeric_limits<std::uint32_t>::max()));
            fed = win32::CryptHashData(hash, at, piece, 0);
            at += piece;
            left -= piece;
        }
        // The loop does not run for empty data, so one zero-byte call takes its place and still
        // decides success.
        if (length == 0)
            fed = win32::CryptHashData(hash, nullptr, 0, 0);
        std::uint8_t value[16];
        std::uint32_t valueLength = sizeof(value);
        // valueLength carries the buffer's size in and the delivered size out.
        if (fed && win32::CryptGetHashParam(hash, win32::HP_HASHVAL, value, &valueLength, 0) &&
            valueLength == 16)
        {
            std::memcpy(digest, value, 16);
            done = true;
        }
        // The hash goes before the provider it was made from.
        win32::CryptDestroyHash(hash);
    }
    win32::CryptReleaseContext(provider, 0);
    return done;
}

// Converts into a temporary and copies only when the whole text fits, so the buffer never ends up
// with a cut text.
int Utf8ToWideBuffer(const char* text, char16_t* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return 0;
    buffer[0] = 0;
    if (text == nullptr)
        return 0;
    const std::size_t length = std::strlen(text);
    // A UTF-8 text never has more UTF-16 units than bytes.
    std::vector<char16_t> converted(length + 1);
    std::size_t units = 0;
    // units leaves out the terminator, hence the + 1: "abc" needs a capacity of 4 and returns 4;
    // with 3 it returns 0.
    if (!ConvertUTF8ToUTF16(text, length, converted.data(), units) || units + 1 > std::size_t(capacity))
        return 0;
    std::copy(converted.begin(), converted.begin() + units, buffer);
    buffer[units] = 0;
    return static_cast<int>(units + 1);
}

namespace
{
// Appends one insert with its printf conversion ("s", "#x", "08d", "lu" ...); false when the
// conversion is not one or does not fit the argument.
bool AppendMessageInsert(std::u16string& out, const FormatMessageArgument& argument,
                         const std::u16string& spec)
{
    // The limit keeps the rebuilt conversion within format: at most 23 flags and digits, plus "%",
    // "ll", the letter and the terminator, make 28 of 40.
    if (spec.empty() || spec.size() > 24)
        return false;
    // The parts are read in a fixed order. "08d" splits into flag "0", width "8" and letter "d";
    // "I64d" drops "I64".
    std::string flags;
    std::size_t at = 0;
    while (at < spec.size() && std::u16string(u"-+ #0").find(spec[at]) != std::u16string::npos)
        flags += char(spec[at++]);
    std::string widthAndPrecision;
    while (at < spec.size() && ((spec[at] >= u'0' && spec[at] <= u'9') || spec[at] == u'.'))
        widthAndPrecision += char(spec[at++]);
    // Length modifiers mean nothing here: numbers are 64-bit.
    while (at < spec.size() &&
           (spec[at] == u'l' || spec[at] == u'h' || spec[at] == u'I' || spec[at] == u'w' ||
            spec[at] == u'6' || spec[at] == u'4' || spec[at] == u'3' || spec[at] == u'2'))
        ++at;
    // Exactly one character, the conversion letter, must be left: "l" leaves none and "dx" leaves
    // two, so both fail.
    if (at + 1 != spec.size())
        return false;
    const char16_t conversion = spec[at];
    if (conversion == u's' || conversion == u'S')
    {
        // Texts are inserted whole, so a width such as "10s" is refused.
        if (!argument.isText || argument.text == nullptr || !flags.empty() || !widthAndPrecision.empty())
            return false;
        out += argument.text;
        return true;
    }
    if (argument.isText || std::u16string(u"diuxXoc").find(conversion) == std::u16string::npos)
        return false;
    char format[40];
    char text[96];
    if (conversion == u'c')
    {
        out += char16_t(argument.number);
        return true;
    }
    // "ll" matches the 64-bit argument: "#x" becomes "%#llx", and 5 prints as 0x5.
    std::snprintf(format, sizeof(format), "%%%s%sll%c", flags.c_str(), widthAndPrecision.c_str(),
                  char(conversion));
    const int written =
        std::snprintf(text, sizeof(text), format, static_cast<unsigned long long>(argument.number));
    // snprintf returns the length it needed, so a width of 200 fails here instead of giving a cut
    // number.
    if (written < 0 || std::size_t(written) >= sizeof(text))
        return false;
    for (int i = 0; i < written; ++i)
        out += char16_t(text[i]);
    return true;
}
} // namespace

std::u16string FormatMessageStringArguments(const char16_t* message,
                                            std::initializer_list<FormatMessageArgument> arguments)
{
    std::u16string out;
    if (message == nullptr)
        return out;
    const FormatMessageArgument* argumentList = arguments.begin();
    for (const char16_t* at = message; *at != 0; ++at)
    {
        if (*at != u'%')
        {
            out += *at;
            continue;
        }
        const char16_t next = at[1];
        // A lone "%" at the end is dropped; the text before it is kept.
        if (next == 0)
            break;
        ++at;
        if (next >= u'1' && next <= u'9')
        {
            std::size_t number = std::size_t(next - u'0');
            // A second digit always belongs to the number: "%12" is insert 12, never insert 1
            // followed by "2".
            if (at[1] >= u'0' && at[1] <= u'9')
                number = number * 10 + std::size_t(*++at - u'0');
            if (number > arguments.size())
                return std::u16string();
            std::u16string spec = u"s";
            // A mark right after an insert always opens a conversion; a literal one is written
            // "%1%!".
            if (at[1] == u'!')
            {
                const char16_t* end = at + 2;
                while (*end != 0 && *end != u'!')
                    ++end;
                if (*end == 0)
                    return std::u16string();
                spec.assign(at + 2, end);
                // Stays on the closing mark, which the loop's own step then passes.
                at = end;
            }
            if (!AppendMessageInsert(out, argumentList[number - 1], spec))
                return std::u16string();
            continue;
        }
        switch (next)
        {
        case u'0':
            return out;
        case u'n':
            out += u"\r\n";
            break;
        case u'r':
            out += u'\r';
            break;
        case u't':
            out += u'\t';
            break;
        case u'b':
            out += u' ';
            break;
        default:
            // Any other character stands for itself without its "%", so "%q" gives "q".
            out += next;
            break;
        }
    }
    return out;
}

std::string FormatOperationError(std::uint32_t code)
{
    const std::u16string systemText =
        UTF8ToWideString(FormatWindowsErrorText(static_cast<int>(code)).c_str());
    // The argument keeps only a pointer into systemText, so that string must outlive the call. The
    // code is unsigned, so 0x80070005 keeps its eight digits when widened.
    const std::u16string text =
        FormatMessageString(u"Operation has failed with error %1!#x!: %2!s!", code, systemText);
    std::string result;
    WideToMultiByte(text.data(), static_cast<int>(text.size()), result);
    return result;
}

void SetClipboardText(const std::string& text)
{
    if (!win32::OpenClipboard(nullptr))
        return;
    win32::EmptyClipboard();
    // Counts up to the first zero character, as the conversion does; anything after an embedded
    // zero is left out.
    const std::size_t length = std::strlen(text.c_str());
    if (length < std::size_t(std::numeric_limits<int>::max()))
    {
        // Two bytes for each UTF-8 byte plus a terminator always suffice: "abc" gets 8 and uses 8,
        // a two-byte character gets 6 and uses 4.
        win32::HGLOBAL block = win32::GlobalAlloc(win32::GMEM_MOVEABLE, 2 * length + 2);
        if (block != nullptr)
        {
            char16_t* buffer = static_cast<char16_t*>(win32::GlobalLock(block));
            Utf8ToWideBuffer(text.c_str(), buffer, static_cast<int>(length + 1));
            win32::GlobalUnlock(block);
            // An accepted block belongs to the system; only a refused one is still to be freed
            // here.
            if (win32::SetClipboardData(win32::CF_UNICODETEXT, block) == nullptr)
                win32::GlobalFree(block);
        }
    }
    win32::CloseClipboard();
}

std::string GetClipboardText()
{
    std::string result;
    // The format is checked first, so the clipboard is not opened when it holds no Unicode text.
    if (!win32::IsClipboardFormatAvailable(win32::CF_UNICODETEXT) || !win32::OpenClipboard(nullptr))
        return result;
    win32::HGLOBAL block = win32::GetClipboardData(win32::CF_UNICODETEXT);
    if (block != nullptr)
    {
        const char16_t* text = static_cast<const char16_t*>(win32::GlobalLock(block));
        const std::size_t capacity = win32::GlobalSize(block) / sizeof(char16_t);
        std::size_t units = 0;
        // The block's size bounds the scan, so a missing terminator cannot carry it past the end:
        // 12 bytes give at most 6 units.
        while (units < capacity && text[units] != 0)
            ++units;
        if (units < std::size_t(std::numeric_limits<int>::max()))
            WideToMultiByte(text, static_cast<int>(units), result);
        // The text is already copied into result; the block remains the clipboard's and is not
        // freed.
        win32::GlobalUnlock(block);
    }
    win32::CloseClipboard();
    return result;
}
