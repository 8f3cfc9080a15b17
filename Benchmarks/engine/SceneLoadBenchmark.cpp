// A single scene load of 10,000 game objects with three components each, through the preload
// queue and the loading thread, against the persistent manager's whole-file threaded read of
// the same file plus the integration of its objects. Prints the ratio.

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace
{
constexpr int kSceneBenchGameObjects = 10000;
constexpr int kSceneBenchComponentsPerObject = 3;
constexpr int kSceneBenchPartClassID = 308;

// The smallest component with data of its own: one integer on top of what the base class stores.
// Three of them go on each game object, and the class ID ties its registration, its creation and
// its type entry in the file together.
class SceneBenchPart : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(SceneBenchPart, "SceneBenchPart", Zelva::Component, kSceneBenchPartClassID,
                               false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    SceneBenchPart(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}
    // The base class's fields come first, then m_Value; this order is also the order of the stored
    // data.
    template <class T> void Transfer(T& transfer)
    {
        Zelva::Component::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
    }
    int32_t m_Value = 0;
};
} // namespace

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SceneBenchPart)

namespace
{
// Shared by both benchmarks and main. A non-null manager marks the world as set up, so
// GetSceneBenchWorld does its work once.
struct SceneBenchWorld
{
    std::string folder;
    std::string path;
    PersistentManager* manager = nullptr;
};

// Given to the scene loader as a hook. It appends to ids and leaves out game objects that are
// persistent or have hide flag 4 set.
void CollectSceneBenchGameObjects(std::vector<int32_t>& ids)
{
    std::vector<Object*> gameObjects;
    // 1 is the class ID of game objects, the same one GetSceneBenchWorld passes to
    // Object::Produce.
    Object::FindObjectsOfType(1, gameObjects);
    for (Object* object : gameObjects)
        if (!object->IsPersistent() && !object->TestHideFlag(4))
            ids.push_back(object->GetInstanceID());
}

size_t CountSceneBenchGameObjects()
{
    std::vector<Object*> gameObjects;
    Object::FindObjectsOfType(1, gameObjects);
    return gameObjects.size();
}

void DestroySceneBenchObjects()
{
    std::vector<Object*> gameObjects;
    Object::FindObjectsOfType(1, gameObjects);
    // Walks a separate list gathered beforehand, so destroying objects does not disturb the search
    // that found them.
    for (Object* gameObject : gameObjects)
        Zelva::DestroyObjectHighLevel(gameObject, false);
}

// Sets up everything the benchmarks need on the first call: classes are registered and initialised
// before any object is produced, then the scene file is written from temporary objects, and the
// scene manager and its hooks come last. Both benchmarks call it ahead of their loops, so none of
// this is timed.
SceneBenchWorld& GetSceneBenchWorld()
{
    static SceneBenchWorld world;
    if (world.manager != nullptr)
        return world;
    Object::StaticInitialize();
    Zelva::GameObject::RegisterClass();
    Zelva::Component::RegisterClass();
    RegisterInitializeClassCallback(kSceneBenchPartClassID, &SceneBenchPart::RegisterClass, nullptr, nullptr,
                                    nullptr);
    Object::InitializeAllClasses();
    // Fills in the factory only if registration left it empty; the loop below makes its game
    // objects through Object::Produce.
    if (Object::RTTI* record = Object::ClassIDToRTTI(1); record != nullptr && record->factory == nullptr)
        record->factory = &Zelva::GameObject::PRODUCE;
    Zelva::GameObject::InitializeClass();
    MessageIdentifier::RegisterBuiltinMessages();

    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zelva-scene-bench-XXXXXX";
    world.folder = mkdtemp(pattern);
    world.path = world.folder + "/level0";
    world.manager = new PersistentManager();

    sfwriter::WriterDescription d;
    for (int i = 0; i < kSceneBenchGameObjects; ++i)
    {
        auto* gameObject =
            static_cast<Zelva::GameObject*>(Object::Produce(1, 0, kMemBaseObject, kCreateObjectDefault));
        std::vector<SceneBenchPart*> parts;
        // Maps instance IDs to IDs in the file. The game object and its parts refer to each other,
        // so all four entries are filled in before add writes the first of them.
        sfwriter::ReferenceTable references;
        // Each group takes four consecutive IDs starting at 1: object 0 gets 1 and its parts 2 to
        // 4, object 1 gets 5 and its parts 6 to 8. The last part gets 40000, and no ID is 0 or
        // used twice.
        const int64_t base = int64_t(i) * (kSceneBenchComponentsPerObject + 1) + 1;
        references[gameObject->GetInstanceID()].localIdentifierInFile = base;
        for (int c = 0; c < kSceneBenchComponentsPerObject; ++c)
        {
            auto* part = static_cast<SceneBenchPart*>(
                Object::Produce(kSceneBenchPartClassID, 0, kMemBaseObject, kCreateObjectDefault));
            part->m_Value = i + c;
            gameObject->AddComponentInternal(part);
            references[part->GetInstanceID()].localIdentifierInFile = base + 1 + c;
            parts.push_back(part);
        }
        auto add = [&](Object& object, int64_t localID)
        {
            // Adds a type entry the first time a class appears. The first game object makes entry
            // 0 and the first part entry 1; from then on every object matches one of them. The
            // size test must stay in front, as it keeps types[0] and types[1] from being read
            // before they exist.
            if (d.types.size() < 2 ||
                (object.GetClassID() != d.types[0].typeID && object.GetClassID() != d.types[1].typeID))
            {
                sfwriter::WriterType type;
                type.typeID = object.GetClassID();
                type.tree = sfwriter::BuildObjectTypeTree(object);
                d.types.push_back(std::move(type));
            }
            sfwriter::WriterObject stored;
            stored.localID = localID;
            stored.typeID = object.GetClassID();
            stored.classID = int16_t(object.GetClassID());
            stored.data = sfwriter::WriteObjectBytesWithReferences(object, false, references);
            d.objects.push_back(std::move(stored));
        };
        add(*gameObject, base);
        for (int c = 0; c < kSceneBenchComponentsPerObject; ++c)
            add(*parts[size_t(c)], base + 1 + c);
        // The bytes are already stored, so the temporary objects can go. The links are cut on both
        // sides, the container here and each part's game object pointer below, so that no object
        // is destroyed while still linked to one already gone.
        gameObject->GetComponentContainerInternal().clear();
        Object::DestroyObjectLocked(gameObject);
        for (SceneBenchPart* part : parts)
        {
            part->SetGameObjectInternal(nullptr);
            Object::DestroyObjectLocked(part);
        }
    }
    sfwriter::WriteSerializedFileToPath(world.path, d);

    CreateSceneManager();
    SceneLoadEngineHooks hooks;
    hooks.collectNonPersistentObjectIDs = &CollectSceneBenchGameObjects;
    SetSceneLoadEngineHooks(hooks);
    return world;
}

void BM_SingleSceneLoad(benchmark::State& state)
{
    SceneBenchWorld& world = GetSceneBenchWorld();
    for (auto _ : state)
    {
        GetSceneManager().LoadScene(world.path, "", 1, SceneManager::kLoadSceneSingle);
        // The check and the clean-up are kept out of the measured time.
        state.PauseTiming();
        if (CountSceneBenchGameObjects() != kSceneBenchGameObjects)
            state.SkipWithError("the scene load did not make every game object");
        DestroySceneBenchObjects();
        state.ResumeTiming();
    }
    // Counts each game object with its three components: 40000 items per load.
    state.SetItemsProcessed(state.iterations() * kSceneBenchGameObjects *
                            (kSceneBenchComponentsPerObject + 1));
}

void BM_ThreadedFileLoadAndIntegration(benchmark::State& state)
{
    SceneBenchWorld& world = GetSceneBenchWorld();
    PersistentManager& manager = *world.manager;
    std::vector<int64_t> localIDs;
    manager.GetAllFileIDs(world.path, localIDs);
    // Parallel to localIDs: each load fills it with the instance IDs that the integration then
    // reads.
    std::vector<int32_t> instanceIDs(localIDs.size());
    for (auto _ : state)
    {
        LoadProgress progress;
        manager.LoadFileCompletelyThreaded(world.path, localIDs.data(), instanceIDs.data(),
                                           static_cast<int>(localIDs.size()), true, progress);
        AwakeFromLoadQueue queue(kMemTempAlloc);
        // The manager's lock covers the integration only and is released before the objects are
        // registered and awakened.
        manager.Lock();
        manager.IntegrateThreadedObjects(instanceIDs.data(), static_cast<int>(instanceIDs.size()), queue);
        manager.Unlock();
        queue.RegisterObjectInstanceIDs();
        queue.PersistentManagerAwakeFromLoad();
        state.PauseTiming();
        if (CountSceneBenchGameObjects() != kSceneBenchGameObjects)
            state.SkipWithError("the file load did not make every game object");
        // The queue is emptied while its objects still exist; they are destroyed last. Any left
        // over would be counted again after the next load, giving 20000 instead of 10000.
        queue.Clear();
        manager.UnloadStream(world.path, true);
        DestroySceneBenchObjects();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(localIDs.size()));
}

// Benchmarks run in the order of registration, so the baseline comes first.
BENCHMARK(BM_ThreadedFileLoadAndIntegration)->MinTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleSceneLoad)->MinTime(0.5)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    // The loads' console lines go to the null device, not between the rows.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::fprintf(stderr, "stdout stays open: the load lines appear between the rows\n");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // stdout now points at the null device, so the result rows and the ratio go to stderr.
    reporter.SetOutputStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.functionTimes.find("BM_SingleSceneLoad");
    const auto base = reporter.functionTimes.find("BM_ThreadedFileLoadAndIntegration");
    // Either entry is missing if a filter left its benchmark out, and a zero baseline cannot be
    // divided by; no ratio is printed then.
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        const double ratio = ours->second / base->second;
        // A ratio of 1.05 prints as 1.050 (+5.0%); the plus flag in the format shows the sign for
        // slower and faster alike.
        std::fprintf(stderr, "SingleSceneLoad / ThreadedFileLoadAndIntegration: %.3f (%+.1f%%)\n", ratio,
                     (ratio - 1.0) * 100.0);
    }
    // Stops the preload manager before the folder with the scene file is deleted.
    StopPreloadManager();
    std::error_code ignored;
    // The error_code overload reports a failed removal through its argument instead of throwing,
    // so a leftover folder does not fail the run.
    std::filesystem::remove_all(GetSceneBenchWorld().folder, ignored);
    benchmark::Shutdown();
    return 0;
}
