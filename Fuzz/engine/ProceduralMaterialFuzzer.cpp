// Procedural-material inputs from outside, chosen by the first byte: 0 a kit package (parsed,
// linked and computed when small) and the same bytes as a linked binary, 1 an output cache
// file, 2 a visibility expression, 3 a preset, 4-6 procedural material, texture and package
// streams in both byte orders. Every one must end in an error or a default, never a read past
// the bytes.
#include "Fuzz/FuzzTargets.h"
#include "Platform/SubstanceKit/SubstanceKit.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/TexturesProcedural/ProceduralMaterial.h"
#include "Runtime/TexturesProcedural/ProceduralTexture.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Empty until ProceduralFuzzSetUp fills it. FuzzCacheFile uses it twice, as the place to write its
// file and as the folder the loader searches, so both must see the same value.
std::string g_Folder;

// Runs at the start of each input, but the static flag lets the registration happen only once per
// process. The material's base classes are registered before it and the procedural classes, and
// InitializeAllClasses comes after the last registration.
void ProceduralFuzzSetUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    InitializePropertyNameTable(nullptr);
    Object::StaticInitialize();
    EditorExtension::RegisterClass();
    NamedObject::RegisterClass();
    Zelva::Material::RegisterClass();
    RegisterProceduralMaterialClasses();
    Object::InitializeAllClasses();
    Zelva::Material::InitializeClass();
    MaterialShaderAccess access;
    // A material that asks for its default shader gets null here, so no shader has to be loaded.
    access.getDefaultShader = []() -> Object* { return nullptr; };
    SetMaterialShaderAccess(access);
    // The cache file's folder, the target's scratch folder, goes with the process.
    g_Folder = ZelvaFuzzScratchFolder();
}

struct ComputeSink
{
    // The engine reports an output by index while its pixels are fetched by uid, so the
    // description is read first to turn one into the other. The fetched buffer belongs to this
    // callback, and without the free every computed output would leak.
    static void OnComputed(SubstanceKitEngineHandle* handle, uint32_t index, void*)
    {
        SubstanceKitOutputDescription description{};
        if (substanceKitHandleGetOutputDesc(handle, index, &description) != 0)
            return;
        SubstanceKitTextureResult result{};
        if (substanceKitHandleGetOutputData(handle, 2, description.uid, 1, &result) == 0)
            std::free(result.buffer);
    }
};

// Tries the bytes first as an already linked binary, then as a package that is linked and, if
// cheap enough, computed. Both attempts use the same engine context, which is therefore released
// last.
void FuzzPackage(const uint8_t* data, size_t size)
{
    SubstanceKitContext* engine = nullptr;
    if (substanceKitContextCreate(&engine, nullptr, kSubstanceKitEngineVersion, 0) != 0)
        abort();
    substanceKitContextSetCallback(engine, kSubstanceKitCallbackOutputComputed,
                                   reinterpret_cast<SubstanceKitFunction>(&ComputeSink::OnComputed));
    // The bytes as a linked binary.
    SubstanceKitEngineHandle* handle = nullptr;
    if (substanceHandleInit(&handle, engine, data, size) == 0)
        substanceKitHandleRelease(handle);
    std::vector<SubstanceKitGraph> graphs;
    if (SubstanceKitReadPackage(data, size, graphs))
    {
        SubstanceKitLinkerContext* context = nullptr;
        SubstanceKitLinkerHandle* linker = nullptr;
        substanceKitLinkerContextCreate(&context, kSubstanceKitLinkerVersion, kSubstanceKitLinkerPlatform);
        substanceKitLinkerHandleCreate(&linker, context);
        substanceLinkerHandlePushAssemblyMemory(linker, data, size);
        std::vector<uint32_t> uids;
        bool small = true;
        for (const SubstanceKitGraph& graph : graphs)
            for (const SubstanceKitGraphOutput& output : graph.outputs)
            {
                // The sizes are powers of two, so 5 allows 32 pixels a side. One output with
                // widthLog2 6, or 64 pixels, clears the flag for the whole package, which is then
                // neither linked nor computed.
                small = small && output.widthLog2 <= 5 && output.heightLog2 <= 5;
                SubstanceKitShuffle shuffle{};
                for (int c = 0; c < 4; ++c)
                    shuffle.channels[c] = {int32_t(output.uid), c, 0.0f, 1.0f};
                // Only outputs the linker accepts reach uids, under the uid it hands back rather
                // than the package's own. The parity of the package's uid varies the format: uid 7
                // asks for 1, uid 8 for 17.
                uint32_t uid = 0;
                if (substanceKitLinkerHandleAddShuffledOutput(linker, &uid, output.uid & 1 ? 1 : 17, 0, 2,
                                                              &shuffle) == 0)
                    uids.push_back(uid);
                substanceLinkerHandleSelectOutputs(linker, 1, output.uid);
            }
        const void* linked = nullptr;
        size_t linkedSize = 0;
        for (const SubstanceKitGraph& graph : graphs)
            for (const SubstanceKitGraphInput& input : graph.inputs)
                small = small && !(input.name == "$outputsize");
        // The tests run left to right, so the costly link is reached only by small packages with
        // at most eight accepted outputs. The linked bytes are not copied here, so the linker
        // stays alive until the handle built on them is released.
        if (small && uids.size() <= 8 && substanceLinkerHandleLink(linker, &linked, &linkedSize) == 0 &&
            substanceHandleInit(&handle, engine, linked, linkedSize) == 0)
        {
            substanceKitHandlePushOutputs(handle, 2, uids.data(), uint32_t(uids.size()), 0);
            substanceKitHandleStart(handle, 0);
            substanceKitHandleFinish(handle);
            substanceKitHandleRelease(handle);
        }
        substanceKitLinkerHandleRelease(linker);
        substanceKitLinkerContextRelease(context);
    }
    substanceKitContextRelease(engine);
}

// The first byte picks the expected texture format and the others become the file's content. With
// one byte or none the file is left empty and is still loaded.
void FuzzCacheFile(const uint8_t* data, size_t size)
{
    // The 21 in the name is the same 21 placed in the upper half of substanceTextureUID below, so
    // change both together. Opening with "wb" drops whatever the previous input wrote.
    const std::string path = g_Folder + "/21.cache";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        abort();
    if (size > 1)
        std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    ProceduralMaterialData record;
    TextureOutputDescription output;
    output.owner = 1;
    output.substanceTextureUID = uint64_t(21) << 32;
    static const TextureFormat kFormats[4] = {kTexFormatRGBA32, kTexFormatDXT1, kTexFormatDXT5,
                                              kTexFormatARGB32};
    // The mask keeps the index within the four formats: byte 6 gives 2, which is DXT5. The size
    // test keeps an empty input from being read.
    output.generationFormat = kFormats[size > 0 ? data[0] & 3 : 0];
    std::map<int32_t, SubstanceTextureResult> results;
    std::string read;
    record.LoadCachedOutput(read, results, g_Folder, output, true);
    record.LoadCachedOutput(read, results, g_Folder, output, false);
    // Buffers are freed only after both loads, since the two calls share this map.
    for (auto& entry : results)
        SubstanceFree(entry.second.buffer);
}

// Builds a material with four known inputs, so that expressions and presets have names to match.
// Their first values equal their positions: A is 0, B 1, $outputsize 2 and Flag 3. The caller must
// destroy the object.
ProceduralMaterial* MakeFuzzMaterial()
{
    ProceduralMaterial* material = static_cast<ProceduralMaterial*>(
        Object::Produce(ProceduralMaterial::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (material == nullptr)
        abort();
    const char* names[4] = {"A", "B", "$outputsize", "Flag"};
    const int types[4] = {1, 3, 8, 0};
    for (int i = 0; i < 4; ++i)
    {
        SubstanceInput input;
        input.name = names[i];
        input.internalType = types[i];
        input.type = i == 3 ? 0 : 1;
        input.value.scalar[0] = float(i);
        material->GetData().inputs.push_back(input);
    }
    return material;
}

// The template parameter hides the engine's Object class, hence the leading :: on Produce and
// DestroySingleObject. kSwap affects reading only; writing back always uses the unswapped order.
template <class Object, bool kSwap> void FuzzStream(const uint8_t* data, size_t size)
{
    Object* object = static_cast<Object*>(
        ::Object::Produce(Object::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (object == nullptr)
        abort();
    MemoryCacheReader cacher(data, size);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(0).StartReading(cacher, 0, size);
    object->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    // The branch is compiled only for ProceduralMaterial, so the other two types need none of the
    // members it calls.
    if constexpr (std::is_same_v<Object, ProceduralMaterial>)
    {
        object->AwakeFromLoad(kDidLoadFromDisk);
        object->GetPreset();
        for (const SubstanceInput& input : object->GetData().inputs)
            object->IsProceduralPropertyVisible(input.name);
    }
    // Whatever state the damaged stream left in the object is written out again. The bytes are
    // thrown away, as only the writing itself is being exercised.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter out(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0).StartWriting(out);
    object->VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().FinishWriting();
    object->MainThreadCleanup();
    ::Object::DestroySingleObject(object);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProceduralFuzzSetUp();
    if (size == 0)
        return 0;
    const uint8_t mode = data[0] % 7;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    switch (mode)
    {
    case 0:
        FuzzPackage(rest, restSize);
        break;
    case 1:
        FuzzCacheFile(rest, restSize);
        break;
    case 2:
    case 3:
    {
        ProceduralMaterial* material = MakeFuzzMaterial();
        // The copy supplies the terminating zero the expression needs. An expression ends at the
        // first zero byte in the input, while a preset receives the full text, embedded zeros
        // included.
        const std::string text(reinterpret_cast<const char*>(rest), restSize);
        if (mode == 2)
            EvaluateVisibleIf(*material, text.c_str()); // the expression is a C string
        else
        {
            material->SetPreset(text);
            material->GetPreset();
        }
        Object::DestroySingleObject(material);
        break;
    }
    case 4:
        FuzzStream<ProceduralMaterial, false>(rest, restSize);
        // Each call produces its own object, so nothing read in one byte order carries over into
        // the other.
        FuzzStream<ProceduralMaterial, true>(rest, restSize);
        break;
    case 5:
        FuzzStream<ProceduralTexture, false>(rest, restSize);
        FuzzStream<ProceduralTexture, true>(rest, restSize);
        break;
    // Only 6 gets here, because the remainder of a division by 7 cannot be larger.
    default:
        FuzzStream<SubstanceArchive, false>(rest, restSize);
        FuzzStream<SubstanceArchive, true>(rest, restSize);
        break;
    }
    return 0;
}
