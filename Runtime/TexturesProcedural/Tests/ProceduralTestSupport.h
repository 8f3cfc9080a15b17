/*
 * Sets up a working procedural-material environment for a unit test and takes it down again. The
 * fixture swaps in a device that copies uploads, gives the cache a folder of its own, starts the
 * processor and remembers the instance IDs of the objects it makes. A test builds a texture or
 * material, steps the processor with Settle where work is pending, and then looks at the recorded
 * uploads or the captured log lines. The order is fixed: classes are registered before objects are
 * made, the recording device is in place before the processor starts, and the processor is drained
 * before the objects are destroyed.
 */
#pragma once
// Shared set-up of the procedural-material tests: the classes, a device that records
// uploads, a cache root of their own, the processor, and a material wired to a package with
// one output filled from its colour input.

#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Shaders/Tests/MaterialTestSupport.h"
#include "Runtime/TexturesProcedural/ProceduralMaterial.h"
#include "Runtime/TexturesProcedural/ProceduralTexture.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace proctest
{
struct UploadCall
{
    TextureID texture;
    std::vector<uint8_t> bytes;
    int width, height;
    TextureFormat format;
    int mipCount;
    uint32_t flags;
};

class RecordingDevice : public GfxDevice
{
public:
    RecordingDevice() : GfxDevice(kGfxRendererNull) {}
    void UploadTexture2D(TextureID texture, TextureDimension, const uint8_t* data, int dataSize, int width,
                         int height, TextureFormat format, int mipCount, uint32_t uploadFlags,
                         TextureUsageMode, TextureColorSpace) override
    {
        // Copies the whole buffer, so the pixels can still be compared after the texture has
        // dropped its own data.
        uploads.push_back({texture, std::vector<uint8_t>(data, data + dataSize), width, height, format,
                           mipCount, uploadFlags});
    }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture); }
    uint32_t InsertCPUFence() override { return ++fences; }
    void WaitOnCPUFence(uint32_t) override { ++waits; }
    std::vector<UploadCall> uploads;
    std::vector<TextureID> deleted;
    uint32_t fences = 0;
    // Atomic, so waits can be counted and read on different threads; the plain members above have
    // no such protection.
    std::atomic<int> waits{0};
};

inline void EnsureProceduralClasses()
{
    // Registration is process-wide, so the flag keeps it to the first fixture of the run. Shader
    // access lies outside the guard and is installed on every call.
    static bool done = false;
    if (!done)
    {
        done = true;
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Object::StaticInitialize();
        CreateLogOnceSet();
        EditorExtension::RegisterClass();
        NamedObject::RegisterClass();
        Zelva::Material::RegisterClass();
        materialtest::MaterialTestShader::RegisterClass();
        TextAsset::RegisterClass();
        CGProgram::RegisterClass();
        Texture2D::RegisterClass();
        RegisterProceduralMaterialClasses();
        Object::InitializeAllClasses();
        Zelva::Material::InitializeClass();
        Texture::InitializeClass();
    }
    materialtest::InstallMaterialTestShaderAccess();
}

inline int CountLines(const std::string& text)
{
    int count = 0;
    for (const std::string& line : logcapture::Lines())
        count += line.find(text) != std::string::npos;
    return count;
}

// The package of the tests: graph "Fill" with a colour input (UID 11, float4) and one output
// (UID 21) of 4 x 4 filled from it; graph "Image" whose output (UID 22) shows an image input
// (UID 12).
inline std::vector<uint8_t> FillPackage(int sizeLog2 = 2)
{
    // The size is an exponent: the default 2 gives 1 << 2 = 4 pixels a side.
    SubstanceKitGraph fill = SubstanceKitMakeFillGraph("Fill", 11, "color", 21, sizeLog2);
    // The package default has red at 1, while MakeMaterial supplies green (0, 1, 0, 1), so the
    // pixels tell a pushed value from the default.
    fill.inputs[0].defaults[0] = 1.0f;
    fill.inputs[0].defaults[3] = 1.0f;
    SubstanceKitGraph image;
    image.name = "Image";
    SubstanceKitGraphInput picture;
    picture.uid = 12;
    picture.type = 5;
    picture.name = "picture";
    image.inputs.push_back(picture);
    SubstanceKitGraphOutput shown;
    shown.uid = 22;
    shown.widthLog2 = shown.heightLog2 = 1;
    shown.op = kSubstanceKitOpImageInput;
    shown.inputUID = 12;
    image.outputs.push_back(shown);
    return SubstanceKitWritePackage({fill, image});
}

// The name, 11 and 21 must agree with graph "Fill" in FillPackage, or the input no longer matches
// the package.
inline SubstanceInput ColorInput(float r, float g, float b, float a)
{
    SubstanceInput input;
    input.name = "color";
    input.type = 4;
    input.internalType = 3;
    input.internalIdentifier = 11;
    input.value.scalar[0] = r;
    input.value.scalar[1] = g;
    input.value.scalar[2] = b;
    input.value.scalar[3] = a;
    input.alteredTexturesUID.insert(21);
    return input;
}

class ProceduralTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureProceduralClasses();
        ASSERT_TRUE(InitializeGfxDevice(true));
        // The device created above is kept aside; TearDown makes it current again before
        // DestroyGfxDevice, because m_Device is a member and not the global device's to destroy.
        m_Previous = SetGfxDevice(&m_Device);
        GetGraphicsCaps().maxTextureSize = 8192;
        GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1] = true;
        GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] = true;
        // Process ID plus counter keeps parallel test processes and successive fixtures apart: the
        // third fixture of process 1234 gets "zelva-procedural-1234-2".
        m_Root = std::filesystem::temp_directory_path() /
                 ("zelva-procedural-" + std::to_string(::getpid()) + "-" + std::to_string(s_Counter++));
        std::filesystem::create_directories(m_Root);
        // Static so that the captureless lambda can reach it, and assigned separately because an
        // initializer would run for the first fixture alone.
        static std::string s_Low;
        s_Low = m_Root.string();
        DataPathQueries queries;
        queries.userLocalLowFolder = [] { return s_Low; };
        SetDataPathQueries(queries);
        // A fixed count, set before the processor is created, keeps the results independent of the
        // machine.
        SubstanceSystem::SetProcessorCountQuery([] { return 8; });
        CreateSubstanceSystem();
        // Cleared last: messages logged once by an earlier test can appear again, and lines from
        // the set-up are not counted.
        ClearLogOnceSet();
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        if (GetSubstanceSystem() != nullptr)
            GetSubstanceSystem()->WaitForAll();
        // Destroys in reverse order of creation, so for MakeMaterial the texture goes first, then
        // the material, then the archive. An ID whose object is already gone resolves to null and
        // is skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
            {
                object->MainThreadCleanup();
                Object::DestroySingleObject(object);
            }
        DestroySubstanceSystem();
        SubstanceSystem::SetProcessorCountQuery(nullptr);
        SetDataPathQueries(DataPathQueries());
        SetGfxDevice(m_Previous);
        DestroyGfxDevice();
        // With an error code a failed removal does not throw out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_Root, ignored);
    }

    template <class T> T* Make()
    {
        T* object =
            static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    SubstanceArchive* MakeArchive(const std::vector<uint8_t>& bytes)
    {
        SubstanceArchive* archive = Make<SubstanceArchive>();
        archive->GetPackageData()->m_PackageBytes = bytes;
        archive->AwakeFromLoad(kDidLoadFromDisk);
        return archive;
    }
    // A texture for output UID `uid` with the output format ("Format").
    ProceduralTexture* MakeTexture(uint32_t uid, int format = 1, const char* name = "Fill_diffuse")
    {
        ProceduralTexture* texture = Make<ProceduralTexture>();
        texture->SetName(name);
        TextureOutputDescription& output = texture->GetOutputDescription();
        // Both halves start out equal, so 21 gives 0x0000001500000015. The upper half is the UID
        // within the package, which PackageUID() returns.
        output.substanceTextureUID = (uint64_t(uid) << 32) | uid;
        output.format = format;
        output.mipmaps = 1;
        output.alphaSourceIsGrayscale = false; // alpha from the output's own alpha channel
        return texture;
    }
    // A material of graph "Fill" over one texture, awoken as if loaded.
    ProceduralMaterial* MakeMaterial(int behavior, uint32_t flags = 0, SubstanceArchive* archive = nullptr,
                                     int format = 1, bool awake = true)
    {
        if (archive == nullptr)
            archive = MakeArchive(FillPackage());
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->SetName("FillMaterial");
        material->SetPrototypeName("Fill");
        material->GetSubstancePackage() = PPtr<SubstanceArchive>(archive);
        ProceduralTexture* texture = MakeTexture(21, format);
        texture->SetSubstanceMaterialPPtr(material->GetInstanceID());
        // Awoken without baked data, the texture uploads its one-pixel placeholder here, before
        // the material does anything.
        texture->AwakeFromLoad(kDidLoadFromDisk);
        material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
        material->GetData().inputs.push_back(ColorInput(0.0f, 1.0f, 0.0f, 1.0f));
        material->SetFlags(flags);
        material->SetLoadingBehavior(behavior);
        // Varies the hash between the materials of one test: with default archives the first gets
        // 3 (archive, material, texture) and the second 6. The byte wraps after 255 objects.
        material->GetData().hash.bytes[0] = uint8_t(m_Objects.size());
        material->GetData().hash.bytes[1] = 7;
        if (awake)
            material->AwakeFromLoad(kDidLoadFromDisk);
        return material;
    }
    ProceduralTexture* TextureOf(ProceduralMaterial* material, size_t index = 0)
    {
        return material->GetTextures()[index];
    }
    // Runs the frame step until the material has no pending request (bounded).
    void Settle(ProceduralMaterial* material)
    {
        // Gives up silently after 4000 steps, at least four seconds of sleeping, so the caller
        // must check the outcome itself.
        for (int i = 0;
             i < 4000 && (material->GetPendingBuildCount() != 0 || GetSubstanceSystem()->IsProcessing()); ++i)
        {
            GetSubstanceSystem()->Update(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The uploads of the generated (4 x 4 or larger) kind for a texture.
    std::vector<const UploadCall*> GeneratedUploads(const ProceduralTexture* texture) const
    {
        // The pointers refer into the device's vector, so a later upload may invalidate them. The
        // width test drops the one-pixel placeholder.
        std::vector<const UploadCall*> found;
        for (const UploadCall& call : m_Device.uploads)
            if (call.texture == texture->GetTextureID() && call.width > 1)
                found.push_back(&call);
        return found;
    }

    RecordingDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    std::filesystem::path m_Root;
    std::vector<int32_t> m_Objects;
    static inline int s_Counter = 0;
};

template <class T> std::vector<uint8_t> WriteObject(T& object)
{
    dynamic_array<uint8_t> bytes;
    EXPECT_TRUE(streamtest::WriteStreamed(object, bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Fills the object's fields without awakening it; the caller runs AwakeFromLoad when it wants the
// texture uploaded.
template <class T> void ReadObject(T& object, const std::vector<uint8_t>& bytes)
{
    streamtest::ReadStreamed(object, bytes);
}
} // namespace proctest
