#pragma once
// Shared pieces of the persistent-manager tests: two test classes (a plain asset with an
// int and a reference, and a component), files written by the writer library into a
// temporary folder, and a fresh manager per test.

#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/Tests/SerializationLogCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace pmtest
{
using namespace sfwriter;

enum
{
    kThingClassID = 313,
    kPartClassID = 314
};

// Every AwakeFromLoad of a test object, in call order.
struct AwakeCall
{
    int32_t instanceID;
    int mode;
    bool gameObjectRegistered;
};
inline Mutex& AwakeMutex()
{
    static Mutex mutex;
    return mutex;
}
inline std::vector<AwakeCall>& AwakeCalls()
{
    static std::vector<AwakeCall> calls;
    return calls;
}
inline void RecordAwake(int32_t instanceID, int mode, bool gameObjectRegistered)
{
    Mutex::AutoLock lock(AwakeMutex());
    AwakeCalls().push_back(AwakeCall{instanceID, mode, gameObjectRegistered});
}

// An asset: an int and a reference. With s_DereferenceWhileReading set, reading it
// dereferences the reference (which a read must refuse).
class PMThing : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(PMThing, "PMThing", EditorExtension, kThingClassID, false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    PMThing(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override { RecordAwake(GetInstanceID(), mode, false); }
    void AwakeFromLoadThreaded() override { ++m_ThreadedAwakes; }
    template <class T> void Transfer(T& transfer)
    {
        EditorExtension::Transfer(transfer);
        transfer.Transfer(m_A, "m_A");
        transfer.Transfer(m_Ref, "m_Ref");
        if (transfer.IsReading())
            s_ReadingOnThisThread = PersistentManager::IsReadingOnThisThread();
        if (transfer.IsReading() && s_DereferenceWhileReading)
            s_DereferenceResult = m_Ref;
        if (transfer.IsReading() && s_OnRead != nullptr)
            s_OnRead(*this);
    }
    int32_t m_A = 0;
    PPtr<Object> m_Ref;
    int m_ThreadedAwakes = 0;
    static inline bool s_DereferenceWhileReading = false;
    static inline Object* s_DereferenceResult = nullptr;
    static inline bool s_ReadingOnThisThread = false;
    // Called at the end of each read, when set.
    static inline void (*s_OnRead)(PMThing& thing) = nullptr;
};

// A component with one int; its awake records whether its game object was registered.
class PMPart : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(PMPart, "PMPart", Zelva::Component, kPartClassID, false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    PMPart(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        const int32_t gameObject = GetGameObjectInstanceID();
        RecordAwake(GetInstanceID(), mode, gameObject != 0 && Object::IDToPointer(gameObject) != nullptr);
    }
    template <class T> void Transfer(T& transfer)
    {
        Zelva::Component::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
    }
    int32_t m_Value = 0;
};

void EnsureClasses();

// The game objects' awakes (through the name hook GameObject::AwakeFromLoad calls).
inline std::vector<int32_t>& GameObjectAwakes()
{
    static std::vector<int32_t> awakes;
    return awakes;
}

// Forgets the awakes recorded so far (writing a game object awakes its component too).
inline void ClearAwakes()
{
    {
        Mutex::AutoLock lock(AwakeMutex());
        AwakeCalls().clear();
    }
    GameObjectAwakes().clear();
}

struct ObjectDeleter
{
    void operator()(Object* object) const { Object::DestroyObjectLocked(object); }
};
typedef std::unique_ptr<Object, ObjectDeleter> ObjectHolder;

// A run-time object of a test class (negative instance ID).
template <typename T> T* MakeObject(ClassIDType classID)
{
    EnsureClasses();
    return static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault));
}

// One type per class used, types written with trees.
inline void AddType(WriterDescription& d, Object& object)
{
    for (const WriterType& type : d.types)
        if (type.typeID == object.GetClassID())
            return;
    WriterType type;
    type.typeID = object.GetClassID();
    type.tree = BuildObjectTypeTree(object);
    d.types.push_back(std::move(type));
}

inline void AddObject(WriterDescription& d, Object& object, int64_t localID, const ReferenceTable& references)
{
    AddType(d, object);
    WriterObject stored;
    stored.localID = localID;
    stored.typeID = object.GetClassID();
    stored.classID = int16_t(object.GetClassID());
    stored.data = WriteObjectBytesWithReferences(object, d.bigEndian, references);
    d.objects.push_back(std::move(stored));
}

inline LocalSerializedObjectIdentifier Local(int32_t fileIndex, int64_t localID)
{
    LocalSerializedObjectIdentifier identifier;
    identifier.localSerializedFileIndex = fileIndex;
    identifier.localIdentifierInFile = localID;
    return identifier;
}

// Things with the given local IDs (ascending), each m_A = 100 + local ID and a reference to
// refs[i] (a file-local pair, (0, 0) for none).
WriterDescription ThingsFile(const std::vector<int64_t>& localIDs,
                             const std::vector<LocalSerializedObjectIdentifier>& refs = {},
                             uint32_t version = 15, bool bigEndian = false);

// Game objects (local IDs 1, 3, 5 ...) each carrying one PMPart (the next local ID,
// m_Value 42, 43 ...).
WriterDescription GameObjectFile(bool bigEndian = false, int pairs = 1);

// Build settings listing the given scene paths in the manager context, and the file system's
// current directory at the data folder, as the player has them once the main data is read:
// build scene n resolves to the file "level<n-1>" of that folder. Both are put back at the end.
class ScopedBuildScenes
{
public:
    ScopedBuildScenes(const std::string& dataFolder, const std::vector<std::string>& scenes);
    ~ScopedBuildScenes();
    ScopedBuildScenes(const ScopedBuildScenes&) = delete;
    ScopedBuildScenes& operator=(const ScopedBuildScenes&) = delete;

private:
    Object* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    std::string m_PreviousDirectory;
};

class PersistentManagerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the file below the test folder and answers its path.
    std::string Write(const std::string& name, const WriterDescription& d);
    std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }

    std::string m_Folder;
    std::unique_ptr<PersistentManager> m_Manager;

private:
    // What the game managers were when the test began. A scene load assigns the managers it
    // finds and makes the missing ones from code; those go with the test and the context's
    // slots are put back, so that the next test's load does not find (and keep) a stale one.
    std::vector<Object*> m_ContextAtSetUp;
    std::vector<int32_t> m_ManagersAtSetUp;
};
} // namespace pmtest
