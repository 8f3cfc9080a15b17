#pragma once
// Text as UTF-16 code units (not zero-terminated), as glyph layout and the scripting runtime
// use it. The string either owns its buffer (allocated under kMemUTF16String, 16-byte
// aligned) or borrows characters that belong to someone else, typically a managed string
// for the duration of a call; borrowed characters are never freed.

#include <cstdint>

class UTF16String
{
public:
    UTF16String() = default;
    // Converts UTF-8 leniently; an illegal sequence leaves an owned buffer with length 0.
    explicit UTF16String(const char* utf8);
    UTF16String(const UTF16String& other);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String();

    // Points at `length` code units owned by the caller (null or 0: the empty string). Frees
    // an owned buffer first; the result never owns.
    void BorrowFrom(const char16_t* text, uint32_t length);

    const char16_t* text() const { return m_Text; }
    uint32_t length() const { return m_Length; }
    bool owns() const { return m_Owns; }

private:
    void FreeOwned();
    void CopyFrom(const UTF16String& other);

    char16_t* m_Text = nullptr;
    uint32_t m_Length = 0;
    bool m_Owns = false;
};
