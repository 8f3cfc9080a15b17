#pragma once
// Writes serialized files (and data folders of them) for tests and tooling: the header,
// the metadata of format versions 8, 13, 14 and 15 (and headers of the rejected versions 1
// and 16), in either byte order. Object bytes come from the engine's own StreamedBinaryWrite
// and type trees from its type-tree builder; references are written as the file-local
// (m_FileID, m_PathID) pairs the objects' transfers produce.

#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Object;

namespace sfwriter
{
struct WriterType
{
    int32_t typeID = 0;
    Hash128 scriptID;
    Hash128 typeHash;
    // Written when the file has type trees; a type without a tree gets a root-only tree.
    TypeTree tree;
};

struct WriterObject
{
    int64_t localID = 0;
    int32_t typeID = 0;
    int16_t classID = 0;
    int16_t scriptTypeIndex = -1;
    uint8_t stripped = 0;
    std::vector<uint8_t> data;
    // Stored values that differ from the real ones (-1: the real value), for malformed files.
    int64_t byteStartOverride = -1;
    int64_t byteSizeOverride = -1;
};

struct WriterDescription
{
    uint32_t version = 15;
    bool bigEndian = false;
    std::string engineVersion = GetBuildEngineVersion();
    int32_t targetPlatform = 5;
    bool typeTreesEnabled = true;
    std::vector<WriterType> types;
    // Written in the given order (the reader expects ascending local IDs).
    std::vector<WriterObject> objects;
    std::vector<LocalSerializedObjectIdentifier> scriptTypes;
    std::vector<FileIdentifier> externals;
    // Versions 9 and later: object data starts at a multiple of this.
    uint32_t dataAlignment = 16;
    // Each object's bytes start at a multiple of this.
    uint32_t objectAlignment = 8;
};

// Where the parts of a written file lie (for tests that corrupt one of them).
struct WrittenLayout
{
    uint32_t metadataStart = 0;
    uint32_t metadataSize = 0;
    uint32_t dataOffset = 0;
    std::vector<uint32_t> objectStarts; // absolute, in the file
};

// Little- or big-endian metadata bytes.
class ByteSink
{
public:
    explicit ByteSink(bool bigEndian) : m_BigEndian(bigEndian) {}
    template <typename T> void Put(T value)
    {
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        if (m_BigEndian)
            for (size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + sizeof(T));
    }
    void PutText(const std::string& text)
    {
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        m_Bytes.push_back(0);
    }
    void PutBytes(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), p, p + size);
    }
    void PutHash(const uint32_t words[4])
    {
        for (int i = 0; i < 4; ++i)
            Put(words[i]);
    }
    // Pads with zeros to a multiple of the alignment counted from the first byte.
    void AlignTo(size_t alignment)
    {
        while (m_Bytes.size() % alignment != 0)
            m_Bytes.push_back(0);
    }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }
    bool IsBigEndian() const { return m_BigEndian; }

private:
    bool m_BigEndian;
    std::vector<uint8_t> m_Bytes;
};

// The stored form of a type tree for a format version: flat records for 10 and 12 and
// later, nested records for the others.
void WriteTypeTree(ByteSink& sink, const TypeTree& tree, uint32_t version);

// The whole file.
std::vector<uint8_t> WriteSerializedFile(const WriterDescription& description,
                                         WrittenLayout* layout = nullptr);
bool WriteSerializedFileToPath(const std::string& path, const WriterDescription& description);
// A data folder: each (name, file bytes) pair becomes a file below the folder (created).
bool WriteDataFolder(const std::string& folder,
                     const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);

// An object's streamed bytes in the chosen byte order (its transfer under the given flags).
std::vector<uint8_t> WriteObjectBytes(Object& object, bool bigEndian, uint32_t flags = 0);
// An object's type tree from the engine's type-tree builder.
TypeTree BuildObjectTypeTree(Object& object, uint32_t flags = 0);
// A little-endian file holding the one object under the local ID, with its class's type tree.
WriterDescription DescribeSingleObject(Object& object, int64_t localID);

// Where the file being written keeps each referenced object: instance ID (of an object in
// memory) -> (local file index: 0 this file, n the n-th external reference; local ID).
typedef std::map<int32_t, LocalSerializedObjectIdentifier> ReferenceTable;
// An object's streamed bytes with every reference written as its file-local pair from the
// table (an ID missing from it is written as (0, 0)). The writer's own name space stands in
// for the persistent manager while the object transfers; the player never writes files.
std::vector<uint8_t> WriteObjectBytesWithReferences(Object& object, bool bigEndian,
                                                    const ReferenceTable& references);

// The same for any transferable value (plain structs in tests).
template <typename T> std::vector<uint8_t> WriteValueBytes(T& value, bool bigEndian)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cacher(bytes);
    if (bigEndian)
    {
        StreamedBinaryWrite<true> writer;
        writer.Init(0).StartWriting(cacher);
        writer.Transfer(value, "Base");
        writer.GetCachedWriter().FinishWriting();
    }
    else
    {
        StreamedBinaryWrite<false> writer;
        writer.Init(0).StartWriting(cacher);
        writer.Transfer(value, "Base");
        writer.GetCachedWriter().FinishWriting();
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
template <typename T> TypeTree BuildValueTypeTree(T& value, uint32_t flags = 0)
{
    TypeTree tree;
    ProxyTransfer proxy(tree, flags, &value, sizeof(T));
    proxy.Transfer(value, "Base");
    return tree;
}
} // namespace sfwriter
