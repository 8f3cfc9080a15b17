/*
 * Manages one buffer pointer, its length and a flag that tells whether the buffer must be freed.
 * Conversion and copying allocate and own, while borrowing only stores the pointer. Every change
 * of content goes through FreeOwned first, or starts from an object that holds nothing.
 */
#include "Runtime/Foundation/Strings/UTF16String.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"

#include <cstring>

UTF16String::UTF16String(const char* utf8)
{
    const size_t bytes = utf8 ? std::strlen(utf8) : 0;
    if (bytes == 0)
        return;
    // One code unit per UTF-8 byte at most; the buffer is twice the byte count in bytes.
    m_Text = static_cast<char16_t*>(malloc_internal(bytes * sizeof(char16_t), 16, kMemUTF16String,
                                                    kAllocateOptionNone, __FILE__, __LINE__));
    if (m_Text == nullptr)
        return;
    // Set before the conversion, so that the buffer is freed whatever the outcome.
    m_Owns = true;
    size_t produced = 0;
    if (!ConvertUTF8ToUTF16(utf8, bytes, m_Text, produced))
        produced = 0;
    m_Length = static_cast<uint32_t>(produced);
}

UTF16String::UTF16String(const UTF16String& other)
{
    CopyFrom(other);
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    // Freeing first would destroy the very characters that are to be copied.
    if (this == &other)
        return *this;
    FreeOwned();
    CopyFrom(other);
    return *this;
}

UTF16String::~UTF16String()
{
    FreeOwned();
}

void UTF16String::BorrowFrom(const char16_t* text, uint32_t length)
{
    FreeOwned();
    if (text == nullptr || length == 0)
        return;
    m_Text = const_cast<char16_t*>(text);
    m_Length = length;
}

void UTF16String::FreeOwned()
{
    if (m_Owns)
        free_alloc_internal(m_Text, kMemUTF16String);
    m_Text = nullptr;
    m_Length = 0;
    m_Owns = false;
}

void UTF16String::CopyFrom(const UTF16String& other)
{
    // Overwrites the members without freeing, so the caller must have released any owned buffer.
    m_Text = nullptr;
    m_Length = 0;
    m_Owns = false;
    if (other.m_Length == 0)
        return;
    m_Text = static_cast<char16_t*>(malloc_internal(other.m_Length * sizeof(char16_t), 16, kMemUTF16String,
                                                    kAllocateOptionNone, __FILE__, __LINE__));
    if (m_Text == nullptr)
        return;
    // The copy owns its characters even when the source borrowed them, so it may outlive their
    // owner.
    std::memcpy(m_Text, other.m_Text, other.m_Length * sizeof(char16_t));
    m_Length = other.m_Length;
    m_Owns = true;
}
