#pragma once
// Reads an object's fields from streamed binary data through a CachedReader: no names, no
// tags, each value at its own width, positions absolute in the cacher's data. The swapping
// variant reads big-endian data and reverses every 2-, 4- and 8-byte value.
//
// Counts read from the data are checked against what remains of the reader's range before
// a container is resized: a count that cannot fit is reported like an out-of-range read
// and the container is left empty.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Utilities/SwapEndianBytes.h"
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/ResourceImageArray.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <type_traits>
#include <string>

template <bool kSwap> class StreamedBinaryRead : public TransferBase
{
public:
    // Sets the flags; the caller starts the returned reader on a cacher.
    CachedReader& Init(uint32_t flags)
    {
        m_Flags = flags;
        return m_Cache;
    }
    CachedReader& GetCachedReader() { return m_Cache; }

    bool IsReading() const { return true; }
    bool IsReadingPPtr() const { return true; }
    bool ConvertEndianess() const { return kSwap; }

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
        if constexpr (std::is_same_v<T, bool>)
        {
            // A stored flag is one byte; any byte but 0 reads as true (loading another value
            // straight into a bool is undefined).
            data = m_Cache.ReadValue<uint8_t>() != 0;
        }
        else
        {
            m_Cache.Read(data);
            if constexpr (kSwap)
                SwapEndianBytes(data);
        }
    }

    // The count, then the elements (or, with a resource image armed, count and offset).
    // Forced inline: most arrays of a record are a few values, whose read is then as long as
    // the call would be; the rare paths are calls of their own.
    template <typename Container>
    __attribute__((always_inline)) void TransferArray(Container& data, uint32_t = kNoTransferFlags);

    // The byte count of a raw block; a count larger than the data left reads as 0.
    void TransferTypeless(uint32_t* byteSize, const char*, uint32_t = kNoTransferFlags)
    {
        uint32_t size = 0;
        TransferBasicData(size);
        if (size > m_Cache.GetRemainingSize())
        {
            m_Cache.ReportOutOfBounds();
            size = 0;
        }
        *byteSize = size;
    }
    // Copies the raw bytes (never swapped), or skips them without a destination; then Align.
    void TransferTypelessData(uint32_t byteSize, void* data, uint32_t = kNoTransferFlags)
    {
        if (data != nullptr)
            m_Cache.Read(data, byteSize);
        else
            m_Cache.Skip(byteSize);
        m_Cache.Align();
    }

    void ReadDirect(void* data, size_t size) { m_Cache.Read(data, size); }
    void Align() { m_Cache.Align(); }
    void EnableResourceImage(int kind)
    {
        m_Cache.SetActiveResourceImage(static_cast<ResourceImageGroupKind>(kind));
    }

private:
    template <typename Container> void TransferResourceImageArray(Container& data, int32_t count);

    CachedReader m_Cache;
};

template <bool kSwap>
template <typename Container>
inline void StreamedBinaryRead<kSwap>::TransferArray(Container& data, uint32_t)
{
    typedef typename ContainerTraits<Container>::value_type Element;
    int32_t count = m_Cache.ReadValue<int32_t>();
    if constexpr (kSwap)
        SwapEndianBytes(count);

    if (m_Cache.GetActiveResourceImage() != nullptr)
    {
        TransferResourceImageArray(data, count);
        return;
    }

    // Each element takes at least its smallest serialized size: a count that needs more
    // bytes than remain is corrupt, and nothing is allocated for it.
    const size_t minimum = SerializeTraits<Element>::kMinimumSerializedSize;
    if (count < 0 || static_cast<uint64_t>(count) > m_Cache.GetRemainingSize() / minimum)
    {
        m_Cache.ReportOutOfBounds();
        ContainerTraits<Container>::Resize(data, 0, m_MemLabel);
        return;
    }

    ContainerTraits<Container>::Resize(data, static_cast<size_t>(count), m_MemLabel);
    if (count == 0)
        return;
    Element* elements = ContainerTraits<Container>::Data(data);
    if constexpr (IsBulkTransferElement<Element>() && !kSwap)
    {
        m_Cache.Read(elements, static_cast<size_t>(count) * sizeof(Element));
    }
    else
    {
        for (int32_t i = 0; i < count; ++i)
            SerializeTraits<Element>::Transfer(elements[i], *this);
    }
}

template <bool kSwap>
template <typename Container>
void StreamedBinaryRead<kSwap>::TransferResourceImageArray(Container& data, int32_t count)
{
    int32_t offset = 0;
    TransferBasicData(offset);
    ResourceImage* image = m_Cache.GetActiveResourceImage();
    m_Cache.ClearActiveResourceImage();
    AssignResourceImageArray(data, image, count, offset, m_Cache.GetCacher()->GetSourceName());
}
