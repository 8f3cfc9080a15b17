#pragma once
// Tests: an object's fields written to memory and read back through the engine's streams.
// WriteStreamed writes through StreamedBinaryWrite into a byte array; ReadStreamed reads them
// back through StreamedBinaryRead, ReadSafeBinary through SafeBinaryRead with a stored type
// tree. An engine object (a class with VirtualRedirectTransfer) is walked through its real
// class; any other value is transferred as the root field ("Base" unless the tolerant reader
// is given another name).
//
// Callers may rely on: the bytes are the whole of what was written, from position 0; a read
// covers [0, size) of the data and always ends the reader (End range-checks the final
// position, as the loaders do), reporting where it ended and whether any read fell outside
// the data before that. The flags go to the transfer's Init unchanged; user data (a blob
// allocator, say) is set on the transfer before the walk when given. The streamed layouts
// store no names, so only the tolerant reader takes a root name. No gtest assertion is made
// here: the caller asserts on what is returned. Main thread, like the streams.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace streamtest
{
// The object's own fields through the transfer.
template <typename Transfer, typename T>
void TransferRoot(Transfer& transfer, T& object, const char* rootName = "Base")
{
    if constexpr (requires { object.VirtualRedirectTransfer(transfer); })
        object.VirtualRedirectTransfer(transfer);
    else
        transfer.Transfer(object, rootName);
}

// Writes the object into bytes; answers whether the writer finished (FinishWriting).
template <bool kSwap = false, typename T>
bool WriteStreamed(T& object, dynamic_array<uint8_t>& bytes, uint32_t flags = 0, void* userData = nullptr)
{
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(flags).StartWriting(cacher);
    if (userData != nullptr)
        writer.SetUserData(userData);
    TransferRoot(writer, object);
    return writer.GetCachedWriter().FinishWriting();
}

struct ReadResult
{
    size_t end;       // the reader's position when it ended
    bool outOfBounds; // some read before the end fell outside the data
};

// Reads the object from data[0, size).
template <bool kSwap = false, typename T>
ReadResult ReadStreamed(T& object, const uint8_t* data, size_t size, uint32_t flags = 0,
                        void* userData = nullptr)
{
    MemoryCacheReader cacher(data, size);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(flags).StartReading(cacher, 0, size);
    if (userData != nullptr)
        reader.SetUserData(userData);
    TransferRoot(reader, object);
    const bool outOfBounds = reader.GetCachedReader().IsOutOfBounds();
    return {reader.GetCachedReader().End(), outOfBounds};
}
// The same over a byte container (dynamic_array or std::vector).
template <bool kSwap = false, typename T, typename Bytes>
ReadResult ReadStreamed(T& object, const Bytes& bytes, uint32_t flags = 0,
                        void* userData = nullptr) requires(!std::is_pointer_v<Bytes>)
{
    return ReadStreamed<kSwap>(object, bytes.data(), bytes.size(), flags, userData);
}

// Reads the object from the bytes as the stored tree describes them; a value that is not an
// engine object is looked up under rootName.
template <typename T, typename Bytes>
ReadResult ReadSafeBinary(T& object, const TypeTreeIterator& storedRoot, const Bytes& bytes,
                          uint32_t flags = 0, void* userData = nullptr, const char* rootName = "Base")
{
    MemoryCacheReader cacher(bytes.data(), bytes.size());
    SafeBinaryRead reader;
    reader.Init(storedRoot, 0, bytes.size(), flags).StartReading(cacher, 0, bytes.size());
    if (userData != nullptr)
        reader.SetUserData(userData);
    TransferRoot(reader, object, rootName);
    const bool outOfBounds = reader.GetCachedReader().IsOutOfBounds();
    return {reader.GetCachedReader().End(), outOfBounds};
}
} // namespace streamtest
