#pragma once
// Small services of the platform that several parts of the engine share: an MD5 digest
// through the cryptography service, UTF-8 text into a UTF-16 buffer, message texts with
// numbered inserts, the text of an operation's error, and the system clipboard as UTF-8 text
// (the scripts' system copy buffer). The clock since start-up is GetTimeSinceStartup
// (PlayerServices.h).

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

// The MD5 digest of the bytes into `digest` (16 bytes, zero-filled first and left zero on
// failure); true only when every step of the cryptography service succeeded.
bool ComputeMD5(const void* bytes, std::size_t length, std::uint8_t digest[16]);

// Converts the zero-terminated UTF-8 text into the buffer (capacity in characters, the
// terminator included). Returns the characters written with the terminator; 0 on failure
// (no text, illegal UTF-8, a buffer too small), with the buffer's first character set to 0.
// A character cut by the end of the text is dropped; characters above U+FFFF become U+FFFD.
int Utf8ToWideBuffer(const char* text, char16_t* buffer, int capacity);

// One argument of a message insert: a UTF-16 text or a number.
struct FormatMessageArgument
{
    FormatMessageArgument(const char16_t* text) : isText(true), text(text) {}
    FormatMessageArgument(const std::u16string& text) : isText(true), text(text.c_str()) {}
    FormatMessageArgument(int value) : number(static_cast<std::int64_t>(value)) {}
    FormatMessageArgument(unsigned value) : number(value) {}
    FormatMessageArgument(long value) : number(static_cast<std::int64_t>(value)) {}
    FormatMessageArgument(unsigned long value) : number(value) {}
    FormatMessageArgument(long long value) : number(static_cast<std::uint64_t>(value)) {}
    FormatMessageArgument(unsigned long long value) : number(value) {}

    bool isText = false;
    const char16_t* text = nullptr;
    std::uint64_t number = 0;
};

// A message with inserts "%1" to "%99", each optionally with a printf conversion between
// "!" marks ("%1!s!" a text, "%2!#x!" a number; "s" when none is given), and the escapes
// "%0" (the message ends here), "%n" (CR LF), "%r" (CR), "%t" (tab), "%b" and "% " (blank),
// "%%", "%.", "%!". The result is empty when the message cannot be formatted: no message,
// an insert without its argument, a conversion that does not fit the argument's kind.
std::u16string FormatMessageStringArguments(const char16_t* message,
                                            std::initializer_list<FormatMessageArgument> arguments);
template <class... Arguments>
std::u16string FormatMessageString(const char16_t* message, const Arguments&... arguments)
{
    return FormatMessageStringArguments(message, {FormatMessageArgument(arguments)...});
}

// "Operation has failed with error 0x<code>: <the system's text for the code>" in UTF-8; the
// system's text ends with a line end, a code the system has no text for shows "Unknown error
// [<code>]".
std::string FormatOperationError(std::uint32_t code);

// Puts the text on the clipboard as Unicode text (an empty text too); text that is not UTF-8
// puts an empty text there. Nothing happens when the clipboard cannot be opened; when no
// memory can be had for the text the clipboard is left empty.
void SetClipboardText(const std::string& text);
// The clipboard's Unicode text; empty when it holds none or cannot be opened.
std::string GetClipboardText();
