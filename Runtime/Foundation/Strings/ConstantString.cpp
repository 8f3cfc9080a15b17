/*
 * Gives every text either a place in one constant buffer of common names or a counted heap copy.
 * Assigning raw characters first asks FindCommonString for the buffer's own pointer, and only a
 * miss reaches CopyToHeap. Assigning from another string copies a buffer pointer as it is, or
 * raises the count in the heap block's header with an atomic exchange. Release lowers that count,
 * and the holder that takes it from one to zero frees the block. The hash table over the buffer
 * only speeds up look-ups: s_TableBuilt decides between the table and a plain scan, so strings
 * work before start-up callbacks run and after clean-up.
 */
#include "Runtime/Foundation/Strings/ConstantString.h"

#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"

#include <atomic>
#include <cstring>

namespace
{
// The common texts in file-format order; the literal's own terminator is the empty text.
const char kCommonStringBuffer[kCommonStringBufferSize] = "AABB\0"                       // 0
                                                          "AnimationClip\0"              // 5
                                                          "AnimationCurve\0"             // 19
                                                          "AnimationState\0"             // 34
                                                          "Array\0"                      // 49
                                                          "Base\0"                       // 55
                                                          "BitField\0"                   // 60
                                                          "bitset\0"                     // 69
                                                          "bool\0"                       // 76
                                                          "char\0"                       // 81
                                                          "ColorRGBA\0"                  // 86
                                                          "Component\0"                  // 96
                                                          "data\0"                       // 106
                                                          "deque\0"                      // 111
                                                          "double\0"                     // 117
                                                          "dynamic_array\0"              // 124
                                                          "FastPropertyName\0"           // 138
                                                          "first\0"                      // 155
                                                          "float\0"                      // 161
                                                          "Font\0"                       // 167
                                                          "GameObject\0"                 // 172
                                                          "Generic Mono\0"               // 183
                                                          "GradientNEW\0"                // 196
                                                          "GUID\0"                       // 208
                                                          "GUIStyle\0"                   // 213
                                                          "int\0"                        // 222
                                                          "list\0"                       // 226
                                                          "long long\0"                  // 231
                                                          "map\0"                        // 241
                                                          "Matrix4x4f\0"                 // 245
                                                          "MdFour\0"                     // 256
                                                          "MonoBehaviour\0"              // 263
                                                          "MonoScript\0"                 // 277
                                                          "m_ByteSize\0"                 // 288
                                                          "m_Curve\0"                    // 299
                                                          "m_EditorClassIdentifier\0"    // 307
                                                          "m_EditorHideFlags\0"          // 331
                                                          "m_Enabled\0"                  // 349
                                                          "m_ExtensionPtr\0"             // 359
                                                          "m_GameObject\0"               // 374
                                                          "m_Index\0"                    // 387
                                                          "m_IsArray\0"                  // 395
                                                          "m_IsStatic\0"                 // 405
                                                          "m_MetaFlag\0"                 // 416
                                                          "m_Name\0"                     // 427
                                                          "m_ObjectHideFlags\0"          // 434
                                                          "m_PrefabInternal\0"           // 452
                                                          "m_PrefabParentObject\0"       // 469
                                                          "m_Script\0"                   // 490
                                                          "m_StaticEditorFlags\0"        // 499
                                                          "m_Type\0"                     // 519
                                                          "m_Version\0"                  // 526
                                                          "Object\0"                     // 536
                                                          "pair\0"                       // 543
                                                          "PPtr<Component>\0"            // 548
                                                          "PPtr<GameObject>\0"           // 564
                                                          "PPtr<Material>\0"             // 581
                                                          "PPtr<MonoBehaviour>\0"        // 596
                                                          "PPtr<MonoScript>\0"           // 616
                                                          "PPtr<Object>\0"               // 633
                                                          "PPtr<Prefab>\0"               // 646
                                                          "PPtr<Sprite>\0"               // 659
                                                          "PPtr<TextAsset>\0"            // 672
                                                          "PPtr<Texture>\0"              // 688
                                                          "PPtr<Texture2D>\0"            // 702
                                                          "PPtr<Transform>\0"            // 718
                                                          "Prefab\0"                     // 734
                                                          "Quaternionf\0"                // 741
                                                          "Rectf\0"                      // 753
                                                          "RectInt\0"                    // 759
                                                          "RectOffset\0"                 // 767
                                                          "second\0"                     // 778
                                                          "set\0"                        // 785
                                                          "short\0"                      // 789
                                                          "size\0"                       // 795
                                                          "SInt16\0"                     // 800
                                                          "SInt32\0"                     // 807
                                                          "SInt64\0"                     // 814
                                                          "SInt8\0"                      // 821
                                                          "staticvector\0"               // 827
                                                          "string\0"                     // 840
                                                          "TextAsset\0"                  // 847
                                                          "TextMesh\0"                   // 857
                                                          "Texture\0"                    // 866
                                                          "Texture2D\0"                  // 874
                                                          "Transform\0"                  // 884
                                                          "TypelessData\0"               // 894
                                                          "UInt16\0"                     // 907
                                                          "UInt32\0"                     // 914
                                                          "UInt64\0"                     // 921
                                                          "UInt8\0"                      // 928
                                                          "unsigned int\0"               // 934
                                                          "unsigned long long\0"         // 947
                                                          "unsigned short\0"             // 966
                                                          "vector\0"                     // 981
                                                          "Vector2f\0"                   // 988
                                                          "Vector3f\0"                   // 997
                                                          "Vector4f\0"                   // 1006
                                                          "m_ScriptingClassIdentifier\0" // 1015
    ; // the terminator is the empty text at 1042
static_assert(sizeof(kCommonStringBuffer) == kCommonStringBufferSize, "common-string buffer size is fixed");

// One table slot. The text points into the constant buffer and is not owned, so freeing the table
// leaves pointers handed out by look-ups valid.
struct CommonStringEntry
{
    // The full hash, not the bucket number, so a look-up can reject most bucket neighbours without
    // comparing characters.
    uint32_t hash;
    const char* text;
};

// An exactly sized array of entries. In a built table, entries is null when no text hashes to the
// bucket, and count is then 0, so the look-up loop never touches the null pointer.
struct CommonStringBucket
{
    CommonStringEntry* entries;
    uint32_t count;
};

// Zero-initialised before any code runs, so clean-up can walk the buckets even when the table was
// never built.
CommonStringBucket s_Buckets[kCommonStringBucketCount];
// Look-ups read the buckets only while this is true. The build sets it last and clean-up clears it
// first, so a half-filled or freed bucket is not consulted.
bool s_TableBuilt = false;

// Adapts the build function to the callback signature; the user data is unused.
void InitializeTableEntry(void*)
{
    InitializeCommonStringTable();
}
void CleanupTableEntry(void*)
{
    CleanupCommonStringTable();
}
// Registers at order 0 during static initialisation, but the build, which allocates, waits until
// the start-up list is executed.
StartupCallbackRegistrar s_CommonStringTableRegistrar(&InitializeTableEntry, &CleanupTableEntry);

// Steps from text to text by length plus terminator: "AABB" at 0 has length 4, so the next text
// starts at 5. The last step visits the empty text at 1042 and lands on 1043, which ends the loop.
// The visitor cannot stop the walk early.
template <typename Visit> void ForEachCommonText(Visit visit)
{
    const char* text = kCommonStringBuffer;
    const char* end = kCommonStringBuffer + kCommonStringBufferSize;
    while (text < end)
    {
        visit(text);
        text += std::strlen(text) + 1;
    }
}

// Gives atomic access to an ordinary 32-bit word inside a heap block. The word must be aligned for
// it, which holds because the header sits at the start of a block allocated with 16-byte
// alignment.
std::atomic_ref<uint32_t> AtomicHeader(uint32_t* header)
{
    return std::atomic_ref<uint32_t>(*header);
}
} // namespace

const char* GetCommonStringBuffer()
{
    return kCommonStringBuffer;
}

bool IsCommonString(const char* text)
{
    // Compared as addresses: the buffer holds each text once, so no content comparison.
    const uintptr_t address = reinterpret_cast<uintptr_t>(text);
    // Integers are compared because ordering pointers into unrelated objects has no specified
    // result. A null pointer falls below the start and gives false.
    const uintptr_t start = reinterpret_cast<uintptr_t>(kCommonStringBuffer);
    return address >= start && address < start + kCommonStringBufferSize;
}

const char* GetCommonStringAtOffset(uint32_t offset)
{
    // Offset 1042 still yields the empty text and 1043 yields null. The offset is not checked
    // against text starts: 6 yields "nimationClip".
    return offset < static_cast<uint32_t>(kCommonStringBufferSize) ? kCommonStringBuffer + offset : nullptr;
}

// Example: "int" goes 0x69, then 0x690 + 0x6E = 0x6FE, then 0x6FE0 + 0x74 = 0x7054. That is 28756,
// and modulo 19 it selects bucket 9. The empty text hashes to 0.
uint32_t CommonStringHash(const char* text)
{
    uint32_t h = 0;
    for (const char* p = text; *p != '\0'; ++p)
    {
        // The sign extension matters for bytes above 0x7F: a first byte 0xC3 adds 0xFFFFFFC3, and
        // the folding below turns this into 0x0FFFFF33. Taking the byte as unsigned would give
        // another hash.
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        // The top four bits are folded into bits 4 to 7 and then cleared, so h stays below 2^28
        // and the next shift by four loses nothing.
        const uint32_t g = h & 0xF0000000u;
        h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

// Works in two passes over the buffer: the first counts the texts per bucket so that each array is
// allocated once at its exact size, the second fills the arrays.
void InitializeCommonStringTable()
{
    // A repeated call must stop here, or it would overwrite the bucket pointers and leak their
    // arrays.
    if (s_TableBuilt)
        return;
    uint32_t counts[kCommonStringBucketCount] = {};
    ForEachCommonText([&](const char* text) { ++counts[CommonStringHash(text) % kCommonStringBucketCount]; });
    for (int i = 0; i < kCommonStringBucketCount; ++i)
    {
        // The count restarts at zero because the second pass uses it as the write position.
        s_Buckets[i].count = 0;
        s_Buckets[i].entries = counts[i] == 0
                                   ? nullptr
                                   : static_cast<CommonStringEntry*>(malloc_internal(
                                         sizeof(CommonStringEntry) * counts[i], alignof(CommonStringEntry),
                                         kMemString, kAllocateOptionNone, __FILE__, __LINE__));
        // The clean-up copes with a partial build: buckets before this one hold an array or null,
        // and this one and those after it hold null.
        if (counts[i] != 0 && s_Buckets[i].entries == nullptr)
        {
            // Out of memory (already reported): look-ups keep scanning the buffer.
            CleanupCommonStringTable();
            return;
        }
    }
    ForEachCommonText(
        [&](const char* text)
        {
            const uint32_t hash = CommonStringHash(text);
            CommonStringBucket& bucket = s_Buckets[hash % kCommonStringBucketCount];
            // Both passes use the same hash and modulus, so count ends at exactly the number
            // allocated for and the index stays inside the array.
            bucket.entries[bucket.count++] = CommonStringEntry{hash, text};
        });
    s_TableBuilt = true;
}

// May run without a finished build or more than once, since null entries are skipped and each
// freed pointer is cleared.
void CleanupCommonStringTable()
{
    s_TableBuilt = false;
    for (CommonStringBucket& bucket : s_Buckets)
    {
        if (bucket.entries != nullptr)
            free_alloc_internal(bucket.entries, kMemString);
        bucket.entries = nullptr;
        bucket.count = 0;
    }
}

const char* FindCommonString(const char* text)
{
    // Returning early for a buffer pointer saves the hash, and returning null here keeps it away
    // from CommonStringHash, which reads the first character unconditionally.
    if (text == nullptr || IsCommonString(text))
        return text;
    const uint32_t hash = CommonStringHash(text);
    if (s_TableBuilt)
    {
        const CommonStringBucket& bucket = s_Buckets[hash % kCommonStringBucketCount];
        // Different hashes can share a bucket and different texts can share a hash, so both the
        // hash and the characters must match.
        for (uint32_t i = 0; i < bucket.count; ++i)
            if (bucket.entries[i].hash == hash && std::strcmp(bucket.entries[i].text, text) == 0)
                return bucket.entries[i].text;
        // A built table holds every common text, so a miss is final and needs no scan.
        return nullptr;
    }
    // Fallback without the table. It gives the same pointer as the table would, at the cost of
    // walking the whole buffer.
    const char* found = nullptr;
    ForEachCommonText(
        [&](const char* common)
        {
            if (found == nullptr && std::strcmp(common, text) == 0)
                found = common;
        });
    return found;
}

// Overwrites m_Buffer without releasing it, so callers release first. On failure the string keeps
// the null that Release left.
void ConstantString::CopyToHeap(const char* text, MemLabelId label)
{
    const size_t length = std::strlen(text);
    // The block is header, characters, terminator: a text of 6 characters takes 6 + 1 + 4 = 11
    // bytes, with the text starting at byte 4.
    char* block = static_cast<char*>(
        malloc_internal(length + 1 + kHeaderSize, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
    if (block == nullptr)
        return; // out of memory, already reported: the string stays null
    // Starts with one holder. Label identifier 5 gives 0x00050001; only the low 16 bits of an
    // identifier survive the shift.
    const uint32_t header = (static_cast<uint32_t>(label.identifier) << kLabelShift) | 1u;
    std::memcpy(block, &header, sizeof(header));
    std::memcpy(block + kHeaderSize, text, length + 1);
    m_Buffer = block + kHeaderSize;
}

void ConstantString::assign(const char* text, MemLabelId label)
{
    Release();
    if (text == nullptr)
        return;
    // A common name never gets a heap block, so the label passed in has no effect on it.
    const char* common = FindCommonString(text);
    if (common != nullptr)
    {
        m_Buffer = common;
        return;
    }
    CopyToHeap(text, label);
}

void ConstantString::assign(const ConstantString& other)
{
    // Without this check, Release would null the very pointer about to be copied and might free
    // its text.
    if (this == &other)
        return;
    // If both strings already share one block, the other's own count keeps that block alive
    // through this release.
    Release();
    if (!other.IsHeapText())
    {
        m_Buffer = other.m_Buffer;
        return;
    }
    std::atomic_ref<uint32_t> header = AtomicHeader(other.Header());
    uint32_t value = header.load(std::memory_order_relaxed);
    // A failed exchange reloads value, so the full-count test is repeated on the fresh number
    // before each attempt. A blind increment could turn 0x0005FFFF into 0x00060000, which reads as
    // label 6 with no holders.
    for (;;)
    {
        if ((value & kCountMask) == kCountMask)
        {
            // The count is full: a further share would carry into the label bits.
            CopyToHeap(other.m_Buffer, MemLabelId(static_cast<MemLabelIdentifier>(value >> kLabelShift)));
            return;
        }
        // Success moves, for example, 0x00050001 to 0x00050002, leaving the label half untouched.
        if (header.compare_exchange_weak(value, value + 1, std::memory_order_acq_rel,
                                         std::memory_order_relaxed))
            break;
    }
    m_Buffer = other.m_Buffer;
}

void ConstantString::Release()
{
    if (IsHeapText())
    {
        uint32_t* headerWord = Header();
        // The value before the subtraction decides everything below. After it, another holder may
        // free the block, so the header must not be read again. The acquire-release order makes
        // other holders' earlier accesses happen before the free.
        const uint32_t previous = AtomicHeader(headerWord).fetch_sub(1, std::memory_order_acq_rel);
        // A previous count of 1 means this was the last holder. The block starts at the header,
        // not at the text, so the header address is what gets freed, under the label taken from
        // the high half.
        if ((previous & kCountMask) == 1)
            free_alloc_internal(headerWord,
                                MemLabelId(static_cast<MemLabelIdentifier>(previous >> kLabelShift)));
    }
    // Null makes a second Release, such as the destructor's, do nothing.
    m_Buffer = nullptr;
}

void ConstantString::ReleaseAndReset()
{
    Release();
    // Afterwards c_str() is a non-null empty text, which needs no allocation and no count.
    m_Buffer = kCommonStringBuffer + kCommonStringEmptyOffset;
}

bool ConstantString::operator==(const char* text) const
{
    // Settles null first, because strcmp must not receive it.
    if (m_Buffer == nullptr || text == nullptr)
        return m_Buffer == text;
    if (IsCommonString(m_Buffer) && IsCommonString(text))
        return m_Buffer == text;
    // Reached when at least one side lies outside the buffer, where equal texts can have different
    // addresses.
    return std::strcmp(m_Buffer, text) == 0;
}

uint32_t ConstantString::GetRefCount() const
{
    // A momentary value: other threads may change the count right after the load.
    return IsHeapText() ? (AtomicHeader(Header()).load(std::memory_order_relaxed) & kCountMask) : 0;
}

MemLabelId ConstantString::GetLabel() const
{
    if (!IsHeapText())
        return MemLabelId(kMemDefaultId);
    // The label half stays the same for the block's whole life, so a relaxed load is enough
    // whatever the count does.
    return MemLabelId(static_cast<MemLabelIdentifier>(
        AtomicHeader(Header()).load(std::memory_order_relaxed) >> kLabelShift));
}
