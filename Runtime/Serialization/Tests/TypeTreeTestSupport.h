#pragma once
// Helpers of the type-tree and safe-reading tests: a log recorder and a writer of stored
// type-tree records.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace typetreetest
{
// Every message logged since the newest recorder was made (the list is the process-wide one).
class LogRecorder
{
public:
    LogRecorder() { Messages().clear(); }
    const std::vector<std::string>& Get() const { return Messages(); }
    size_t Count(const std::string& text) const
    {
        size_t n = 0;
        for (const std::string& m : Messages())
            n += m == text ? 1 : 0;
        return n;
    }

private:
    static std::vector<std::string>& Messages() { return logcapture::Lines(); }
};

// The type tree of an object, with byte offsets inside it.
template <typename T> TypeTree BuildTree(T& object, uint32_t flags = 0)
{
    TypeTree tree;
    ProxyTransfer proxy(tree, flags, &object, sizeof(T));
    proxy.Transfer(object, "Base");
    return tree;
}

// The streamed bytes of an object, native or byte-swapped.
template <bool kSwap = false, typename T> std::vector<uint8_t> WriteStreamed(T& object)
{
    dynamic_array<uint8_t> bytes;
    streamtest::WriteStreamed<kSwap>(object, bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Reads an object through the stored tree from bytes; answers whether the reader stayed in
// bounds.
template <typename T>
bool SafeRead(const TypeTree& tree, const std::vector<uint8_t>& bytes, T& object, uint32_t flags = 0,
              const AllowNameConversions* names = nullptr, const char* rootName = "Base")
{
    MemoryCacheReader cacher(bytes.data(), bytes.size());
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), flags).StartReading(cacher, 0, bytes.size());
    reader.SetAllowNameConversions(names);
    reader.Transfer(object, rootName);
    const bool inBounds = !reader.GetCachedReader().IsOutOfBounds();
    reader.GetCachedReader().End();
    return inBounds;
}

// Little- or big-endian bytes of stored metadata.
class ByteWriter
{
public:
    explicit ByteWriter(bool bigEndian = false) : m_BigEndian(bigEndian) {}

    template <typename T> void Put(T value)
    {
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        if (m_BigEndian)
            for (size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + sizeof(T));
    }
    void PutText(const char* text) { m_Bytes.insert(m_Bytes.end(), text, text + std::strlen(text) + 1); }
    void PutBytes(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), p, p + size);
    }
    void AlignTo4()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
    }

    // One record of the nested layout, before its children's records.
    void PutNestedRecord(int formatVersion, const char* type, const char* name, int32_t byteSize,
                         int32_t index, int32_t isArray, int32_t version, uint32_t metaFlags,
                         int32_t childCount)
    {
        PutText(type);
        PutText(name);
        Put<int32_t>(byteSize);
        if (formatVersion == 2)
            Put<int32_t>(0x7777);
        if (formatVersion != 3)
            Put<int32_t>(index);
        Put<int32_t>(isArray);
        Put<int32_t>(version);
        if (formatVersion != 3)
            Put<uint32_t>(metaFlags);
        Put<int32_t>(childCount);
    }

    std::vector<uint8_t>& Bytes() { return m_Bytes; }
    const uint8_t* Begin() const { return m_Bytes.data(); }
    const uint8_t* End() const { return m_Bytes.data() + m_Bytes.size(); }

private:
    bool m_BigEndian;
    std::vector<uint8_t> m_Bytes;
};
} // namespace typetreetest
