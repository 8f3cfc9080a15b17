/*
 * Turns an object's fields into a flat run of bytes by passing each value, together with this
 * writer, to its SerializeTraits. Init comes first, since it sets the flags and hands out the
 * CachedWriter that all later output goes through. Fields have to be transferred in the order in
 * which the reader takes them, as nothing in the stream tells one from the next.
 */
#pragma once
// Writes an object's fields as streamed binary data through a CachedWriter, in native
// (little-endian) order or byte-swapped. The layout is the one StreamedBinaryRead reads.

#include "Runtime/Foundation/Utilities/SwapEndianBytes.h"
#include "Runtime/Serialization/CachedWriter.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

template <bool kSwap> class StreamedBinaryWrite : public TransferBase
{
public:
    // Stores flags and build target; the caller starts the returned writer on a cacher.
    CachedWriter& Init(uint32_t flags, BuildTargetSelection target = BuildTargetSelection())
    {
        m_Flags = flags;
        m_Target = target;
        return m_Cache;
    }
    // Continues from a copy of another writer's cache state.
    CachedWriter& Init(const CachedWriter& other, uint32_t flags, BuildTargetSelection target,
                       const BuildUsageTag&, const GlobalBuildData&)
    {
        m_Cache = other;
        m_Flags = flags;
        m_Target = target;
        return m_Cache;
    }
    CachedWriter& GetCachedWriter() { return m_Cache; }

    bool IsWriting() const { return true; }
    bool IsWritingPPtr() const { return true; }
    bool ConvertEndianess() const { return kSwap; }
    BuildTargetSelection GetBuildingTarget() const { return m_Target; }

    // The name and the flags are dropped here, so renaming a field leaves the written bytes
    // unchanged.
    template <typename T> void Transfer(T& data, const char*, uint32_t = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <typename T>
    void TransferWithTypeString(T& data, const char*, const char*, uint32_t = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }

    template <typename T> void TransferBasicData(T& data)
    {
        // The swap works on a copy because data is the live object and has to keep its value:
        // 0x01020304 goes out as the bytes 01 02 03 04.
        if constexpr (kSwap)
        {
            T swapped = data;
            SwapEndianBytes(swapped);
            m_Cache.Write(swapped);
        }
        else
            m_Cache.Write(data);
    }

    template <typename Container> void TransferArray(Container& data, uint32_t = kNoTransferFlags)
    {
        typedef typename ContainerTraits<Container>::value_type Element;
        int32_t count = static_cast<int32_t>(data.size());
        TransferBasicData(count);
        // An empty container is its count alone, four zero bytes.
        if (count == 0)
            return;
        Element* elements = ContainerTraits<Container>::Data(data);
        // One block write fits only unswapped elements; with kSwap each element has to go through
        // its own Transfer to be reversed.
        if constexpr (IsBulkTransferElement<Element>() && !kSwap)
            m_Cache.Write(elements, static_cast<size_t>(count) * sizeof(Element));
        else
            for (int32_t i = 0; i < count; ++i)
                SerializeTraits<Element>::Transfer(elements[i], *this);
    }

    void TransferTypeless(uint32_t* byteSize, const char*, uint32_t = kNoTransferFlags)
    {
        // The reader checks this count against the bytes left, so it has to equal the byteSize
        // given to TransferTypelessData.
        TransferBasicData(*byteSize);
    }
    // Raw bytes, never swapped; then Align.
    void TransferTypelessData(uint32_t byteSize, const void* data, uint32_t = kNoTransferFlags)
    {
        m_Cache.Write(data, byteSize);
        m_Cache.Align();
    }

    void Align() { m_Cache.Align(); }

private:
    CachedWriter m_Cache;
    BuildTargetSelection m_Target;
};
