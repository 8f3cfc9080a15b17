/*
 * Checks that a behaviour's managed wrapper can be had while the file holding it is still being
 * read, and that the behaviour later uses that same wrapper. A probe object records in static
 * fields what its read sees. The test serializes a script, a behaviour and the probe, destroys
 * them, loads the file back, and integrates the loaded objects. The probe's findings are checked
 * after the load, and the wrapper is compared once integration has made the behaviour reachable by
 * its instance ID.
 */
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <string>
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace monotest;

namespace
{
enum
{
    kProbeClassID = 317
};

// An asset whose read asks for the managed wrapper of the object it refers to, as script
// fields that hold object references do during a threaded load.
class WrapperProbe : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(WrapperProbe, "WrapperProbe", EditorExtension, kProbeClassID, false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    WrapperProbe(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    template <class T> void Transfer(T& transfer)
    {
        EditorExtension::Transfer(transfer);
        // Writing and reading share this order. The test file has no type trees, so fields are
        // found by position and not by name.
        transfer.Transfer(m_Target, "m_Target");
        // The same function also serves writing, when the fields below must stay as they are.
        if (transfer.IsReading())
        {
            // Looked up before the wrapper is requested, so the answer describes the state the
            // request starts from.
            s_TargetWasIntegrated = Object::IDToPointer(m_Target.GetInstanceID()) != nullptr;
            s_Wrapper = ScriptingWrapperForInstanceIDThreaded(m_Target.GetInstanceID());
            s_TargetID = m_Target.GetInstanceID();
        }
    }
    PPtr<MonoBehaviour> m_Target;
    // The starting values of the wrapper and of s_TargetWasIntegrated are the failing ones: if the
    // probe were never read, the checks on them would not pass by accident.
    static inline MonoObject* s_Wrapper = nullptr;
    static inline int32_t s_TargetID = 0;
    static inline bool s_TargetWasIntegrated = true;
};
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(WrapperProbe)

struct ProbeClassHooks
{
    ProbeClassHooks()
    {
        // Constructing the static object only hands over the callback; RegisterClass runs when the
        // callback is invoked.
        RegisterInitializeClassCallback(
            kProbeClassID, [] { WrapperProbe::RegisterClass(); }, nullptr, nullptr, nullptr);
    }
} s_ProbeClassHooks;

// Turns a live object into bytes plus its identity in the file. The reference table replaces
// in-memory instance IDs with local IDs, so it has to contain each object that the stored one
// refers to.
sfwriter::WriterObject Stored(Object& object, int64_t localID, const sfwriter::ReferenceTable& references)
{
    sfwriter::WriterObject stored;
    stored.localID = localID;
    stored.typeID = stored.classID = int16_t(object.GetClassID());
    stored.data = sfwriter::WriteObjectBytesWithReferences(object, false, references);
    return stored;
}
} // namespace

TEST_F(ScriptingFixture, ThreadedReadFindsTheWrapperOfAnObjectNotYetIntegrated)
{
    EnsureScriptClasses();
    // A script asset (1), a behaviour of its class (2) and a probe that refers to it (3).
    MonoScript* script = NewObject<MonoScript>();
    script->Init("", "PlayerScript", "", "Assembly-CSharp.dll", false);
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    behaviour->SetScriptReference(script->GetInstanceID());
    WrapperProbe* probe =
        static_cast<WrapperProbe*>(Object::Produce(kProbeClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(probe, nullptr);
    probe->m_Target.SetInstanceID(behaviour->GetInstanceID());
    sfwriter::ReferenceTable references;
    // The local IDs 1 and 2 must agree with those given to Stored below. The probe needs no entry,
    // since nothing refers to it.
    references[script->GetInstanceID()] = LocalSerializedObjectIdentifier{0, 1};
    references[behaviour->GetInstanceID()] = LocalSerializedObjectIdentifier{0, 2};
    sfwriter::WriterDescription d;
    d.typeTreesEnabled = false;
    for (Object* object :
         {static_cast<Object*>(script), static_cast<Object*>(behaviour), static_cast<Object*>(probe)})
    {
        sfwriter::WriterType type;
        type.typeID = object->GetClassID();
        d.types.push_back(type);
    }
    d.objects = {Stored(*script, 1, references), Stored(*behaviour, 2, references),
                 Stored(*probe, 3, references)};
    // The bytes are already taken, so the originals can go, referring objects first. What is found
    // after the load then comes from the file.
    for (Object* object :
         {static_cast<Object*>(probe), static_cast<Object*>(behaviour), static_cast<Object*>(script)})
    {
        object->MainThreadCleanup();
        Object::DestroySingleObject(object);
    }

    // The process ID keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zelva-mono-threaded-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "level1").string();
    ASSERT_TRUE(sfwriter::WriteSerializedFileToPath(path, d));

    // Declared before the guard below, so it is destroyed after it: the previous manager is back
    // in place before this one goes away.
    PersistentManager manager;
    const int64_t localIDs[] = {1, 2, 3};
    int32_t instanceIDs[3] = {0, 0, 0};
    // The loaded objects go and the previous manager comes back however the test ends: a
    // behaviour or script left alive would be reported by the next domain reload of the process.
    struct LoadedObjects
    {
        PersistentManager* previous;
        std::filesystem::path folder;
        // A pointer, because the guard is built before the load fills in the IDs.
        const int32_t* instanceIDs;
        ~LoadedObjects()
        {
            // Probe, behaviour, script: the reverse of the reference order. An ID without a live
            // object, as after a failed load, is skipped.
            for (int i : {2, 1, 0})
                if (Object* object = Object::IDToPointer(instanceIDs[i]))
                    Object::DestroySingleObject(object);
            SetPersistentManager(previous);
            std::filesystem::remove_all(folder);
        }
    } loadedObjects{SetPersistentManager(&manager), folder, instanceIDs};
    LoadProgress progress;
    ASSERT_EQ(manager.LoadFileCompletelyThreaded(path, localIDs, instanceIDs, 3, true, progress), 0);
    EXPECT_FALSE(WrapperProbe::s_TargetWasIntegrated) << "the read runs before integration";
    // Index 1 belongs to local ID 2, the behaviour: the stored reference was mapped to the
    // instance ID given out by this load.
    EXPECT_EQ(WrapperProbe::s_TargetID, instanceIDs[1]);
    ASSERT_NE(WrapperProbe::s_Wrapper, nullptr);

    // Integration is done with the manager locked. Until it has run, IDToPointer does not find the
    // loaded behaviour.
    manager.Lock();
    manager.IntegrateAllThreadedObjects();
    manager.Unlock();
    MonoBehaviour* loaded = dynamic_zelva_object_cast<MonoBehaviour>(Object::IDToPointer(instanceIDs[1]));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstance(), WrapperProbe::s_Wrapper) << "the behaviour's own managed instance";
    EXPECT_EQ(loaded->GetClass(), ScriptClass("PlayerScript"));
}
