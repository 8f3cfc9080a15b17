#pragma once
// How each type transfers: basic values through TransferBasicData, strings and containers
// through TransferArray (count, then elements), pairs as first then second, and every
// other type through its own templated Transfer member. Shared by every back end, so the
// visit order (the file format) is written once.

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Engine types: their own Transfer and type name.
template <typename T> struct SerializeTraits
{
    typedef T value_type;
    static const char* GetTypeString() { return T::GetTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    // The fewest bytes one value can occupy in streamed data (at least 1).
    static constexpr size_t kMinimumSerializedSize = 1;
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

#define ZELVA_BASIC_SERIALIZE_TRAITS(TYPE, NAME)                                                             \
    template <> struct SerializeTraits<TYPE>                                                                 \
    {                                                                                                        \
        typedef TYPE value_type;                                                                             \
        static const char* GetTypeString() { return NAME; }                                                  \
        static constexpr bool IsBasicType() { return true; }                                                 \
        static constexpr size_t kMinimumSerializedSize = sizeof(TYPE);                                       \
        template <class TransferFunction> static void Transfer(TYPE& data, TransferFunction& transfer)       \
        {                                                                                                    \
            transfer.TransferBasicData(data);                                                                \
        }                                                                                                    \
    };

ZELVA_BASIC_SERIALIZE_TRAITS(bool, "bool")
ZELVA_BASIC_SERIALIZE_TRAITS(char, "char")
ZELVA_BASIC_SERIALIZE_TRAITS(int8_t, "SInt8")
ZELVA_BASIC_SERIALIZE_TRAITS(uint8_t, "UInt8")
ZELVA_BASIC_SERIALIZE_TRAITS(int16_t, "SInt16")
ZELVA_BASIC_SERIALIZE_TRAITS(uint16_t, "UInt16")
ZELVA_BASIC_SERIALIZE_TRAITS(int32_t, "int")
ZELVA_BASIC_SERIALIZE_TRAITS(uint32_t, "unsigned int")
ZELVA_BASIC_SERIALIZE_TRAITS(int64_t, "SInt64")
ZELVA_BASIC_SERIALIZE_TRAITS(uint64_t, "UInt64")
ZELVA_BASIC_SERIALIZE_TRAITS(float, "float")
ZELVA_BASIC_SERIALIZE_TRAITS(double, "double")
#undef ZELVA_BASIC_SERIALIZE_TRAITS

// Containers a back end's TransferArray understands: element type, resizing, contiguous
// storage.
template <typename Container> struct ContainerTraits;

// A container read again into an object of the same shape keeps its size: the library's
// out-of-line resize is then not called.
template <> struct ContainerTraits<std::string>
{
    typedef char value_type;
    static void Resize(std::string& container, size_t count, MemLabelId)
    {
        if (container.size() != count)
            container.resize(count);
    }
    static char* Data(std::string& container) { return container.data(); }
};
template <typename T, typename A> struct ContainerTraits<std::vector<T, A>>
{
    typedef T value_type;
    static void Resize(std::vector<T, A>& container, size_t count, MemLabelId)
    {
        if (container.size() != count)
            container.resize(count);
    }
    static T* Data(std::vector<T, A>& container) { return container.data(); }
};
template <typename T, size_t kAlign> struct ContainerTraits<dynamic_array<T, kAlign>>
{
    typedef T value_type;
    // An array that owns no memory yet allocates under the back end's label.
    static void Resize(dynamic_array<T, kAlign>& container, size_t count, MemLabelId label)
    {
        if (container.owns_data() && container.capacity() == 0)
            container.set_memory_label(label);
        container.resize_initialized(count);
    }
    static T* Data(dynamic_array<T, kAlign>& container) { return container.data(); }
};

// True for element types read with one bulk copy in native order: plain 1- or 4-byte values.
template <typename T> constexpr bool IsBulkTransferElement()
{
    return SerializeTraits<T>::IsBasicType() && (sizeof(T) == 1 || sizeof(T) == 4) &&
           !std::is_same_v<T, bool>;
}

template <> struct SerializeTraits<std::string>
{
    typedef char value_type;
    static const char* GetTypeString() { return "string"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 4;
    template <class TransferFunction> static void Transfer(std::string& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data, 1u);
        transfer.Align();
    }
};

// Sequence containers: the count and the elements; 1-byte elements are followed by Align.
template <typename Container> struct SerializeTraitsForSequence
{
    typedef typename ContainerTraits<Container>::value_type value_type;
    static const char* GetTypeString() { return "vector"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 4;
    template <class TransferFunction> static void Transfer(Container& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data, 0u);
        if constexpr (SerializeTraits<value_type>::IsBasicType() && sizeof(value_type) == 1)
            transfer.Align();
    }
};
template <typename T, typename A>
struct SerializeTraits<std::vector<T, A>> : SerializeTraitsForSequence<std::vector<T, A>>
{
};
template <typename T, size_t kAlign>
struct SerializeTraits<dynamic_array<T, kAlign>> : SerializeTraitsForSequence<dynamic_array<T, kAlign>>
{
};

template <typename First, typename Second> struct SerializeTraits<std::pair<First, Second>>
{
    typedef std::pair<First, Second> value_type;
    static const char* GetTypeString() { return "pair"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize =
        SerializeTraits<First>::kMinimumSerializedSize + SerializeTraits<Second>::kMinimumSerializedSize;
    template <class TransferFunction> static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};
