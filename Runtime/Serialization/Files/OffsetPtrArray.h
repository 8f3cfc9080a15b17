#pragma once
// An array inside a blob: an OffsetPtr to the first element and a separate UInt32 count held
// by the enclosing structure. OffsetPtrArrayTransfer binds the two (and the allocator a
// reader takes element storage from, the transfer's user data) into a container every
// transfer back end handles as a "vector" of its elements.

#include "Runtime/Serialization/Files/BlobWrite.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// Where a reader takes the element storage of offset-pointer arrays from.
class OffsetPtrArrayAllocator
{
public:
    virtual ~OffsetPtrArrayAllocator() = default;
    virtual void* Allocate(size_t size, size_t alignment) = 0;
};

template <typename T> class OffsetPtrArrayTransfer
{
public:
    typedef T value_type;
    OffsetPtrArrayTransfer(OffsetPtr<T>& data, uint32_t& size, void* allocator)
        : m_Data(data), m_Size(size), m_Allocator(static_cast<OffsetPtrArrayAllocator*>(allocator))
    {
    }

    size_t size() const { return m_Size; }
    T* data() const { return m_Data.Get(); }

    // The count and zero-filled storage from the allocator (aligned for the element, at least
    // to 4); for 0 both are null. When no storage can be had the array stays empty (null offset, count 0) and
    // the elements the back end still reads go to a scratch buffer dropped with this object, so nothing is
    // ever stored through a null or stale address.
    void resize(size_t count)
    {
        void* storage = nullptr;
        if (count != 0 && count <= UINT32_MAX / sizeof(T) && m_Allocator != nullptr)
            storage = m_Allocator->Allocate(count * sizeof(T), kAlignment);
        m_Discard.reset();
        if (storage == nullptr)
        {
            m_Data.Set(nullptr);
            m_Size = 0;
            if (count != 0 && count <= UINT32_MAX / sizeof(T))
                m_Discard.reset(new std::max_align_t[(count * sizeof(T) + sizeof(std::max_align_t) - 1) /
                                                     sizeof(std::max_align_t)]());
            return;
        }
        std::memset(storage, 0, count * sizeof(T));
        m_Data.Set(static_cast<T*>(storage));
        m_Size = static_cast<uint32_t>(count);
    }
    // Where a back end stores the elements it reads.
    T* storage() { return m_Discard ? reinterpret_cast<T*>(m_Discard.get()) : m_Data.Get(); }
    // The stored elements, for back ends that visit them in place.
    T* begin() { return m_Data.Get(); }
    T* end() { return m_Data.Get() + m_Size; }

private:
    static constexpr size_t kAlignment = alignof(T) > 4 ? alignof(T) : 4;
    static_assert(alignof(T) <= alignof(std::max_align_t), "the scratch buffer is aligned to max_align_t");

    OffsetPtr<T>& m_Data;
    uint32_t& m_Size;
    OffsetPtrArrayAllocator* m_Allocator;
    // Zeroed bytes rather than constructed elements, so element types need not be copyable
    // (blob records hold offset pointers).
    std::unique_ptr<std::max_align_t[]> m_Discard;
};

template <typename T> struct ContainerTraits<OffsetPtrArrayTransfer<T>>
{
    typedef T value_type;
    static void Resize(OffsetPtrArrayTransfer<T>& container, size_t count, MemLabelId)
    {
        container.resize(count);
    }
    static T* Data(OffsetPtrArrayTransfer<T>& container) { return container.storage(); }
};

template <typename T>
struct SerializeTraits<OffsetPtrArrayTransfer<T>> : SerializeTraitsForSequence<OffsetPtrArrayTransfer<T>>
{
};
