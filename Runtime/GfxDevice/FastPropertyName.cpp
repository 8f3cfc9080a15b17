#include "Runtime/GfxDevice/FastPropertyName.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

using ShaderLab::FastPropertyName;

namespace
{
const char kNonInitName[] = "<noninit>";

// A growable array of trivially copyable elements under one memory label. Growth that the
// allocator refuses leaves the array as it was and reports false.
template <typename T> struct LabelledArray
{
    T* data;
    int size;
    int capacity;

    bool Grow(MemLabelId label)
    {
        if (size < capacity)
            return true;
        int newCapacity = capacity == 0 ? 64 : capacity * 2;
        void* grown = realloc_internal(data, sizeof(T) * size_t(newCapacity), 16, label, kAllocateOptionNone,
                                       __FILE__, __LINE__);
        if (grown == nullptr)
            return false;
        data = static_cast<T*>(grown);
        capacity = newCapacity;
        return true;
    }

    void Free(MemLabelId label)
    {
        free_alloc_internal(data, label);
        data = nullptr;
        size = 0;
        capacity = 0;
    }
};

struct NameEntry
{
    const char* name; // private copy, shared with the name list
    int32_t id;
};

// The name list: text of ordinary ID i at entry i. GetName may run on other threads while
// the main thread interns, so the entries live in fixed-size chunks that never move, found
// through a directory that never grows; the count is published after the entry is written.
struct ChunkedNameList
{
    static constexpr int kChunkBits = 10;
    static constexpr int kChunkSize = 1 << kChunkBits;
    static constexpr int kMaxChunks = 4096;

    const char** chunks[kMaxChunks];
    std::atomic<int32_t> size;

    // Makes room for one more entry; false when the allocator refuses or the list is full.
    bool Reserve(MemLabelId label)
    {
        const int32_t count = size.load(std::memory_order_relaxed);
        const int chunk = count >> kChunkBits;
        if (chunk >= kMaxChunks)
            return false;
        if (chunks[chunk] == nullptr)
            chunks[chunk] = static_cast<const char**>(malloc_internal(
                sizeof(const char*) * kChunkSize, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
        return chunks[chunk] != nullptr;
    }
    // After a successful Reserve.
    void Append(const char* text)
    {
        const int32_t count = size.load(std::memory_order_relaxed);
        chunks[count >> kChunkBits][count & (kChunkSize - 1)] = text;
        size.store(count + 1, std::memory_order_release);
    }
    // The text of entry i, or null outside the list.
    const char* Get(int32_t i) const
    {
        if (i < 0 || i >= size.load(std::memory_order_acquire))
            return nullptr;
        return chunks[i >> kChunkBits][i & (kChunkSize - 1)];
    }
    void Free(MemLabelId label)
    {
        for (const char**& chunk : chunks)
        {
            free_alloc_internal(chunk, label);
            chunk = nullptr;
        }
        size.store(0, std::memory_order_relaxed);
    }
};

// The name map (entries kept sorted by byte-wise comparison of the texts, so look-ups
// bisect), the name list and the next ordinary ID.
struct PropertyNameTable
{
    LabelledArray<NameEntry> map;
    ChunkedNameList list;
    int32_t nextID;
};

PropertyNameTable* g_Table = nullptr;

// Names queued before the table exists. The first 500 live in fixed storage (no allocation
// during static initialisation); more spill into a growable array.
struct DeferredName
{
    FastPropertyName* object;
    const char* name;
};
constexpr int kDeferredCapacity = 500;
constinit DeferredName g_Deferred[kDeferredCapacity] = {};
constinit int g_DeferredCount = 0;
constinit LabelledArray<DeferredName> g_DeferredOverflow = {};

void Defer(FastPropertyName* object, const char* name)
{
    if (g_DeferredCount < kDeferredCapacity)
    {
        g_Deferred[g_DeferredCount++] = DeferredName{object, name};
        return;
    }
    if (g_DeferredOverflow.Grow(kMemShader))
        g_DeferredOverflow.data[g_DeferredOverflow.size++] = DeferredName{object, name};
}

NameEntry* LowerBound(PropertyNameTable& table, const char* name)
{
    NameEntry* begin = table.map.data;
    NameEntry* end = begin + table.map.size;
    return std::lower_bound(begin, end, name,
                            [](const NameEntry& entry, const char* key)
                            { return std::strcmp(entry.name, key) < 0; });
}

bool IsEntry(const PropertyNameTable& table, const NameEntry* entry, const char* name)
{
    return entry != table.map.data + table.map.size && std::strcmp(entry->name, name) == 0;
}

// The ID of a new text: a built-in slot when one of the device's tables has it (vectors,
// then matrices, then texture environments), else the next ordinary ID.
bool FindBuiltinID(const char* name, int32_t& id)
{
    int slot = 0;
    if (FindBuiltinVectorParam(name, &slot))
        id = int32_t(uint32_t(slot) | FastPropertyName::kBuiltinVectorBits);
    else if (FindBuiltinMatrixParam(name, &slot))
        id = int32_t(uint32_t(slot) | FastPropertyName::kBuiltinMatrixBits);
    else if (FindBuiltinTexEnvParam(name, &slot))
        id = int32_t(uint32_t(slot) | FastPropertyName::kBuiltinTexEnvBits);
    else
        return false;
    return true;
}

void RunDeferredInits()
{
    // Every queued object gets its ID, in the order the names were queued.
    for (int i = 0; i < g_DeferredCount; ++i)
        g_Deferred[i].object->Init(g_Deferred[i].name);
    for (int i = 0; i < g_DeferredOverflow.size; ++i)
        g_DeferredOverflow.data[i].object->Init(g_DeferredOverflow.data[i].name);
    g_DeferredCount = 0;
    g_DeferredOverflow.Free(kMemShader);
}

StartupCallbackRegistrar s_PropertyNameTableRegistrar(InitializePropertyNameTable, CleanupPropertyNameTable,
                                                      0, nullptr);
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
        return;
    if (g_Table == nullptr)
    {
        Defer(this, name);
        return;
    }

    PropertyNameTable& table = *g_Table;
    NameEntry* position = LowerBound(table, name);
    if (IsEntry(table, position, name))
    {
        index = position->id;
        return;
    }

    // Reserve room in both containers first, so that a refused allocation changes nothing.
    ptrdiff_t offset = position - table.map.data;
    if (!table.map.Grow(kMemShader) || !table.list.Reserve(kMemDynamicArray))
        return;
    position = table.map.data + offset;

    size_t length = std::strlen(name);
    char* copy = static_cast<char*>(
        malloc_internal(length + 1, 16, kMemShader, kAllocateOptionNone, __FILE__, __LINE__));
    if (copy == nullptr)
        return;
    std::memcpy(copy, name, length + 1);

    int32_t id = 0;
    if (!FindBuiltinID(copy, id))
    {
        id = table.nextID++;
        table.list.Append(copy);
    }

    NameEntry* end = table.map.data + table.map.size;
    std::memmove(position + 1, position, size_t(end - position) * sizeof(NameEntry));
    *position = NameEntry{copy, id};
    ++table.map.size;
    index = id;
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return kNonInitName;
    uint32_t category = uint32_t(index) & kCategoryMask;
    int slot = BuiltinIndex();
    // Every category is range-checked: an ID that names nothing reads "<noninit>" instead
    // of past a table's end.
    switch (category)
    {
    case kBuiltinVectorBits:
        return slot < kBuiltinVectorParamCount ? GetBuiltinVectorParamName(slot) : kNonInitName;
    case kBuiltinMatrixBits:
        return slot < kBuiltinMatrixParamCount ? GetBuiltinMatrixParamName(slot) : kNonInitName;
    case kBuiltinTexEnvBits:
        return slot < kBuiltinTexEnvParamCount ? GetBuiltinTexEnvParamName(slot) : kNonInitName;
    default:
        if (g_Table != nullptr)
            if (const char* text = g_Table->list.Get(index))
                return text;
        return kNonInitName;
    }
}

void FastPropertyName::InitByNameHash(uint32_t hash)
{
    index = -1;
    if (g_Table == nullptr)
        return;
    // The walk does not stop at a match: of several names with the hash, the last in key
    // order wins.
    for (int i = 0; i < g_Table->map.size; ++i)
        if (CRC32OfStringLow28Bits(g_Table->map.data[i].name) == hash)
            index = g_Table->map.data[i].id;
}

int PropertyNameToIDFromUTF16(const char16_t* units, size_t count)
{
    if (units == nullptr)
        return -1;
    constexpr size_t kLocalBufferSize = 256;
    if (count < kLocalBufferSize &&
        std::all_of(units, units + count, [](char16_t unit) { return unit <= 127; }))
    {
        char narrowed[kLocalBufferSize];
        for (size_t i = 0; i < count; ++i)
            narrowed[i] = char(units[i]);
        narrowed[count] = '\0';
        return PropertyNameToID(narrowed);
    }
    std::string utf8;
    if (!ConvertUTF16ToUTF8(units, count, utf8))
        return -1;
    return PropertyNameToID(utf8.c_str());
}

int PropertyNameToID(const char* name)
{
    // Queuing a temporary object would leave a dangling address in the queue: before the
    // table exists there is simply no ID yet.
    if (g_Table == nullptr || name == nullptr)
        return -1;
    NameEntry* position = LowerBound(*g_Table, name);
    if (IsEntry(*g_Table, position, name))
        return position->id;
    FastPropertyName fresh;
    fresh.Init(name);
    return fresh.index;
}

void InitializePropertyNameTable(void*)
{
    if (g_Table != nullptr)
        return;
    InitializeBuiltinParamNames();
    void* memory =
        malloc_internal(sizeof(PropertyNameTable), 16, kMemShader, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    g_Table = new (memory) PropertyNameTable{};
    RunDeferredInits();
}

void CleanupPropertyNameTable(void*)
{
    if (g_Table != nullptr)
    {
        PropertyNameTable* table = g_Table;
        g_Table = nullptr;
        for (int i = 0; i < table->map.size; ++i)
            free_alloc_internal(const_cast<char*>(table->map.data[i].name), kMemShader);
        table->map.Free(kMemShader);
        table->list.Free(kMemDynamicArray);
        table->~PropertyNameTable();
        free_alloc_internal(table, kMemShader);
    }
    CleanupBuiltinParamNames();
}

bool IsPropertyNameTableInitialized()
{
    return g_Table != nullptr;
}
