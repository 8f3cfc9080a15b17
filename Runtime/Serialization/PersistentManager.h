#pragma once
// The persistent manager as the object model sees it: the mapping between instance IDs
// and objects stored in serialized files, and loading on demand.
//
// The base class is the manager with no serialized file loaded: nothing maps, nothing
// loads. The file-backed manager derives from it and is installed with
// SetPersistentManager; the object model reaches it only through GetPersistentManagerPtr.

#include <cstdint>

class Object;
class Remapper;

// An object's place in the file being written or read: (index of the file among the
// writing file's references, local ID of the object in that file).
struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

class PersistentManager
{
public:
    enum
    {
        // The first positive instance ID after the global managers were loaded.
        kMinInstanceIDAfterManagers = 10000
    };

    // Creates the instance-ID remapper (under kMemSerialization); the destructor frees it.
    PersistentManager();
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // The object, read from its file when it is not loaded yet; null when it cannot be read.
    virtual Object* LoadObjectByInstanceID(int32_t instanceID);
    // The loaded object, loading it when only its (file, local ID) mapping exists.
    virtual Object* ReadObject(int32_t instanceID);
    // The object the loading thread produced for the ID but has not finished, or null.
    virtual Object* FindPartiallyLoadedObject(int32_t instanceID);
    // True when the ID maps to an object of a loaded file whose class can be produced.
    virtual bool IsObjectAvailable(int32_t instanceID);
    // Makes the object no longer persistent; an ID without mapping is left alone.
    virtual void RemoveObjectFromFileMapping(int32_t instanceID, bool removeFromFile);
    // Zeros when the ID is 0 or has no mapping.
    virtual void InstanceIDToLocalSerializedObjectIdentifier(int32_t instanceID,
                                                             LocalSerializedObjectIdentifier& identifier);
    virtual void
    LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier,
                                                int32_t& instanceID);

    // Raises the remapper's positive instance-ID counter to at least 10000 and moves the
    // run-time counter of the object model (Object::DoneLoadingManagers).
    void DoneLoadingManagers();
    int32_t GetHighestInstanceID() const;

    // The table between (global file index, local ID) and instance IDs. Call it only under
    // the manager's main lock.
    Remapper& GetRemapper() { return *m_Remapper; }

private:
    Remapper* m_Remapper;
};

// The installed manager, or null (then look-ups of file objects find nothing).
PersistentManager* GetPersistentManagerPtr();
// Installs a manager (null removes it); returns the previous one. The caller owns both.
PersistentManager* SetPersistentManager(PersistentManager* manager);
