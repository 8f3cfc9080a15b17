// Loading a serialized file of 100,000 small objects through the persistent manager (open the
// file, read every object on the batch-load path, integrate: register and awake) against
// reading the same file's bytes into memory with read(), in the same run. Prints both as
// objects per second and the ratio.
//
// Each object is an int, a float and a reference to the object before it (file-local), so
// every read also converts one stored reference to an instance ID. The file stays in the
// operating system's page cache for both cases.

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int kObjectCount = 100000;
// A class ID the engine's class table leaves free.
constexpr ClassIDType kSmallThingClassID = 309;

class SmallThing : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(SmallThing, "SmallThing", EditorExtension, kSmallThingClassID, false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    SmallThing(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    template <class T> void Transfer(T& transfer)
    {
        EditorExtension::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Weight, "m_Weight");
        transfer.Transfer(m_Previous, "m_Previous");
    }
    int32_t m_Value = 0;
    float m_Weight = 0;
    PPtr<Object> m_Previous;
};
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SmallThing)

void RegisterClasses()
{
    Object::StaticInitialize();
    RegisterInitializeClassCallback(
        kSmallThingClassID, [] { SmallThing::RegisterClass(); }, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
}

// The generated file, written once into a temporary folder and removed at exit.
struct LoadFixture
{
    std::string folder;
    std::string path;
    size_t fileSize = 0;
    std::vector<uint8_t> readTarget;

    LoadFixture()
    {
        char pattern[] = "/tmp/zelva-load-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
        {
            std::perror("mkdtemp");
            std::exit(1);
        }
        folder = pattern;
        path = folder + "/level0";

        sfwriter::WriterDescription description;
        description.version = 15;
        SmallThing* thing = static_cast<SmallThing*>(
            Object::Produce(kSmallThingClassID, 0, kMemBaseObject, kCreateObjectDefault));
        sfwriter::WriterType type;
        type.typeID = kSmallThingClassID;
        type.tree = sfwriter::BuildObjectTypeTree(*thing);
        description.types.push_back(std::move(type));
        // Any in-memory ID stands for the referenced object while writing.
        const int32_t placeholder = -777;
        description.objects.reserve(kObjectCount);
        for (int64_t localID = 1; localID <= kObjectCount; ++localID)
        {
            thing->m_Value = int32_t(localID);
            thing->m_Weight = float(localID) * 0.5f;
            sfwriter::ReferenceTable references;
            if (localID > 1)
            {
                LocalSerializedObjectIdentifier previous;
                previous.localSerializedFileIndex = 0;
                previous.localIdentifierInFile = localID - 1;
                references[placeholder] = previous;
                thing->m_Previous.SetInstanceID(placeholder);
            }
            else
                thing->m_Previous.SetInstanceID(0);
            sfwriter::WriterObject stored;
            stored.localID = localID;
            stored.typeID = kSmallThingClassID;
            stored.classID = int16_t(kSmallThingClassID);
            stored.data = sfwriter::WriteObjectBytesWithReferences(*thing, false, references);
            description.objects.push_back(std::move(stored));
        }
        Object::DestroyObjectLocked(thing);
        if (!sfwriter::WriteSerializedFileToPath(path, description))
        {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            std::exit(1);
        }
        fileSize = size_t(std::filesystem::file_size(path));
        readTarget.resize(fileSize);
    }
    ~LoadFixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

LoadFixture& GetFixture()
{
    static LoadFixture fixture;
    return fixture;
}

// The whole file into memory with read(), as a plain program would load it.
bool ReadWholeFile(const std::string& path, uint8_t* target, size_t size)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < size)
    {
        const ssize_t got = read(fd, target + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    close(fd);
    return done == size;
}

void BM_ReadBytes(benchmark::State& state)
{
    LoadFixture& fixture = GetFixture();
    for (auto _ : state)
    {
        if (!ReadWholeFile(fixture.path, fixture.readTarget.data(), fixture.fileSize))
        {
            state.SkipWithError("read() of the file failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    state.SetBytesProcessed(state.iterations() * int64_t(fixture.fileSize));
}

// Every object holds its written values, and each reference but the first one's names
// another loaded object.
bool LoadedAsWritten(const std::set<int32_t>& loaded)
{
    int64_t valueSum = 0;
    for (int32_t instanceID : loaded)
    {
        const SmallThing* thing = dynamic_zelva_object_cast<SmallThing>(Object::IDToPointer(instanceID));
        if (thing == nullptr || thing->m_Weight != float(thing->m_Value) * 0.5f)
            return false;
        const int32_t previous = thing->m_Previous.GetInstanceID();
        if ((thing->m_Value == 1) != (previous == 0) || (previous != 0 && loaded.count(previous) == 0))
            return false;
        valueSum += thing->m_Value;
    }
    return valueSum == int64_t(kObjectCount) * (kObjectCount + 1) / 2;
}

// One whole load: a fresh manager opens the file, reads every object into the integration
// table and integrates them all. Making the manager and destroying the objects and the
// manager afterwards are not timed.
void BM_PersistentManagerLoad(benchmark::State& state)
{
    LoadFixture& fixture = GetFixture();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = std::make_unique<PersistentManager>();
        state.ResumeTiming();

        LoadProgress progress;
        const int result =
            manager->LoadFileCompletelyThreaded(fixture.path, nullptr, nullptr, -1, false, progress);
        manager->IntegrateAllThreadedObjects();

        state.PauseTiming();
        std::set<int32_t> loaded;
        manager->GetLoadedInstanceIDsAtPath(fixture.path, loaded);
        if (result != 0 || loaded.size() != size_t(kObjectCount) || !LoadedAsWritten(loaded))
        {
            state.SkipWithError("the file did not load completely");
            break;
        }
        for (int32_t instanceID : loaded)
            Object::DestroyObjectLocked(Object::IDToPointer(instanceID));
        manager.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    state.SetBytesProcessed(state.iterations() * int64_t(fixture.fileSize));
}

BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_PersistentManagerLoad)->Unit(benchmark::kMillisecond)->MinTime(0.3);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    RegisterClasses();
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "5");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    const LoadFixture& fixture = GetFixture(); // write the file before any timing
    std::printf("file: %d objects, %zu bytes\n", kObjectCount, fixture.fileSize);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto load = reporter.functionTimes.find("BM_PersistentManagerLoad");
    auto read = reporter.functionTimes.find("BM_ReadBytes");
    if (load != reporter.functionTimes.end() && read != reporter.functionTimes.end() && load->second > 0 &&
        read->second > 0)
    {
        // Times are in milliseconds per whole file.
        const double loadRate = kObjectCount / (load->second / 1000.0);
        const double readRate = kObjectCount / (read->second / 1000.0);
        std::printf("persistent-manager load: %.0f objects/s; read() of the same bytes: %.0f objects/s\n",
                    loadRate, readRate);
        std::printf("load time / read() time: %.1f (the load reaches %.2f%% of read()'s rate)\n",
                    load->second / read->second, 100.0 * loadRate / readRate);
    }
    benchmark::Shutdown();
    return 0;
}
