/*
 * Turns stored objects into live ones, linking instance IDs to pairs of file index and local ID
 * through the remapper. A load opens the file on demand, produces the object into the integration
 * table, reads its data, and later moves it to the instance-ID map and awakens it. References met
 * during a read preallocate their targets, which are read afterwards. The main lock guards paths,
 * streams and the remapper and is held through reads; the integration lock guards the table. A
 * thread that needs both takes the main lock first, and a thread may take again a lock it holds.
 */
#include "Runtime/Serialization/PersistentManager.h"

#include "Runtime/Foundation/Strings/AsciiCase.h"

#include "Runtime/Foundation/Files/AsyncReadManager.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/BuiltinTypeConversions.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
// While this is null, BindScript still works out the script of a component but has nobody to tell.
PersistentManagerScriptBindingHook s_ScriptBindingHook = nullptr;

// How many object reads run on this thread right now: references resolved to object
// pointers during a read preallocate their objects instead of only looking them up.
thread_local int t_ReadDepth = 0;
// The manager whose object this thread reads right now (null: none). Its reads run under
// its main lock, so look-ups made from inside them need not take that lock again.
thread_local const PersistentManager* t_ReadingManager = nullptr;

const char* const kRecursiveSerializationMessage =
    "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors "
    "of C# classes may not load objects either eg. ZireroDADEveruva.TextContent should be moved to "
    "OnEnable. See stacktrace.)";

bool EqualsIgnoringASCIICase(const std::string& a, const char* b)
{
    // The leading :: is needed, because this function's own name hides the global one with four
    // arguments.
    return ::EqualsIgnoringASCIICase(a.data(), a.size(), b, std::strlen(b));
}

// The text is searched, not used as a format, so a percent sign inside the path goes in unchanged.
// Without a marker the text comes back as it is.
std::string ReplaceFirstPathMarker(const char* format, const std::string& path)
{
    std::string text(format);
    const size_t marker = text.find("%s");
    if (marker != std::string::npos)
        text.replace(marker, 2, path);
    return text;
}

// The loaded-file counterpart of dynamic_array's default: removed lists live under
// kMemSerialization, their records under kMemDynamicArray.
dynamic_array<int64_t>* NewRemovedList()
{
    return new (MemLabelId(kMemSerializationId), false, 16, __FILE__, __LINE__)
        dynamic_array<int64_t>(MemLabelId(kMemDynamicArrayId));
}

// Takes the pointer by reference to set it to null, so a second call on the same record does
// nothing.
void DeleteRemovedList(dynamic_array<int64_t>*& list)
{
    if (list != nullptr)
        delete_internal(list, MemLabelId(kMemSerializationId));
    list = nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Globals

std::atomic<PersistentManager*> g_InstalledPersistentManager{nullptr};

// Returns the manager installed before, or null. The release half of the exchange publishes the
// manager's construction to threads that load the pointer with acquire order.
PersistentManager* SetPersistentManager(PersistentManager* manager)
{
    return g_InstalledPersistentManager.exchange(manager, std::memory_order_acq_rel);
}

void InitPersistentManager()
{
    // The result of new is not kept, because the constructor installs the object as the global
    // manager.
    new (MemLabelId(kMemManagerId), false, 16, __FILE__, __LINE__)
        PersistentManager(0, PersistentManager::kDefaultCacheBlockCount);
}

void CleanupPersistentManager()
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager != nullptr)
        delete_internal(manager, MemLabelId(kMemManagerId));
    SetPersistentManager(nullptr);
    // Runs after the manager is deleted, since the manager's destructor is what releases the files
    // still open.
    CleanupAsyncReadManager();
}

void SetPersistentManagerScriptBindingHook(PersistentManagerScriptBindingHook hook)
{
    s_ScriptBindingHook = hook;
}

// ---------------------------------------------------------------------------------------------
// Small records

void LoadProgress::InvokeCallbacks(Object* object)
{
    for (const std::pair<Callback, void*>& callback : callbacks)
        if (callback.first != nullptr)
            callback.first(object, callback.second);
}

// Folds ASCII letters only, so "Data" and "data" are one key. The bytes are compared unsigned,
// which keeps the order the same whether char is signed or not, and a prefix sorts before the
// longer string, as "abc" before "abcd".
bool PersistentManager::CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const
{
    const size_t length = std::min(a.size(), b.size());
    for (size_t i = 0; i < length; ++i)
    {
        const char ca = ToLowerASCII(a[i]), cb = ToLowerASCII(b[i]);
        if (ca != cb)
            return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
    }
    return a.size() < b.size();
}

// ---------------------------------------------------------------------------------------------
// Life cycle

PersistentManager::PersistentManager(int options, int cacheBlockCount)
    : m_Streams(MemLabelId(kMemDynamicArrayId)),
      m_Remapper(new (MemLabelId(kMemSerializationId), false, 16, __FILE__, __LINE__) Remapper()),
      m_CacheBlockCount(cacheBlockCount), m_ActiveNameSpace(-1), m_ActiveWriteNameSpace(-1),
      m_Options(options), m_IntegrationTable(MemLabelId(kMemSerializationId))
{
    RegisterBuiltinTypeConversions();
    // Comes after the member initialisation, because other threads can reach the manager as soon
    // as the pointer is set.
    SetPersistentManager(this);
}

PersistentManager::~PersistentManager()
{
    // No lock is taken here, so loads on other threads must be over before the manager is
    // destroyed.
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        if (m_Streams[i].stream != nullptr)
            m_Streams[i].stream->Release();
        m_Streams[i].stream = nullptr;
        DeleteRemovedList(m_Streams[i].destroyedObjects);
    }
    delete_internal(m_Remapper, MemLabelId(kMemSerializationId));
    SafeBinaryRead::CleanupConverterTable();
    // compare_exchange_strong needs a variable it can overwrite, hence the copy of this. The
    // global pointer is cleared only if it still names this manager, so one installed later stays
    // in place.
    PersistentManager* self = this;
    g_InstalledPersistentManager.compare_exchange_strong(self, nullptr);
}

int32_t PersistentManager::GetHighestInstanceID()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Remapper->GetHighestInstanceID();
}

void PersistentManager::DoneLoadingManagers()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        // The counter is raised and never lowered: when loading has gone past the limit already,
        // it stays, because lowering it would hand out used IDs again.
        if (m_Remapper->GetHighestInstanceID() < kMinInstanceIDAfterManagers)
            m_Remapper->SetHighestInstanceID(kMinInstanceIDAfterManagers);
    }
    Object::DoneLoadingManagers();
}

// ---------------------------------------------------------------------------------------------
// Path registry

void PersistentManager::GrowArrays(size_t count)
{
    // The three arrays are indexed by the same file index and must cover each registered path.
    // They only grow here, and growing may move their elements, so a reference to a stream record
    // does not outlive the registration of a new path.
    while (m_Streams.size() < count)
        m_Streams.push_back(StreamNameSpace());
    if (m_GlobalToLocalNameSpace.size() < count)
        m_GlobalToLocalNameSpace.resize(count);
    if (m_LocalToGlobalNameSpace.size() < count)
        m_LocalToGlobalNameSpace.resize(count);
}

int PersistentManager::InsertFileIdentifierInternal(const FileIdentifier& file, bool create)
{
    return InsertPathNameInternal(file.pathName, create);
}

// Gives the index of a path, or -1 when it is unknown and create is false. Look-ups use the
// lower-case key while the list keeps the first spelling: after "Level1" is registered as 0,
// "level1" also gives 0 and the name read back is "Level1".
int PersistentManager::InsertPathNameInternal(const std::string& path, bool create)
{
    Mutex::AutoLock lock(m_Mutex);
    const std::string key = ToLowerASCIICopy(path);
    auto found = m_PathToIndex.find(key);
    if (found != m_PathToIndex.end())
        return found->second;
    if (!create)
        return -1;
    // The index is the position in the path list and no entry is taken out of it here, so
    // identifiers built from an index stay valid when the file is closed.
    const int index = int(m_IndexToPath.size());
    m_PathToIndex.insert(std::make_pair(key, index));
    m_IndexToPath.push_back(path);
    GrowArrays(m_IndexToPath.size());
    return index;
}

// Returns a copy, since the list may move once the lock is left. An index out of range gives an
// empty string, which OpenStream takes as nothing to open.
std::string PersistentManager::PathIDToPathNameInternal(int index)
{
    Mutex::AutoLock lock(m_Mutex);
    if (index < 0 || size_t(index) >= m_IndexToPath.size())
        return std::string();
    return m_IndexToPath[size_t(index)];
}

FileIdentifier PersistentManager::PathIDToFileIdentifierInternal(int index)
{
    FileIdentifier identifier;
    identifier.pathName = PathIDToPathNameInternal(index);
    identifier.type = 0;
    return identifier;
}

// ---------------------------------------------------------------------------------------------
// Paths and files

void PersistentManager::SetPathRemap(const std::string& path, const std::string& target)
{
    Mutex::AutoLock lock(m_Mutex);
    // An empty target takes the remap away, and the path is then resolved by PathToAbsolute again.
    if (target.empty())
        m_PathRemap.erase(path);
    else
        m_PathRemap.insert(std::make_pair(path, target));
}

std::string PersistentManager::GetPathRemap(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    auto found = m_PathRemap.find(path);
    return found != m_PathRemap.end() ? found->second : std::string();
}

// A missing file leaves the record as it was, and a file whose Init fails leaves just the result
// code, which GetLoadErrorMessage turns into text. The index must be the record's own position,
// because the external references are entered in the maps at that position.
void PersistentManager::OpenStream(int index, StreamNameSpace& stream)
{
    const std::string path = PathIDToPathNameInternal(index);
    if (path.empty())
        return;
    auto remapped = m_PathRemap.find(path);
    const std::string openPath =
        remapped != m_PathRemap.end() ? remapped->second : PathToAbsolute(path.c_str());
    if (!FileExists(openPath.c_str()))
        return;

    // The registered path is compared, not openPath, so a resource file that is remapped elsewhere
    // still gets the option.
    uint32_t options = 0;
    if (EqualsIgnoringASCIICase(path, "library/zelva default resources") ||
        EqualsIgnoringASCIICase(path, "library/zelva editor resources"))
        options = kSerializedFileIsBuiltinResources;

    // resG and res are read whole into memory; resS (streamed data) only records its path.
    ResourceImage* images[kResourceImageGroupCount] = {nullptr, nullptr, nullptr};
    struct ImageKind
    {
        const char* extension;
        int slot;
        bool readWhole;
    };
    static const ImageKind kImages[] = {{"resG", kGPUResourceImage, true},
                                        {"res", kTextureResourceImage, true},
                                        {"resS", kStreamingResourceImage, false}};
    for (const ImageKind& kind : kImages)
    {
        // For openPath "level0" the names tried are level0.resG, level0.res and level0.resS. A
        // group without a file keeps its null slot.
        const std::string imagePath = openPath + "." + kind.extension;
        if (FileExists(imagePath.c_str()))
            images[kind.slot] = new ResourceImage(imagePath, kind.readWhole);
    }

    SerializedFile* file = new SerializedFile();
    const int32_t result = file->Init(openPath, images, kSerializedFileCacheBlockSize,
                                      size_t(m_CacheBlockCount), options | uint32_t(m_Options), 0, -1);
    stream.loadResult = result;
    if (result != 0)
    {
        file->Release();
        return;
    }
    // Set before the call below, which reaches the file through this record.
    stream.stream = file;
    PostLoadStreamNameSpace(stream, index);
}

void PersistentManager::PostLoadStreamNameSpace(StreamNameSpace& stream, int index)
{
    stream.highestID = std::max(stream.highestID, stream.stream->GetHighestLocalID());
    // Registering the external references may grow the stream array: copy the list first
    // and reach the record again by index afterwards.
    const std::vector<FileIdentifier> externals = stream.stream->GetExternalRefs();
    // Inside a file, index 0 means the file itself and i + 1 its external reference i. If file 4
    // lists two files registered as 7 and 2, its local-to-global map becomes 0 to 4, 1 to 7 and 2
    // to 2.
    for (size_t i = 0; i < externals.size(); ++i)
    {
        const int global = InsertFileIdentifierInternal(externals[i], true);
        m_GlobalToLocalNameSpace[size_t(index)][global] = int32_t(i + 1);
        m_LocalToGlobalNameSpace[size_t(index)][int32_t(i + 1)] = global;
    }
    // Entered after the loop, so a file that lists itself among its references still maps to local
    // index 0.
    m_GlobalToLocalNameSpace[size_t(index)][index] = 0;
    m_LocalToGlobalNameSpace[size_t(index)][0] = index;
}

// Opens the file on first use. A file that does not open leaves a null stream in the record and is
// tried again at the next call, so callers test the stream and not the record. The reference
// returned is good only until another path is registered.
StreamNameSpace& PersistentManager::GetStreamNameSpace(int index)
{
    Mutex::AutoLock lock(m_Mutex);
    // An index that is not registered gets this thread's blank record, reset at each such call so
    // that changes made through an earlier reference do not show.
    static thread_local StreamNameSpace s_Unregistered;
    if (index < 0 || size_t(index) >= m_Streams.size())
    {
        s_Unregistered = StreamNameSpace();
        return s_Unregistered;
    }
    if (m_Streams[size_t(index)].stream == nullptr)
    {
        // Opening registers the file's external references, which may move the array.
        StreamNameSpace opened = m_Streams[size_t(index)];
        OpenStream(index, opened);
        m_Streams[size_t(index)] = opened;
    }
    return m_Streams[size_t(index)];
}

// Takes no lock and opens nothing; the callers here hold the main lock. The -1 of a failed path
// look-up simply gives false.
bool PersistentManager::IsStreamLoaded(int index)
{
    return index >= 0 && size_t(index) < m_Streams.size() && m_Streams[size_t(index)].stream != nullptr;
}

bool PersistentManager::IsFileLoaded(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    return IsStreamLoaded(InsertPathNameInternal(path, false));
}

SerializedFile* PersistentManager::GetSerializedFile(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    // An unknown path is registered by the question itself, and a file that does not open gives
    // null.
    return GetStreamNameSpace(InsertPathNameInternal(path, true)).stream;
}

bool PersistentManager::LoadExternalStream(const std::string& pathName, const std::string& filePath,
                                           int options, uint32_t offset, int64_t size)
{
    // pathName is the name by which look-ups and other files know the stream, while filePath says
    // where its bytes are. As long as it is loaded, look-ups by pathName find the open stream and
    // do not probe pathName on disk.
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(pathName, true);
    if (IsStreamLoaded(index))
    {
        ErrorString("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!FileExists(filePath.c_str()))
        return false;

    SerializedFile* file = new SerializedFile();
    const int32_t result = file->Init(filePath, nullptr, kSerializedFileCacheBlockSize,
                                      size_t(m_CacheBlockCount), uint32_t(options), offset, size);
    StreamNameSpace& stream = m_Streams[size_t(index)];
    stream.loadResult = result;
    if (result != 0)
    {
        file->Release();
        return false;
    }
    file->SetIsExternalStream(true);
    // PostLoadStreamNameSpace may register new paths and so move the array. A copy is completed
    // and stored by index afterwards; the reference taken above must not be used after that call.
    StreamNameSpace opened = stream;
    opened.stream = file;
    PostLoadStreamNameSpace(opened, index);
    m_Streams[size_t(index)] = opened;
    {
        // Taken inside the main lock, the same order as in UnloadStream.
        Mutex::AutoLock externalLock(m_ExternalStreamsMutex);
        m_ExternalStreams.insert(pathName);
    }
    return true;
}

// The set has its own lock, so this question does not wait for a load that holds the main lock.
bool PersistentManager::IsExternalStream(const std::string& pathName)
{
    Mutex::AutoLock lock(m_ExternalStreamsMutex);
    return m_ExternalStreams.count(pathName) != 0;
}

// Drops the open file but keeps its path index, so instance IDs that point into it stay meaningful
// and the next GetStreamNameSpace opens it again. With forgetRemovedObjects false the removed list
// stays in the record and goes on hiding those objects after the file is reopened. The index must
// be in range.
void PersistentManager::CloseStream(int index, bool forgetRemovedObjects)
{
    StreamNameSpace& stream = m_Streams[size_t(index)];
    if (stream.stream != nullptr)
        stream.stream->Release();
    stream.stream = nullptr;
    if (forgetRemovedObjects)
        DeleteRemovedList(stream.destroyedObjects);
    m_GlobalToLocalNameSpace[size_t(index)].clear();
    m_LocalToGlobalNameSpace[size_t(index)].clear();
}

void PersistentManager::UnloadStream(const std::string& path, bool forgetRemovedObjects)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, false);
    // Covers an unknown path too, whose index is -1; in both cases the removed list is left as it
    // is.
    if (!IsStreamLoaded(index))
        return;
    CloseStream(index, forgetRemovedObjects);
    Mutex::AutoLock externalLock(m_ExternalStreamsMutex);
    m_ExternalStreams.erase(path);
}

void PersistentManager::ReleaseUnneededStreams()
{
    Mutex::AutoLock lock(m_Mutex);
    int released = 0, remaining = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        StreamNameSpace& stream = m_Streams[i];
        if (stream.stream == nullptr)
            continue;
        const bool hasRemovedObjects =
            stream.destroyedObjects != nullptr && !stream.destroyedObjects->empty();
        // External streams stay because they were opened from a location that is not derived from
        // their path, and reopening by path would not find it. A file with removed objects stays
        // because closing it here would drop the list and bring those objects back at the next
        // opening.
        if (stream.stream->IsExternalStream() || hasRemovedObjects)
        {
            ++remaining;
            continue;
        }
        CloseStream(int(i), true);
        ++released;
    }
    printf_console("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", released,
                   remaining);
}

// Asks GetStreamNameSpace for the record, which tries the file again when it is not open. The text
// thus belongs to the latest attempt that got as far as Init: 0 gives an empty string, 1 a file
// that is too new, and other codes the advice about damage.
std::string PersistentManager::GetLoadErrorMessage(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, true);
    const StreamNameSpace& stream = GetStreamNameSpace(index);
    if (stream.loadResult == 0)
        return std::string();
    if (stream.loadResult == 1)
        return ReplaceFirstPathMarker(
            "Failed to load '%s' because its serialized file version is higher than "
            "what this version of Zelva supports.",
            path);
    // A game's own data file that does not read is a damaged copy (an interrupted copy, a bad
    // disk): the advice goes with the message the loaders have always logged.
    return ReplaceFirstPathMarker(
        "Unknown error occurred while loading '%s'. The file is damaged: the copy of "
        "the game is damaged, copy the game again.",
        path);
}

std::string PersistentManager::GetDataFileProblem(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    // The path of an external stream is a name and need not be a file on disk, so the tests below
    // would not fit it.
    if (IsExternalStream(path))
        return std::string();
    auto remapped = m_PathRemap.find(path);
    const std::string openPath =
        remapped != m_PathRemap.end() ? remapped->second : PathToAbsolute(path.c_str());
    if (!FileExists(openPath.c_str()))
        return ReplaceFirstPathMarker(
            "The data file '%s' is missing: the scene loads without it. The copy of the "
            "game is damaged: copy the game again.",
            path);
    // Tested before the file is opened, so an empty file gets its own message and not the general
    // one for damage.
    if (GetFileLength(openPath.c_str()) == 0)
        return ReplaceFirstPathMarker(
            "The data file '%s' is empty: the scene loads without it. The copy of the "
            "game is damaged: copy the game again.",
            path);
    return GetLoadErrorMessage(path);
}

// ---------------------------------------------------------------------------------------------
// Identifiers

int32_t PersistentManager::InstanceIDFromPathAndLocalID(const std::string& path, int64_t localID)
{
    // Needs no file on disk: the path is registered and an ID handed out, and only a later load
    // finds out whether the object exists.
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, true);
    return m_Remapper->GetOrGenerateInstanceID(SerializedObjectIdentifier(index, localID));
}

bool PersistentManager::InstanceIDToSerializedObjectIdentifier(int32_t instanceID,
                                                               SerializedObjectIdentifier& identifier)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
}

namespace
{
// The global index of a reference of the file at fileIndex; -1 when the file has no such
// reference.
int LocalToGlobalIndex(const std::vector<std::map<int32_t, int32_t>>& localToGlobal, int fileIndex,
                       int32_t localFileIndex)
{
    // A negative fileIndex is an expected input: it is what m_ActiveNameSpace holds while no file
    // is being read.
    if (fileIndex < 0 || size_t(fileIndex) >= localToGlobal.size())
        return -1;
    auto found = localToGlobal[size_t(fileIndex)].find(localFileIndex);
    return found != localToGlobal[size_t(fileIndex)].end() ? found->second : -1;
}
} // namespace

void PersistentManager::LocalToInstanceIDLocked(const LocalSerializedObjectIdentifier& local,
                                                int32_t& instanceID)
{
    // File index -1 (no file being read, or no such reference) gives 0.
    int global = m_ActiveNameSpace;
    // Index 0 is the file being read itself. Any other value goes through that file's own
    // reference map, so local index 1 names different files in different readers.
    if (local.localSerializedFileIndex != 0)
        global =
            LocalToGlobalIndex(m_LocalToGlobalNameSpace, m_ActiveNameSpace, local.localSerializedFileIndex);
    instanceID =
        m_Remapper->GetOrGenerateInstanceID(SerializedObjectIdentifier(global, local.localIdentifierInFile));
}

void PersistentManager::LocalSerializedObjectIdentifierToInstanceID(
    const LocalSerializedObjectIdentifier& local, int32_t& instanceID)
{
    instanceID = 0;
    // Local ID 0 is the null reference, whatever the file index says.
    if (local.localIdentifierInFile == 0)
        return;
    // Every reference of an object being read comes here: inside this manager's own read on
    // this thread the main lock is held already. Most name an object of the file being read.
    if (t_ReadingManager == this)
    {
        if (local.localSerializedFileIndex == 0)
            instanceID = m_Remapper->GetOrGenerateInstanceID(
                SerializedObjectIdentifier(m_ActiveNameSpace, local.localIdentifierInFile));
        else
            LocalToInstanceIDLocked(local, instanceID);
        return;
    }
    Mutex::AutoLock lock(m_Mutex);
    LocalToInstanceIDLocked(local, instanceID);
}

void PersistentManager::InstanceIDToLocalSerializedObjectIdentifier(int32_t instanceID,
                                                                    LocalSerializedObjectIdentifier& local)
{
    // Reset first, so each early return below leaves the null reference in the result.
    local = LocalSerializedObjectIdentifier();
    if (instanceID == 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return;
    // The player writes no serialized files: without a file being written there is no
    // reference table to enter the object's file in, so the reference stays null.
    const int writer = m_ActiveWriteNameSpace;
    if (writer < 0 || size_t(writer) >= m_Streams.size())
        return;
    IndexMap& globalToLocal = m_GlobalToLocalNameSpace[size_t(writer)];
    auto found = globalToLocal.find(identifier.serializedFileIndex);
    int32_t localFileIndex = 0;
    if (found != globalToLocal.end())
        localFileIndex = found->second;
    else
    {
        SerializedFile* written = m_Streams[size_t(writer)].stream;
        if (written == nullptr)
            return;
        // References are entered as they are needed. If the written file has two and this object
        // lies in a third file, the list grows to three and the local index is 3, matching the i +
        // 1 numbering used when a file is loaded. Both maps are updated so that the next reference
        // to that file is found above.
        written->AddExternalRef(PathIDToFileIdentifierInternal(identifier.serializedFileIndex));
        localFileIndex = int32_t(written->GetExternalRefs().size());
        globalToLocal[identifier.serializedFileIndex] = localFileIndex;
        m_LocalToGlobalNameSpace[size_t(writer)][localFileIndex] = identifier.serializedFileIndex;
    }
    local.localSerializedFileIndex = localFileIndex;
    local.localIdentifierInFile = identifier.localIdentifierInFile;
}

bool PersistentManager::RemoveFileFromRemapper(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, false);
    if (index == -1)
        return false;
    std::vector<int32_t> dropped;
    m_Remapper->RemoveCompleteSerializedFileIndex(index, dropped);
    return true;
}

// Cuts the link between an object and its stored form. A live object that is not persistent is
// left alone. With removeFromFile the local ID also goes on the stream's removed list, which hides
// the object from later look-ups; the file itself is not changed.
void PersistentManager::RemoveObjectFromFileMapping(int32_t instanceID, bool removeFromFile)
{
    Object* object = Object::IDToPointerThreadSafe(instanceID);
    if (object != nullptr && !object->IsPersistent())
        return;

    Mutex::AutoLock lock(m_Mutex);
    if (removeFromFile)
    {
        // Looked up before RemoveInstanceID below erases the link. A file that is not loaded gets
        // no entry in a removed list.
        SerializedObjectIdentifier identifier;
        if (m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier) &&
            IsStreamLoaded(identifier.serializedFileIndex))
        {
            StreamNameSpace& stream = m_Streams[size_t(identifier.serializedFileIndex)];
            if (stream.destroyedObjects == nullptr)
                stream.destroyedObjects = NewRemovedList();
            stream.destroyedObjects->push_back(identifier.localIdentifierInFile);
        }
    }
    m_Remapper->RemoveInstanceID(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

// ---------------------------------------------------------------------------------------------
// Queries

SerializedFile* PersistentManager::GetSerializedFileForObject(int globalFileIndex, int64_t localID)
{
    // Null stands for four cases alike: no file index, a file that does not open, a local ID the
    // file does not hold, and an object on the removed list. The file is opened here when needed,
    // so even a question about a class may read from disk.
    if (globalFileIndex == -1)
        return nullptr;
    Mutex::AutoLock lock(m_Mutex);
    StreamNameSpace& stream = GetStreamNameSpace(globalFileIndex);
    if (stream.stream == nullptr || !stream.stream->HasObject(localID) || stream.IsDestroyed(localID))
        return nullptr;
    return stream.stream;
}

int PersistentManager::GetClassIDFromPathAndLocalID(const std::string& path, int64_t localID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedFile* file = GetSerializedFileForObject(InsertPathNameInternal(path, true), localID);
    return file != nullptr ? file->GetClassID(localID) : -1;
}

int PersistentManager::GetClassIDFromInstanceID(int32_t instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return -1;
    SerializedFile* file =
        GetSerializedFileForObject(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    return file != nullptr ? file->GetClassID(identifier.localIdentifierInFile) : -1;
}

// Answers from the class entry in the file, without producing the object. A class that is unknown,
// abstract or without a factory counts as not available, because Produce would have nothing to
// create.
bool PersistentManager::IsObjectAvailable(int32_t instanceID)
{
    const int classID = GetClassIDFromInstanceID(instanceID);
    if (classID < 0 || !Object::IsValidClassID(classID))
        return false;
    Object::RTTI* rtti = Object::ClassIDToRTTI(classID);
    return rtti != nullptr && !rtti->isAbstract && rtti->factory != nullptr;
}

// Appends to localIDs and leaves the entries already there, which GetAllFileIDsAndClassIDs relies
// on.
void PersistentManager::GetAllFileIDs(const std::string& path, std::vector<int64_t>& localIDs)
{
    Mutex::AutoLock lock(m_Mutex);
    StreamNameSpace& stream = GetStreamNameSpace(InsertPathNameInternal(path, true));
    if (stream.stream == nullptr)
        return;
    // Without removed objects the file's list is the answer: it is appended in place.
    if (stream.destroyedObjects == nullptr || stream.destroyedObjects->empty())
    {
        stream.stream->ListObjects(localIDs);
        return;
    }
    std::vector<int64_t> listed;
    stream.stream->ListObjects(listed);
    localIDs.reserve(localIDs.size() + listed.size());
    for (int64_t localID : listed)
        if (!stream.IsDestroyed(localID))
            localIDs.push_back(localID);
}

void PersistentManager::GetAllFileIDsAndClassIDs(const std::string& path, std::vector<int64_t>& localIDs,
                                                 std::vector<int32_t>& classIDs)
{
    Mutex::AutoLock lock(m_Mutex);
    // Class IDs are added only for the local IDs appended by this call, so the two lists stay
    // parallel if they had the same length on entry.
    const size_t first = localIDs.size();
    GetAllFileIDs(path, localIDs);
    // GetAllFileIDs has registered the path just now, so it is found without creating it.
    SerializedFile* file = GetStreamNameSpace(InsertPathNameInternal(path, false)).stream;
    for (size_t i = first; i < localIDs.size(); ++i)
        classIDs.push_back(file != nullptr ? file->GetClassID(localIDs[i]) : -1);
}

void PersistentManager::GetLoadedInstanceIDsAtPath(const std::string& path, std::set<int32_t>& instanceIDs)
{
    Mutex::AutoLock lock(m_Mutex);
    // With create false, a question about an unknown path does not register it.
    const int index = InsertPathNameInternal(path, false);
    if (index == -1)
        return;
    m_Remapper->GetAllLoadedInstanceIDsAtFileIndex(index, instanceIDs);
}

// ---------------------------------------------------------------------------------------------
// Object loading

Object* PersistentManager::LoadObjectByInstanceID(int32_t instanceID)
{
    return ReadObject(instanceID);
}

// The blocking load: it takes a finished record when there is one, and otherwise reads the object
// on this thread and integrates everything waiting in the table. It returns null for ID 0, for an
// object that cannot be found or produced, and for a call made from inside a read.
Object* PersistentManager::ReadObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // A record the loading thread has finished integrates at once, without the main lock.
    m_IntegrationMutex.Lock();
    // IntegrateThreadedObject releases the integration lock whether it succeeds or not, so there
    // is no unlock here. The lock must be free before the main lock is taken, to keep the order of
    // the two.
    if (Object* integrated = IntegrateThreadedObject(instanceID))
        return integrated;

    Mutex::AutoLock lock(m_Mutex);
    // The main lock is held through reads and lets its own thread in again, so an active file at
    // this point means that this thread is in the middle of a read. Going on would integrate and
    // awaken objects whose data is only partly read.
    if (m_ActiveNameSpace != -1)
    {
        ErrorString(kRecursiveSerializationMessage);
        return nullptr;
    }
    // A script component's script, stored later in its file, is read first. Only this one:
    // the global managers are read this way before the scripting manager has loaded the
    // assemblies that the file's other scripts need for their classes.
    SerializedObjectIdentifier identifier;
    if (m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        if (SerializedFile* file =
                GetSerializedFileForObject(identifier.serializedFileIndex, identifier.localIdentifierInFile))
        {
            // The script is read before the component is produced, because producing is when
            // BindScript looks for the script object.
            int classID = 0, label = 0;
            LocalSerializedObjectIdentifier script;
            if (file->GetProduceData(identifier.localIdentifierInFile, classID, script, label) &&
                script.localSerializedFileIndex == 0 &&
                Object::IsDerivedFromClassID(ClassIDType(classID), ClassIDType(114)))
                ReadScriptAhead(*file, identifier.serializedFileIndex, script.localIdentifierInFile, true);
        }
    Object* object = LoadObjectInternal(instanceID);
    // The read may have preallocated the targets of references. They are read and awakened
    // together with the object, so the caller gets an object whose references are usable.
    if (object != nullptr)
        IntegrateAllThreadedObjects();
    return object;
}

bool PersistentManager::IsReadingOnThisThread()
{
    return t_ReadDepth > 0;
}

// Inside a read a reference needs an address even when its target has not been read, so the target
// is produced empty. Outside a read only a finished record is returned, and an object that was
// already integrated is not found here.
Object* PersistentManager::FindPartiallyLoadedObject(int32_t instanceID)
{
    if (IsReadingOnThisThread())
        return PreallocateObjectThreaded(instanceID);
    return FindLoadedThreadedObject(instanceID);
}

// Inlined into the loaders: a batch reads one small object per call, and the call's
// argument and register shuffling cost as much as the bookkeeping around the read.
__attribute__((always_inline)) inline void
PersistentManager::ReadIntoObject(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                                  bool isPersistent, Object& object, const TypeTree*& oldType,
                                  bool& safeLoaded)
{
    // The old values are saved and put back, not reset to -1 and null, so a read nested in another
    // returns to the outer file.
    const int previous = m_ActiveNameSpace;
    const PersistentManager* previousReader = t_ReadingManager;
    // File-local references are resolved against this index: while file 4 is read, the pair (0, 5)
    // means local ID 5 of file 4.
    m_ActiveNameSpace = identifier.serializedFileIndex;
    ++t_ReadDepth;
    // Correct only because the callers hold the main lock:
    // LocalSerializedObjectIdentifierToInstanceID skips locking when it sees this manager here.
    t_ReadingManager = this;
    oldType = nullptr;
    safeLoaded = false;
    file.ReadObject(identifier.localIdentifierInFile, 1, isPersistent, &oldType, &safeLoaded, object);
    t_ReadingManager = previousReader;
    --t_ReadDepth;
    m_ActiveNameSpace = previous;
}

void PersistentManager::ReadIntoRecord(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                                       int32_t instanceID, bool isPersistent, Object& object)
{
    const TypeTree* oldType = nullptr;
    bool safeLoaded = false;
    ReadIntoObject(file, identifier, isPersistent, object, oldType, safeLoaded);
    // Marked by ID and not through a record pointer, since references met in the read may have
    // added records and moved the table.
    MarkThreadedObjectLoaded(instanceID, oldType, safeLoaded);
}

Object* PersistentManager::LoadObjectInternal(int32_t instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        // A record whose read was already requested is returned as it stands, so no object is read
        // twice. One that was merely preallocated goes on below and gets its read now.
        IntegrationRecord* found = m_IntegrationTable.Find(instanceID);
        if (found != nullptr && found->readRequested)
            return found->object;
        // An object that is alive already is never produced a second time under its ID.
        if (found == nullptr)
            if (Object* alive = Object::IDToPointerThreadSafe(instanceID))
                return alive;
    }
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    SerializedFile* file =
        GetSerializedFileForObject(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (file == nullptr)
        return nullptr;
    Object* object = nullptr;
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        // The last argument sets readRequested before the read starts.
        // LoadRemainingPreallocatedObjects therefore does not pick this object up again, and the
        // integration lock can be left while the data is read.
        IntegrationRecord* record = GetOrProduceIntegrationRecordLocked(*file, identifier, instanceID, true);
        if (record == nullptr)
            return nullptr;
        // Records move when the table grows: keep the object, not the record.
        object = record->object;
    }
    // Done outside the integration lock, so the main thread can take other finished records during
    // the read; the main lock is still held.
    ReadIntoRecord(*file, identifier, instanceID, true, *object);
    return object;
}

namespace
{
__attribute__((noinline, cold)) void LogUnproducibleClass(int classID)
{
    const std::string message = "Could not produce class with ID " + std::to_string(classID);
    ErrorString(message.c_str());
}
} // namespace

__attribute__((always_inline)) inline Object*
PersistentManager::ProduceObjectInline(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                                       int32_t instanceID)
{
    int classID = 0, label = 0;
    LocalSerializedObjectIdentifier script;
    // A local ID without produce data gives null silently, while a class that cannot be created is
    // also logged below.
    if (!file.GetProduceData(identifier.localIdentifierInFile, classID, script, label))
        return nullptr;
    Object* object = Object::Produce(classID, instanceID, MemLabelId(static_cast<MemLabelIdentifier>(label)),
                                     kCreateObjectFromNonMainThread);
    if (object == nullptr)
    {
        LogUnproducibleClass(classID);
        return nullptr;
    }
    // Bound after Produce and before the caller reads any data, so the hook has already run when
    // the component's fields are filled.
    if (script.localIdentifierInFile != 0 && object->IsDerivedFrom(114))
        BindScript(*object, identifier, script);
    return object;
}

void PersistentManager::BindScript(Object& behaviour, const SerializedObjectIdentifier& identifier,
                                   const LocalSerializedObjectIdentifier& script)
{
    // The script reference is relative to the behaviour's own file.
    int32_t scriptID = 0;
    // Resolved against the component's own file and not against m_ActiveNameSpace, because a
    // preallocated component may lie in another file than the one being read. For a component in
    // file 4 with script pair (1, 11), the file is entry 1 in the map of file 4.
    int global = identifier.serializedFileIndex;
    if (script.localSerializedFileIndex != 0)
        global = LocalToGlobalIndex(m_LocalToGlobalNameSpace, identifier.serializedFileIndex,
                                    script.localSerializedFileIndex);
    if (global != -1)
        scriptID = m_Remapper->GetOrGenerateInstanceID(
            SerializedObjectIdentifier(global, script.localIdentifierInFile));
    // The table is searched before the instance-ID map, the direction in which integration moves
    // an object. Within one hold of the integration lock the script is in one of the two if it was
    // loaded at all.
    Object* scriptObject = scriptID != 0 ? FindThreadedObject(scriptID) : nullptr;
    if (scriptObject == nullptr && scriptID != 0)
        scriptObject = Object::IDToPointerThreadSafe(scriptID);
    // An ID that leads to an object of another class counts as no script object. The hook is still
    // called then, with the ID and a null object.
    if (scriptObject != nullptr && !scriptObject->IsDerivedFrom(115))
        scriptObject = nullptr;
    if (s_ScriptBindingHook != nullptr)
        s_ScriptBindingHook(behaviour, scriptID, scriptObject);
}

void PersistentManager::ReadFileScriptsAhead(SerializedFile& file, int fileIndex, bool isPersistent)
{
    // Takes just the scripts stored in this file. One that lives in another file is bound from
    // whatever the table or the map holds when the component is produced.
    for (const LocalSerializedObjectIdentifier& script : file.GetScriptTypes())
        if (script.localSerializedFileIndex == 0)
            ReadScriptAhead(file, fileIndex, script.localIdentifierInFile, isPersistent);
}

void PersistentManager::ReadScriptAhead(SerializedFile& file, int fileIndex, int64_t localID,
                                        bool isPersistent)
{
    // Only a script asset is read out of order: it refers to nothing, so its read never
    // preallocates other objects.
    if (localID == 0 || !file.HasObject(localID) ||
        !Object::IsDerivedFromClassID(ClassIDType(file.GetClassID(localID)), ClassIDType(115)) ||
        m_Streams[size_t(fileIndex)].IsDestroyed(localID))
        return;
    // The ID comes from the remapper, so a later reference to the script from the same file gets
    // the same ID and finds the record made here.
    const SerializedObjectIdentifier identifier(fileIndex, localID);
    const int32_t instanceID = m_Remapper->GetOrGenerateInstanceID(identifier);
    if (instanceID == 0 || Object::IDToPointerThreadSafe(instanceID) != nullptr)
        return;
    Object* object = nullptr;
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        // A requested record is read already or being read; a preallocated one continues, and its
        // flag is set by the call below.
        if (IntegrationRecord* found = m_IntegrationTable.Find(instanceID);
            found != nullptr && found->readRequested)
            return;
        IntegrationRecord* record = GetOrProduceIntegrationRecordLocked(file, identifier, instanceID, true);
        if (record == nullptr)
            return;
        object = record->object;
    }
    ReadIntoRecord(file, identifier, instanceID, isPersistent, *object);
}

Object* PersistentManager::ProduceObject(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                                         int32_t instanceID)
{
    return ProduceObjectInline(file, identifier, instanceID);
}

__attribute__((always_inline)) inline IntegrationRecord*
PersistentManager::GetOrProduceRecordInline(SerializedFile& file,
                                            const SerializedObjectIdentifier& identifier, int32_t instanceID,
                                            bool readRequested)
{
    // A batch's own IDs have their slot in the table's flat array: looked up once for the
    // test and the insertion.
    IntegrationRecord* const runSlot = m_IntegrationTable.RunSlot(instanceID);
    // In the flat array a slot with a null object is free. An ID outside the array has no slot and
    // is searched for in the rest of the table.
    IntegrationRecord* const found = runSlot != nullptr ? (runSlot->object != nullptr ? runSlot : nullptr)
                                                        : m_IntegrationTable.Find(instanceID);
    if (found != nullptr)
    {
        if (readRequested && !found->readRequested)
        {
            // The flag and the counter must change together. m_UnrequestedRecordCount is the
            // number of records with readRequested false, and a count that is too low would let
            // LoadRemainingPreallocatedObjects return with objects still unread.
            found->readRequested = true;
            --m_UnrequestedRecordCount;
        }
        return found;
    }
    Object* object = ProduceObjectInline(file, identifier, instanceID);
    if (object == nullptr)
        return nullptr;
    // Counted only after the object was produced, so a failed production leaves both the table and
    // the counter untouched.
    if (!readRequested)
        ++m_UnrequestedRecordCount;
    // Producing runs no read: the slot is still free.
    const uint16_t classID = uint16_t(object->GetClassID());
    if (runSlot != nullptr)
        return m_IntegrationTable.InsertProducedInRunSlot(*runSlot, instanceID, object, classID,
                                                          readRequested);
    IntegrationRecord record;
    record.instanceID = instanceID;
    record.object = object;
    record.classID = classID;
    record.readRequested = readRequested;
    return m_IntegrationTable.Insert(record);
}

IntegrationRecord*
PersistentManager::GetOrProduceIntegrationRecordLocked(SerializedFile& file,
                                                       const SerializedObjectIdentifier& identifier,
                                                       int32_t instanceID, bool readRequested)
{
    return GetOrProduceRecordInline(file, identifier, instanceID, readRequested);
}

// Gives a reference its address without reading the target: the live object, else the one in the
// table, else a new empty object that waits for its read. The searches and the insertion share one
// hold of the integration lock, so the target cannot move from the table to the map in between and
// be produced twice.
Object* PersistentManager::PreallocateObjectThreaded(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // Callers are inside a read and hold the main lock already; taking it first keeps the
    // lock order (main, then integration) for any other caller too.
    Mutex::AutoLock lock(m_Mutex);
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    if (Object* alive = Object::IDToPointerThreadSafe(instanceID))
        return alive;
    if (Object* threaded = FindThreadedObject(instanceID))
        return threaded;
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    SerializedFile* file =
        GetSerializedFileForObject(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (file == nullptr)
        return nullptr;
    // The false leaves the record unrequested, and that is what brings
    // LoadRemainingPreallocatedObjects to read it later. Reading it here would recurse once for
    // each link in a chain of references.
    IntegrationRecord* record = GetOrProduceIntegrationRecordLocked(*file, identifier, instanceID, false);
    return record != nullptr ? record->object : nullptr;
}

// Works in rounds, because each read may preallocate further objects. If A has been read and
// refers to B, and B to C, the first round reads B, which preallocates C, the second reads C, and
// then the counter is 0 and the loop ends.
void PersistentManager::LoadRemainingPreallocatedObjects()
{
    Mutex::AutoLock lock(m_Mutex);
    for (;;)
    {
        dynamic_array<int32_t> pending((MemLabelId(kMemTempAllocId)));
        {
            Mutex::AutoLock integrationLock(m_IntegrationMutex);
            if (m_UnrequestedRecordCount == 0)
                return;
            // The IDs are collected first, since the reads below insert records and must not
            // change the table while it is being walked.
            m_IntegrationTable.ForEach(
                [&pending](IntegrationRecord& record)
                {
                    if (!record.readRequested)
                        pending.push_back(record.instanceID);
                });
        }
        if (pending.empty())
            return;
        for (int32_t instanceID : pending)
        {
            if (LoadObjectInternal(instanceID) != nullptr)
                continue;
            // The object's file went away after it was preallocated: it stays as produced
            // (others point at it already) and integrates with its defaults.
            Mutex::AutoLock integrationLock(m_IntegrationMutex);
            IntegrationRecord* found = m_IntegrationTable.Find(instanceID);
            // The record has to be marked here. Left unrequested, it would be collected again in
            // each round and the loop would not end.
            if (found != nullptr && !found->readRequested)
            {
                found->readRequested = true;
                --m_UnrequestedRecordCount;
                found->loaded = true;
            }
        }
    }
}

void PersistentManager::MarkThreadedObjectLoaded(int32_t instanceID, const TypeTree* oldType, bool safeLoaded)
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    MarkThreadedObjectLoadedLocked(instanceID, oldType, safeLoaded);
}

void PersistentManager::MarkThreadedObjectLoadedLocked(int32_t instanceID, const TypeTree* oldType,
                                                       bool safeLoaded)
{
    // The record may be gone if the object was integrated during its read; then there is nothing
    // left to mark.
    if (IntegrationRecord* found = m_IntegrationTable.Find(instanceID))
        MarkRecordLoaded(*found, oldType, safeLoaded);
}

// The caller holds the integration lock. The flag loaded is what lets IntegrateThreadedObject take
// the record, so it is set after AwakeFromLoadThreaded has run and the type details are stored.
void PersistentManager::MarkRecordLoaded(IntegrationRecord& record, const TypeTree* oldType, bool safeLoaded)
{
    record.object->AwakeFromLoadThreaded();
    record.oldType = oldType;
    record.safeLoaded = safeLoaded;
    record.loaded = true;
}

// The object may still be empty or in the middle of its read, so callers may keep its address but
// not rely on its data.
Object* PersistentManager::FindThreadedObject(int32_t instanceID)
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    IntegrationRecord* found = m_IntegrationTable.Find(instanceID);
    return found != nullptr ? found->object : nullptr;
}

// Unlike FindThreadedObject, returns null until the object's read is marked finished.
Object* PersistentManager::FindLoadedThreadedObject(int32_t instanceID)
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    IntegrationRecord* found = m_IntegrationTable.Find(instanceID);
    return found != nullptr && found->loaded ? found->object : nullptr;
}

// Sets the IDs that need no new read to 0 in the caller's array: with 12 alive, the list 10, 12,
// 14 becomes 10, 0, 14. A preallocated record counts as loaded here as well; it gets its data from
// LoadRemainingPreallocatedObjects at the end of the batch. The table is searched before the map,
// under one lock.
void PersistentManager::ClearLoadedInstanceIDs(int32_t* instanceIDs, int count)
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    for (int i = 0; i < count; ++i)
    {
        if (instanceIDs[i] == 0)
            continue;
        if (m_IntegrationTable.Find(instanceIDs[i]) != nullptr ||
            Object::IDToPointerThreadSafe(instanceIDs[i]) != nullptr)
            instanceIDs[i] = 0;
    }
}

void PersistentManager::GetInstanceIDsBeingLoaded(std::set<int32_t>& instanceIDs)
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    m_IntegrationTable.ForEach([&instanceIDs](IntegrationRecord& record)
                               { instanceIDs.insert(record.instanceID); });
}

size_t PersistentManager::GetIntegrationTableSize()
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    return m_IntegrationTable.Size();
}

// Must be called with the integration lock held once, and returns with it released on both paths.
// A record that is not finished stays in the table for its reader.
Object* PersistentManager::IntegrateThreadedObject(int32_t instanceID)
{
    IntegrationRecord* found = m_IntegrationTable.Find(instanceID);
    if (found == nullptr || !found->loaded)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    // The pointer is taken out before Erase, after which the record must not be touched.
    Object* object = found->object;
    if (!found->readRequested)
        --m_UnrequestedRecordCount;
    m_IntegrationTable.Erase(instanceID);
    // Registered before the integration lock is left: a reader on the loading thread looks
    // in the table and then in the instance-ID map under this lock, and must find the object
    // in one of them rather than produce it a second time.
    Object::RegisterInstanceID(object);
    m_IntegrationMutex.Unlock();
    // Checked as the objects of a batch are (AwakeFromLoadQueue::PersistentManagerAwakeFromLoad).
    object->CheckConsistency();
    // Awakening comes after the lock is left, because it may load more objects or take a long
    // time.
    object->AwakeFromLoad(kDefaultAwakeFromLoadInvokeMonoBehaviour);
    return object;
}

// Moves the listed records to the queue and passes over IDs without a record. The loaded flag is
// not tested, so the reads of the listed objects have to be finished before the call. Nothing is
// awakened here; that is left to whoever runs the queue.
void PersistentManager::IntegrateThreadedObjects(const int32_t* instanceIDs, int count,
                                                 AwakeFromLoadQueue& queue)
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    for (int i = 0; i < count; ++i)
    {
        IntegrationRecord* found = m_IntegrationTable.Find(instanceIDs[i]);
        if (found == nullptr || found->object == nullptr)
            continue;
        // Copied, because Erase gives the record's place back to the table while its fields are
        // still needed for the queue.
        const IntegrationRecord record = *found;
        if (!record.readRequested)
            --m_UnrequestedRecordCount;
        m_IntegrationTable.Erase(instanceIDs[i]);
        queue.Add(*record.object, record.oldType, record.safeLoaded);
        // As in IntegrateThreadedObject: the object is in the table or in the map at every
        // moment the integration lock is free. Registering again later is harmless.
        Object::RegisterInstanceID(record.object);
    }
}

// Empties the table without registering the objects. The caller must register them within the same
// hold of the integration lock, as IntegrateAllThreadedObjects does; otherwise another thread
// could find an object in neither place and produce it again.
void PersistentManager::ExtractAwakeFromLoadQueue(AwakeFromLoadQueue& queue)
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    queue.Reserve(m_IntegrationTable.Size());
    // A record's object is the one produced under its ID, and the record holds the object's
    // class: the objects are not visited here.
    m_IntegrationTable.ForEach(
        [&queue](IntegrationRecord& record)
        {
            if (record.object != nullptr)
                queue.AddProduced(*record.object, record.instanceID, ClassIDType(record.classID));
        });
    m_IntegrationTable.Clear();
    // The records without a requested read went with the table, so the counter starts again from
    // 0.
    m_UnrequestedRecordCount = 0;
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    // Batches hold the main lock for their whole run, so none of another thread is half done while
    // the table is emptied here.
    Mutex::AutoLock lock(m_Mutex);
    for (;;)
    {
        // Called in each pass, so that objects which are merely preallocated get their data before
        // they are handed to the queue.
        LoadRemainingPreallocatedObjects();
        AwakeFromLoadQueue queue((MemLabelId(kMemTempAllocId)));
        {
            Mutex::AutoLock integrationLock(m_IntegrationMutex);
            if (m_IntegrationTable.Empty())
                return;
            ExtractAwakeFromLoadQueue(queue);
            queue.RegisterObjectInstanceIDs();
        }
        // Awake code runs without the integration lock: it may load more objects (which
        // refill the table) or wait for the loading thread.
        queue.PersistentManagerAwakeFromLoad();
    }
}

// Loads a list of IDs that may spread over several files and leaves the objects in the table for
// the main thread to integrate. An ID that cannot be resolved or produced is skipped without
// stopping the batch.
void PersistentManager::LoadObjectsThreaded(const int32_t* instanceIDs, int count, LoadProgress& progress)
{
    if (count <= 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    dynamic_array<int32_t> ids((MemLabelId(kMemTempAllocId)));
    // A private copy, because ClearLoadedInstanceIDs overwrites entries with 0 and the caller's
    // list is constant.
    ids.assign(instanceIDs, instanceIDs + count);
    ClearLoadedInstanceIDs(ids.data(), count);
    // The files whose scripts were read ahead, at their first object of the batch.
    std::vector<int> filesWithScriptsRead;
    for (int32_t instanceID : ids)
    {
        // Counted before the checks, so skipped entries also move the progress towards its total.
        progress.ItemProcessed();
        if (instanceID == 0)
            continue;
        SerializedObjectIdentifier identifier;
        if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
            continue;
        SerializedFile* file =
            GetSerializedFileForObject(identifier.serializedFileIndex, identifier.localIdentifierInFile);
        if (file == nullptr)
            continue;
        if (std::find(filesWithScriptsRead.begin(), filesWithScriptsRead.end(),
                      identifier.serializedFileIndex) == filesWithScriptsRead.end())
        {
            // A file's scripts are read before the first object of that file is produced, so a
            // script component later in the batch finds its script in the table.
            filesWithScriptsRead.push_back(identifier.serializedFileIndex);
            ReadFileScriptsAhead(*file, identifier.serializedFileIndex, true);
        }
        Object* object = nullptr;
        {
            Mutex::AutoLock integrationLock(m_IntegrationMutex);
            IntegrationRecord* found = m_IntegrationTable.Find(instanceID);
            // Listed twice: the first read stands.
            if (found != nullptr && found->readRequested)
                continue;
            IntegrationRecord* record =
                GetOrProduceIntegrationRecordLocked(*file, identifier, instanceID, true);
            if (record == nullptr)
                continue;
            object = record->object;
        }
        ReadIntoRecord(*file, identifier, instanceID, true, *object);
        // The callbacks get an object that is read but not yet integrated. They run without the
        // integration lock but under the main lock.
        progress.InvokeCallbacks(object);
    }
    // Reads what the batch refers to but did not list, along with the listed IDs that were zeroed
    // because they had been preallocated.
    LoadRemainingPreallocatedObjects();
}

// Fills instanceIDs and returns true when a preallocated range was opened, which the caller must
// close after the batch. When no range is wanted or it cannot be opened, the IDs come from the
// remapper, and an object already loaded gets 0.
bool PersistentManager::AssignBatchInstanceIDs(int fileIndex, const int64_t* localIDs, int32_t* instanceIDs,
                                               int count, bool sequentialIDs)
{
    bool rangeOpened = false;
    if (sequentialIDs)
    {
        // Both bounds start at 0, so local IDs 1, 2 and 5 ask for the range 0 to 5, and a negative
        // local ID shows up in smallest.
        int64_t smallest = 0, largest = 0;
        for (int i = 0; i < count; ++i)
        {
            smallest = std::min(smallest, localIDs[i]);
            largest = std::max(largest, localIDs[i]);
        }
        rangeOpened = m_Remapper->OpenPreallocatedRange(fileIndex, smallest, largest);
    }
    if (rangeOpened)
    {
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = m_Remapper->GetPreallocatedInstanceID(localIDs[i]);
    }
    else
    {
        // An ID handed out just now has nothing loaded under it: only the others are checked
        // against the integration table and the live objects.
        std::vector<uint8_t> generated(static_cast<size_t>(count));
        m_Remapper->GetOrGenerateInstanceIDs(fileIndex, localIDs, count, instanceIDs, generated.data());
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        for (int i = 0; i < count; ++i)
            if (!generated[size_t(i)])
                ClearLoadedInstanceIDs(instanceIDs + i, 1);
    }
    return rangeOpened;
}

// Needs a count of at least 1, as the first ID is read without a test. IDs 200, 202 and 204 are in
// a row; an entry set to 0 breaks the row, and the batch then uses the ordinary table. The
// comparison is made in 64 bits so that the sum cannot overflow near the largest ID.
void PersistentManager::ReserveBatchRecords(const int32_t* instanceIDs, int count)
{
    // Room for the whole batch at once instead of rebuilding the table as it grows. IDs
    // handed out in a row (a file loaded as a whole) keep their records in a flat array.
    bool inARow = true;
    for (int i = 1; i < count && inARow; ++i)
        inARow = int64_t(instanceIDs[i]) == int64_t(instanceIDs[0]) + 2 * int64_t(i);
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    if (!inARow || instanceIDs[0] <= 0 || !m_IntegrationTable.ReserveRun(instanceIDs[0], size_t(count)))
        m_IntegrationTable.Reserve(size_t(count));
}

// Reads a batch from one file and leaves the objects in the table. The result is 1 when the file
// does not open and 0 otherwise, even if some objects were skipped.
int PersistentManager::LoadFileCompletelyThreaded(const std::string& path, const int64_t* localIDs,
                                                  int32_t* instanceIDs, int count, bool sequentialIDs,
                                                  LoadProgress& progress)
{
    Mutex::AutoLock lock(m_Mutex);
    const int fileIndex = InsertPathNameInternal(path, true);
    if (GetStreamNameSpace(fileIndex).stream == nullptr)
        return 1;

    std::vector<int64_t> wholeFile;
    std::vector<int32_t> temporaryIDs;
    // A count of -1 asks for the whole file. The caller's arrays are not used then and the
    // temporary IDs vanish on return, so the objects are reached through the integration table.
    if (count == -1)
    {
        GetAllFileIDs(path, wholeFile);
        count = int(wholeFile.size());
        // The number of objects is known only after the file is listed, so the progress total is
        // raised here.
        progress.totalItems += float(count);
        temporaryIDs.assign(wholeFile.size(), 0);
        localIDs = wholeFile.data();
        instanceIDs = temporaryIDs.data();
    }
    if (count <= 0)
    {
        // An empty batch still completes objects preallocated earlier, so the caller finds the
        // same state as after a full one.
        LoadRemainingPreallocatedObjects();
        return 0;
    }

    // Sequential IDs: one range of the counter for the whole file, ID = start + 2 x local ID,
    // nothing entered in the remapper and the objects not persistent. Local IDs that would
    // not fit the range (negative, or past the largest 32-bit ID) get mapped IDs instead.
    const bool rangeOpened = AssignBatchInstanceIDs(fileIndex, localIDs, instanceIDs, count, sequentialIDs);
    // Comes after the IDs are final, since entries set to 0 decide whether the batch is one row.
    ReserveBatchRecords(instanceIDs, count);

    // One file for the whole batch: the stream is opened already and stays open under the
    // main lock, while its record may move when reads register other files.
    SerializedFile* const batchFile = GetStreamNameSpace(fileIndex).stream;
    // How many objects ahead the loops ask for the file's table entry and the record's slot.
    constexpr int kPrefetchDistance = 8;
    // The record of the object at i, produced for a read unless it is to be skipped; its object.
    // byteSize receives the size of the object's stored bytes.
    const auto produceForRead = [&](int i, size_t& byteSize) -> Object*
    {
        // An ID of 0 marks an object that is loaded already. The lambda is called with the
        // integration lock held, as it searches and changes the table.
        if (instanceIDs[i] == 0 || batchFile == nullptr)
            return nullptr;
        // The test keeps the look-ahead inside the arrays for the last eight objects.
        if (i + kPrefetchDistance < count)
        {
            batchFile->PrefetchObjectInfo(localIDs[i + kPrefetchDistance]);
            m_IntegrationTable.Prefetch(instanceIDs[i + kPrefetchDistance]);
        }
        const int64_t stored = batchFile->GetByteSize(localIDs[i]);
        // An object with a negative size, or one on the removed list, is skipped before it is
        // produced, so no record without data enters the table for it.
        if (stored < 0 || m_Streams[size_t(fileIndex)].IsDestroyed(localIDs[i]))
            return nullptr;
        byteSize = size_t(stored);
        IntegrationRecord* record = GetOrProduceRecordInline(
            *batchFile, SerializedObjectIdentifier(fileIndex, localIDs[i]), instanceIDs[i], true);
        // A script read ahead of the batch is not read again.
        return record != nullptr && !record->loaded ? record->object : nullptr;
    };
    if (batchFile != nullptr)
        ReadFileScriptsAhead(*batchFile, fileIndex, !rangeOpened);
    // The objects are read in the file's order: through large reads of the file instead of
    // one read per block.
    if (batchFile != nullptr)
        batchFile->BeginSequentialReads();
    if (!progress.callbacks.empty())
    {
        // Each object is produced under the integration lock, read without it, then marked
        // finished and reported to the callbacks.
        for (int i = 0; i < count; ++i)
        {
            Object* object = nullptr;
            {
                Mutex::AutoLock integrationLock(m_IntegrationMutex);
                progress.ItemProcessed();
                size_t byteSize = 0;
                object = produceForRead(i, byteSize);
            }
            if (object == nullptr)
                continue;
            const TypeTree* oldType = nullptr;
            bool safeLoaded = false;
            ReadIntoObject(*batchFile, SerializedObjectIdentifier(fileIndex, localIDs[i]), !rangeOpened,
                           *object, oldType, safeLoaded);
            // Marked finished before the callbacks run, so an object they are given already counts
            // as loaded.
            MarkThreadedObjectLoaded(instanceIDs[i], oldType, safeLoaded);
            progress.InvokeCallbacks(object);
        }
    }
    else
    {
        // Without callbacks the steps are the same, each read marked finished before the next
        // object is produced, but the integration lock is held across a group of objects
        // instead of being taken for each: the read of a small object costs little more than
        // a lock round trip. A group ends after kGroupObjects objects or once kGroupBytes of
        // object data were read, so that the main thread never waits long for the lock.
        constexpr int kGroupObjects = 64;
        constexpr size_t kGroupBytes = 16 * 1024;
        for (int i = 0; i < count;)
        {
            // Released at the end of each pass of the outer loop, which is where the main thread
            // can get in to integrate finished objects.
            Mutex::AutoLock integrationLock(m_IntegrationMutex);
            const int groupEnd = std::min(count, i + kGroupObjects);
            // With objects of 6 KB, the sum is 12 KB after two and 18 KB after three, so the group
            // ends at three. With 100-byte objects the limit of 64 objects comes first. The sum is
            // tested before an object and not after, so a single large object is read whole and i
            // advances in each group.
            for (size_t groupBytes = 0; i < groupEnd && groupBytes < kGroupBytes; ++i)
            {
                progress.ItemProcessed();
                size_t byteSize = 0;
                Object* const object = produceForRead(i, byteSize);
                if (object == nullptr)
                    continue;
                // Only objects that are read add bytes; skipped ones count towards the 64.
                groupBytes += byteSize;
                const TypeTree* oldType = nullptr;
                bool safeLoaded = false;
                ReadIntoObject(*batchFile, SerializedObjectIdentifier(fileIndex, localIDs[i]), !rangeOpened,
                               *object, oldType, safeLoaded);
                // The record of a batch ID is its slot of the table's flat array (looked up
                // again: the read may have integrated records); others are searched for.
                if (IntegrationRecord* const slot = m_IntegrationTable.RunSlot(instanceIDs[i]))
                {
                    // An empty slot means that the record was integrated during the read, so there
                    // is nothing to mark.
                    if (slot->object != nullptr)
                        MarkRecordLoaded(*slot, oldType, safeLoaded);
                }
                else
                    MarkThreadedObjectLoadedLocked(instanceIDs[i], oldType, safeLoaded);
            }
        }
    }
    if (batchFile != nullptr)
        batchFile->EndSequentialReads();

    // Runs after the sequential reads have ended, because the remaining objects may lie anywhere
    // in this file or in others.
    LoadRemainingPreallocatedObjects();
    // Closed last: the reads just above still ask the remapper about objects of this batch, and
    // those IDs are known only through the open range.
    if (rangeOpened)
        m_Remapper->ClosePreallocatedRange();
    return 0;
}

// Reads the stored data over a living object, which keeps its address and ID. No integration
// record is made, so the awake steps that integration would run are called directly.
bool PersistentManager::ReloadFromDisk(Object* object)
{
    if (object == nullptr)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    const int32_t instanceID = object->GetInstanceID();
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
    {
        ErrorStringObject("Trying to reload asset from disk that is not stored on disk", instanceID);
        return false;
    }
    SerializedFile* file =
        GetSerializedFileForObject(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (file == nullptr)
    {
        ErrorStringObject("Trying to reload asset but can't find object on disk", instanceID);
        return false;
    }
    // The active index resolves file-local references against the object's file, and the read
    // depth makes references to unloaded objects preallocate them.
    const int previous = m_ActiveNameSpace;
    m_ActiveNameSpace = identifier.serializedFileIndex;
    ++t_ReadDepth;
    file->ReadObject(identifier.localIdentifierInFile, 1, true, nullptr, nullptr, *object);
    object->AwakeFromLoadThreaded();
    --t_ReadDepth;
    // Restored before AwakeFromLoad, because awake code may load other objects and ReadObject
    // refuses to while a file is active.
    m_ActiveNameSpace = previous;
    object->CheckConsistency();
    object->AwakeFromLoad(kDefaultAwakeFromLoadInvokeMonoBehaviour);
    // Reads and awakens the objects that this read preallocated, so the reloaded references point
    // at complete objects on return.
    IntegrateAllThreadedObjects();
    return true;
}
