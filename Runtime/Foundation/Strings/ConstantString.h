#pragma once
// Immutable shared texts. A ConstantString points at the first character of its text: either
// into the common-string buffer (the engine's common names; no allocation, never counted) or
// at a heap copy whose preceding 32-bit header holds the holder count (low 16 bits) and the
// memory label identifier (high 16 bits). Copies share the heap copy through the count.

#include "Runtime/Foundation/Memory/MemLabels.h"

#include <cstdint>

enum
{
    // Bytes of the common-string buffer; its texts and their offsets are part of the
    // serialized type-tree format.
    kCommonStringBufferSize = 1043,
    // Offset of the empty text, the buffer's last byte.
    kCommonStringEmptyOffset = 1042,
    // Buckets of the look-up table over the buffer.
    kCommonStringBucketCount = 19
};

// The buffer of zero-terminated common texts.
const char* GetCommonStringBuffer();
// True when the pointer lies in the buffer (at or after its start, before its end).
bool IsCommonString(const char* text);
// The buffer's text at a byte offset, or null when the offset lies outside the buffer.
const char* GetCommonStringAtOffset(uint32_t offset);
// The buffer's pointer for a text: a pointer already in the buffer is returned unchanged,
// null gives null, a text that is not a common name gives null.
const char* FindCommonString(const char* text);
// ELF hash of the text's bytes (each byte taken as signed); unsigned 32-bit.
uint32_t CommonStringHash(const char* text);

// The look-up table is built by a start-up entry and freed by its clean-up entry; these are
// the two operations. Before it is built (or after it is freed) look-ups scan the buffer.
void InitializeCommonStringTable();
void CleanupCommonStringTable();

class ConstantString
{
public:
    enum
    {
        kHeaderSize = 4,
        kCountMask = 0xFFFF,
        kLabelShift = 16
    };

    ConstantString() : m_Buffer(nullptr) {}
    ConstantString(const char* text, MemLabelId label) : m_Buffer(nullptr) { assign(text, label); }
    ConstantString(const ConstantString& other) : m_Buffer(nullptr) { assign(other); }
    ~ConstantString() { Release(); }

    ConstantString& operator=(const ConstantString& other)
    {
        assign(other);
        return *this;
    }

    // Takes the common-buffer pointer when the text is a common name; otherwise copies the
    // text into a new heap block under the label. A null text leaves the string null.
    void assign(const char* text, MemLabelId label);
    // Shares the other's text. A heap text already held by 65,535 holders is not counted
    // further (the count would carry into the label bits): this string then gets its own
    // copy under the same label.
    void assign(const ConstantString& other);

    // Drops this holder (freeing the heap block with the last one); the string becomes null.
    void Release();
    // As Release, then points at the buffer's empty text.
    void ReleaseAndReset();

    // The text: null when the string holds none.
    const char* c_str() const { return m_Buffer; }
    operator const char*() const { return m_Buffer; }
    bool empty() const { return m_Buffer == nullptr || m_Buffer[0] == '\0'; }

    // Null equals only null; two buffer pointers are equal only when they are the same;
    // otherwise the texts are compared byte by byte.
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator==(const ConstantString& other) const { return *this == other.m_Buffer; }
    bool operator!=(const ConstantString& other) const { return !(*this == other.m_Buffer); }

    // Holder count of a heap text (0 for a buffer text or null); for diagnostics and tests.
    uint32_t GetRefCount() const;
    // The label of a heap text's block (kMemDefault for a buffer text or null).
    MemLabelId GetLabel() const;

private:
    bool IsHeapText() const { return m_Buffer != nullptr && !IsCommonString(m_Buffer); }
    uint32_t* Header() const
    {
        return reinterpret_cast<uint32_t*>(const_cast<char*>(m_Buffer) - kHeaderSize);
    }
    void CopyToHeap(const char* text, MemLabelId label);

    const char* m_Buffer;
};
