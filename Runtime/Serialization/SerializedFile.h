#pragma once
// One opened serialized file: the header and metadata read and checked, the type records,
// the object table, the script type table and the external references kept in memory, and
// one object read at a time through the streamed or the type-tree-driven back end.
//
// Byte layout: a 20-byte big-endian header; for format versions 9 and later the metadata
// follows the header and the object data starts at the data offset; for versions 8 and
// earlier the object data starts at 0 and the endianness byte and the metadata end the
// file. Every count and length read from the metadata is checked against what remains of
// the metadata block before anything is read or allocated for it.

#include "Runtime/Foundation/Utilities/GUID.h"
#include "Runtime/Foundation/Utilities/Hash128.h"
#include "Runtime/Foundation/Utilities/PrefetchMemory.h"
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TypeTree.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Object;

// The build's engine version text that files without type trees must carry.
#ifndef ZELVA_ENGINE_VERSION
#define ZELVA_ENGINE_VERSION "1.0.0f1"
#endif
const char* GetBuildEngineVersion();

// The scripting bridge's answer for a behaviour's script ("Namespace.Class"): the mismatch
// message of a script component names it when the hook is installed and answers true.
// Until the scripting bridge installs one, the message says the script is unknown.
typedef bool (*SerializedFileScriptNameHook)(Object& behaviour, std::string& fullClassName);
void SetSerializedFileScriptNameHook(SerializedFileScriptNameHook hook);

// Serialized as "Hash128": sixteen "UInt8" fields "bytes[0]" .. "bytes[15]", the words' bytes
// in memory order.
template <> struct SerializeTraits<Hash128>
{
    typedef Hash128 value_type;
    static const char* GetTypeString() { return "Hash128"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 16;
    template <class TransferFunction> static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]",
                                               "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
                                               "bytes[8]",  "bytes[9]",  "bytes[10]", "bytes[11]",
                                               "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(data.bytes[i], kNames[i]);
    }
};

// One external reference of a file.
struct FileIdentifier
{
    std::string pathName;
    int32_t type = 0;
    GUID guid;
};

// Formats the reader accepts.
enum
{
    kSerializedFileHeaderSize = 20,
    kSerializedFileInvalidVersion = 1,
    kSerializedFileNewestVersion = 15,
    kSerializedFileScriptClassID = 114,
    kSerializedFileCacheBlockSize = 7168,
    kSerializedFileCacheBlockCount = 2
};

// Transfer flags the reader adds or interprets.
enum
{
    kSerializedFileReadPPtrAsFileLocal = 0x1,
    kSerializedFileOpenedOption = 0x100,
    kSerializedFileSwapEndianess = 0x200,
    kSerializedFileBuildTypeTreeOption = 0x2000,
    kSerializedFileThreadedRead = 0x800000,
    kSerializedFileIsBuiltinResources = 0x1000000
};

// The fixed header, always big-endian in the file.
struct SerializedFileHeader
{
    uint32_t m_MetadataSize = 0;
    uint32_t m_FileSize = 0;
    uint32_t m_Version = 0;
    uint32_t m_DataOffset = 0;
    uint8_t m_Endianess = 0;
    uint8_t m_Reserved[3] = {0, 0, 0};
};

// Decodes the 20 header bytes.
SerializedFileHeader ReadSerializedFileHeader(const uint8_t* bytes);

// Accepted target platforms of the metadata.
bool IsAcceptedSerializedFileTargetPlatform(int32_t platform);

struct SerializedType
{
    Hash128 m_ScriptID;
    Hash128 m_TypeHash;
    std::unique_ptr<TypeTree> m_OldType;
    // -1 not compared yet, 0 the stored tree equals the class's own, 1 it differs.
    int32_t m_Equals = -1;
};

class SequentialCacherRead;

class SerializedFile
{
public:
    struct ObjectInfo
    {
        int64_t localIdentifierInFile = 0;
        // From the base offset: the stored start plus the data offset.
        uint32_t byteStart = 0;
        uint32_t byteSize = 0;
        int32_t typeID = 0;
        int16_t classID = 0;
        int16_t scriptTypeIndex = -1;
        uint8_t stripped = 0;
    };
    typedef std::map<int32_t, SerializedType> TypeMap;
    typedef std::vector<ObjectInfo> ObjectTable;

    SerializedFile();
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens the file at path through a block-cached reader; takes over the three resource
    // images (any may be null). size -1 means the file's length. Answers 0 opened, 1 the
    // format version is too new, -1 for every other rejection.
    int32_t Init(const std::string& path, ResourceImage* resourceImages[kResourceImageGroupCount],
                 size_t cacheBlockSize, size_t cacheBlockCount, uint32_t options, uint32_t baseOffset = 0,
                 int64_t size = -1);
    // The same over a reader the caller made (memory images, tests, fuzzing); takes it over.
    int32_t InitWithReader(CacheReaderBase* reader, const std::string& path,
                           ResourceImage* resourceImages[kResourceImageGroupCount], uint32_t options,
                           uint32_t baseOffset = 0, int64_t size = -1);

    bool HasObject(int64_t localIdentifierInFile) const { return Find(localIdentifierInFile) != nullptr; }
    // Callers ask HasObject first; -1 for an absent object.
    int GetClassID(int64_t localIdentifierInFile) const
    {
        const ObjectInfo* info = Find(localIdentifierInFile);
        return info != nullptr ? info->classID : -1;
    }
    bool GetProduceData(int64_t localIdentifierInFile, int& classID, LocalSerializedObjectIdentifier& script,
                        int& label) const
    {
        const ObjectInfo* info = Find(localIdentifierInFile);
        if (info == nullptr)
            return false;
        classID = info->classID;
        if (info->scriptTypeIndex >= 0 && size_t(info->scriptTypeIndex) < m_ScriptTypes.size())
            script = m_ScriptTypes[size_t(info->scriptTypeIndex)];
        else
        {
            script.localSerializedFileIndex = -1;
            script.localIdentifierInFile = 0;
        }
        label = m_ProductionLabel;
        return true;
    }
    // The size of the object's stored bytes; -1 for an absent object (HasObject and the size
    // in one look-up).
    int64_t GetByteSize(int64_t localIdentifierInFile) const
    {
        const ObjectInfo* info = Find(localIdentifierInFile);
        return info != nullptr ? int64_t(info->byteSize) : -1;
    }
    // Asks the processor for the object's table entry ahead of its use, when the local IDs
    // run in a row; otherwise does nothing.
    void PrefetchObjectInfo(int64_t localIdentifierInFile) const
    {
        if (!m_ContiguousLocalIDs)
            return;
        const uint64_t index = uint64_t(localIdentifierInFile) - uint64_t(m_FirstLocalID);
        if (index < m_Objects.size())
            PrefetchForRead(&m_Objects[size_t(index)]);
    }
    int64_t GetHighestLocalID() const;
    // Appends the local IDs of the objects whose class the registry can produce.
    void ListObjects(std::vector<int64_t>& localIDs) const;

    const std::vector<FileIdentifier>& GetExternalRefs() const { return m_Externals; }
    void AddExternalRef(const FileIdentifier& identifier) { m_Externals.push_back(identifier); }

    bool IsTypeTreeEnabled() const { return m_TypeTreeEnabled; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    uint32_t GetOptions() const { return m_Options; }
    bool ShouldSwapEndian() const { return m_SwapEndian; }
    bool IsExternalStream() const { return m_IsExternalStream; }
    void SetIsExternalStream(bool external) { m_IsExternalStream = external; }
    const TypeMap& GetTypes() const { return m_Types; }
    const ObjectTable& GetObjects() const { return m_Objects; }
    const std::vector<LocalSerializedObjectIdentifier>& GetScriptTypes() const { return m_ScriptTypes; }
    const std::string& GetEngineVersion() const { return m_EngineVersion; }
    uint32_t GetFormatVersion() const { return m_FormatVersion; }
    const std::string& GetPath() const { return m_Path; }

    // Reads one object (mode 1: threaded, references resolved by preallocation).
    void ReadObject(int64_t localIdentifierInFile, int mode, bool isPersistent, const TypeTree** oldTypeTree,
                    bool* didSafeLoad, Object& object);

    // Between these two, ReadObject takes the bytes of the objects from a window over the file
    // reader that is filled with large range reads (see SequentialCacherRead): for reading
    // many objects in file order. Calls nest.
    void BeginSequentialReads();
    void EndSequentialReads();

    void Retain() { m_RefCount.fetch_add(1); }
    // Destroys the file when the count reaches zero.
    void Release();

private:
    int32_t ReadHeaderAndMetadata();
    bool ParseMetadata(const uint8_t* begin, const uint8_t* end, bool swap, uint32_t dataOffset,
                       uint64_t dataEnd, int& result);
    bool ExtractScriptTypes();
    void PatchClassIDs();
    // The entry of the object; with the local IDs in a row, by subtraction, else by a search.
    const ObjectInfo* Find(int64_t localIdentifierInFile) const
    {
        if (m_ContiguousLocalIDs)
        {
            const uint64_t index = uint64_t(localIdentifierInFile) - uint64_t(m_FirstLocalID);
            return index < m_Objects.size() ? &m_Objects[size_t(index)] : nullptr;
        }
        return Search(localIdentifierInFile);
    }
    const ObjectInfo* Search(int64_t localIdentifierInFile) const;
    void ReportMismatch(Object& object, const ObjectInfo& info, size_t bytesRead);
    // The transfer flags of a read in the mode of ReadObject.
    uint32_t ReadFlags(int mode) const
    {
        uint32_t flags = m_Options | kSerializedFileReadPPtrAsFileLocal;
        if (m_SwapEndian)
            flags |= kSerializedFileSwapEndianess;
        if (mode == 1)
            flags |= kSerializedFileThreadedRead;
        return flags;
    }
    // Inlined into ReadObject: the read of a small object is mostly this.
    template <bool kSwap>
    __attribute__((always_inline)) void ReadObjectStreamed(const ObjectInfo& info, int mode,
                                                           bool isPersistent, Object& object);
    // A type stored with a tree not known to equal the class's own: the trees are compared
    // once, then the object is streamed or read by its stored tree.
    void ReadObjectByStoredType(const ObjectInfo& info, SerializedType& type, int mode, bool isPersistent,
                                bool* didSafeLoad, Object& object);

    TypeMap m_Types;
    // The type record of the last object read and its type ID (null: none yet).
    SerializedType* m_LastReadType = nullptr;
    int32_t m_LastReadTypeID = 0;
    uint32_t m_BaseOffset;
    uint32_t m_RegionSize;
    ObjectTable m_Objects;
    // True when the local IDs run first, first + 1, ... (the usual layout): an object's entry
    // is then found by subtraction instead of a search.
    bool m_ContiguousLocalIDs = false;
    // The local ID of the first entry, when they run in a row.
    int64_t m_FirstLocalID = 0;
    // Set by ParseMetadata when an object's class ID is one PatchClassIDs may replace.
    bool m_MayPatchClassIDs = false;
    // Set by ParseMetadata when every entry holds the same class ID and none may be patched:
    // the objects of a table of contiguous local IDs are then listed without reading it.
    bool m_OneClassTable = false;
    bool m_SwapEndian;
    bool m_IsExternalStream;
    uint32_t m_Options;
    bool m_TypeTreeEnabled;
    int32_t m_TargetPlatform;
    int m_ProductionLabel;
    std::vector<LocalSerializedObjectIdentifier> m_ScriptTypes;
    std::vector<FileIdentifier> m_Externals;
    std::unique_ptr<CacheReaderBase> m_ReadFile;
    std::unique_ptr<SequentialCacherRead> m_SequentialReader;
    // The cacher the objects' bytes are read from: the sequential window while there is one,
    // else the file reader.
    CacheReaderBase* m_ObjectSource = nullptr;
    int m_SequentialReadDepth = 0;
    ResourceImageGroup m_ResourceImages;
    std::atomic<int32_t> m_RefCount;
    std::string m_Path;
    std::string m_EngineVersion;
    uint32_t m_FormatVersion;
};
