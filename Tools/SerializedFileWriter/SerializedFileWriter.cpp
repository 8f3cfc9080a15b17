#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <cstdio>
#include <filesystem>

namespace sfwriter
{
namespace
{
void PutBigEndian32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    bytes[at] = uint8_t(value >> 24);
    bytes[at + 1] = uint8_t(value >> 16);
    bytes[at + 2] = uint8_t(value >> 8);
    bytes[at + 3] = uint8_t(value);
}

void WriteNestedNode(ByteSink& sink, TypeTreeIterator it, uint32_t version)
{
    const TypeTreeNode& node = it.GetNode();
    sink.PutText(it.Type());
    sink.PutText(it.Name());
    sink.Put<int32_t>(node.m_ByteSize);
    if (version == 2)
        sink.Put<int32_t>(0);
    if (version != 3)
        sink.Put<int32_t>(node.m_Index);
    sink.Put<int32_t>(node.m_IsArray);
    sink.Put<int32_t>(node.m_Version);
    if (version != 3)
        sink.Put<uint32_t>(node.m_MetaFlag);
    int32_t children = 0;
    for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
        ++children;
    sink.Put<int32_t>(children);
    for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
        WriteNestedNode(sink, child, version);
}

// Metadata offsets of the object table's 64-bit IDs are aligned from the metadata start;
// the sink holds exactly the metadata, so its own alignment is that one.
void PutLocalID(ByteSink& sink, int64_t localID, uint32_t version)
{
    if (version >= 14)
    {
        sink.AlignTo(4);
        sink.Put<int64_t>(localID);
    }
    else
        sink.Put<int32_t>(static_cast<int32_t>(localID));
}
} // namespace

void WriteTypeTree(ByteSink& sink, const TypeTree& tree, uint32_t version)
{
    if (version == 10 || version >= 12)
    {
        const TypeTree::Nodes& nodes = tree.GetNodes();
        const TypeTree::StringBuffer& strings = tree.GetStringBuffer();
        sink.Put<uint32_t>(static_cast<uint32_t>(nodes.size()));
        sink.Put<uint32_t>(static_cast<uint32_t>(strings.size()));
        for (const TypeTreeNode& node : nodes)
        {
            sink.Put<int16_t>(node.m_Version);
            sink.Put<uint8_t>(node.m_Level);
            sink.Put<uint8_t>(node.m_IsArray);
            sink.Put<uint32_t>(node.m_TypeStrOffset);
            sink.Put<uint32_t>(node.m_NameStrOffset);
            sink.Put<int32_t>(node.m_ByteSize);
            sink.Put<int32_t>(node.m_Index);
            sink.Put<uint32_t>(node.m_MetaFlag);
        }
        sink.PutBytes(strings.data(), strings.size());
        return;
    }
    WriteNestedNode(sink, tree.Root(), version);
}

std::vector<uint8_t> WriteSerializedFile(const WriterDescription& d, WrittenLayout* layout)
{
    const uint32_t version = d.version;
    ByteSink meta(d.bigEndian);
    if (version >= 7)
        meta.PutText(d.engineVersion);
    if (version >= 8)
        meta.Put<int32_t>(d.targetPlatform);

    if (version >= 13)
    {
        meta.Put<uint8_t>(d.typeTreesEnabled ? 1 : 0);
        meta.Put<int32_t>(static_cast<int32_t>(d.types.size()));
        for (const WriterType& type : d.types)
        {
            meta.Put<int32_t>(type.typeID);
            if (type.typeID < 0)
                meta.PutHash(type.scriptID.u32);
            meta.PutHash(type.typeHash.u32);
            if (d.typeTreesEnabled)
                WriteTypeTree(meta, type.tree, version);
        }
    }
    else
    {
        // Older versions always carry the trees; no types means no trees.
        meta.Put<int32_t>(d.typeTreesEnabled ? static_cast<int32_t>(d.types.size()) : 0);
        if (d.typeTreesEnabled)
            for (const WriterType& type : d.types)
            {
                meta.Put<int32_t>(type.typeID);
                WriteTypeTree(meta, type.tree, version);
            }
    }
    if (version >= 7 && version <= 13)
        meta.Put<int32_t>(0);

    // Object placement: after the header and metadata (9 and later) or after the header
    // (8 and earlier, where offsets count from the file start).
    std::vector<uint32_t> relativeStarts;
    uint32_t cursor = 0;
    for (const WriterObject& object : d.objects)
    {
        cursor = (cursor + d.objectAlignment - 1) / d.objectAlignment * d.objectAlignment;
        relativeStarts.push_back(cursor);
        cursor += static_cast<uint32_t>(object.data.size());
    }
    const uint32_t dataLength = cursor;
    const uint32_t oldDataBase = kSerializedFileHeaderSize; // versions 8 and earlier

    meta.Put<int32_t>(static_cast<int32_t>(d.objects.size()));
    for (size_t i = 0; i < d.objects.size(); ++i)
    {
        const WriterObject& object = d.objects[i];
        PutLocalID(meta, object.localID, version);
        uint32_t start = version >= 9 ? relativeStarts[i] : oldDataBase + relativeStarts[i];
        if (object.byteStartOverride >= 0)
            start = static_cast<uint32_t>(object.byteStartOverride);
        meta.Put<uint32_t>(start);
        meta.Put<uint32_t>(object.byteSizeOverride >= 0 ? static_cast<uint32_t>(object.byteSizeOverride)
                                                        : static_cast<uint32_t>(object.data.size()));
        meta.Put<int32_t>(object.typeID);
        meta.Put<int16_t>(object.classID);
        if (version <= 10)
            meta.Put<int16_t>(0);
        else
            meta.Put<int16_t>(object.scriptTypeIndex);
        if (version >= 15)
            meta.Put<uint8_t>(object.stripped);
    }
    if (version >= 11)
    {
        meta.Put<int32_t>(static_cast<int32_t>(d.scriptTypes.size()));
        for (const LocalSerializedObjectIdentifier& script : d.scriptTypes)
        {
            meta.Put<int32_t>(script.localSerializedFileIndex);
            PutLocalID(meta, script.localIdentifierInFile, version);
        }
    }
    meta.Put<int32_t>(static_cast<int32_t>(d.externals.size()));
    for (const FileIdentifier& external : d.externals)
    {
        if (version >= 6)
            meta.PutText("");
        if (version >= 5)
        {
            meta.PutHash(external.guid.data);
            meta.Put<int32_t>(external.type);
        }
        meta.PutText(external.pathName);
    }
    if (version >= 5)
        meta.PutText("");

    std::vector<uint8_t> file(kSerializedFileHeaderSize, 0);
    WrittenLayout written;
    const std::vector<uint8_t>& metadata = meta.Bytes();
    if (version >= 9)
    {
        file.insert(file.end(), metadata.begin(), metadata.end());
        while (file.size() % d.dataAlignment != 0)
            file.push_back(0);
        const uint32_t dataOffset = static_cast<uint32_t>(file.size());
        file.resize(size_t(dataOffset) + dataLength, 0);
        for (size_t i = 0; i < d.objects.size(); ++i)
        {
            std::copy(d.objects[i].data.begin(), d.objects[i].data.end(),
                      file.begin() + dataOffset + relativeStarts[i]);
            written.objectStarts.push_back(dataOffset + relativeStarts[i]);
        }
        PutBigEndian32(file, 0, static_cast<uint32_t>(metadata.size()));
        PutBigEndian32(file, 4, static_cast<uint32_t>(file.size()));
        PutBigEndian32(file, 8, version);
        PutBigEndian32(file, 12, dataOffset);
        file[16] = d.bigEndian ? 1 : 0;
        written.metadataStart = kSerializedFileHeaderSize;
        written.metadataSize = static_cast<uint32_t>(metadata.size());
        written.dataOffset = dataOffset;
    }
    else
    {
        file.resize(size_t(oldDataBase) + dataLength, 0);
        for (size_t i = 0; i < d.objects.size(); ++i)
        {
            std::copy(d.objects[i].data.begin(), d.objects[i].data.end(),
                      file.begin() + oldDataBase + relativeStarts[i]);
            written.objectStarts.push_back(oldDataBase + relativeStarts[i]);
        }
        file.push_back(d.bigEndian ? 1 : 0);
        written.metadataStart = static_cast<uint32_t>(file.size());
        file.insert(file.end(), metadata.begin(), metadata.end());
        PutBigEndian32(file, 0, static_cast<uint32_t>(metadata.size() + 1));
        PutBigEndian32(file, 4, static_cast<uint32_t>(file.size()));
        PutBigEndian32(file, 8, version);
        PutBigEndian32(file, 12, 0);
        written.metadataSize = static_cast<uint32_t>(metadata.size());
        written.dataOffset = 0;
    }
    if (layout != nullptr)
        *layout = written;
    return file;
}

bool WriteSerializedFileToPath(const std::string& path, const WriterDescription& description)
{
    const std::vector<uint8_t> bytes = WriteSerializedFile(description);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

bool WriteDataFolder(const std::string& folder,
                     const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return false;
    for (const auto& entry : files)
    {
        const std::filesystem::path path = std::filesystem::path(folder) / entry.first;
        std::filesystem::create_directories(path.parent_path(), error);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            return false;
        const bool ok = std::fwrite(entry.second.data(), 1, entry.second.size(), file) == entry.second.size();
        if (std::fclose(file) != 0 || !ok)
            return false;
    }
    return true;
}

std::vector<uint8_t> WriteObjectBytes(Object& object, bool bigEndian, uint32_t flags)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cacher(bytes);
    if (bigEndian)
    {
        StreamedBinaryWrite<true> writer;
        writer.Init(flags).StartWriting(cacher);
        object.VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().FinishWriting();
    }
    else
    {
        StreamedBinaryWrite<false> writer;
        writer.Init(flags).StartWriting(cacher);
        object.VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().FinishWriting();
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

namespace
{
// Answers the reference conversions of the writing side from a table.
class ReferenceNameSpace : public PersistentManager
{
public:
    void InstanceIDToLocalSerializedObjectIdentifier(int32_t instanceID,
                                                     LocalSerializedObjectIdentifier& identifier) override
    {
        identifier = LocalSerializedObjectIdentifier();
        if (m_Table == nullptr)
            return;
        auto found = m_Table->find(instanceID);
        if (found != m_Table->end())
            identifier = found->second;
    }
    const ReferenceTable* m_Table = nullptr;
};

ReferenceNameSpace& GetReferenceNameSpace()
{
    // Made once and kept: a manager's destructor clears the reader's converter table, which
    // the manager that is installed for reading still needs. Construction publishes it, so
    // the previous manager goes back at once.
    static ReferenceNameSpace* space = []
    {
        PersistentManager* previous = GetPersistentManagerPtr();
        ReferenceNameSpace* made = new ReferenceNameSpace();
        SetPersistentManager(previous);
        return made;
    }();
    return *space;
}
} // namespace

std::vector<uint8_t> WriteObjectBytesWithReferences(Object& object, bool bigEndian,
                                                    const ReferenceTable& references)
{
    ReferenceNameSpace& space = GetReferenceNameSpace();
    space.m_Table = &references;
    PersistentManager* previous = SetPersistentManager(&space);
    std::vector<uint8_t> bytes = WriteObjectBytes(object, bigEndian, kReadWriteFromSerializedFile);
    SetPersistentManager(previous);
    space.m_Table = nullptr;
    return bytes;
}

TypeTree BuildObjectTypeTree(Object& object, uint32_t flags)
{
    TypeTree tree;
    Object::RTTI* rtti = Object::ClassIDToRTTI(object.GetClassID());
    ProxyTransfer proxy(tree, flags, &object, rtti != nullptr ? size_t(rtti->size) : 0);
    object.VirtualRedirectTransfer(proxy);
    return tree;
}

WriterDescription DescribeSingleObject(Object& object, int64_t localID)
{
    WriterDescription description;
    WriterType type;
    type.typeID = object.GetClassID();
    type.tree = BuildObjectTypeTree(object);
    description.types.push_back(std::move(type));
    WriterObject stored;
    stored.localID = localID;
    stored.typeID = object.GetClassID();
    stored.classID = int16_t(object.GetClassID());
    stored.data = WriteObjectBytes(object, false);
    description.objects.push_back(std::move(stored));
    return description;
}
} // namespace sfwriter
