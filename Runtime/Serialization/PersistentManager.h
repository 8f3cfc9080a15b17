#pragma once
// The persistent manager: the one owner of every serialized file the player has opened and
// of the identity of every object stored in one. Each registered path gets a global file
// index; files open lazily the first time one of their objects is needed; references stored
// in files (local file index, local ID) translate to process-wide instance IDs through the
// remapper; objects load on demand (a dereference of a reference) or in batches on the
// loading thread, and are integrated (registered and awoken) on the main thread.
//
// The path list is kept by the manager itself: the four path operations are virtual so that
// another registry (asset database, tests) can stand in, and the object-model entry points
// are virtual so that tests can record what the object model asks.
//
// Locks, always taken in this order: the main lock (recursive, around every registry,
// stream, identifier and query operation and around whole batch loads), the integration
// lock (the integration table only), then the object-creation lock of the object model.
// The external-stream lock guards the external-stream set only. FindThreadedObject and
// FindLoadedThreadedObject take only the integration lock.

#include "Runtime/Foundation/Containers/DenseHashMap.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Serialization/IntegrationTable.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class AwakeFromLoadQueue;
class Object;
class Remapper;
class SerializedFile;
class TypeTree;
struct FileIdentifier;
struct SerializedObjectIdentifier;

// An object's place in the file being written or read: (index of the file among the
// file's references, 0 for the file itself; local ID of the object in that file).
struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

// What the manager keeps per global file index.
struct StreamNameSpace
{
    // The opened file; null while not open or after a failed open.
    SerializedFile* stream = nullptr;
    // The largest local ID seen in the file when it opened.
    int64_t highestID = 0;
    // Local IDs removed from the file (RemoveObjectFromFileMapping); created on first use.
    dynamic_array<int64_t>* destroyedObjects = nullptr;
    // The last SerializedFile::Init result, 0 before any attempt.
    int32_t loadResult = 0;

    // Inline: a batch load asks it for every object, and most files have no removed objects.
    bool IsDestroyed(int64_t localID) const
    {
        return destroyedObjects != nullptr && std::find(destroyedObjects->begin(), destroyedObjects->end(),
                                                        localID) != destroyedObjects->end();
    }
};

// Progress of a batch load, filled by the caller.
struct LoadProgress
{
    typedef void (*Callback)(Object* object, void* userData);

    // Written by the loading thread, read by scripts on the main thread (relaxed).
    std::atomic<float>* progress = nullptr;
    float scale = 1.0f;
    float totalItems = 0.0f;
    float currentItem = 0.0f;
    dynamic_array<std::pair<Callback, void*>> callbacks;

    // Before each object of a batch (skipped ones too): current = min(current + 1, total);
    // the output receives scale x current / total, or 1 when the total is 0.
    void ItemProcessed()
    {
        currentItem = std::min(currentItem + 1.0f, totalItems);
        if (progress != nullptr)
            progress->store(totalItems == 0.0f ? 1.0f : scale * currentItem / totalItems,
                            std::memory_order_relaxed);
    }
    void InvokeCallbacks(Object* object);
};

// Binds a script component produced from a file to its script: sets the behaviour's script
// reference to the converted instance ID and its script and managed class (none when no
// script object was found). The scripting module installs it; without it the behaviour keeps
// its defaults.
typedef void (*PersistentManagerScriptBindingHook)(Object& behaviour, int32_t scriptInstanceID,
                                                   Object* script);
void SetPersistentManagerScriptBindingHook(PersistentManagerScriptBindingHook hook);

class PersistentManager
{
public:
    enum
    {
        // The first positive instance ID after the global managers were loaded.
        kMinInstanceIDAfterManagers = 10000,
        // The engine creates its manager with these.
        kDefaultCacheBlockCount = 2,
        // Options of streams loaded as external streams (asset bundles, cached files).
        kExternalStreamOptions = 0x100
    };

    // Creates the remapper (under kMemSerialization), registers the built-in type
    // conversions and publishes the manager as the global one.
    explicit PersistentManager(int options = 0, int cacheBlockCount = kDefaultCacheBlockCount);
    // Releases every open file and the remapper, clears the safe reader's converter table and
    // unpublishes the manager when it is the global one.
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // ---- Path registry (global file index <-> path) ----------------------------------
    // The path alone names the file (type and GUID are ignored).
    virtual int InsertFileIdentifierInternal(const FileIdentifier& file, bool create);
    // The index of the path (ASCII letter case ignored); -1 when absent and not create.
    virtual int InsertPathNameInternal(const std::string& path, bool create);
    // The path as first registered; empty for an unknown index.
    virtual std::string PathIDToPathNameInternal(int index);
    // That path, type 0, zero GUID.
    virtual FileIdentifier PathIDToFileIdentifierInternal(int index);

    // ---- Life cycle and locking -----------------------------------------------------
    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }
    // Raises the remapper's instance-ID counter to at least 10000 and moves the run-time
    // counter of the object model (Object::DoneLoadingManagers).
    void DoneLoadingManagers();
    int32_t GetHighestInstanceID();

    // ---- Paths and files --------------------------------------------------------------
    // Non-empty target: maps path -> target unless the path (ignoring case) has a mapping
    // already. Empty target: removes the mapping.
    void SetPathRemap(const std::string& path, const std::string& target);
    // The remap target of the path, or empty.
    std::string GetPathRemap(const std::string& path);
    bool IsFileLoaded(const std::string& path);
    // Registers the path and opens its file if needed; null when it cannot be opened.
    SerializedFile* GetSerializedFile(const std::string& path);
    // Opens the file of the index lazily; the caller holds the main lock.
    StreamNameSpace& GetStreamNameSpace(int index);
    // Opens a file of a path name that need not exist under that name (asset bundles,
    // downloaded files) from filePath at offset; false when it is open already, missing or
    // cannot be read.
    bool LoadExternalStream(const std::string& pathName, const std::string& filePath, int options,
                            uint32_t offset = 0, int64_t size = -1);
    bool IsExternalStream(const std::string& pathName);
    void UnloadStream(const std::string& path, bool forgetRemovedObjects);
    // Releases every open file that is neither an external stream nor has removed objects.
    void ReleaseUnneededStreams();
    // "" for a file that opened (or does not exist), the too-new text for result 1, the
    // unknown-error text otherwise.
    std::string GetLoadErrorMessage(const std::string& path);
    // One clear line for a data file a scene names that cannot be read: missing, empty, of a
    // newer format or damaged; empty when it can be read (and for external streams).
    std::string GetDataFileProblem(const std::string& path);

    // ---- Identifiers --------------------------------------------------------------------
    int32_t InstanceIDFromPathAndLocalID(const std::string& path, int64_t localID);
    bool InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& identifier);
    // Reading side: a reference of the file whose object is being read.
    virtual void
    LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier,
                                                int32_t& instanceID);
    // Writing side: (0, 0) for 0, an unknown ID, or when no file is being written.
    virtual void InstanceIDToLocalSerializedObjectIdentifier(int32_t instanceID,
                                                             LocalSerializedObjectIdentifier& identifier);
    bool RemoveFileFromRemapper(const std::string& path);
    // Makes the object no longer persistent; with removeFromFile the file also forgets it.
    virtual void RemoveObjectFromFileMapping(int32_t instanceID, bool removeFromFile);

    // ---- Queries ------------------------------------------------------------------------
    int GetClassIDFromPathAndLocalID(const std::string& path, int64_t localID);
    int GetClassIDFromInstanceID(int32_t instanceID);
    virtual bool IsObjectAvailable(int32_t instanceID);
    void GetAllFileIDs(const std::string& path, std::vector<int64_t>& localIDs);
    void GetAllFileIDsAndClassIDs(const std::string& path, std::vector<int64_t>& localIDs,
                                  std::vector<int32_t>& classIDs);
    void GetLoadedInstanceIDsAtPath(const std::string& path, std::set<int32_t>& instanceIDs);
    SerializedFile* GetSerializedFileForObject(int globalFileIndex, int64_t localID);

    // ---- Object loading and integration -------------------------------------------------
    // The dereference entry of the object model: ReadObject.
    virtual Object* LoadObjectByInstanceID(int32_t instanceID);
    // Integrates a finished threaded read at once, else loads the object (and what it
    // preallocates) and integrates everything; null for a recursive read or a failed load.
    virtual Object* ReadObject(int32_t instanceID);
    // The look-up of references resolved to object pointers: inside a read on this thread
    // it preallocates (PreallocateObjectThreaded); elsewhere it finds loaded threaded objects.
    virtual Object* FindPartiallyLoadedObject(int32_t instanceID);

    // True while this thread reads an object of a file (inside SerializedFile::ReadObject
    // called by the manager): references met now are preallocated, not loaded.
    static bool IsReadingOnThisThread();

    Object* LoadObjectInternal(int32_t instanceID);
    Object* ProduceObject(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                          int32_t instanceID);
    // The caller holds the integration lock (every caller works on the table around it).
    IntegrationRecord* GetOrProduceIntegrationRecordLocked(SerializedFile& file,
                                                           const SerializedObjectIdentifier& identifier,
                                                           int32_t instanceID, bool readRequested);
    Object* PreallocateObjectThreaded(int32_t instanceID);
    void LoadRemainingPreallocatedObjects();
    void MarkThreadedObjectLoaded(int32_t instanceID, const TypeTree* oldType, bool safeLoaded);
    Object* FindThreadedObject(int32_t instanceID);
    Object* FindLoadedThreadedObject(int32_t instanceID);
    void ClearLoadedInstanceIDs(int32_t* instanceIDs, int count);
    void GetInstanceIDsBeingLoaded(std::set<int32_t>& instanceIDs);
    // Tries the integration lock without waiting (true: held, IntegrateThreadedObject leaves it).
    bool TryLockIntegration() { return m_IntegrationMutex.TryLock(); }
    // Entered with the integration lock held; leaves it.
    Object* IntegrateThreadedObject(int32_t instanceID);
    void IntegrateThreadedObjects(const int32_t* instanceIDs, int count, AwakeFromLoadQueue& queue);
    void ExtractAwakeFromLoadQueue(AwakeFromLoadQueue& queue);
    // The caller holds the main lock.
    void IntegrateAllThreadedObjects();
    void LoadObjectsThreaded(const int32_t* instanceIDs, int count, LoadProgress& progress);
    // 0 done, 1 the file could not be opened. count -1 loads the whole file (instanceIDs
    // and localIDs may then be null).
    int LoadFileCompletelyThreaded(const std::string& path, const int64_t* localIDs, int32_t* instanceIDs,
                                   int count, bool sequentialIDs, LoadProgress& progress);
    bool ReloadFromDisk(Object* object);

    // The table between (global file index, local ID) and instance IDs. Call it only under
    // the manager's main lock.
    Remapper& GetRemapper() { return *m_Remapper; }
    int GetActiveNameSpace() const { return m_ActiveNameSpace; }
    // Integration-table size (tests, diagnostics).
    size_t GetIntegrationTableSize();

private:
    // LoadFileCompletelyThreaded's instance IDs for the batch: from one preallocated range when
    // sequentialIDs asks for it and the local IDs fit (answers true, the range left open), else
    // mapped ones, those already known cleared of what was loaded under them.
    bool AssignBatchInstanceIDs(int fileIndex, const int64_t* localIDs, int32_t* instanceIDs, int count,
                                bool sequentialIDs);
    // Room in the integration table for the batch's records, in a flat run when the IDs are.
    void ReserveBatchRecords(const int32_t* instanceIDs, int count);
    struct CaseInsensitiveLess
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    typedef std::map<int32_t, int32_t> IndexMap;

    void GrowArrays(size_t count);
    void OpenStream(int index, StreamNameSpace& stream);
    void PostLoadStreamNameSpace(StreamNameSpace& stream, int index);
    void CloseStream(int index, bool forgetRemovedObjects);
    bool IsStreamLoaded(int index);
    void ReadIntoRecord(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                        int32_t instanceID, bool isPersistent, Object& object);
    // The read of ReadIntoRecord without marking the record loaded.
    inline void ReadIntoObject(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                               bool isPersistent, Object& object, const TypeTree*& oldType, bool& safeLoaded);
    // LocalSerializedObjectIdentifierToInstanceID for a caller that holds the main lock.
    void LocalToInstanceIDLocked(const LocalSerializedObjectIdentifier& local, int32_t& instanceID);
    // The bodies of ProduceObject and GetOrProduceIntegrationRecordLocked, inlined into the
    // batch load as well (it produces one small object per step).
    inline Object* ProduceObjectInline(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                                       int32_t instanceID);
    inline IntegrationRecord* GetOrProduceRecordInline(SerializedFile& file,
                                                       const SerializedObjectIdentifier& identifier,
                                                       int32_t instanceID, bool readRequested);
    // Binds a script component produced from the identifier's file to its script reference.
    void BindScript(Object& behaviour, const SerializedObjectIdentifier& identifier,
                    const LocalSerializedObjectIdentifier& script);
    // Script assets of a file read ahead of the file's other objects: a script component is
    // bound to its script's class when it is produced, which happens as soon as an earlier
    // object's read meets a reference to it; its script must be read by then, wherever the
    // file stores it. The batch loads read them first, the synchronous load a script
    // component's own. Both run between reads only, with the main lock held.
    // Every script of the file's script type table that lives in the file itself.
    void ReadFileScriptsAhead(SerializedFile& file, int fileIndex, bool isPersistent);
    // The script at localID, unless it is alive, read or being read already.
    void ReadScriptAhead(SerializedFile& file, int fileIndex, int64_t localID, bool isPersistent);
    // MarkThreadedObjectLoaded for a caller that holds the integration lock.
    void MarkThreadedObjectLoadedLocked(int32_t instanceID, const TypeTree* oldType, bool safeLoaded);
    // The marking of MarkThreadedObjectLoadedLocked on a record the caller has found.
    void MarkRecordLoaded(IntegrationRecord& record, const TypeTree* oldType, bool safeLoaded);

    dynamic_array<StreamNameSpace> m_Streams;
    std::vector<IndexMap> m_GlobalToLocalNameSpace;
    std::vector<IndexMap> m_LocalToGlobalNameSpace;
    Remapper* m_Remapper;
    std::map<std::string, std::string, CaseInsensitiveLess> m_PathRemap;
    int m_CacheBlockCount;
    int m_ActiveNameSpace;
    int m_ActiveWriteNameSpace;
    int m_Options;
    std::set<std::string> m_ExternalStreams;
    Mutex m_Mutex;
    Mutex m_IntegrationMutex;
    Mutex m_ExternalStreamsMutex;
    IntegrationTable m_IntegrationTable;
    // Records of the table produced but not asked to be read yet (preallocated references),
    // so that finishing a load looks through the table only when there are some.
    size_t m_UnrequestedRecordCount = 0;

    // The path registry: lower-cased path -> index, and the names in index order.
    std::map<std::string, int> m_PathToIndex;
    std::vector<std::string> m_IndexToPath;
};

// Creates the engine's manager (options 0, cache block count 2) and publishes it.
void InitPersistentManager();
// Destroys the engine's manager, clears the global and shuts the asynchronous reads down.
void CleanupPersistentManager();
// The installed manager; set only through SetPersistentManager. Visible here so that the
// accessors below inline: every reference read from a file asks for the manager.
extern std::atomic<PersistentManager*> g_InstalledPersistentManager;
// The installed manager (the caller knows there is one).
inline PersistentManager& GetPersistentManager()
{
    return *g_InstalledPersistentManager.load(std::memory_order_acquire);
}
// The installed manager, or null (then look-ups of file objects find nothing).
inline PersistentManager* GetPersistentManagerPtr()
{
    return g_InstalledPersistentManager.load(std::memory_order_acquire);
}
// Installs a manager (null removes it); returns the previous one. The caller owns both.
PersistentManager* SetPersistentManager(PersistentManager* manager);
