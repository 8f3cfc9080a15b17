#pragma once
// Interned shader property names. A FastPropertyName is a 32-bit ID into which a property's
// name text is interned once, so later look-ups compare integers:
//   -1                      not initialised
//   top bits 00             ordinary name: index in the process-wide name list
//   top bits 01 / 10 / 11   built-in vector / matrix / texture-environment parameter:
//                           slot in the device's table (low 30 bits)
// Names constructed before the name table exists (static names, built by static
// initialisers) are queued and receive their IDs when the start-up list builds the table.

#include "Runtime/Foundation/Strings/StringCRC32.h"

#include <cstddef>
#include <cstdint>

namespace ShaderLab
{
class FastPropertyName
{
public:
    static constexpr uint32_t kBuiltinVectorBits = 0x40000000u;
    static constexpr uint32_t kBuiltinMatrixBits = 0x80000000u;
    static constexpr uint32_t kBuiltinTexEnvBits = 0xC0000000u;
    static constexpr uint32_t kCategoryMask = 0xC0000000u;
    static constexpr uint32_t kIndexMask = 0x3FFFFFFFu;

    constexpr FastPropertyName() : index(-1) {}
    // -1, then Init(name). Before start-up the object is queued by address: only objects
    // that live until start-up (globals, statics) may be built from a text that early.
    explicit FastPropertyName(const char* name) : index(-1) { Init(name); }

    // Interns `name` and stores its ID; a name seen before keeps its ID. Before the name
    // table exists, queues (this, name) instead; the text must then stay valid until
    // start-up. A null name leaves the ID as it is.
    void Init(const char* name);

    // Sets the ID from a stored 28-bit name hash (CRC32OfStringLow28Bits): -1, then, while
    // the table exists, the ID of every interned name with that hash in key order, so the
    // last such name wins. No match and no table leave -1.
    void InitByNameHash(uint32_t hash);

    // The text of the ID; "<noninit>" for -1 and for IDs that name nothing.
    const char* GetName() const;

    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (uint32_t(index) & kCategoryMask) != 0; }
    bool IsBuiltinVector() const
    {
        return index != -1 && (uint32_t(index) & kCategoryMask) == kBuiltinVectorBits;
    }
    bool IsBuiltinMatrix() const
    {
        return index != -1 && (uint32_t(index) & kCategoryMask) == kBuiltinMatrixBits;
    }
    bool IsBuiltinTexEnv() const
    {
        return index != -1 && (uint32_t(index) & kCategoryMask) == kBuiltinTexEnvBits;
    }
    int BuiltinIndex() const { return int(uint32_t(index) & kIndexMask); }

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
    bool operator<(const FastPropertyName& other) const { return index < other.index; }

    int32_t index;
};
static_assert(sizeof(FastPropertyName) == 4, "a property name is one 32-bit ID");
} // namespace ShaderLab

// The ID of `name`: interned now when it is new. Before the name table exists there is no
// ID to give and the result is -1 (nothing is queued).
int PropertyNameToID(const char* name);

// The ID of a script's UTF-16 text (null: -1). Fewer than 256 units, all ASCII, are narrowed
// into a local buffer; any other text is converted to UTF-8 first. Both give the ID that
// the same text gets from PropertyNameToID, and -1 before the table exists.
int PropertyNameToIDFromUTF16(const char16_t* units, size_t count);

// Start-up and clean-up callbacks of the name table (registered in the start-up list with
// order 0). Initialising builds the built-in parameter tables and the name table, then
// assigns the IDs of every queued name in the order the names were queued. Clean-up frees
// the table; afterwards names are queued again until the next initialisation.
void InitializePropertyNameTable(void* userData);
void CleanupPropertyNameTable(void* userData);

// True while the name table exists (between the two callbacks above).
bool IsPropertyNameTableInitialized();

// The CRC-32 of a name in the low 28 bits; the renderers' binding of animated material
// properties keeps bits of its own in the top four.
inline uint32_t CRC32OfStringLow28Bits(const char* text)
{
    return CRC32OfString(text) & 0x0FFFFFFFu;
}
