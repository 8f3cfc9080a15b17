#include "Runtime/Serialization/SerializedFile.h"

#include "Runtime/FoundationHash/ByteCursor.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Utilities/SwapEndianBytes.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Serialization/FileCacherRead.h"
#include "Runtime/Serialization/SequentialCacherRead.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

namespace
{
SerializedFileScriptNameHook g_ScriptNameHook = nullptr;

// A bounded cursor over the metadata block. Every read checks the bytes that remain; the
// first failed read clears the flag and every later read fails too.
class MetadataCursor
{
public:
    MetadataCursor(const uint8_t* begin, const uint8_t* end, bool swap)
        : m_Begin(begin), m_Position(begin), m_End(end), m_Swap(swap), m_Ok(true)
    {
    }

    template <typename T> bool Read(T& value)
    {
        if (!m_Ok || Remaining() < sizeof(T))
            return m_Ok = false;
        std::memcpy(&value, m_Position, sizeof(T));
        if (m_Swap)
            SwapEndianBytes(value);
        m_Position += sizeof(T);
        return true;
    }
    // A 64-bit value is stored as two words in the file's order, high word first when
    // big-endian: the same bytes as one swapped 8-byte value.
    bool ReadHash(uint32_t words[4])
    {
        for (int i = 0; i < 4; ++i)
            if (!Read(words[i]))
                return false;
        return true;
    }
    bool ReadText(std::string& text)
    {
        if (!m_Ok || m_Position >= m_End)
        {
            text.clear();
            return m_Ok = false;
        }
        ReadZeroTerminatedText(m_Position, m_End, text);
        return true;
    }
    bool Skip(size_t size)
    {
        if (!m_Ok || Remaining() < size)
            return m_Ok = false;
        m_Position += size;
        return true;
    }
    // Padding to a multiple of 4 from the start of the metadata.
    bool Align4()
    {
        const size_t offset = static_cast<size_t>(m_Position - m_Begin);
        return Skip(((offset + 3) & ~size_t(3)) - offset);
    }
    // A declared count is sane when that many records of at least minimumRecord bytes fit.
    bool CheckCount(int32_t count, size_t minimumRecord)
    {
        if (!m_Ok || count < 0 || uint64_t(count) * minimumRecord > Remaining())
            return m_Ok = false;
        return true;
    }
    size_t Remaining() const { return static_cast<size_t>(m_End - m_Position); }
    const uint8_t*& Position() { return m_Position; }
    const uint8_t* End() const { return m_End; }
    bool Ok() const { return m_Ok; }
    void Fail() { m_Ok = false; }
    bool Swap() const { return m_Swap; }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Position;
    const uint8_t* m_End;
    bool m_Swap;
    bool m_Ok;
};

// Class IDs of old files and the classes PatchClassIDs turns them into.
struct RenamedClassID
{
    int16_t stored;
    int16_t current;
};
constexpr RenamedClassID kRenamedClassIDs[] = {{241, 240}, {243, 273}, {245, 272}, {1012, 1011}};

// The class IDs PatchClassIDs may replace: the renamed ones, and the script class (a default
// resource's script becomes class 218).
bool MayPatchClassID(int16_t classID)
{
    for (const RenamedClassID& renamed : kRenamedClassIDs)
        if (classID == renamed.stored)
            return true;
    return classID == kSerializedFileScriptClassID;
}

// A local ID: 64 bits aligned to 4 from version 14 on, 32 bits before.
bool ReadLocalID(MetadataCursor& cursor, uint32_t version, int64_t& localID)
{
    if (version >= 14)
        return cursor.Align4() && cursor.Read(localID);
    int32_t narrow = 0;
    if (!cursor.Read(narrow))
        return false;
    localID = narrow;
    return true;
}

// One entry of the object table through the checked reads; start is the stored start.
bool ReadObjectEntry(MetadataCursor& cursor, uint32_t version, SerializedFile::ObjectInfo& info,
                     uint32_t& start)
{
    if (!ReadLocalID(cursor, version, info.localIdentifierInFile))
        return false;
    if (!cursor.Read(start) || !cursor.Read(info.byteSize) || !cursor.Read(info.typeID) ||
        !cursor.Read(info.classID))
        return false;
    if (version <= 10)
    {
        if (!cursor.Skip(2))
            return false;
        info.scriptTypeIndex = -1;
    }
    else if (!cursor.Read(info.scriptTypeIndex))
        return false;
    return version < 15 || cursor.Read(info.stripped);
}

bool IsScriptDefaultResourceReference(const FileIdentifier& identifier)
{
    static const GUID kDefaultResourcesGUID = {{0, 0, 14, 0}};
    return identifier.guid == kDefaultResourcesGUID ||
           identifier.pathName == "library/zelva default resources";
}

std::string FormatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}
// The type table: each type's ID, script and type hashes (from version 13) and type tree
// (when the file stores trees).
bool ReadTypeTable(MetadataCursor& cursor, uint32_t version, bool swap, bool& typeTreeEnabled,
                   SerializedFile::TypeMap& types)
{
    int32_t typeCount = 0;
    if (version >= 13)
    {
        uint8_t enabled = 0;
        if (!cursor.Read(enabled))
            return false;
        typeTreeEnabled = enabled != 0;
        if (!cursor.Read(typeCount) || !cursor.CheckCount(typeCount, 4 + 16))
            return false;
    }
    else
    {
        if (!cursor.Read(typeCount) || !cursor.CheckCount(typeCount, 4 + 8))
            return false;
        typeTreeEnabled = typeCount > 0;
    }
    for (int32_t i = 0; i < typeCount; ++i)
    {
        int32_t typeID = 0;
        if (!cursor.Read(typeID))
            return false;
        SerializedType type;
        if (version >= 13)
        {
            if (typeID < 0 && !cursor.ReadHash(type.m_ScriptID.u32))
                return false;
            if (!cursor.ReadHash(type.m_TypeHash.u32))
                return false;
        }
        if (typeTreeEnabled)
        {
            type.m_OldType.reset(new TypeTree());
            if (!ReadTypeTree(*type.m_OldType, cursor.Position(), cursor.End(), static_cast<int>(version),
                              swap))
                return false;
        }
        types[typeID] = std::move(type);
    }
    return true;
}

// What the pass over the object table finds besides the entries.
struct ObjectTableFacts
{
    bool contiguous = true; // the local IDs run first, first + 1, ...
    bool mayPatch = false;  // some class ID may need the patch of PatchClassIDs
    bool oneClass = true;   // every entry holds the same class ID
};

// The object table's objectCount entries into `table` (empty before the call), each object's
// bytes checked to end inside the object data.
bool ReadObjectEntries(MetadataCursor& cursor, const uint8_t* begin, uint32_t version, bool swap,
                       uint32_t dataOffset, uint64_t dataEnd, int32_t objectCount,
                       SerializedFile::ObjectTable& table, ObjectTableFacts& facts)
{
    // All entries at once (the count was checked against the bytes left); a table that fails
    // part way keeps the entries up to the failed one, as if appended one at a time.
    table.resize(static_cast<size_t>(objectCount));
    const auto failAt = [&table](int32_t entry)
    {
        table.resize(size_t(entry) + 1);
        return false;
    };
    const bool unchecked = !swap && version >= 14;
    // Whether the local IDs run first, first + 1, ..., and whether any class ID may need the
    // patch of PatchClassIDs, are found in this pass over the table rather than in passes of
    // their own. The next ID of a run is formed without a check for overflow: a run that wraps
    // past the largest ID ends below its first one, which the check after the loop rejects.
    bool contiguous = true;
    uint64_t nextLocalID = 0;
    // Objects of one class usually follow each other: a class ID is tested only where it
    // changes (class 0 is never patched).
    int16_t lastClassID = 0;
    bool mayPatch = false;
    bool oneClass = true;
    SerializedFile::ObjectInfo* const objects = table.data();
    // The entries of a version 14+ table that lie whole inside the metadata are read without a
    // check per field: each starts at a multiple of 4 and holds the local ID, start, size, type
    // ID, class ID, script type index and (from version 15) the stripped flag. The checked
    // reads below read the same values; they take the entries from the first that may not fit.
    int32_t uncheckedCount = 0;
    const uint8_t* firstUnchecked = nullptr;
    const size_t entrySize = version >= 15 ? 25 : 24;
    const size_t entryStride = (entrySize + 3) & ~size_t(3);
    if (unchecked)
    {
        const size_t offset = size_t(cursor.Position() - begin);
        const size_t alignedOffset = (offset + 3) & ~size_t(3);
        const size_t metadataSize = size_t(cursor.End() - begin);
        if (alignedOffset <= metadataSize && metadataSize - alignedOffset >= entrySize)
        {
            const size_t fit = 1 + (metadataSize - alignedOffset - entrySize) / entryStride;
            uncheckedCount = int32_t(std::min<size_t>(fit, size_t(objectCount)));
            firstUnchecked = begin + alignedOffset;
        }
    }
    // The checks and the bookkeeping of an entry read in place with its stored start; false
    // when the object's bytes do not end inside the object data (computed in 64 bits so that a
    // start near 2^32 cannot wrap below the data end).
    const auto accept = [&](int32_t entry, SerializedFile::ObjectInfo& info, uint32_t start)
    {
        const uint64_t absoluteStart = uint64_t(start) + dataOffset;
        const uint64_t absoluteEnd = absoluteStart + info.byteSize;
        if (absoluteEnd > std::numeric_limits<uint32_t>::max() || absoluteEnd > dataEnd)
            return false;
        info.byteStart = static_cast<uint32_t>(absoluteStart);
        const uint64_t localID = uint64_t(info.localIdentifierInFile);
        contiguous &= entry == 0 || localID == nextLocalID;
        nextLocalID = localID + 1;
        if (info.classID != lastClassID)
        {
            // Past the first entry a change means a second class.
            oneClass &= entry == 0;
            lastClassID = info.classID;
            mayPatch |= MayPatchClassID(info.classID);
        }
        return true;
    };
    int32_t entry = 0;
    for (const uint8_t* position = firstUnchecked; entry < uncheckedCount; ++entry, position += entryStride)
    {
        SerializedFile::ObjectInfo& info = objects[entry];
        uint32_t start = 0;
        std::memcpy(&info.localIdentifierInFile, position, 8);
        std::memcpy(&start, position + 8, 4);
        std::memcpy(&info.byteSize, position + 12, 4);
        std::memcpy(&info.typeID, position + 16, 4);
        std::memcpy(&info.classID, position + 20, 2);
        std::memcpy(&info.scriptTypeIndex, position + 22, 2);
        if (entrySize > 24)
            info.stripped = position[24];
        if (!accept(entry, info, start))
            return failAt(entry);
    }
    if (uncheckedCount > 0)
        cursor.Position() = firstUnchecked + size_t(uncheckedCount - 1) * entryStride + entrySize;
    for (; entry < objectCount; ++entry)
    {
        SerializedFile::ObjectInfo& info = objects[entry];
        uint32_t start = 0;
        if (!ReadObjectEntry(cursor, version, info, start) || !accept(entry, info, start))
            return failAt(entry);
    }
    facts.contiguous = contiguous;
    facts.mayPatch = mayPatch;
    facts.oneClass = oneClass;
    return true;
}

// The script types (from version 11): a file index and a local ID each.
bool ReadScriptTypes(MetadataCursor& cursor, uint32_t version,
                     std::vector<LocalSerializedObjectIdentifier>& scriptTypes)
{
    int32_t count = 0;
    if (!cursor.Read(count) || !cursor.CheckCount(count, version >= 14 ? 12 : 8))
        return false;
    scriptTypes.resize(static_cast<size_t>(count));
    for (LocalSerializedObjectIdentifier& identifier : scriptTypes)
    {
        if (!cursor.Read(identifier.localSerializedFileIndex) ||
            !ReadLocalID(cursor, version, identifier.localIdentifierInFile))
            return false;
    }
    return true;
}

// The external references: each file's GUID and type (from version 5) and path, then (from
// version 5) one more text the reader skips.
bool ReadExternals(MetadataCursor& cursor, uint32_t version, std::vector<FileIdentifier>& externals)
{
    int32_t externalCount = 0;
    if (!cursor.Read(externalCount) || !cursor.CheckCount(externalCount, 1))
        return false;
    externals.resize(static_cast<size_t>(externalCount));
    for (FileIdentifier& identifier : externals)
    {
        std::string skipped;
        if (version >= 6 && !cursor.ReadText(skipped))
            return false;
        if (version >= 5 && (!cursor.ReadHash(identifier.guid.data) || !cursor.Read(identifier.type)))
            return false;
        if (!cursor.ReadText(identifier.pathName))
            return false;
    }
    if (version >= 5)
    {
        std::string skipped;
        if (!cursor.ReadText(skipped))
            return false;
    }
    return true;
}
} // namespace

const char* GetBuildEngineVersion()
{
    return ZELVA_ENGINE_VERSION;
}

void SetSerializedFileScriptNameHook(SerializedFileScriptNameHook hook)
{
    g_ScriptNameHook = hook;
}

SerializedFileHeader ReadSerializedFileHeader(const uint8_t* bytes)
{
    SerializedFileHeader header;
    ByteCursor fields(bytes, kSerializedFileHeaderSize);
    header.m_MetadataSize = fields.U32BE();
    header.m_FileSize = fields.U32BE();
    header.m_Version = fields.U32BE();
    header.m_DataOffset = fields.U32BE();
    header.m_Endianess = fields.U8();
    fields.Copy(header.m_Reserved, 3);
    return header;
}

bool IsAcceptedSerializedFileTargetPlatform(int32_t platform)
{
    static const int32_t kAccepted[] = {2, 3, 4, 5, 6, 7, 14, 17, 19, 21, 24, 25, 27};
    return std::find(std::begin(kAccepted), std::end(kAccepted), platform) != std::end(kAccepted);
}

SerializedFile::SerializedFile()
    : m_BaseOffset(0), m_RegionSize(0), m_SwapEndian(false), m_IsExternalStream(false), m_Options(0),
      m_TypeTreeEnabled(false), m_TargetPlatform(-2), m_ProductionLabel(kMemBaseObjectId), m_RefCount(1),
      m_FormatVersion(0)
{
}

SerializedFile::~SerializedFile()
{
    for (ResourceImage*& image : m_ResourceImages.resourceImages)
    {
        delete image;
        image = nullptr;
    }
}

void SerializedFile::Release()
{
    if (m_RefCount.fetch_sub(1) == 1)
        delete this;
}

int32_t SerializedFile::Init(const std::string& path, ResourceImage* resourceImages[kResourceImageGroupCount],
                             size_t cacheBlockSize, size_t cacheBlockCount, uint32_t options,
                             uint32_t baseOffset, int64_t size)
{
    (void)cacheBlockCount; // the file cacher keeps its own two slots
    return InitWithReader(new FileCacherRead(path, cacheBlockSize), path, resourceImages, options, baseOffset,
                          size);
}

int32_t SerializedFile::InitWithReader(CacheReaderBase* reader, const std::string& path,
                                       ResourceImage* resourceImages[kResourceImageGroupCount],
                                       uint32_t options, uint32_t baseOffset, int64_t size)
{
    m_Path = path;
    m_BaseOffset = baseOffset;
    m_ReadFile.reset(reader);
    m_ObjectSource = reader;
    const size_t length = reader->GetDataSize();
    if (size < 0)
        m_RegionSize = length > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                                     : static_cast<uint32_t>(length);
    else
        m_RegionSize = static_cast<uint32_t>(std::min<int64_t>(size, std::numeric_limits<uint32_t>::max()));
    if (resourceImages != nullptr)
        for (int i = 0; i < kResourceImageGroupCount; ++i)
            m_ResourceImages.resourceImages[i] = resourceImages[i];
    m_Options = options | kSerializedFileOpenedOption;
    return ReadHeaderAndMetadata();
}

int32_t SerializedFile::ReadHeaderAndMetadata()
{
    const uint64_t containerLength = m_ReadFile->GetDataSize();
    if (m_RegionSize < kSerializedFileHeaderSize ||
        uint64_t(m_BaseOffset) + kSerializedFileHeaderSize > containerLength)
        return -1;
    uint8_t headerBytes[kSerializedFileHeaderSize];
    ReadFromCacher(*m_ReadFile, headerBytes, m_BaseOffset, sizeof(headerBytes));
    const SerializedFileHeader header = ReadSerializedFileHeader(headerBytes);

    if (header.m_MetadataSize == 0xFFFFFFFFu)
        return -1;
    if (header.m_Version == kSerializedFileInvalidVersion)
        return -1;
    if (header.m_Version > kSerializedFileNewestVersion)
        return 1;
    m_FormatVersion = header.m_Version;
    if (uint64_t(m_BaseOffset) + header.m_FileSize > containerLength ||
        header.m_FileSize < kSerializedFileHeaderSize)
        return -1;

    uint64_t metadataStart = 0, metadataSize = 0, dataEnd = 0;
    uint32_t dataOffset = 0;
    uint8_t endianess = 0;
    if (header.m_Version >= 9)
    {
        if (header.m_DataOffset > header.m_FileSize)
            return -1;
        metadataStart = kSerializedFileHeaderSize;
        metadataSize = header.m_MetadataSize;
        if (metadataStart + metadataSize > header.m_FileSize)
            return -1;
        endianess = header.m_Endianess;
        dataOffset = header.m_DataOffset;
        dataEnd = header.m_FileSize;
    }
    else
    {
        if (header.m_MetadataSize < 1 || header.m_MetadataSize > header.m_FileSize)
            return -1;
        const uint64_t endianPosition = uint64_t(header.m_FileSize) - header.m_MetadataSize;
        ReadFromCacher(*m_ReadFile, &endianess, m_BaseOffset + endianPosition, 1);
        metadataStart = endianPosition + 1;
        metadataSize = header.m_MetadataSize - 1u;
        dataEnd = endianPosition;
    }
    if (endianess > 1)
        return -1;
    m_SwapEndian = endianess == 1;

    // Filled by one of the reads below: the whole-range read writes every byte (zeros when it
    // fails), so only the block way, which may stop short, needs the buffer cleared first.
    const size_t metadataBytes = static_cast<size_t>(metadataSize);
    std::unique_ptr<uint8_t[]> metadata(new uint8_t[metadataBytes == 0 ? 1 : metadataBytes]);
    // Metadata of many blocks (a file of many objects) is read in one request rather than
    // block by block through the cache; a range past the data's end goes the block way,
    // which stops at the end.
    const size_t metadataPosition = size_t(m_BaseOffset + metadataStart);
    if (metadataBytes >= 4 * m_ReadFile->GetBlockSize() && metadataPosition <= m_ReadFile->GetDataSize() &&
        m_ReadFile->GetDataSize() - metadataPosition >= metadataBytes)
        m_ReadFile->ReadRange(metadata.get(), metadataPosition, metadataBytes);
    else if (metadataBytes != 0)
    {
        std::memset(metadata.get(), 0, metadataBytes);
        ReadFromCacher(*m_ReadFile, metadata.get(), metadataPosition, metadataBytes);
    }

    int result = -1;
    if (!ParseMetadata(metadata.get(), metadata.get() + metadataBytes, m_SwapEndian, dataOffset, dataEnd,
                       result))
        return result;
    if (header.m_Version <= 10 && !ExtractScriptTypes())
        return -1;
    PatchClassIDs();
    return 0;
}

bool SerializedFile::ParseMetadata(const uint8_t* begin, const uint8_t* end, bool swap, uint32_t dataOffset,
                                   uint64_t dataEnd, int& result)
{
    result = -1;
    m_LastReadType = nullptr;
    const uint32_t version = m_FormatVersion;
    MetadataCursor cursor(begin, end, swap);

    if (version >= 7 && !cursor.ReadText(m_EngineVersion))
        return false;
    if (version >= 8)
    {
        if (!cursor.Read(m_TargetPlatform))
            return false;
        if (!IsAcceptedSerializedFileTargetPlatform(m_TargetPlatform))
        {
            const std::string message = FormatMessage(
                "The file can not be loaded because it was created for another build target that is not "
                "compatible with this platform.\nPlease make sure to build AssetBundles using the build "
                "target platform that it is used by.\nFile's Build target is: %d\n",
                m_TargetPlatform);
            ErrorString(message.c_str());
            return false;
        }
    }
    else
        m_TargetPlatform = -2;

    // Types.
    if (!ReadTypeTable(cursor, version, swap, m_TypeTreeEnabled, m_Types))
        return false;

    if (version >= 7 && version <= 13 && !cursor.Skip(4))
        return false;

    // Objects.
    int32_t objectCount = 0;
    size_t minimumEntry = version >= 14 ? 8 + 4 + 4 + 4 + 2 + 2 : 4 + 4 + 4 + 4 + 2 + 2;
    if (!cursor.Read(objectCount) || !cursor.CheckCount(objectCount, minimumEntry))
        return false;
    m_Objects.clear();
    m_OneClassTable = false;
    ObjectTableFacts facts;
    if (!ReadObjectEntries(cursor, begin, version, swap, dataOffset, dataEnd, objectCount, m_Objects, facts))
        return false;
    m_MayPatchClassIDs = facts.mayPatch;
    m_OneClassTable = facts.oneClass && !facts.mayPatch;
    m_ContiguousLocalIDs =
        facts.contiguous && (m_Objects.empty() || m_Objects.back().localIdentifierInFile >=
                                                      m_Objects.front().localIdentifierInFile);
    m_FirstLocalID = m_Objects.empty() ? 0 : m_Objects.front().localIdentifierInFile;

    // Script types and external references.
    if (version >= 11 && !ReadScriptTypes(cursor, version, m_ScriptTypes))
        return false;
    if (!ReadExternals(cursor, version, m_Externals))
        return false;

    // Engine version check.
    if (!m_Objects.empty() && !m_TypeTreeEnabled && (m_Options & kSerializedFileIsBuiltinResources) == 0)
    {
        const size_t lineFeed = m_EngineVersion.find('\n');
        const bool matches = lineFeed == std::string::npos ? m_EngineVersion == GetBuildEngineVersion()
                                                           : m_EngineVersion.substr(lineFeed + 1) == "2";
        if (!matches)
        {
            std::string message = FormatMessage(
                "Invalid serialized file version. File: \"%s\". Expected version: ", m_Path.c_str());
            message += GetBuildEngineVersion();
            message += ". Actual version: " + m_EngineVersion + ".";
            ErrorString(message.c_str());
            return false;
        }
    }
    result = 0;
    return true;
}

bool SerializedFile::ExtractScriptTypes()
{
    for (ObjectInfo& info : m_Objects)
    {
        if (info.classID != kSerializedFileScriptClassID)
            continue;
        TypeMap::const_iterator type = m_Types.find(info.typeID);
        if (type == m_Types.end() || !type->second.m_OldType)
        {
            ErrorString("Script extraction failure");
            return false;
        }
        uint64_t offset = 0;
        bool found = false;
        for (TypeTreeIterator child = type->second.m_OldType->Root().Children(); !child.IsNull();
             child = child.Next())
        {
            if (std::strcmp(child.Name(), "m_Script") == 0)
            {
                found = true;
                break;
            }
            const TypeTreeNode& node = child.GetNode();
            if (node.m_ByteSize < 0)
                break;
            offset += uint64_t(node.m_ByteSize);
            if (node.m_MetaFlag & kTypeTreeAlignAfterMetaFlag)
                offset = (offset + 3) & ~uint64_t(3);
        }
        // The reference must lie inside the object's own bytes.
        if (!found || offset + 8 > info.byteSize)
        {
            ErrorString("Script extraction failure");
            return false;
        }
        uint8_t bytes[8];
        ReadFromCacher(*m_ReadFile, bytes, size_t(m_BaseOffset) + info.byteStart + offset, sizeof(bytes));
        int32_t fileIndex = 0, localID = 0;
        std::memcpy(&fileIndex, bytes, 4);
        std::memcpy(&localID, bytes + 4, 4);
        if (m_SwapEndian)
        {
            SwapEndianBytes(fileIndex);
            SwapEndianBytes(localID);
        }
        size_t index = 0;
        while (index < m_ScriptTypes.size() && !(m_ScriptTypes[index].localIdentifierInFile == localID &&
                                                 m_ScriptTypes[index].localSerializedFileIndex == fileIndex))
            ++index;
        if (index == m_ScriptTypes.size())
        {
            LocalSerializedObjectIdentifier identifier;
            identifier.localSerializedFileIndex = fileIndex;
            identifier.localIdentifierInFile = localID;
            m_ScriptTypes.push_back(identifier);
        }
        info.scriptTypeIndex = static_cast<int16_t>(index);
    }
    return true;
}

void SerializedFile::PatchClassIDs()
{
    if (!m_MayPatchClassIDs)
        return;
    for (ObjectInfo& info : m_Objects)
    {
        if (info.classID != kSerializedFileScriptClassID)
        {
            for (const RenamedClassID& renamed : kRenamedClassIDs)
            {
                if (info.classID == renamed.stored)
                {
                    info.classID = renamed.current;
                    break;
                }
            }
            continue;
        }
        if (info.scriptTypeIndex < 0 || size_t(info.scriptTypeIndex) >= m_ScriptTypes.size())
            continue;
        const LocalSerializedObjectIdentifier& script = m_ScriptTypes[size_t(info.scriptTypeIndex)];
        const int32_t fileIndex = script.localSerializedFileIndex;
        if (script.localIdentifierInFile != 12000 || fileIndex < 1 || size_t(fileIndex) > m_Externals.size())
            continue;
        if (IsScriptDefaultResourceReference(m_Externals[size_t(fileIndex) - 1]))
        {
            info.classID = 218;
            info.scriptTypeIndex = -1;
        }
    }
}

const SerializedFile::ObjectInfo* SerializedFile::Search(int64_t localIdentifierInFile) const
{
    ObjectTable::const_iterator it =
        std::lower_bound(m_Objects.begin(), m_Objects.end(), localIdentifierInFile,
                         [](const ObjectInfo& info, int64_t id) { return info.localIdentifierInFile < id; });
    if (it == m_Objects.end() || it->localIdentifierInFile != localIdentifierInFile)
        return nullptr;
    return &*it;
}

int64_t SerializedFile::GetHighestLocalID() const
{
    return m_Objects.empty() ? 0 : m_Objects.back().localIdentifierInFile;
}

namespace
{
// The local IDs first, first + 1, ..., for appending the objects of a table of contiguous
// local IDs without reading its entries.
struct ConsecutiveLocalIDIterator
{
    typedef std::forward_iterator_tag iterator_category;
    typedef int64_t value_type;
    typedef ptrdiff_t difference_type;
    typedef const int64_t* pointer;
    typedef int64_t reference;

    // Unsigned: the end of a table whose last local ID is the largest one wraps.
    uint64_t localID = 0;

    int64_t operator*() const { return int64_t(localID); }
    ConsecutiveLocalIDIterator& operator++()
    {
        ++localID;
        return *this;
    }
    ConsecutiveLocalIDIterator operator++(int)
    {
        ConsecutiveLocalIDIterator before = *this;
        ++localID;
        return before;
    }
    bool operator==(const ConsecutiveLocalIDIterator& other) const { return localID == other.localID; }
    bool operator!=(const ConsecutiveLocalIDIterator& other) const { return localID != other.localID; }
};
} // namespace

void SerializedFile::ListObjects(std::vector<int64_t>& localIDs) const
{
    // Objects of one class usually follow each other: the class is looked up once per run,
    // and a run of a producible class is appended at once. A run is taken in pieces of
    // kPieceEntries, so that the copy finds the entries the scan for the run's end brought
    // into the cache still there.
    constexpr size_t kPieceEntries = 256;
    localIDs.reserve(localIDs.size() + m_Objects.size());
    // A table of one class with contiguous local IDs (the usual layout of a whole scene or
    // bundle) is listed without reading its entries.
    if (m_OneClassTable && m_ContiguousLocalIDs && !m_Objects.empty())
    {
        const int16_t classID = m_Objects.front().classID;
        Object::RTTI* rtti = Object::IsValidClassID(classID) ? Object::ClassIDToRTTI(classID) : nullptr;
        const uint64_t first = uint64_t(m_FirstLocalID);
        if (rtti != nullptr && rtti->factory != nullptr)
            localIDs.insert(localIDs.end(), ConsecutiveLocalIDIterator{first},
                            ConsecutiveLocalIDIterator{first + m_Objects.size()});
        return;
    }
    const ObjectInfo* const end = m_Objects.data() + m_Objects.size();
    int16_t lastClassID = 0;
    bool lastProducible = false;
    for (const ObjectInfo* run = m_Objects.data(); run != end;)
    {
        const int16_t classID = run->classID;
        if (run == m_Objects.data() || classID != lastClassID)
        {
            Object::RTTI* rtti = Object::IsValidClassID(classID) ? Object::ClassIDToRTTI(classID) : nullptr;
            lastClassID = classID;
            lastProducible = rtti != nullptr && rtti->factory != nullptr;
        }
        const ObjectInfo* const pieceEnd = size_t(end - run) > kPieceEntries ? run + kPieceEntries : end;
        const ObjectInfo* runEnd = run + 1;
        while (runEnd != pieceEnd && runEnd->classID == classID)
            ++runEnd;
        if (lastProducible)
        {
            const size_t at = localIDs.size();
            localIDs.resize(at + size_t(runEnd - run));
            int64_t* out = localIDs.data() + at;
            for (const ObjectInfo* info = run; info != runEnd; ++info)
                *out++ = info->localIdentifierInFile;
        }
        run = runEnd;
    }
}

template <bool kSwap>
inline void SerializedFile::ReadObjectStreamed(const ObjectInfo& info, int mode, bool isPersistent,
                                               Object& object)
{
    const uint32_t flags = ReadFlags(mode);
    object.SetIsPersistent(isPersistent);
    const size_t start = size_t(m_BaseOffset) + info.byteStart;
    StreamedBinaryRead<kSwap> reader;
    CachedReader& cache = reader.Init(flags);
    cache.StartReading(*m_ObjectSource, start, info.byteSize);
    if constexpr (!kSwap)
        cache.SetResourceImageGroup(m_ResourceImages);
    object.VirtualRedirectTransfer(reader);
    const size_t end = cache.End();
    if (end - start != info.byteSize)
        ReportMismatch(object, info, end - start);
}

void SerializedFile::ReadObject(int64_t localIdentifierInFile, int mode, bool isPersistent,
                                const TypeTree** oldTypeTree, bool* didSafeLoad, Object& object)
{
    if (didSafeLoad != nullptr)
        *didSafeLoad = false;
    const ObjectInfo* info = Find(localIdentifierInFile);
    if (info == nullptr)
        return;
    // Objects of one type usually follow each other: the type's record (map nodes do not
    // move) is kept for the next read.
    if (m_LastReadType == nullptr || m_LastReadTypeID != info->typeID)
    {
        m_LastReadType = &m_Types[info->typeID];
        m_LastReadTypeID = info->typeID;
    }
    SerializedType& type = *m_LastReadType;

    // The common case, a type stored without a tree or with the class's own, is streamed
    // here; the comparison of the trees and the reading by a stored tree are a call away.
    if (type.m_OldType && type.m_Equals != 0)
        ReadObjectByStoredType(*info, type, mode, isPersistent, didSafeLoad, object);
    else if (!m_SwapEndian)
        ReadObjectStreamed<false>(*info, mode, isPersistent, object);
    else
        ReadObjectStreamed<true>(*info, mode, isPersistent, object);

    if (oldTypeTree != nullptr)
        *oldTypeTree = type.m_OldType.get();
    if (m_Options & kSerializedFileIsBuiltinResources)
        object.SetHideFlagsObjectOnly(0x3F);
}

void SerializedFile::ReadObjectByStoredType(const ObjectInfo& info, SerializedType& type, int mode,
                                            bool isPersistent, bool* didSafeLoad, Object& object)
{
    if (m_TypeTreeEnabled && type.m_Equals == -1 && object.GetClassID() == info.typeID)
    {
        TypeTree own;
        Object::RTTI* rtti = Object::ClassIDToRTTI(object.GetClassID());
        ProxyTransfer proxy(own, m_Options | kSerializedFileBuildTypeTreeOption, &object,
                            rtti != nullptr ? size_t(rtti->size) : 0);
        object.VirtualRedirectTransfer(proxy);
        type.m_Equals = own == *type.m_OldType ? 0 : 1;
    }
    if (type.m_Equals == 0)
    {
        if (!m_SwapEndian)
            ReadObjectStreamed<false>(info, mode, isPersistent, object);
        else
            ReadObjectStreamed<true>(info, mode, isPersistent, object);
        return;
    }

    const uint32_t flags = ReadFlags(mode);
    object.SetIsPersistent(isPersistent);
    const size_t start = size_t(m_BaseOffset) + info.byteStart;
    SafeBinaryRead reader;
    reader.Init(type.m_OldType->Root(), start, info.byteSize, flags, object.GetMemoryLabel())
        .StartReading(*m_ObjectSource, start, info.byteSize);
    object.Reset();
    object.VirtualRedirectTransfer(reader);
    const size_t end = reader.GetCachedReader().End();
    if (end > start + info.byteSize)
        ReportMismatch(object, info, end - start);
    if (didSafeLoad != nullptr)
        *didSafeLoad = true;
}

void SerializedFile::BeginSequentialReads()
{
    if (m_SequentialReadDepth++ == 0 && m_ReadFile != nullptr)
    {
        m_SequentialReader.reset(new SequentialCacherRead(*m_ReadFile));
        m_ObjectSource = m_SequentialReader.get();
    }
}

void SerializedFile::EndSequentialReads()
{
    if (m_SequentialReadDepth > 0 && --m_SequentialReadDepth == 0)
    {
        m_SequentialReader.reset();
        m_ObjectSource = m_ReadFile.get();
    }
}

void SerializedFile::ReportMismatch(Object& object, const ObjectInfo& info, size_t bytesRead)
{
    std::string message;
    if (info.classID == kSerializedFileScriptClassID)
    {
        std::string scriptName;
        std::string described = "script unknown or not yet loaded";
        if (g_ScriptNameHook != nullptr && g_ScriptNameHook(object, scriptName))
            described = "probably " + scriptName + "?";
        message =
            FormatMessage("A script behaviour (%s) has a different serialization layout when loading. "
                          "(Read %d bytes but expected %d bytes)\nDid you #ifdef ZELVA_EDITOR a section "
                          "of your serialized properties in any of your scripts?",
                          described.c_str(), int(bytesRead), int(info.byteSize));
    }
    else
    {
        const char* className = Object::ClassIDToString(info.classID);
        message =
            FormatMessage("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected "
                          "%d bytes)",
                          className != nullptr ? className : "", int(bytesRead), int(info.byteSize));
    }
    ErrorStringObject(message.c_str(), object.GetInstanceID());
}
