/*
 * Turns C++ new and delete into calls on the memory manager and gives each label its object and
 * printable name. The label list is expanded three times: to define the objects, to fill a name
 * table at compile time, and to number the objects at run time. Labelled operators pass on the
 * label they receive; the global replacements book everything under kMemNewDeleteId. Both kinds
 * end in the manager's one allocation and release path, so they differ in label and failure
 * handling, not in mechanism.
 */
#include "Runtime/Foundation/Memory/MemLabels.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <cstring>
#include <new>

// ---------------------------------------------------------------------------------------
// Label objects and names

#define ZELVA_MEM_LABEL_DEFINE(name, id) name##Struct name;
ZELVA_MEM_LABELS(ZELVA_MEM_LABEL_DEFINE)
#undef ZELVA_MEM_LABEL_DEFINE

namespace
{
struct LabelNameTable
{
    // Indexed by identifier. Value-initialised, so a number that the list skips keeps a null
    // entry, which GetMemoryLabelName relies on.
    const char* names[kMemLabelCount];
    constexpr LabelNameTable() : names{}
    {
// Points four characters into the literal, so each name in the list must start with "kMem": entry
// 27 points at "Font" inside "kMemFont".
#define ZELVA_MEM_LABEL_NAME(name, id) names[id] = #name + 4;
        ZELVA_MEM_LABELS(ZELVA_MEM_LABEL_NAME)
#undef ZELVA_MEM_LABEL_NAME
    }
};
constexpr LabelNameTable kLabelNames;
} // namespace

void InitializeMemoryLabels()
{
#define ZELVA_MEM_LABEL_NUMBER(name, id) name.label = name##Id;
    ZELVA_MEM_LABELS(ZELVA_MEM_LABEL_NUMBER)
#undef ZELVA_MEM_LABEL_NUMBER
}

const char* GetMemoryLabelName(MemLabelId label)
{
    // As unsigned, a negative identifier becomes a huge one, so a single comparison guards both
    // ends of the table.
    unsigned id = unsigned(label.identifier);
    if (id >= unsigned(kMemLabelCount))
        return "Custom";
    const char* name = kLabelNames.names[id];
    return name != nullptr ? name : "Reserved";
}

// ---------------------------------------------------------------------------------------
// The allocation front

void* operator new(size_t size, MemLabelId label, bool, size_t align, const char* file, int line) noexcept
{
    // Options 0 ask for the out-of-memory report before null comes back.
    return GetMemoryManager().Allocate(size, align, label, 0, file, line);
}

void* operator new[](size_t size, MemLabelId label, bool, size_t align, const char* file, int line) noexcept
{
    return GetMemoryManager().Allocate(size, align, label, 0, file, line);
}

void operator delete(void* ptr, MemLabelId label, bool, size_t, const char*, int)
{
    free_alloc_internal(ptr, label);
}

void operator delete[](void* ptr, MemLabelId label, bool, size_t, const char*, int)
{
    free_alloc_internal(ptr, label);
}

// ---------------------------------------------------------------------------------------
// Process-wide replacements of the global operator new and delete. After the out-of-memory
// report the throwing forms throw std::bad_alloc, as the language requires of them (code
// compiled against them never checks for null); the no-throw forms return null.

namespace
{
inline size_t NewAlignment(std::align_val_t align)
{
    // Only raises the value: 8 becomes 16, 64 stays 64.
    return size_t(align) > 16 ? size_t(align) : 16;
}

inline void* NewOrThrow(size_t size, size_t align, const char* text)
{
    // The text takes the place of the file name, so a failure report reads "Line:0 in Overloaded
    // New".
    void* p =
        GetMemoryManager().Allocate(size == 0 ? 4 : size, align, MemLabelId(kMemNewDeleteId), 0, text, 0);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

inline void* NewNoThrow(size_t size, size_t align, const char* text)
{
    // Size 0 goes through unchanged; the manager serves it as 1.
    return GetMemoryManager().Allocate(size, align, MemLabelId(kMemNewDeleteId), 0, text, 0);
}

inline void Delete(void* p)
{
    // Tested before GetMemoryManager, which would otherwise build the manager just to delete null.
    if (p != nullptr)
        GetMemoryManager().Deallocate(p, MemLabelId(kMemNewDeleteId));
}
} // namespace

void* operator new(size_t size)
{
    return NewOrThrow(size, 16, "Overloaded New");
}
void* operator new[](size_t size)
{
    return NewOrThrow(size, 16, "Overloaded New[]");
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NewNoThrow(size, 16, "Overloaded New");
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NewNoThrow(size, 16, "Overloaded New[]");
}
void* operator new(size_t size, std::align_val_t align)
{
    return NewOrThrow(size, NewAlignment(align), "Overloaded New");
}
void* operator new[](size_t size, std::align_val_t align)
{
    return NewOrThrow(size, NewAlignment(align), "Overloaded New[]");
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return NewNoThrow(size, NewAlignment(align), "Overloaded New");
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return NewNoThrow(size, NewAlignment(align), "Overloaded New[]");
}

void operator delete(void* p) noexcept
{
    Delete(p);
}
void operator delete[](void* p) noexcept
{
    Delete(p);
}
// Size and alignment are dropped in these forms: the manager releases by address and label alone.
void operator delete(void* p, size_t) noexcept
{
    Delete(p);
}
void operator delete[](void* p, size_t) noexcept
{
    Delete(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Delete(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    Delete(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    Delete(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    Delete(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    Delete(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Delete(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Delete(p);
}
