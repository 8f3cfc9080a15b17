#pragma once
// Growable array under a memory label. The capacity word's top bit marks storage the array
// does not own (a view into another buffer): such storage is never freed or grown in place;
// growing it allocates anew under the array's label and copies.
// Built with ZELVA_CHECKED_INDICES (the sanitizer build turns it on), operator[], front, back
// and pop_back abort with the index and the size when the index is out of range; otherwise
// they cost nothing and check nothing.

#include "Runtime/Foundation/Memory/MemLabels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#if defined(ZELVA_CHECKED_INDICES) && ZELVA_CHECKED_INDICES
#include <cstdio>
#include <cstdlib>

// Out of line and cold, so that a checked access stays one compare and one branch.
[[noreturn, gnu::cold, gnu::noinline]] inline void DynamicArrayIndexOutOfRange(const char* what, size_t index,
                                                                               size_t size)
{
    std::fprintf(stderr, "dynamic_array: %s out of range: index %zu, size %zu\n", what, index, size);
    std::fflush(stderr);
    std::abort();
}
#define ZELVA_DYNAMIC_ARRAY_CHECK(what, index)                                                               \
    do                                                                                                       \
    {                                                                                                        \
        if (__builtin_expect((index) >= m_Size, 0))                                                          \
            DynamicArrayIndexOutOfRange(what, (index), m_Size);                                              \
    } while (0)
#else
#define ZELVA_DYNAMIC_ARRAY_CHECK(what, index) ((void)0)
#endif

template <typename T, size_t kAlign = alignof(T)> class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef size_t size_type;

    static constexpr size_t kNotOwnedBit = size_t(1) << (sizeof(size_t) * 8 - 1);

    dynamic_array() : m_Data(nullptr), m_Label(kMemDynamicArray), m_Size(0), m_Capacity(0) {}
    explicit dynamic_array(MemLabelId label) : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0) {}
    dynamic_array(size_t count, const T& value, MemLabelId label = kMemDynamicArray)
        : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0)
    {
        resize_initialized(count, value);
    }
    dynamic_array(std::initializer_list<T> values) : dynamic_array()
    {
        reserve(values.size());
        for (const T& value : values)
            push_back(value);
    }
    dynamic_array(const dynamic_array& other)
        : m_Data(nullptr), m_Label(other.m_Label), m_Size(0), m_Capacity(0)
    {
        assign(other.begin(), other.end());
    }
    dynamic_array(dynamic_array&& other) noexcept
        : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    ~dynamic_array() { deallocate(); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            deallocate();
            m_Data = other.m_Data;
            m_Label = other.m_Label;
            m_Size = other.m_Size;
            m_Capacity = other.m_Capacity;
            other.m_Data = nullptr;
            other.m_Size = 0;
            other.m_Capacity = 0;
        }
        return *this;
    }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t capacity() const { return m_Capacity & ~kNotOwnedBit; }
    bool owns_data() const { return (m_Capacity & kNotOwnedBit) == 0; }
    MemLabelId get_memory_label() const { return m_Label; }
    // Only meaningful while the array holds no owned storage.
    void set_memory_label(MemLabelId label) { m_Label = label; }

    T& operator[](size_t i)
    {
        ZELVA_DYNAMIC_ARRAY_CHECK("operator[]", i);
        return m_Data[i];
    }
    const T& operator[](size_t i) const
    {
        ZELVA_DYNAMIC_ARRAY_CHECK("operator[]", i);
        return m_Data[i];
    }
    // On an empty array these report index 0 (front) or the wrapped index size - 1 (back).
    T& front()
    {
        ZELVA_DYNAMIC_ARRAY_CHECK("front()", size_t(0));
        return m_Data[0];
    }
    T& back()
    {
        ZELVA_DYNAMIC_ARRAY_CHECK("back()", m_Size - 1);
        return m_Data[m_Size - 1];
    }
    const T& back() const
    {
        ZELVA_DYNAMIC_ARRAY_CHECK("back()", m_Size - 1);
        return m_Data[m_Size - 1];
    }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }

    // Grows to exactly the asked capacity (never shrinks); storage the array does not own
    // is copied into a block of its own.
    void reserve(size_t count)
    {
        if (!owns_data())
            reallocate(std::max(count, m_Size));
        else if (count > capacity())
            reallocate(count);
    }

    // As reserve, for a size that comes from outside: false, the array untouched, when the
    // memory cannot be had (or the size cannot be stored).
    bool try_reserve(size_t count)
    {
        if (owns_data() && count <= capacity())
            return true;
        count = std::max(count, m_Size);
        if (count > SIZE_MAX / sizeof(T))
            return false;
        T* fresh = static_cast<T*>(malloc_internal(
            count * sizeof(T), kAlign, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (fresh == nullptr)
            return false;
        adopt(fresh, count);
        return true;
    }

    void push_back(const T& value)
    {
        if (m_Size == capacity() || !owns_data())
        {
            T copy(value); // the value may live inside this array
            grow(m_Size + 1);
            new (m_Data + m_Size) T(std::move(copy));
        }
        else
            new (m_Data + m_Size) T(value);
        ++m_Size;
    }
    template <typename... Args> T& emplace_back(Args&&... args)
    {
        if (m_Size == capacity() || !owns_data())
            grow(m_Size + 1);
        new (m_Data + m_Size) T(std::forward<Args>(args)...);
        return m_Data[m_Size++];
    }
    void pop_back()
    {
        ZELVA_DYNAMIC_ARRAY_CHECK("pop_back()", m_Size - 1);
        --m_Size;
        m_Data[m_Size].~T();
    }

    // Resizes; new elements are value-initialised. Growing past the capacity at least doubles
    // it, as a push does, so that an array resized one element at a time copies each element
    // a bounded number of times; the first resize of an empty array takes exactly the size.
    void resize_initialized(size_t count, const T& value = T())
    {
        if (count > m_Size)
        {
            if (count > capacity() || !owns_data())
                grow(count);
            for (size_t i = m_Size; i < count; ++i)
                new (m_Data + i) T(value);
        }
        else
            destroy_range(count, m_Size);
        m_Size = count;
    }
    // Resizes; new elements of trivial types are left uninitialised. Grows as resize_initialized.
    void resize_uninitialized(size_t count)
    {
        if constexpr (std::is_trivially_default_constructible_v<T>)
        {
            if (count > capacity() || (!owns_data() && count > m_Size))
                grow(count);
            m_Size = count;
        }
        else
            resize_initialized(count);
    }
    void resize(size_t count) { resize_initialized(count); }

    void clear()
    {
        if (!owns_data())
        {
            m_Data = nullptr;
            m_Capacity = 0;
            m_Size = 0;
            return;
        }
        destroy_range(0, m_Size);
        m_Size = 0;
    }
    // Frees the storage as well.
    void clear_dealloc()
    {
        deallocate();
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    // Shrinks an owned capacity to exactly the size.
    void shrink_to_fit()
    {
        if (owns_data() && capacity() != m_Size)
            reallocate(m_Size);
    }

    iterator erase(iterator position) { return erase(position, position + 1); }
    iterator erase(iterator first, iterator last)
    {
        size_t index = static_cast<size_t>(first - m_Data);
        size_t count = static_cast<size_t>(last - first);
        if (count == 0)
            return first;
        if (!owns_data())
            reallocate(capacity());
        std::move(m_Data + index + count, m_Data + m_Size, m_Data + index);
        destroy_range(m_Size - count, m_Size);
        m_Size -= count;
        return m_Data + index;
    }

    template <typename It> void assign(It first, It last)
    {
        clear();
        size_t count = static_cast<size_t>(std::distance(first, last));
        reserve(count);
        for (; first != last; ++first)
            new (m_Data + m_Size++) T(*first);
    }

    // Makes the array a view of count elements at data that it neither owns nor frees.
    void assign_external(T* data, size_t count)
    {
        deallocate();
        m_Data = data;
        m_Size = count;
        m_Capacity = count | kNotOwnedBit;
    }

    void swap(dynamic_array& other) noexcept
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Label, other.m_Label);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
    }

private:
    void grow(size_t needed)
    {
        size_t doubled = capacity() * 2;
        reallocate(std::max(needed, std::max<size_t>(doubled, 1)));
    }
    void destroy_range(size_t first, size_t last)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (size_t i = first; i < last; ++i)
                m_Data[i].~T();
    }
    void reallocate(size_t newCapacity)
    {
        T* fresh = nullptr;
        if (newCapacity > 0)
            fresh = static_cast<T*>(malloc_internal(newCapacity * sizeof(T), kAlign, m_Label,
                                                    kAllocateOptionNone, __FILE__, __LINE__));
        adopt(fresh, newCapacity);
    }
    // Moves the elements into `fresh` (room for newCapacity) and frees the old storage.
    void adopt(T* fresh, size_t newCapacity)
    {
        size_t keep = std::min(m_Size, newCapacity);
        if (m_Data != nullptr && keep > 0)
        {
            if constexpr (std::is_trivially_copyable_v<T>)
                std::memcpy(static_cast<void*>(fresh), m_Data, keep * sizeof(T));
            else
                for (size_t i = 0; i < keep; ++i)
                    new (fresh + i) T(owns_data() ? std::move(m_Data[i]) : m_Data[i]);
        }
        if (owns_data())
        {
            destroy_range(0, m_Size);
            if (m_Data != nullptr)
                free_alloc_internal(m_Data, m_Label);
        }
        m_Data = fresh;
        m_Size = keep;
        m_Capacity = newCapacity;
    }
    void deallocate()
    {
        if (owns_data() && m_Data != nullptr)
        {
            destroy_range(0, m_Size);
            free_alloc_internal(m_Data, m_Label);
        }
    }

    T* m_Data;
    MemLabelId m_Label;
    size_t m_Size;
    size_t m_Capacity;
};

#undef ZELVA_DYNAMIC_ARRAY_CHECK
