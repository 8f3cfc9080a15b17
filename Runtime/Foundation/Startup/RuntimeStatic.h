#pragma once
// A process-wide holder of one lazily created object. Declaring a holder as a global
// registers its create and destroy operations in the start-up list, so the object is built
// at run-time initialisation (after the memory manager exists) under the holder's memory
// label and destroyed at run-time clean-up. A holder that registers only the destroy
// operation leaves creation to its user (`Initialize` on first use).

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"

#include <new>

enum RuntimeStaticMode
{
    // Create at run-time initialisation, destroy at clean-up.
    kRuntimeStaticCreateAtStartup = 0,
    // Register only the destroy operation; the object is created on first use.
    kRuntimeStaticCreateOnFirstUse = 1
};

template <typename T> class RuntimeStatic
{
public:
    enum
    {
        kNameCapacity = 32,
        kAlignment = alignof(T) > 16 ? alignof(T) : 16
    };

    // `label` is any memory label (kMemManager, a MemLabelId ...). The label objects are
    // numbered on first use of the memory manager, which may not have happened yet during
    // static initialisation: number them before reading this one.
    template <typename Label>
    explicit RuntimeStatic(const Label& label, const char* areaName = nullptr,
                           const char* objectName = nullptr, int order = 0,
                           RuntimeStaticMode mode = kRuntimeStaticCreateAtStartup)
        : m_Pointer(nullptr), m_Alignment(kAlignment)
    {
        InitializeMemoryLabels();
        m_Label = MemLabelId(label);
        CopyName(m_AreaName, areaName);
        CopyName(m_ObjectName, objectName);
        StartupCallbackRegistry::Register(mode == kRuntimeStaticCreateAtStartup ? &StaticInitialize : nullptr,
                                          &StaticDestroy, order, this);
    }

    RuntimeStatic(const RuntimeStatic&) = delete;
    RuntimeStatic& operator=(const RuntimeStatic&) = delete;

    // Creates the object when there is none; otherwise does nothing. A failed allocation
    // (already reported by the allocation front) leaves the pointer null.
    void Initialize()
    {
        if (m_Pointer != nullptr)
            return;
        void* memory =
            malloc_internal(sizeof(T), m_Alignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
        if (memory != nullptr)
            m_Pointer = new (memory) T();
    }

    // Destroys the object when there is one and forgets it.
    void Destroy()
    {
        T* object = m_Pointer;
        m_Pointer = nullptr;
        if (object == nullptr)
            return;
        object->~T();
        free_alloc_internal(object, m_Label);
    }

    T* Get() const { return m_Pointer; }
    T* operator->() const { return m_Pointer; }
    T& operator*() const { return *m_Pointer; }
    bool IsNull() const { return m_Pointer == nullptr; }

    MemLabelId GetLabel() const { return m_Label; }
    size_t GetAlignment() const { return m_Alignment; }
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }

    static void StaticInitialize(void* holder) { static_cast<RuntimeStatic*>(holder)->Initialize(); }
    static void StaticDestroy(void* holder) { static_cast<RuntimeStatic*>(holder)->Destroy(); }

private:
    // Copies at most 31 characters and always terminates; a null name is empty.
    static void CopyName(char (&target)[kNameCapacity], const char* source)
    {
        int i = 0;
        if (source != nullptr)
            for (; i < kNameCapacity - 1 && source[i] != '\0'; ++i)
                target[i] = source[i];
        for (; i < kNameCapacity; ++i)
            target[i] = '\0';
    }

    T* m_Pointer;
    MemLabelId m_Label;
    size_t m_Alignment;
    char m_AreaName[kNameCapacity];
    char m_ObjectName[kNameCapacity];
};
