// Display lists: recording through the device client, replay by the worker (on its thread
// or synchronously), patching of property and built-in values, and the lists' references.
// Sheet values are read through the reader the shaders layer installs with the global
// property sheet, as at the player's start-up.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/DisplayList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
typedef ShaderLab::FastPropertyName Name;
typedef GpuProgramParamPatches Patches;

// Guards gCalls and gVertexValues: with a threaded client the device writes them on the worker's
// thread while the test reads them on its own.
std::mutex gMutex;
std::vector<std::string> gCalls;
// The value buffers the real device received for the vertex stage, one per binding.
std::vector<std::vector<std::uint8_t>> gVertexValues;

void RecordCall(const std::string& call)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gCalls.push_back(call);
}
// Hands over the calls and leaves the list empty, so a check sees just what came since the last
// take. With a threaded client the worker has to be waited for first, as Executed does, or the
// result may be incomplete.
std::vector<std::string> TakeCalls()
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<std::string> calls;
    calls.swap(gCalls);
    return calls;
}
// The same for the value buffers, kept apart so that taking the calls does not lose them.
std::vector<std::vector<std::uint8_t>> TakeVertexValues()
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<std::vector<std::uint8_t>> values;
    values.swap(gVertexValues);
    return values;
}
// Every line logged since the last ClearLog, on any thread.
logcapture::ScopedCapture& Log()
{
    // Created on first use and kept until the program ends. Capturing begins with that first use,
    // which SetUp brings about through ClearLog.
    static logcapture::ScopedCapture capture;
    return capture;
}
void ClearLog()
{
    Log().Clear();
}
int CountLog(const std::string& text)
{
    return Log().Count(text);
}

// A real device that records what reaches it (from whichever thread runs it).
class CallDevice : public GfxDevice
{
public:
    CallDevice() : GfxDevice(kGfxRendererD3D11) { m_IsThreadable = true; }
    // Called here and not left to the base class, since virtual calls made from a base destructor
    // no longer reach the overrides of this class.
    ~CallDevice() override { OnDelete(); }
    // Only x is recorded, so tests have to tell viewports apart by x.
    void SetViewport(const RectInt& r) override { RecordCall("SetViewport " + std::to_string(r.x)); }
    void Clear(uint32_t flags, const ColorRGBAf&, float, int) override
    {
        RecordCall("Clear " + std::to_string(flags));
    }
    void UploadTexture2D(TextureID texture, TextureDimension, const uint8_t*, int dataSize, int, int,
                         TextureFormat, int, uint32_t, TextureUsageMode, TextureColorSpace) override
    {
        RecordCall("UploadTexture2D " + std::to_string(texture) + " " + std::to_string(dataSize));
    }
    bool CaptureScreenshot(int, int, int, int, uint8_t* rgba32) override
    {
        RecordCall("CaptureScreenshot");
        // A mark for the caller to find, which shows that the result came from this device.
        rgba32[0] = 77;
        return true;
    }
    void FinishRendering() override { RecordCall("FinishRendering"); }
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const params[kShaderTypeCount],
                              uint8_t* const buffers[kShaderTypeCount]) override
    {
        RecordCall("SetShaders");
        // A vertex stage without parameters or without a buffer leaves just the call on record and
        // adds no entry to gVertexValues.
        if (params[kShaderVertex] != nullptr && buffers[kShaderVertex] != nullptr)
        {
            const std::uint8_t* values = buffers[kShaderVertex];
            // RecordCall has released gMutex by now. std::mutex is not recursive, so holding the
            // lock across that call would deadlock. The bytes are copied because the buffer
            // belongs to the caller.
            std::lock_guard<std::mutex> lock(gMutex);
            gVertexValues.emplace_back(values, values + params[kShaderVertex]->GetValuesSize());
        }
    }
};

GfxDevice* CreateCallDevice(bool, int)
{
    return new CallDevice();
}

// A program with a type and no shader behind it; the tests need it to see which stages become
// active and to carry parameters.
class TypedProgram : public GpuProgram
{
public:
    explicit TypedProgram(int type) { m_Type = type; }
    const uint8_t* ApplyGpuProgram(const GpuProgramParameters&, const uint8_t* values) override
    {
        return values;
    }
};

// Name ids of the test's material properties (ordinary names: top bits clear).
const int kGloss = 5;
const int kTint = 7;
const int kTransform = 9;
const int kCounts = 11;
// The high bits mark the id as a built-in vector and the low part is its slot, so the value comes
// from SetVectorParam(10, ...) and not from a property sheet.
const int kLight2 = int(Name::kBuiltinVectorBits | 10);

// One vertex program reading a float, a vector, a matrix, a built-in vector and a buffer.
// Packed by name id: float at 0, vector at 16, matrix (count word, data) at 32, built-in
// at 100, buffer id at 116; 120 bytes.
struct Pass
{
    Pass()
    {
        params.AddValueParam(0, 0, 1, kGloss);
        params.AddValueParam(1, 0, 4, kTint);
        params.AddMatrixParam(2, 0, kTransform, 4, 4);
        params.AddValueParam(6, 0, 4, kLight2);
        params.AddBufferParam(0, kCounts);
        // The arrays point at members of this same object, so a copied Pass would still refer to
        // the original's program and parameters.
        programs[kShaderVertex] = &vertex;
        stageParams[kShaderVertex] = &params;
    }
    void Apply(GfxDevice& device) { device.SetShadersMainThread(programs, stageParams, nullptr); }
    TypedProgram vertex{kShaderVertex};
    GpuProgramParameters params;
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* stageParams[kShaderTypeCount] = {};
};
// The float takes up a whole 16-byte slot, and so does the vector. The matrix has its count word
// at 32 and 64 bytes of data from 36 to 100. The built-in vector ends at 116 and the 4-byte buffer
// id at 120.
const std::uint32_t kPassValuesSize = 120;

// The pass's sheet values: gloss 0.25, tint (1, 0.5, 0, 1), a transform whose m[12] is 6 and
// buffer 42.
void FillPassSheet(ShaderLab::PropertySheet& sheet)
{
    // Starts as the identity, so element 12 is what tells it apart from the default that a missing
    // matrix gets.
    Matrix4x4f transform;
    transform.m_Data[12] = 6.0f;
    sheet.SetFloat(kGloss, 0.25f);
    sheet.SetVector(kTint, Vector4f(1, 0.5f, 0, 1));
    sheet.SetMatrix(kTransform, transform);
    sheet.SetBuffer(kCounts, 42);
}

float FloatAt(const std::vector<std::uint8_t>& values, size_t offset)
{
    float value;
    // Copied, since a byte buffer promises no alignment for a float and reading it through a cast
    // pointer would break the aliasing rules.
    std::memcpy(&value, values.data() + offset, 4);
    return value;
}
Matrix4x4f MatrixAt(const std::vector<std::uint8_t>& values, size_t offset)
{
    Matrix4x4f value;
    std::memcpy(value.m_Data, values.data() + offset, 64);
    return value;
}
bool IsIdentity(const Matrix4x4f& m)
{
    // A default-constructed matrix is the identity. Bytes are compared, so a -0.0 would not pass
    // for 0.0.
    const Matrix4x4f identity;
    return std::memcmp(m.m_Data, identity.m_Data, 64) == 0;
}

// The shaders layer's sheet reader, installed the way the player's start-up does (creating
// the global property sheet); the reader that was there before comes back at the end.
class ScopedShadersSheetReader
{
public:
    // The old reader is saved in the initialiser, before creating the global sheet installs the
    // new one.
    ScopedShadersSheetReader() : m_Previous(GetDisplayListSheetReader())
    {
        ShaderLab::CreateGlobalPropertySheet();
    }
    ~ScopedShadersSheetReader()
    {
        // The sheet is destroyed first and the reader set last, so the earlier reader is the one
        // left in place whatever the destruction does to it.
        ShaderLab::DestroyGlobalPropertySheet();
        SetDisplayListSheetReader(m_Previous);
    }

private:
    DisplayListSheetReader m_Previous;
};

// No sheet reader at all; the one that was there before comes back at the end.
class ScopedNoSheetReader
{
public:
    ScopedNoSheetReader() : m_Previous(GetDisplayListSheetReader())
    {
        SetDisplayListSheetReader(DisplayListSheetReader());
    }
    ~ScopedNoSheetReader() { SetDisplayListSheetReader(m_Previous); }

private:
    DisplayListSheetReader m_Previous;
};

struct Mode
{
    const char* name;
    std::uint32_t flags;
};
// Flags of 0 run the commands on the calling thread, kGfxCreateThreaded on the worker's. Tests
// that loop over both expect the same results from each.
const Mode kModes[] = {{"without thread", 0}, {"threaded", kGfxCreateThreaded}};

// Installs the call-recording device as the Direct3D 11 factory; makes clients over it.
class DisplayListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearLog();
        m_PreviousCreator = GetGfxDeviceCreator(kGfxRendererD3D11);
        // Clients made after this get a CallDevice as their real device, so it has to come before
        // MakeClient.
        SetGfxDeviceCreator(kGfxRendererD3D11, &CreateCallDevice);
    }
    void TearDown() override
    {
        SetGfxDeviceCreator(kGfxRendererD3D11, m_PreviousCreator);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        // The records are globals, so anything left over would turn up in the next test.
        TakeCalls();
        TakeVertexValues();
    }
    static std::unique_ptr<GfxDeviceClient> MakeClient(std::uint32_t flags)
    {
        GfxDevice* device = CreateGfxDeviceClient(kGfxRendererD3D11, flags);
        EXPECT_NE(device, nullptr);
        // Drops whatever the device was told while the client was being created, so that a test
        // sees its own calls alone.
        TakeCalls();
        return std::unique_ptr<GfxDeviceClient>(static_cast<GfxDeviceClient*>(device));
    }
    // Everything written so far has been executed by the real device (the call itself is
    // left out of the recorded calls).
    static std::vector<std::string> Executed(GfxDeviceClient& client)
    {
        // Waits for the worker: without it a threaded client could still have commands outstanding
        // when the calls are taken.
        client.FinishRendering();
        std::vector<std::string> calls = TakeCalls();
        // The marker was written last and so is the last entry. Nothing else is removed.
        if (!calls.empty() && calls.back() == "FinishRendering")
            calls.pop_back();
        return calls;
    }
    GfxDeviceCreator m_PreviousCreator = nullptr;
    // As a member it is set up before SetUp and taken down after TearDown, so a
    // ScopedNoSheetReader inside a test nests within it.
    ScopedShadersSheetReader m_SheetReader;
};

// An upload cannot be part of a list, so EndRecording gives none. The three commands must still
// reach the device once and in the order they were written.
TEST_F(DisplayListTest, AnUploadDiscardsTheRecordingYetEveryCommandRunsOnce)
{
    for (const Mode& mode : kModes)
    {
        SCOPED_TRACE(mode.name);
        std::unique_ptr<GfxDeviceClient> client = MakeClient(mode.flags);
        ASSERT_TRUE(client->BeginRecording());
        client->SetViewport(RectInt(3, 0, 8, 8));
        const std::uint8_t pixels[16] = {};
        client->UploadTexture2D(4, kTexDim2D, pixels, 16, 2, 2, 4, 1, 0, 0, 0);
        client->Clear(1, ColorRGBAf(), 1.0f, 0);
        EXPECT_TRUE(client->IsRecordingUnrecordable());
        GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(1); // must be overwritten
        ShaderLab::ShaderPassContext context;
        EXPECT_FALSE(client->EndRecording(&list, context));
        EXPECT_EQ(list, nullptr);
        EXPECT_FALSE(client->IsRecording());
        // With the recording closed, commands are serialised only if there is a worker thread to
        // read them.
        EXPECT_EQ(client->IsSerializing(), client->IsThreaded());
        EXPECT_EQ(Executed(*client),
                  std::vector<std::string>({"SetViewport 3", "UploadTexture2D 4 16", "Clear 1"}));

        // The next recording starts clean and gives a list that replays on every call.
        ASSERT_TRUE(client->BeginRecording());
        EXPECT_FALSE(client->IsRecordingUnrecordable());
        client->SetViewport(RectInt(5, 0, 8, 8));
        ASSERT_TRUE(client->EndRecording(&list, context));
        ASSERT_NE(list, nullptr);
        list->Call(context);
        list->Call(context);
        // EndRecording replays the new list once itself and the two calls add two more, which
        // makes three.
        EXPECT_EQ(Executed(*client), std::vector<std::string>(3, "SetViewport 5"));
        EXPECT_EQ(list->GetRefCount(), 1) << "every replay's reference was dropped at the list's end";
        list->Release();
    }
}

// Covers when values are read. Those of the sheet and of the built-ins are fetched at each replay,
// so one list can deliver different numbers from call to call.
TEST_F(DisplayListTest, ReplaysPatchValuesFromTheSheetAndTheBuiltIns)
{
    for (const Mode& mode : kModes)
    {
        SCOPED_TRACE(mode.name);
        std::unique_ptr<GfxDeviceClient> client = MakeClient(mode.flags);
        Pass pass;
        ASSERT_EQ(pass.params.EnsureReady().GetValuesSize(), int(kPassValuesSize));

        ShaderLab::PropertySheet sheet;
        ShaderLab::ShaderPassContext context;
        context.properties = &sheet;
        ASSERT_TRUE(client->BeginRecording());
        pass.Apply(*client);
        // Every value of the pass has a patch: none comes from the per-object sheet.
        const Patches& patches = client->GetRecordingPatches();
        EXPECT_EQ(patches.lists[Patches::kFloat].size(), 1u);
        // The tint and the built-in vector; the built-in is patched like a property of the sheet.
        EXPECT_EQ(patches.lists[Patches::kVector].size(), 2u);
        EXPECT_EQ(patches.lists[Patches::kMatrix].size(), 1u);
        EXPECT_EQ(patches.lists[Patches::kBuffer].size(), 1u);
        GfxDisplayList* list = nullptr;
        // Set after the pass was applied. The replay at the end of the recording still delivers
        // it, so the value is not fixed when the shaders are set.
        client->GetBuiltinParamValues().SetVectorParam(10, Vector4f(2, 3, 4, 5));
        ASSERT_TRUE(client->EndRecording(&list, context));
        ASSERT_NE(list, nullptr);

        // Absent from the sheet: the matrix is the identity, vectors and floats zero.
        Executed(*client);
        // This one buffer is the replay made by EndRecording, with a sheet that is still empty.
        std::vector<std::vector<std::uint8_t>> values = TakeVertexValues();
        ASSERT_EQ(values.size(), 1u);
        ASSERT_EQ(values[0].size(), kPassValuesSize);
        EXPECT_EQ(FloatAt(values[0], 0), 0.0f);
        EXPECT_EQ(FloatAt(values[0], 16), 0.0f);
        // 16 + 12 = 28 is the tint's fourth component; in the same way 100 + 12 = 112 is that of
        // the built-in vector.
        EXPECT_EQ(FloatAt(values[0], 28), 0.0f);
        EXPECT_TRUE(IsIdentity(MatrixAt(values[0], 36)));
        EXPECT_EQ(FloatAt(values[0], 100), 2.0f) << "built-in values are read at replay";
        EXPECT_EQ(FloatAt(values[0], 112), 5.0f);

        // Two replays with different values before the worker runs: each its own.
        FillPassSheet(sheet);
        list->Call(context);
        // Changed straight after the call, perhaps before the worker has got to it. The first
        // replay must still show 0.25, so Call has to fetch the values itself and not leave that
        // to the worker.
        sheet.SetFloat(kGloss, 0.75f);
        client->GetBuiltinParamValues().SetVectorParam(10, Vector4f(9, 0, 0, 0));
        list->Call(context);
        Executed(*client);
        values = TakeVertexValues();
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(FloatAt(values[0], 0), 0.25f);
        EXPECT_EQ(FloatAt(values[1], 0), 0.75f);
        EXPECT_EQ(FloatAt(values[0], 4), 0.0f) << "a float patch writes only the first component";
        // 16 + 4 = 20 is the tint's second component.
        EXPECT_EQ(FloatAt(values[0], 20), 0.5f);
        EXPECT_EQ(MatrixAt(values[1], 36).m_Data[12], 6.0f);
        EXPECT_EQ(FloatAt(values[0], 100), 2.0f);
        EXPECT_EQ(FloatAt(values[1], 100), 9.0f);
        std::uint32_t buffer = 0;
        std::memcpy(&buffer, values[1].data() + 116, 4);
        EXPECT_EQ(buffer, 42u);
        list->Release();
    }
}

// The sheet is filled and passed in the context, yet its values must come out as if they were
// absent. Built-ins do not go through the reader and keep working.
TEST_F(DisplayListTest, WithoutASheetReaderAReplayGivesTheDefaultsAndStillTheBuiltIns)
{
    ScopedNoSheetReader noReader;
    for (const Mode& mode : kModes)
    {
        SCOPED_TRACE(mode.name);
        std::unique_ptr<GfxDeviceClient> client = MakeClient(mode.flags);
        Pass pass;
        ShaderLab::PropertySheet sheet;
        FillPassSheet(sheet);
        ShaderLab::ShaderPassContext context;
        context.properties = &sheet;
        client->GetBuiltinParamValues().SetVectorParam(10, Vector4f(2, 3, 4, 5));
        ASSERT_TRUE(client->BeginRecording());
        pass.Apply(*client);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client->EndRecording(&list, context));
        ASSERT_NE(list, nullptr);
        list->Call(context);
        Executed(*client);
        const std::vector<std::vector<std::uint8_t>> values = TakeVertexValues();
        ASSERT_EQ(values.size(), 2u) << "the end of the recording and the call";
        for (const std::vector<std::uint8_t>& replay : values)
        {
            ASSERT_EQ(replay.size(), kPassValuesSize);
            EXPECT_EQ(FloatAt(replay, 0), 0.0f);
            EXPECT_EQ(FloatAt(replay, 20), 0.0f);
            EXPECT_TRUE(IsIdentity(MatrixAt(replay, 36)));
            EXPECT_EQ(FloatAt(replay, 100), 2.0f) << "built-in values need no reader";
            std::uint32_t buffer = 7;
            std::memcpy(&buffer, replay.data() + 116, 4);
            EXPECT_EQ(buffer, 0u);
        }
        list->Release();
    }
}

// A built-in texture is fetched again at replay. An ordinary name that cannot be resolved makes
// the recording unusable, though its commands still run once.
TEST_F(DisplayListTest, TexturesReplayFromTheBuiltInsAndAnUnresolvedOneDiscardsTheRecording)
{
    std::unique_ptr<GfxDeviceClient> client = MakeClient(kGfxCreateThreaded);
    const int kBuiltinTexture = int(Name::kBuiltinTexEnvBits | 3);
    BuiltinTexEnv& env = client->GetBuiltinParamValues().GetWritableTexEnvParam(3);
    env.words[0] = kTexDim2D;
    env.words[3] = 99;
    ShaderLab::ShaderPassContext context;
    struct Case
    {
        int nameId;
        bool recordable;
    };
    for (const Case& test : {Case{kBuiltinTexture, true}, Case{kGloss, false}})
    {
        SCOPED_TRACE(test.nameId);
        TypedProgram vertex(kShaderVertex);
        GpuProgramParameters params;
        params.AddTextureParam(2, 4, test.nameId, kTexDim2D);
        // Index 1 is the vertex stage, where CallDevice looks for values; index 0 stays null.
        GpuProgram* programs[kShaderTypeCount] = {nullptr, &vertex};
        const GpuProgramParameters* stageParams[kShaderTypeCount] = {nullptr, &params};
        ASSERT_TRUE(client->BeginRecording());
        client->SetShadersMainThread(programs, stageParams, nullptr);
        EXPECT_EQ(client->IsRecordingUnrecordable(), !test.recordable);
        GfxDisplayList* list = nullptr;
        EXPECT_EQ(client->EndRecording(&list, context), test.recordable);
        EXPECT_EQ(list != nullptr, test.recordable);
        Executed(*client);
        EXPECT_EQ(TakeVertexValues().size(), 1u) << "replayed once either way";
        if (list == nullptr)
            continue;
        // The recording was made with id 99. Finding 55 in the binding afterwards shows that the
        // call reads the slot anew; words[3] is what ends up as textureID.
        env.words[3] = 55;
        list->Call(context);
        Executed(*client);
        const std::vector<std::vector<std::uint8_t>> values = TakeVertexValues();
        ASSERT_EQ(values.size(), 1u);
        // The texture is the only parameter, so the value buffer is exactly one binding long.
        ASSERT_EQ(values[0].size(), sizeof(GfxTextureParam));
        GfxTextureParam binding;
        std::memcpy(&binding, values[0].data(), sizeof(binding));
        EXPECT_EQ(binding.nameIndex, 2);
        EXPECT_EQ(binding.samplerUnit, 4);
        EXPECT_EQ(binding.textureID, 55);
        list->Release();
    }
}

// Calling a list also has to bring the client's own view of active stages and stencil reference in
// line with what was recorded, not just the real device.
TEST_F(DisplayListTest, ACallRestoresTheRecordedShaderStagesAndStencilReference)
{
    std::unique_ptr<GfxDeviceClient> client = MakeClient(0);
    // One program of this type, bound in the vertex slot, makes the vertex and the fragment stage
    // active and leaves geometry inactive, as checked below.
    TypedProgram combined(6);
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &combined};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    ShaderLab::ShaderPassContext context;
    ASSERT_TRUE(client->BeginRecording());
    client->SetShadersMainThread(programs, params, nullptr);
    client->SetStencilRefOnly(3);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client->EndRecording(&list, context));

    GpuProgram* none[kShaderTypeCount] = {};
    // Stages and reference are cleared between recording and call, so what is seen afterwards can
    // only come from the list.
    client->SetShadersMainThread(none, params, nullptr);
    client->SetStencilRefOnly(0);
    EXPECT_FALSE(client->IsShaderActive(kShaderVertex));
    list->Call(context);
    EXPECT_TRUE(client->IsShaderActive(kShaderVertex));
    EXPECT_TRUE(client->IsShaderActive(kShaderFragment));
    EXPECT_FALSE(client->IsShaderActive(kShaderGeometry));
    EXPECT_EQ(client->GetUserStencilRef(), 3);

    // A list that bound no programs leaves the stages as they are.
    ASSERT_TRUE(client->BeginRecording());
    EXPECT_TRUE(client->IsShaderActive(kShaderVertex)) << "a recording starts from the live stages";
    client->SetViewport(RectInt(1, 0, 1, 1));
    GfxDisplayList* plain = nullptr;
    ASSERT_TRUE(client->EndRecording(&plain, context));
    // The stages were active while plain was recorded. Emptying them now shows that the list does
    // not bring back programs it merely found bound.
    client->SetShadersMainThread(none, params, nullptr);
    plain->Call(context);
    EXPECT_FALSE(client->IsShaderActive(kShaderVertex));
    plain->Release();
    list->Release();
}

TEST_F(DisplayListTest, OnlyTheClientRecords)
{
    NullGfxDevice device;
    EXPECT_FALSE(device.BeginRecording());
    // A made-up address that is never dereferenced; it shows that a refused EndRecording still
    // writes null.
    GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(1);
    ShaderLab::ShaderPassContext context;
    EXPECT_FALSE(device.EndRecording(&list, context));
    EXPECT_EQ(list, nullptr);

    std::unique_ptr<GfxDeviceClient> client = MakeClient(0);
    ASSERT_TRUE(client->BeginRecording());
    EXPECT_FALSE(client->BeginRecording()) << "one recording level";
    ASSERT_TRUE(client->EndRecording(&list, context));
    list->Release();
    // list still holds the address of the released list here, and the failing call has to replace
    // it with null.
    EXPECT_FALSE(client->EndRecording(&list, context)) << "no recording open";
    EXPECT_EQ(list, nullptr);
}

// Recording a call keeps a reference to the called list, so the inner list lives at least as long
// as the outer one that plays it.
TEST_F(DisplayListTest, AListCalledInsideARecordingReplaysWithItsOuterList)
{
    for (const Mode& mode : kModes)
    {
        SCOPED_TRACE(mode.name);
        std::unique_ptr<GfxDeviceClient> client = MakeClient(mode.flags);
        ShaderLab::ShaderPassContext context;
        GfxDisplayList* inner = nullptr;
        ASSERT_TRUE(client->BeginRecording());
        client->SetViewport(RectInt(1, 0, 1, 1));
        ASSERT_TRUE(client->EndRecording(&inner, context));
        ASSERT_TRUE(client->BeginRecording());
        inner->Call(context);
        client->Clear(2, ColorRGBAf(), 1.0f, 0);
        GfxDisplayList* outer = nullptr;
        ASSERT_TRUE(client->EndRecording(&outer, context));
        outer->Call(context);
        outer->Call(context);
        // In order: the end of the inner recording, the end of the outer one, then the two calls.
        // Calling inner while recording plays nothing at once, so the count is 1 + 3 x 2 = 7.
        EXPECT_EQ(Executed(*client),
                  std::vector<std::string>({"SetViewport 1", "SetViewport 1", "Clear 2", "SetViewport 1",
                                            "Clear 2", "SetViewport 1", "Clear 2"}));
        // The outer list holds the reference its recording took; replays hold none.
        EXPECT_EQ(inner->GetRefCount(), 2);
        // Gives up the outer list's reference. The test's own reference keeps inner alive for one
        // more call.
        outer->Release();
        EXPECT_EQ(inner->GetRefCount(), 1);
        inner->Call(context);
        EXPECT_EQ(Executed(*client), std::vector<std::string>({"SetViewport 1"}));
        inner->Release();
    }
}

TEST_F(DisplayListTest, NestingDeeperThanThePlaybackLevelsSkipsTheInnermostList)
{
    // Without a thread a replay has run by the time Call returns, so TakeCalls can be used below
    // without waiting.
    std::unique_ptr<GfxDeviceClient> client = MakeClient(0);
    ShaderLab::ShaderPassContext context;
    // Level 0 draws; each further list calls the one before and adds nothing else.
    std::vector<GfxDisplayList*> lists;
    ASSERT_TRUE(client->BeginRecording());
    client->SetViewport(RectInt(7, 0, 1, 1));
    // EndRecording writes through a pointer to the last element, so the slot has to exist before
    // the call.
    lists.push_back(nullptr);
    ASSERT_TRUE(client->EndRecording(&lists.back(), context));
    // Leaves lists[0] to lists[4]. Playing lists[n] nests n + 1 lists, so lists[3] uses four
    // levels and lists[4] needs a fifth.
    for (int level = 1; level < 5; ++level)
    {
        ASSERT_TRUE(client->BeginRecording());
        lists.back()->Call(context);
        lists.push_back(nullptr);
        ASSERT_TRUE(client->EndRecording(&lists.back(), context));
    }
    // Drops the replays that the recordings made when they ended.
    TakeCalls();
    lists[3]->Call(context); // four levels: played
    EXPECT_EQ(TakeCalls(), std::vector<std::string>({"SetViewport 7"}));
    EXPECT_EQ(CountLog("more than 4 nested display lists"), 1) << "the fifth list's own replay";
    lists[4]->Call(context);
    // The list that draws is the innermost one, and that is the one skipped, so nothing reaches
    // the device.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>());
    EXPECT_EQ(CountLog("more than 4 nested display lists"), 2);
    // A skipped list must leave the depth balanced, or later replays would start with fewer levels
    // to use.
    EXPECT_EQ(client->GetWorker()->GetPlaybackDepth(), 0);
    // Outermost first: a list drops its reference to the one inside before the test gives up its
    // own.
    for (auto it = lists.rbegin(); it != lists.rend(); ++it)
        (*it)->Release();
}

TEST_F(DisplayListTest, ACallerWaitingForAResultGetsItDuringARecording)
{
    for (const Mode& mode : kModes)
    {
        SCOPED_TRACE(mode.name);
        std::unique_ptr<GfxDeviceClient> client = MakeClient(mode.flags);
        ShaderLab::ShaderPassContext context;
        ASSERT_TRUE(client->BeginRecording());
        client->SetViewport(RectInt(2, 0, 1, 1));
        std::uint8_t pixel[4] = {};
        EXPECT_TRUE(client->CaptureScreenshot(0, 0, 1, 1, pixel));
        EXPECT_EQ(pixel[0], 77);
        // The viewport was issued first but is still held back by the recording, while the capture
        // ran at once because the caller needs its answer.
        EXPECT_EQ(TakeCalls(), std::vector<std::string>({"CaptureScreenshot"}));
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client->EndRecording(&list, context));
        list->Call(context);
        EXPECT_EQ(Executed(*client), std::vector<std::string>({"SetViewport 2", "SetViewport 2"}))
            << "the capture is not part of the list";
        list->Release();
    }
}

// Calls the patch function directly, without a device, to pin down where a value comes from for
// each kind and what is written when there is none.
TEST(DisplayListPatchValues, EachKindFromBuiltInsOffsetsNamesOrItsDefault)
{
    ScopedShadersSheetReader reader;
    BuiltinShaderParamValues builtins;
    builtins.SetVectorParam(4, Vector4f(1.5f, 2, 3, 4));
    Matrix4x4f builtinMatrix;
    builtinMatrix.m_Data[1] = 8.0f;
    builtins.SetMatrixParam(2, builtinMatrix);
    builtins.GetWritableTexEnvParam(1).words[3] = 31;

    ShaderLab::PropertySheet sheet;
    sheet.SetFloat(20, 0.5f); // offset 0
    sheet.SetVector(21, Vector4f(6, 7, 8, 9));
    ShaderLab::TexEnv env;
    env.SetTextureIDAndTexelScale(13, 1.0f, 1.0f);
    sheet.AddTexEnv(22, env);
    sheet.SetBuffer(23, 99);
    const int vectorOffset = sheet.FindOffset(ShaderLab::PropertySheet::kVectors, 21);
    const int envOffset = sheet.FindOffset(ShaderLab::PropertySheet::kTexEnvs, 22);
    const int bufferOffset = sheet.FindOffset(ShaderLab::PropertySheet::kBuffers, 23);
    // The size of the storage is the first offset past its end.
    const int outside = int(sheet.GetValueStorage().size());

    struct Case
    {
        const char* what;
        int kind;
        Patches::Entry entry;
        bool withSheet;
        std::vector<float> expected; // the value as floats (ids compared as words below)
    };
    // An entry starts with an offset into the sheet's storage and a name id. An offset of 0 is
    // used as it stands, so the unknown name 999 still gives 0.5, while -1 falls back to the name.
    // An offset past the end gives zeros even though name 21 exists. A name with built-in bits
    // reads the built-ins, whatever the offset and even without a sheet.
    const Case cases[] = {
        {"float by name", Patches::kFloat, {-1, 20, 0, 0, 0}, true, {0.5f}},
        {"float by offset", Patches::kFloat, {0, 999, 0, 0, 0}, true, {0.5f}},
        {"float missing", Patches::kFloat, {-1, 30, 0, 0, 0}, true, {0.0f}},
        {"float built-in", Patches::kFloat, {4, int(Name::kBuiltinVectorBits | 4), 0, 0, 0}, true, {1.5f}},
        {"vector by offset", Patches::kVector, {vectorOffset, 999, 0, 0, 0}, true, {6, 7, 8, 9}},
        {"vector past the storage", Patches::kVector, {outside, 21, 0, 0, 0}, true, {0, 0, 0, 0}},
        {"vector without sheet", Patches::kVector, {-1, 21, 0, 0, 0}, false, {0, 0, 0, 0}},
        {"vector built-in",
         Patches::kVector,
         {-1, int(Name::kBuiltinVectorBits | 4), 0, 0, 0},
         false,
         {1.5f, 2, 3, 4}},
        {"matrix missing", Patches::kMatrix, {-1, 30, 0, 0, 0}, true, {1, 0, 0, 0, 0, 1}},
        {"matrix built-in",
         Patches::kMatrix,
         {2, int(Name::kBuiltinMatrixBits | 2), 0, 0, 0},
         true,
         {1, 8, 0, 0, 0, 1}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        std::uint8_t out[64];
        std::memset(out, 0xAB, sizeof(out));
        ComputeDisplayListPatchValue(test.kind, test.entry, test.withSheet ? &sheet : nullptr, builtins, out);
        float values[16];
        std::memcpy(values, out, 64);
        // Compares just the elements listed: the matrix cases check 6 of the 16 floats, enough to
        // tell the identity from the matrix with 8 in element 1.
        for (size_t i = 0; i < test.expected.size(); ++i)
            EXPECT_EQ(values[i], test.expected[i]) << i;
        // Nothing is written past the kind's size.
        const std::uint32_t size = GetDisplayListPatchValueSize(test.kind);
        // A float is 4 bytes long, for example, so bytes 4 to 63 must still hold the fill value.
        for (std::uint32_t i = size; i < 64; ++i)
            ASSERT_EQ(out[i], 0xAB) << i;
    }

    struct WordCase
    {
        const char* what;
        int kind;
        Patches::Entry entry;
        std::vector<std::int32_t> expected;
    };
    // A texture gives three words: the entry's last two fields and then the texture id, so 2 and 3
    // with id 13 become {2, 3, 13}. With an offset of -1 a texture is not searched for by name and
    // all three words are 0, whereas a buffer is found either way.
    const WordCase words[] = {
        {"texture at an offset", Patches::kTexture, {envOffset, 22, 0, 2, 3}, {2, 3, 13}},
        {"texture by name only", Patches::kTexture, {-1, 22, 0, 2, 3}, {0, 0, 0}},
        {"texture built-in", Patches::kTexture, {1, int(Name::kBuiltinTexEnvBits | 1), 0, 4, 5}, {4, 5, 31}},
        {"buffer by offset", Patches::kBuffer, {bufferOffset, 999, 0, 0, 0}, {99}},
        {"buffer by name", Patches::kBuffer, {-1, 23, 0, 0, 0}, {99}},
        {"buffer missing", Patches::kBuffer, {-1, 30, 0, 0, 0}, {0}},
    };
    for (const WordCase& test : words)
    {
        SCOPED_TRACE(test.what);
        // No case expects -7, so a word that was not written fails the comparison.
        std::int32_t out[3] = {-7, -7, -7};
        ComputeDisplayListPatchValue(test.kind, test.entry, &sheet, builtins,
                                     reinterpret_cast<std::uint8_t*>(out));
        for (size_t i = 0; i < test.expected.size(); ++i)
            EXPECT_EQ(out[i], test.expected[i]) << i;
    }
}

// Computes each entry with the sheet and with null; without a reader the two results have to match
// byte for byte.
TEST(DisplayListPatchValues, WithoutASheetReaderASheetReadsAsNoSheet)
{
    ScopedNoSheetReader noReader;
    BuiltinShaderParamValues builtins;
    builtins.SetVectorParam(4, Vector4f(1.5f, 2, 3, 4));
    ShaderLab::PropertySheet sheet;
    Matrix4x4f matrix;
    matrix.m_Data[1] = 8.0f;
    sheet.SetFloat(20, 0.5f); // offset 0
    sheet.SetVector(21, Vector4f(6, 7, 8, 9));
    sheet.SetMatrix(24, matrix);
    ShaderLab::TexEnv env;
    env.SetTextureIDAndTexelScale(13, 1.0f, 1.0f);
    sheet.AddTexEnv(22, env);
    sheet.SetBuffer(23, 99);
    const int envOffset = sheet.FindOffset(ShaderLab::PropertySheet::kTexEnvs, 22);

    struct Case
    {
        const char* what;
        int kind;
        Patches::Entry entry;
    };
    const Case cases[] = {
        {"float by name", Patches::kFloat, {-1, 20, 0, 0, 0}},
        {"float by offset", Patches::kFloat, {0, 999, 0, 0, 0}},
        {"vector by name", Patches::kVector, {-1, 21, 0, 0, 0}},
        {"matrix by name", Patches::kMatrix, {-1, 24, 0, 0, 0}},
        {"texture at an offset", Patches::kTexture, {envOffset, 22, 0, 2, 3}},
        {"buffer by name", Patches::kBuffer, {-1, 23, 0, 0, 0}},
        {"vector built-in", Patches::kVector, {-1, int(Name::kBuiltinVectorBits | 4), 0, 0, 0}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        std::uint8_t withSheet[64];
        std::uint8_t withoutSheet[64];
        // Both buffers get the same fill, so the bytes that a kind does not write compare equal
        // too.
        std::memset(withSheet, 0xAB, sizeof(withSheet));
        std::memset(withoutSheet, 0xAB, sizeof(withoutSheet));
        ComputeDisplayListPatchValue(test.kind, test.entry, &sheet, builtins, withSheet);
        ComputeDisplayListPatchValue(test.kind, test.entry, nullptr, builtins, withoutSheet);
        EXPECT_EQ(std::memcmp(withSheet, withoutSheet, sizeof(withSheet)), 0);
    }
    std::uint8_t out[16];
    // cases[6] is the built-in vector, so the index has to follow if the table changes. The
    // comparison above would also hold if both sides gave zeros, which is why the value itself is
    // checked here.
    ComputeDisplayListPatchValue(Patches::kVector, cases[6].entry, &sheet, builtins, out);
    float first;
    std::memcpy(&first, out, 4);
    EXPECT_EQ(first, 1.5f) << "built-in values need no reader";
}

// The third field of an entry is the byte offset at which the value is stored in the list's data,
// here 8 bytes long. A value that does not fit inside is dropped whole.
TEST(DisplayListPatchValues, StoringKeepsInsideTheRecordedData)
{
    const std::uint8_t data[8] = {};
    Patches patches;
    const bool stages[kShaderTypeCount] = {};
    GfxDisplayList* list = new (kMemGfxDevice, false, alignof(GfxDisplayList), __FILE__, __LINE__)
        GfxDisplayList(nullptr, data, sizeof(data), patches, false, stages, 0);
    const float value[4] = {1, 2, 3, 4};
    list->StorePatchValue(Patches::kFloat, {-1, 1, 4, 0, 0}, value);  // the last word: fits
    list->StorePatchValue(Patches::kVector, {-1, 1, 0, 0, 0}, value); // 16 bytes into 8: refused
    // A negative offset would write in front of the data and has to be refused as well.
    list->StorePatchValue(Patches::kFloat, {-1, 1, -4, 0, 0}, value);
    float stored[2];
    std::memcpy(stored, list->GetData(), 8);
    // A vector cut to fit would have left 1 and 2 here. The 0 and the 1 show that the float at
    // offset 4 is the single write that took place.
    EXPECT_EQ(stored[0], 0.0f);
    EXPECT_EQ(stored[1], 1.0f);
    list->Release();
}
} // namespace
