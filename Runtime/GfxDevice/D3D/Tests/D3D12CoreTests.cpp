/*
 * Exercises the Direct3D 12 layer from loading to dispatch against a device whose adapters,
 * features, call results and fences the tests choose, and whose lists and queue record the calls
 * made on them. Tests that need only the API loaded call Load, those that need the whole device
 * call CreateDevice, and both read process-wide settings that must be in place beforehand.
 * D3D12CoreTest resets those settings around each test, and D3D12ApplyTest adds a ready set of
 * bindings that is turned into recorded commands. Most checks compare recorded calls, object
 * identity or reference counts, so a change in what is cached or recorded shows up here even when
 * the end result is the same.
 */
#include "Runtime/GfxDevice/D3D/D3D11Bytecode.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D12BindingState.h"
#include "Runtime/GfxDevice/D3D/D3D12Caps.h"
#include "Runtime/GfxDevice/D3D/D3D12CommandList.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/D3D12Helpers.h"
#include "Runtime/GfxDevice/D3D/D3D12PipelineStates.h"
#include "Runtime/GfxDevice/D3D/D3D12RootSignatures.h"
#include "Runtime/GfxDevice/D3D/D3D12Samplers.h"
#include "Runtime/GfxDevice/D3D/D3D12Submission.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/VertexChannelsLayout.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/DisplaySettingsTestSupport.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace d3d;

namespace
{
// Puts a program name in front because SetupArgv takes the argc/argv form, in which entry 0 is not
// a switch. An empty list therefore still gives a count of 1. The vector is taken by value, so the
// insertion leaves the caller's list alone.
void SetCoreArguments(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "zelva_runner");
    SetupArgv(static_cast<int>(arguments.size()), arguments.data());
}

// Recorded call arguments are 64-bit integers, so an object has to be converted to one before it
// can be compared with them. Going through uintptr_t keeps the whole address on 32-bit and 64-bit
// builds.
std::uint64_t ObjectAddress(const void* pointer)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// Fixture for tests that share process-wide D3D12 state. Features, adapters, forced results and
// the fence timeout are globals, so they are put back on both sides of a test and one test cannot
// change the outcome of the next.
class D3D12CoreTest : public ::testing::Test
{
protected:
    // Loads nothing itself: a test first sets the features or adapters it wants and then calls
    // Load or CreateDevice. The timeout of 20, against the 3000 that TearDown restores, keeps
    // waits on held fences short.
    void SetUp() override
    {
        SetCoreArguments({});
        SetD3D12FeatureSupportForTests(D3D12FeatureSupport());
        SetAdaptersForTests({});
        SetD3D12FenceWaitTimeoutForTests(20);
    }
    // Order matters. The device goes first, then the cached pipelines, then the objects queued for
    // deferred release, then the samplers, and the API itself last, because these all hold objects
    // created through it. The settings are restored after that, so a test may end with fences
    // still held or a forced result still pending.
    void TearDown() override
    {
        m_Device.reset();
        ReleaseAllGraphicsPipelines();
        ReleaseAllComputePipelines();
        ReleaseAllDeferred();
        SamplerCache::Shutdown();
        CleanupD3D12();
        SetD3D12FencesHeldForTests(false);
        ClearD3D11NextResultsForTests();
        SetD3D12FeatureSupportForTests(D3D12FeatureSupport());
        SetAdaptersForTests({});
        SetD3D12FenceWaitTimeoutForTests(3000);
    }
    // A fatal assertion leaves only the function it stands in, so after a failed load the calling
    // test keeps running. The first use of the device then fails too, and the message from here is
    // the one to read.
    void Load() { ASSERT_TRUE(InitializeD3D12(GfxDeviceSwitchesFromCommandLine())); }
    // Used in place of Load, not after it: the device tests call nothing else first. The fixture
    // owns the result, and the downcast is unchecked, so it relies on the factory returning a
    // GfxDeviceD3D12.
    void CreateDevice()
    {
        GfxDevice* device = CreateGfxDeviceD3D12(DisplaySettingsFromCommandLine());
        ASSERT_NE(device, nullptr);
        m_Device.reset(static_cast<GfxDeviceD3D12*>(device));
    }
    // A committed texture registered in the state table with `state`.
    ID3D12Resource* MakeTexture(D3D12_RESOURCE_STATES state, std::uint32_t samples = 1)
    {
        D3D12_HEAP_PROPERTIES heap;
        const D3D12_RESOURCE_DESC desc = BuildTexture2DResourceDesc(
            DXGI_FORMAT_R8G8B8A8_UNORM, 64, 64, 1, 1, samples, 0, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET,
            D3D12_TEXTURE_LAYOUT_UNKNOWN, 0);
        ID3D12Resource* resource = nullptr;
        EXPECT_TRUE(SUCCEEDED(GetD3D12Device()->CreateCommittedResource(
            &heap, 0, &desc, state, nullptr, IID_ID3D12Resource, reinterpret_cast<void**>(&resource))));
        // The state table is filled in separately from creation. Passing the same state to both
        // keeps the table in line with the resource, and later barriers take their "before" state
        // from it.
        SetResourceState(resource, state);
        // The table is keyed by the resource's address, so the entry is dropped before the
        // reference. Otherwise it would outlive the object, and a new resource at the same address
        // could inherit its state. Callers only borrow the returned pointer; a test that gives a
        // reference away must call AddRef first.
        m_Resources.emplace_back(resource,
                                 [](ID3D12Resource* r)
                                 {
                                     ForgetResource(r);
                                     r->Release();
                                 });
        return resource;
    }
    std::unique_ptr<GfxDeviceD3D12> m_Device;
    // Keeps one reference per texture until the fixture object is destroyed, which is after
    // TearDown has run. The deleter is a plain function pointer, which is why the lambda in
    // MakeTexture captures nothing.
    std::vector<std::unique_ptr<ID3D12Resource, void (*)(ID3D12Resource*)>> m_Resources;
};

// ---- loading and capabilities

TEST_F(D3D12CoreTest, AGpuIndexBeyondTheAdaptersFailsWithUnexpectedAndAnAdapterIndexBeyondTheOutputsGivesNone)
{
    testing::internal::CaptureStdout();
    // The second index picks the GPU and the first the output. Only the GPU index is out of range
    // here, and that makes initialisation fail.
    EXPECT_FALSE(InitializeD3D12(SwitchesWithDeviceIndices(0, 3)));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("d3d12: could not find an adapter (0x8000ffff).\n"), std::string::npos) << log;
    // A failed load leaves nothing half set: neither the factory nor the serializer entry point
    // can be seen afterwards.
    EXPECT_EQ(GetD3D12Factory(), nullptr);
    EXPECT_EQ(GetD3D12SerializeRootSignature(), nullptr);

    // The default adapter has one output.
    ASSERT_TRUE(InitializeD3D12(SwitchesWithDeviceIndices(5, 0)));
    // An output index that is too large is tolerated: with index 5 and one output, loading
    // succeeds and there is simply no output.
    EXPECT_EQ(GetD3D12Output(), nullptr);
}

// The feature level is settled during Load, so the support has to be set before it, and
// CleanupD3D12 has to run before a second Load can see other values.
TEST_F(D3D12CoreTest, FeatureLevelsUpToTwelveOneAndAFailedLevelQueryFallsBackToElevenZero)
{
    D3D12FeatureSupport support;
    support.maxFeatureLevel = D3D_FEATURE_LEVEL_12_1;
    SetD3D12FeatureSupportForTests(support);
    Load();
    EXPECT_EQ(GetD3D12FeatureLevel(), D3D_FEATURE_LEVEL_12_1);
    CleanupD3D12();

    // The maximum is still 12.1 here, so the 11.0 read below can come only from the fallback. The
    // failed query is logged but does not fail the load.
    support.featureLevelsResult = E_FAIL;
    SetD3D12FeatureSupportForTests(support);
    testing::internal::CaptureStdout();
    Load();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(GetD3D12FeatureLevel(), D3D_FEATURE_LEVEL_11_0);
    EXPECT_NE(log.find("d3d12: failed to get the feature level (0x80004005). Defaulting to 11.0.\n"),
              std::string::npos);
}

// One adapter and what is expected of it: memory is the figure in bytes that the adapter reports,
// and memoryMB is what the capabilities should show, so 2048 << 20 bytes becomes 2048.
struct CapsCase
{
    std::uint32_t vendor;
    std::uint32_t device;
    std::uint64_t memory;
    const char* vendorName;
    float memoryMB;
    bool clearsOnlyInViewport;
};

TEST_F(D3D12CoreTest, CapabilitiesFollowTheAdapterAndTheLevel)
{
    // The second row reports no memory, yet 1048576 MB is expected, and it is the one row that
    // does not clear only in the viewport. The third has the same vendor with another device ID
    // and is treated normally, so the vendor alone does not decide. An unknown vendor is named by
    // its ID in hexadecimal.
    const CapsCase cases[] = {
        {0x10de, 0x1, 2048ull << 20, "NVIDIA", 2048.0f, true},
        {0x1414, 0x8C, 0, "Microsoft", 1048576.0f, false}, // the basic render driver
        {0x1414, 0x8D, 256ull << 20, "Microsoft", 256.0f, true},
        {0x1234, 0x2, 1ull << 20, "Unknown (ID=1234)", 1.0f, true},
    };
    D3D12FeatureSupport support;
    support.maxFeatureLevel = D3D_FEATURE_LEVEL_12_1;
    SetD3D12FeatureSupportForTests(support);
    for (const CapsCase& c : cases)
    {
        SCOPED_TRACE(c.vendorName);
        AdapterDesc adapter;
        adapter.description = "Test GPU";
        adapter.vendorID = c.vendor;
        adapter.deviceID = c.device;
        adapter.dedicatedVideoMemory = c.memory;
        SetAdaptersForTests({adapter});
        Load();
        GraphicsCaps caps;
        // Set beforehand so that the false expected below proves FillCapsD3D12 wrote the field,
        // and did not merely leave a default in place.
        caps.supportsSparseTextures = true;
        testing::internal::CaptureStdout();
        FillCapsD3D12(caps);
        const std::string log = testing::internal::GetCapturedStdout();
        // The version string names the device's level, 12.1, while the numeric limits checked
        // further down stay those of 11.0.
        EXPECT_EQ(caps.fixedVersionString, "Direct3D 12 [level 12.1]");
        EXPECT_EQ(caps.rendererString, "Test GPU");
        EXPECT_EQ(caps.vendorString, c.vendorName);
        EXPECT_EQ(caps.videoMemoryMB, c.memoryMB);
        EXPECT_EQ(caps.clearsOnlyInViewport, c.clearsOnlyInViewport);
        // The limits of 11.0.
        EXPECT_EQ(caps.shaderCaps, 50);
        EXPECT_EQ(caps.maxTextureSize, 16384);
        EXPECT_EQ(caps.maxCubeMapSize, 16384);
        EXPECT_EQ(caps.maxAnisoLevel, 16);
        EXPECT_EQ(caps.supportedRenderTargetCount, 8);
        EXPECT_FALSE(caps.supportsSparseTextures);
        EXPECT_FALSE(caps.hasNativeQuads);
        EXPECT_FALSE(caps.hasBlendLogicOps);
        EXPECT_TRUE(caps.supportsRenderTextureFormat[1]);
        EXPECT_FALSE(caps.supportsRenderTextureFormat[4]); // threshold 9: never
        EXPECT_EQ(caps.depthSampleCountMask[0], 0xFFFFFFFFu);
        // Bit n of a mask stands for n samples, so 2, 4 and 8 samples give 4 + 16 + 256 = 276. The
        // depth mask above has all its bits set instead.
        EXPECT_EQ(caps.colorSampleCountMask[0][0], (1u << 2) | (1u << 4) | (1u << 8));
        EXPECT_NE(log.find("    VRAM:     " + std::to_string(static_cast<int>(c.memoryMB)) + " MB\n"),
                  std::string::npos);
        // Each row installs another adapter, and the adapters are looked up on loading, so the API
        // is shut down before the next pass.
        CleanupD3D12();
    }
}

TEST_F(D3D12CoreTest, ArchitectureLinesAppearOnlyAsTheDeviceAnswers)
{
    struct Case
    {
        bool tile, uma, coherent;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        D3D12FeatureSupport support;
        support.tileBasedRenderer = c.tile;
        support.uma = c.uma;
        support.cacheCoherentUMA = c.coherent;
        // Set in all three rows, so hasBlendLogicOps is expected whatever the architecture. The
        // previous test leaves it at its default and expects false.
        support.logicOps = true;
        SetD3D12FeatureSupportForTests(support);
        Load();
        GraphicsCaps caps;
        testing::internal::CaptureStdout();
        FillCapsD3D12(caps);
        const std::string log = testing::internal::GetCapturedStdout();
        // Comparing "was found" with the flag checks both directions: a missing line fails, and so
        // does a line printed for a device that did not report the feature.
        EXPECT_EQ(log.find("    Tile Based Renderer\n") != std::string::npos, c.tile);
        EXPECT_EQ(log.find("    Unified Memory Architecture\n") != std::string::npos, c.uma);
        EXPECT_EQ(log.find("    Cache Coherent UMA\n") != std::string::npos, c.coherent);
        EXPECT_TRUE(caps.hasBlendLogicOps);
        CleanupD3D12();
    }
    // These look up a fixed index and need no loaded device; the loop above has just shut it down.
    EXPECT_EQ(GetD3D12FeatureLevelIndexOf(D3D_FEATURE_LEVEL_10_1), 5);
    EXPECT_EQ(GetD3D12FeatureLevelIndexOf(D3D_FEATURE_LEVEL_12_0), 7);
}

// ---- helpers

TEST_F(D3D12CoreTest, TopologiesDescriptionsAndTheBuiltinPrograms)
{
    // Strips have no patch form, since a patch list is made of separate patches, and so they give
    // UNDEFINED. Quads are drawn as triangle lists without tessellation but become patches of four
    // control points with it.
    struct Case
    {
        GfxPrimitiveType type;
        D3D_PRIMITIVE_TOPOLOGY plain, patch;
    } cases[] = {
        {kPrimitiveTriangles, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST,
         D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST},
        {kPrimitiveTriangleStrip, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED},
        {kPrimitiveQuads, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST,
         D3D11_PRIMITIVE_TOPOLOGY_4_CONTROL_POINT_PATCHLIST},
        {kPrimitiveLines, D3D11_PRIMITIVE_TOPOLOGY_LINELIST,
         D3D11_PRIMITIVE_TOPOLOGY_2_CONTROL_POINT_PATCHLIST},
        {kPrimitiveLineStrip, D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP, D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED},
        {kPrimitivePoints, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST,
         D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PrimitiveTopologyFor(c.type, false), c.plain) << c.type;
        EXPECT_EQ(PrimitiveTopologyFor(c.type, true), c.patch) << c.type;
    }

    // A buffer is described with the fixed values D3D12 demands: height 1, unknown format and
    // row-major layout. Only the size, the flags and the alignment come from the caller.
    const D3D12_RESOURCE_DESC buffer =
        BuildBufferResourceDesc(4096, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, 65536);
    EXPECT_EQ(buffer.Dimension, D3D12_RESOURCE_DIMENSION_BUFFER);
    EXPECT_EQ(buffer.Width, 4096u);
    EXPECT_EQ(buffer.Height, 1u);
    EXPECT_EQ(buffer.Alignment, 65536u);
    EXPECT_EQ(buffer.Layout, D3D12_TEXTURE_LAYOUT_ROW_MAJOR);
    EXPECT_EQ(buffer.Format, DXGI_FORMAT_UNKNOWN);
    // A width of 1 << 33 would turn into 0 if it passed through a 32-bit value on the way. The
    // other counts (6 slices, 4 mips, 2 samples, quality 1) all differ, so two swapped arguments
    // would show.
    const D3D12_RESOURCE_DESC texture = BuildTexture2DResourceDesc(
        DXGI_FORMAT_BC1_UNORM, 1ull << 33, 8, 6, 4, 2, 1, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, 0, 0);
    EXPECT_EQ(texture.Dimension, D3D12_RESOURCE_DIMENSION_TEXTURE2D);
    EXPECT_EQ(texture.Width, 1ull << 33);
    EXPECT_EQ(texture.DepthOrArraySize, 6);
    EXPECT_EQ(texture.MipLevels, 4);
    EXPECT_EQ(texture.SampleDesc.Count, 2u);
    EXPECT_EQ(texture.SampleDesc.Quality, 1u);

    // Program 0 is the vertex shader and 1 the pixel shader; an index past them gives null.
    // ProgramSet below dereferences the first two without a check and relies on this.
    const D3D12_SHADER_BYTECODE* vertex = GetBuiltinShaderBytecode(0);
    const D3D12_SHADER_BYTECODE* pixel = GetBuiltinShaderBytecode(1);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);
    EXPECT_EQ(GetBuiltinShaderBytecode(2), nullptr);
    EXPECT_EQ(vertex->BytecodeLength, 612u);
    EXPECT_EQ(pixel->BytecodeLength, 668u);
    for (const D3D12_SHADER_BYTECODE* program : {vertex, pixel})
        EXPECT_NE(FindDXBCChunk(static_cast<const std::uint8_t*>(program->pShaderBytecode),
                                program->BytecodeLength, MakeDXBCFourCC('S', 'H', 'D', 'R')),
                  nullptr);

    // The returned stride of 20 bytes is three floats of position (12) followed by two floats of
    // texture coordinates (8), which is why the coordinates start at offset 12. The normal is
    // given a dimension first to show that channels outside this layout are reset.
    ChannelInfo channels[kShaderChannelCount];
    channels[kShaderChannelNormal].dimension = 3; // cleared first
    EXPECT_EQ(BuildPositionUVChannelInfo(channels), 20u);
    EXPECT_EQ(channels[kShaderChannelVertex].dimension, 3);
    EXPECT_EQ(channels[kShaderChannelTexCoord0].offset, 12);
    EXPECT_EQ(channels[kShaderChannelNormal].dimension, 0);
}

TEST_F(D3D12CoreTest, SerializedRootSignaturesCarryTheirDescriptionAndBadBlobsAreRefused)
{
    Load();
    // One table for the pixel stage: two shader resources at offsets 0 and 1, then one constant
    // buffer at offset 2. The second range has an offset other than zero so that losing it in the
    // blob would be noticed.
    D3D12_DESCRIPTOR_RANGE ranges[2];
    ranges[0].RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    ranges[0].NumDescriptors = 2;
    ranges[1].RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
    ranges[1].NumDescriptors = 1;
    ranges[1].OffsetInDescriptorsFromTableStart = 2;
    D3D12_ROOT_PARAMETER parameter;
    parameter.DescriptorTable.NumDescriptorRanges = 2;
    parameter.DescriptorTable.pDescriptorRanges = ranges;
    parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_ROOT_SIGNATURE_DESC desc;
    desc.NumParameters = 1;
    desc.pParameters = &parameter;
    desc.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    PFN_D3D12_SERIALIZE_ROOT_SIGNATURE serialize = GetD3D12SerializeRootSignature();
    ASSERT_NE(serialize, nullptr);
    ID3DBlob* blob = nullptr;
    ID3DBlob* errors = nullptr;
    ASSERT_EQ(serialize(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &errors), S_OK);
    EXPECT_EQ(errors, nullptr);
    ID3D12RootSignature* signature = nullptr;
    ASSERT_EQ(GetD3D12Device()->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                                    IID_ID3D12RootSignature,
                                                    reinterpret_cast<void**>(&signature)),
              S_OK);
    // CreateRootSignature was given only the blob, so what is read here has survived a full round
    // trip through serialization, including the nested range array.
    const D3D12RootSignatureLayout& layout = signature->GetLayout();
    ASSERT_EQ(layout.parameters.size(), 1u);
    EXPECT_EQ(layout.flags, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
    EXPECT_EQ(layout.parameters[0].visibility, D3D12_SHADER_VISIBILITY_PIXEL);
    ASSERT_EQ(layout.parameters[0].ranges.size(), 2u);
    EXPECT_EQ(layout.parameters[0].ranges[1].OffsetInDescriptorsFromTableStart, 2u);
    EXPECT_EQ(signature->GetReferenceCount(), 1);
    signature->Release();

    // Every shorter blob, and one with a byte changed in the magic, is refused.
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(blob->GetBufferPointer()),
                                    static_cast<std::uint8_t*>(blob->GetBufferPointer()) +
                                        blob->GetBufferSize());
    // Runs from 0 to one byte short of the full size. Each cut must be refused, so the reader has
    // to check the remaining length at whatever point the data ends.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_EQ(GetD3D12Device()->CreateRootSignature(0, bytes.data(), size, IID_ID3D12RootSignature,
                                                        reinterpret_cast<void**>(&signature)),
                  E_INVALIDARG)
            << size;
    // Flipping one bit in the first byte, at full length, separates the check of the magic from
    // the length checks above.
    bytes[0] ^= 1;
    EXPECT_EQ(GetD3D12Device()->CreateRootSignature(0, bytes.data(), bytes.size(), IID_ID3D12RootSignature,
                                                    reinterpret_cast<void**>(&signature)),
              E_INVALIDARG);
    // The variable still held the address of the released signature, so null here shows that a
    // refused call clears the output and does not leave an old pointer behind.
    EXPECT_EQ(signature, nullptr);
    blob->Release();

    // Static samplers are not accepted. The outputs then swap roles compared with success: the
    // blob is null and there is an error blob, which the caller has to release.
    desc.NumStaticSamplers = 1;
    EXPECT_EQ(serialize(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &errors), E_INVALIDARG);
    EXPECT_EQ(blob, nullptr);
    ASSERT_NE(errors, nullptr);
    errors->Release();
}

// ---- command lists and fences

TEST_F(D3D12CoreTest, ARenderTargetReadInTheSameListGetsOneBarrierAndAFixupOnlyWhenTheGlobalStateDiffers)
{
    Load();
    // Both passes record the same commands; only the state in the global table differs.
    // RENDER_TARGET already matches the first use, while COMMON does not and needs a fix-up at
    // submission.
    for (D3D12_RESOURCE_STATES global : {D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_RENDER_TARGET})
    {
        SCOPED_TRACE(global);
        ID3D12Resource* texture = MakeTexture(global);
        // The queue lives as long as the loaded API, across both passes. Without this the second
        // pass would also count the first one's execution.
        GetD3D12CommandQueue()->ClearExecutions();
        D3D12CommandList list;
        // A list cannot know what state a resource will be in by the time the queue reaches it.
        // The first use is therefore only noted as a required state and no barrier is recorded.
        list.Transition(texture, D3D12_RESOURCE_STATE_RENDER_TARGET);
        EXPECT_EQ(list.GetMainList()->CountCalls("ResourceBarrier"),
                  0u); // the first use waits for submission
        // From the second use on, the list knows the state before, RENDER_TARGET, and records a
        // real barrier. Asking for the same state once more adds nothing, so the count stays at 1.
        list.Transition(texture, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        list.Transition(texture, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        const std::vector<D3D12Call>& calls = list.GetMainList()->GetCalls();
        ASSERT_EQ(list.GetMainList()->CountCalls("ResourceBarrier"), 1u);
        EXPECT_EQ(calls[0].args,
                  (std::vector<std::uint64_t>{ObjectAddress(texture), D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                              D3D12_RESOURCE_STATE_RENDER_TARGET,
                                              D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE}));
        EXPECT_EQ(list.GetState(), D3D12CommandList::kRecording);
        // Submission compares each noted first state with the global table. If they differ, a
        // small fix-up list with the missing barrier runs ahead of the main list in the same
        // execution; if not, the main list runs alone.
        ASSERT_TRUE(list.Submit(GetD3D12CommandQueue(), GetGlobalResourceStates()));
        const auto& executions = GetD3D12CommandQueue()->GetExecutions();
        ASSERT_EQ(executions.size(), 1u);
        if (global == D3D12_RESOURCE_STATE_RENDER_TARGET)
            EXPECT_EQ(executions[0], (std::vector<ID3D12GraphicsCommandList*>{list.GetMainList()}));
        else
        {
            EXPECT_EQ(executions[0],
                      (std::vector<ID3D12GraphicsCommandList*>{list.GetFixupList(), list.GetMainList()}));
            ASSERT_EQ(list.GetFixupList()->CountCalls("ResourceBarrier"), 1u);
            EXPECT_EQ(list.GetFixupList()->GetCalls()[0].args[2], D3D12_RESOURCE_STATE_COMMON);
            EXPECT_EQ(list.GetFixupList()->GetCalls()[0].args[3], D3D12_RESOURCE_STATE_RENDER_TARGET);
        }
        // The table takes over the last state the list left the texture in, not the first one it
        // needed, so that the next list starts from the right place.
        D3D12_RESOURCE_STATES state;
        ASSERT_TRUE(GetResourceState(texture, &state));
        EXPECT_EQ(state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        EXPECT_EQ(GetD3D12CommandQueue()->GetMisuseCount(), 0);
    }
}

TEST_F(D3D12CoreTest, AKnownReadNeedsNoFixupASecondSubmitExecutesNothingAndResetWaitsForSubmission)
{
    Load();
    ID3D12Resource* texture = MakeTexture(D3D12_RESOURCE_STATE_GENERIC_READ);
    ID3D12Resource* untracked = MakeTexture(D3D12_RESOURCE_STATE_COMMON);
    ForgetResource(untracked); // absent counts as COMMON
    GetD3D12CommandQueue()->ClearExecutions();
    D3D12CommandList list;
    list.Transition(texture, D3D12_RESOURCE_STATE_GENERIC_READ);
    list.Transition(untracked, D3D12_RESOURCE_STATE_COMMON);
    // A barrier with equal states before and after is dropped, and the false return says that
    // nothing was recorded.
    EXPECT_FALSE(list.Barrier(texture, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COPY_DEST, 0));
    EXPECT_EQ(list.GetMainList()->GetCalls().size(), 0u);
    list.Reset(); // not submitted: nothing
    // Still idle, because the transitions above only noted states and put no command in the list.
    // Recording a command is what moves it to kRecording, as at the end of this test.
    EXPECT_EQ(list.GetState(), D3D12CommandList::kIdle);
    ASSERT_TRUE(list.Submit(GetD3D12CommandQueue(), GetGlobalResourceStates()));
    ASSERT_EQ(GetD3D12CommandQueue()->GetExecutions().size(), 1u);
    // Both textures already are in the state the list needs, so the execution holds the main list
    // and no fix-up list.
    EXPECT_EQ(GetD3D12CommandQueue()->GetExecutions()[0].size(), 1u);
    D3D12_RESOURCE_STATES state;
    // Submission wrote the list's states back, so the texture removed from the table above has an
    // entry again. It also shows that the earlier Reset did not discard the noted states.
    EXPECT_TRUE(GetResourceState(untracked, &state));
    EXPECT_EQ(state, D3D12_RESOURCE_STATE_COMMON);

    // A submitted list cannot run again until it is reset: the call returns false and the queue
    // still holds a single execution.
    EXPECT_FALSE(list.Submit(GetD3D12CommandQueue(), GetGlobalResourceStates()));
    EXPECT_EQ(GetD3D12CommandQueue()->GetExecutions().size(), 1u);

    // Now that the list has been submitted, Reset takes effect: the noted states are gone and the
    // main list is open for recording again.
    list.Reset();
    EXPECT_EQ(list.GetState(), D3D12CommandList::kIdle);
    EXPECT_FALSE(list.HasLocalStates());
    EXPECT_FALSE(list.GetMainList()->IsClosed());
    list.GetList()->DrawInstanced(3, 1, 0, 0);
    EXPECT_EQ(list.GetState(), D3D12CommandList::kRecording);
    EXPECT_EQ(list.GetMainList()->GetMisuseCount(), 0);
}

TEST_F(D3D12CoreTest, FenceWaitsReturnAtOnceForReachedValuesAndLogAHeldOne)
{
    Load();
    // The fence starts at the given value, and Signal raises it by one and returns the result, so
    // the first signal after 3 is 4. Waits for 4 and 2 are already met, and no event is requested
    // for them.
    D3D12Fence fence(3);
    EXPECT_EQ(fence.Signal(), 4u);
    fence.Wait(4);
    fence.Wait(2);
    EXPECT_EQ(fence.GetFence()->GetEventRequestCount(), 0);

    // While fences are held, a signal hands out its value but does not complete it: 5 is issued
    // and the completed value stays at 4.
    SetD3D12FencesHeldForTests(true);
    EXPECT_EQ(fence.Signal(), 5u);
    EXPECT_EQ(fence.GetCompletedValue(), 4u);
    testing::internal::CaptureStdout();
    // The wait ends at the timeout set in SetUp, logs the value it wanted and the one it got, and
    // returns normally. A caller cannot tell from the return that the value was not reached.
    fence.Wait(5);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "D3D12Fence::Wait(5) error: got 4. Possible device removal.\n");
    EXPECT_EQ(fence.GetFence()->GetEventRequestCount(), 1);

    // A fence completed by the GPU while waiting sets the event: no message.
    fence.GetFence()->CompleteForTests(5);
    testing::internal::CaptureStdout();
    fence.Wait(5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// ---- descriptor heaps and upload pages

TEST_F(D3D12CoreTest, TheAllocatorsSecondBlockBecomesCurrentAndFreedDescriptorsReturnOnlyOnceItIsFull)
{
    Load();
    D3D12DescriptorAllocator allocator(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, D3D12_DESCRIPTOR_HEAP_FLAG_NONE);
    std::vector<D3D12DescriptorAllocator::Descriptor> handed;
    // A block holds 256 descriptors, so the 257th allocation is the one that opens a second block.
    for (int i = 0; i < 257; ++i)
        handed.push_back(allocator.Allocate());
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
    EXPECT_EQ(allocator.IndexOf(handed[0]), 0u);
    EXPECT_EQ(allocator.IndexOf(handed[255]), 255u);
    EXPECT_EQ(allocator.IndexOf(handed[256]), 0u); // first of the new block
    EXPECT_NE(handed[256].block, handed[0].block);
    EXPECT_EQ(allocator.GetCurrentBlock(), handed[256].block);
    // Real handle arithmetic: the sampler increment apart, inside the block's heap.
    EXPECT_EQ(handed[1].handle.ptr - handed[0].handle.ptr,
              GetD3D12DescriptorSize(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER));
    EXPECT_NE(FindD3D12Descriptor(handed[5].handle, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER), nullptr);

    // Copied first because Free clears the descriptor it is given, both its block and its handle,
    // and the old values are needed for the comparison at the end.
    D3D12DescriptorAllocator::Descriptor freed = handed[7];
    allocator.Free(handed[7]);
    EXPECT_EQ(handed[7].block, nullptr);
    EXPECT_EQ(handed[7].handle.ptr, 0u);
    // The first block has a free slot again, but allocation goes on in the current block until
    // that is full.
    const D3D12DescriptorAllocator::Descriptor next = allocator.Allocate();
    EXPECT_EQ(next.block, handed[256].block);
    // The second block has handed out two descriptors so far, handed[256] and next; 254 more make
    // 256 and fill it. The allocation after the loop must then go back to the first block, where
    // the freed slot is the only one open.
    for (int i = 0; i < 254; ++i)
        allocator.Allocate();
    const D3D12DescriptorAllocator::Descriptor reused = allocator.Allocate();
    EXPECT_EQ(reused.block, freed.block);
    EXPECT_EQ(reused.handle.ptr, freed.handle.ptr);
}

TEST_F(D3D12CoreTest, PoolsMoveToAnotherHeapOrPageWhenTheRestIsTooSmallAndRefuseWholeOverflows)
{
    Load();
    D3D12DescriptorHeapPool views(16384, true);
    D3D12DescriptorHeap* first = views.AcquireViewHeap(16000);
    ASSERT_NE(first, nullptr);
    // Acquiring a heap does not take space in it; the user moves the used count on. After 16000 of
    // 16384, a request for 384 still fits exactly and returns the same heap, while 385 needs
    // another one.
    first->Advance(16000);
    EXPECT_EQ(views.AcquireViewHeap(384), first);
    D3D12DescriptorHeap* second = views.AcquireViewHeap(385);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(views.GetInUseCount(), 2u); // the full one stays in use until recycled
    EXPECT_EQ(second->GetHeap()->GetDesc().Flags, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE);
    // Two descriptors lie 64 bytes apart, so the increment for this heap type is 32 bytes.
    EXPECT_EQ(second->GetGPUHandle(2).ptr - second->GetGPUHandle(0).ptr, 64u);
    testing::internal::CaptureStdout();
    // More than a whole heap could not be met by opening a new one, so the pool logs it and
    // returns null. Callers have to check for that.
    EXPECT_EQ(views.AcquireViewHeap(16385), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("do not fit a heap of 16384"), std::string::npos);
    // Both heaps go back to the free list with nothing used, and they are handed out again
    // starting with the first. Shader-visible descriptors may be read until the GPU has finished,
    // so a pool is recycled only once its list's work is complete.
    views.Recycle();
    EXPECT_EQ(views.GetInUseCount(), 0u);
    EXPECT_EQ(views.GetFreeCount(), 2u);
    D3D12DescriptorHeap* again = views.AcquireViewHeap(10);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->GetUsed(), 0u);

    D3D12UploadPagePool pages(262144);
    D3D12UploadPage* page = pages.AcquirePage(200000);
    ASSERT_NE(page, nullptr);
    // As with the heaps, the user moves the used count on. 200000 + 62145 is 262145, one byte over
    // the page size of 262144, so the request below must get another page.
    page->used = 200000;
    D3D12_RESOURCE_STATES state;
    ASSERT_TRUE(GetResourceState(page->resource, &state));
    // D3D12 requires resources on an upload heap to stay in GENERIC_READ, so the page is entered
    // in the table with that state. It is mapped once and stays mapped.
    EXPECT_EQ(state, D3D12_RESOURCE_STATE_GENERIC_READ);
    EXPECT_EQ(page->resource->GetMapCount(), 1);
    EXPECT_NE(pages.AcquirePage(62145), page);
    testing::internal::CaptureStdout();
    EXPECT_EQ(pages.AcquirePage(262145), nullptr);
    testing::internal::GetCapturedStdout();
    pages.Recycle();
    EXPECT_EQ(page->used, 0u);
}

// ---- root signatures and samplers

TEST_F(D3D12CoreTest, RootSignaturesFollowTheLayoutAndEqualLayoutsShareOneRecord)
{
    Load();
    RootSignatureCache cache;
    // A layout without resources still yields a real signature object, because a pipeline needs
    // one in any case. Table index 0xFF means the stage has no such table.
    const RootSignatureInfo* empty = cache.GetOrCreate(ShaderResourceLayout());
    ASSERT_NE(empty->rootSignature, nullptr);
    EXPECT_TRUE(empty->rootSignature->GetLayout().parameters.empty());
    EXPECT_EQ(empty->rootSignature->GetLayout().flags,
              D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
    for (int stage = 0; stage < kD3D12StageCount; ++stage)
    {
        EXPECT_EQ(empty->viewTables[stage], 0xFF);
        EXPECT_EQ(empty->samplerTables[stage], 0xFF);
    }
    EXPECT_EQ(empty->randomWriteTable, 0xFF);

    // Index 1 is the pixel stage. Its shader resources and constant buffers share a single view
    // table: three resources at offsets 0 to 2, then the constant buffer at offset 3. One root
    // parameter, visible to that stage alone, is enough.
    ShaderResourceLayout pixel;
    pixel.shaderResources[1] = 3;
    pixel.constantBuffers[1] = 1;
    const RootSignatureInfo* info = cache.GetOrCreate(pixel);
    const D3D12RootSignatureLayout& layout = info->rootSignature->GetLayout();
    ASSERT_EQ(layout.parameters.size(), 1u);
    EXPECT_EQ(info->viewTables[1], 0);
    EXPECT_EQ(info->viewTables[0], 0xFF);
    EXPECT_EQ(layout.parameters[0].visibility, D3D12_SHADER_VISIBILITY_PIXEL);
    ASSERT_EQ(layout.parameters[0].ranges.size(), 2u);
    const D3D12_DESCRIPTOR_RANGE& srv = layout.parameters[0].ranges[0];
    const D3D12_DESCRIPTOR_RANGE& cbv = layout.parameters[0].ranges[1];
    EXPECT_EQ(srv.RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_SRV);
    EXPECT_EQ(srv.NumDescriptors, 3u);
    EXPECT_EQ(srv.BaseShaderRegister, 0u);
    EXPECT_EQ(srv.OffsetInDescriptorsFromTableStart, 0u);
    EXPECT_EQ(cbv.RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_CBV);
    EXPECT_EQ(cbv.NumDescriptors, 1u);
    EXPECT_EQ(cbv.OffsetInDescriptorsFromTableStart, 3u);
    // The lookup compares layouts by value, so a copy finds the same record. The count of 2 covers
    // the empty layout and this one.
    ShaderResourceLayout copy = pixel;
    EXPECT_EQ(cache.GetOrCreate(copy), info);
    EXPECT_EQ(cache.GetCount(), 2u);

    // Samplers and random-write targets get tables of their own; the all-stages bit makes
    // every table visible everywhere.
    ShaderResourceLayout mixed;
    mixed.constantBuffers[0] = 2;
    mixed.samplers[1] = 4;
    // The value combines a count in the low bits, here 2, with the flag for all stages.
    mixed.randomWrites = kShaderResourceLayoutAllStages | 2;
    const RootSignatureInfo* all = cache.GetOrCreate(mixed);
    const D3D12RootSignatureLayout& allLayout = all->rootSignature->GetLayout();
    // Parameters are numbered in the order view tables, sampler tables, random-write table, so the
    // three indices are 0, 1 and 2. They are the numbers passed when the tables are set on a
    // command list.
    ASSERT_EQ(allLayout.parameters.size(), 3u);
    EXPECT_EQ(all->viewTables[0], 0);
    EXPECT_EQ(all->samplerTables[1], 1);
    EXPECT_EQ(all->randomWriteTable, 2);
    EXPECT_EQ(allLayout.parameters[0].ranges[0].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_CBV);
    // This stage has no shader resources ahead of its constant buffers, so they start at offset 0.
    EXPECT_EQ(allLayout.parameters[0].ranges[0].OffsetInDescriptorsFromTableStart, 0u);
    EXPECT_EQ(allLayout.parameters[1].ranges[0].OffsetInDescriptorsFromTableStart,
              D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND);
    for (const D3D12RootParameterLayout& parameter : allLayout.parameters)
        EXPECT_EQ(parameter.visibility, D3D12_SHADER_VISIBILITY_ALL);
}

TEST_F(D3D12CoreTest, AFailedRootSignatureIsLoggedOnceAndCachedWithoutAnObject)
{
    Load();
    RootSignatureCache cache;
    ShaderResourceLayout layout;
    layout.samplers[0] = 1;
    for (const char* entry : {"D3D12SerializeRootSignature", "CreateRootSignature"})
    {
        SCOPED_TRACE(entry);
        // Each pass needs a layout not seen before; otherwise the record cached by the first pass
        // would be returned and the second entry point would not be reached. The counts are 2 and
        // then 3.
        layout.samplers[0]++;
        SetD3D11NextResultForTests(entry, E_OUTOFMEMORY);
        testing::internal::CaptureStdout();
        const RootSignatureInfo* info = cache.GetOrCreate(layout);
        const std::string log = testing::internal::GetCapturedStdout();
        // The result is a record without a signature, not a null record, so users have to check
        // rootSignature. The forced failure applies to one call, and a retry would have succeeded,
        // so getting the same record again shows that failures are cached here.
        EXPECT_EQ(info->rootSignature, nullptr);
        EXPECT_NE(log.find("root signature [8007000e]"), std::string::npos) << log;
        EXPECT_EQ(cache.GetOrCreate(layout), info);
    }
}

TEST_F(D3D12CoreTest, SamplerDescriptionsAndSharedDescriptors)
{
    // A key reads bias, filter, wrap, anisotropy, flags. Filter 2 gives trilinear filtering, and
    // with an anisotropy of 8 it turns anisotropic; the comparison flag selects a separate set of
    // filters.
    struct Case
    {
        SamplerKey key;
        D3D12_FILTER filter;
        D3D12_TEXTURE_ADDRESS_MODE address;
    } cases[] = {
        {{0.0f, 0, 0, 0, 0}, D3D12_FILTER_MIN_MAG_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_WRAP},
        {{0.0f, 1, 1, 1, 0}, D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_CLAMP},
        {{0.5f, 2, 0, 0, 0}, D3D12_FILTER_MIN_MAG_MIP_LINEAR, D3D12_TEXTURE_ADDRESS_MODE_WRAP},
        {{0.0f, 2, 0, 8, 0}, D3D12_FILTER_ANISOTROPIC, D3D12_TEXTURE_ADDRESS_MODE_WRAP},
        {{0.0f, 0, 1, 0, kSamplerFlagComparison},
         D3D12_FILTER_COMPARISON_MIN_MAG_MIP_POINT,
         D3D12_TEXTURE_ADDRESS_MODE_CLAMP},
        // Trilinear comparison: linear minification and magnification, point mips; anisotropy
        // does not change it.
        {{0.0f, 2, 1, 0, kSamplerFlagComparison},
         D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT,
         D3D12_TEXTURE_ADDRESS_MODE_CLAMP},
        {{0.0f, 2, 1, 16, kSamplerFlagComparison},
         D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT,
         D3D12_TEXTURE_ADDRESS_MODE_CLAMP},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        const D3D12_SAMPLER_DESC desc = BuildSamplerDesc(c.key);
        EXPECT_EQ(desc.Filter, c.filter);
        EXPECT_EQ(desc.AddressU, c.address);
        EXPECT_EQ(desc.AddressW, c.address);
        EXPECT_EQ(desc.MipLODBias, c.key.mipBias);
        EXPECT_EQ(desc.MaxAnisotropy, c.key.anisotropy);
        // Set in all rows, with or without a comparison filter, since the comparison function
        // takes effect only together with such a filter.
        EXPECT_EQ(desc.ComparisonFunc, D3D12_COMPARISON_FUNC_LESS);
    }

    Load();
    // Comes after Load because the default descriptor is created on the device.
    SamplerCache::Init();
    EXPECT_EQ(SamplerCache::GetEntryCount(), 1u); // the default descriptor
    const D3D12DescriptorContent* defaultSampler =
        FindD3D12Descriptor(SamplerCache::GetDefaultDescriptor(), D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    ASSERT_NE(defaultSampler, nullptr);
    EXPECT_EQ(defaultSampler->kind, kD3D12DescriptorSampler);
    ASSERT_NE(SamplerCache::GetBuiltinSampler(1), nullptr);
    EXPECT_EQ(SamplerCache::GetBuiltinSampler(1)->GetKey().wrap, 1);
    EXPECT_EQ(SamplerCache::GetBuiltinSampler(4), nullptr);

    D3D12SamplerState a, b;
    a.Set(1, 0, 1, 0.0f, false);
    b.Set(1, 0, 1, 0.0f, false);
    // Asking for the descriptor resolves the settings through the cache. Samplers with equal
    // settings get the same descriptor, and each counts as one reference to the entry.
    const D3D12_CPU_DESCRIPTOR_HANDLE shared = a.GetDescriptor();
    EXPECT_EQ(b.GetDescriptor().ptr, shared.ptr);
    EXPECT_EQ(SamplerCache::GetReferenceCount(a.GetKey()), 2);
    // Setting the same values again leaves the sampler clean, so it keeps its entry and no lookup
    // is needed.
    b.Set(1, 0, 1, 0.0f, false);
    EXPECT_FALSE(b.IsDirty());
    b.Set(1, 1, 1, 0.0f, false);
    EXPECT_TRUE(b.IsDirty());
    // A dirty sampler is resolved anew on the next request. It takes an entry for the new key and
    // gives up its reference to the old one, so the shared count drops from 2 to 1.
    EXPECT_NE(b.GetDescriptor().ptr, shared.ptr);
    EXPECT_EQ(SamplerCache::GetReferenceCount(a.GetKey()), 1);
    const D3D12DescriptorContent* clamp =
        FindD3D12Descriptor(b.GetDescriptor(), D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    ASSERT_NE(clamp, nullptr);
    EXPECT_EQ(clamp->sampler.AddressV, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
    b.SetComparison(true);
    // The comparison set before stays in force across Set. The filter is the one from the table
    // above: linear with point mips, whatever the anisotropy of 8 asks for.
    b.Set(2, 1, 8, 0.0f, false);
    const D3D12DescriptorContent* shadow =
        FindD3D12Descriptor(b.GetDescriptor(), D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->sampler.Filter, D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT);
    a.Release();
    // An entry disappears with its last reference. The default one is held by the cache itself and
    // stays.
    b.Release();
    EXPECT_EQ(SamplerCache::GetReferenceCount(a.GetKey()), 0);
    EXPECT_EQ(SamplerCache::GetEntryCount(), 1u); // only the default is left
}

// ---- binding state

class FakeResources : public D3D12BindingResources
{
public:
    // Knows the IDs 1 to 100 and gives each a view handle of 0x1000 plus the ID, so a handle read
    // from the tables tells which texture it came from: 7 gives 0x1007. The resource pointer is
    // made up in the same way and must not be dereferenced.
    bool FindTexture(TextureID id, D3D12_CPU_DESCRIPTOR_HANDLE* view, ID3D12Resource** resource,
                     D3D12SamplerState** sampler) override
    {
        if (id <= 0 || id > 100)
            return false;
        view->ptr = 0x1000u + static_cast<std::size_t>(id);
        *resource = reinterpret_cast<ID3D12Resource*>(static_cast<std::uintptr_t>(0x5000 + id));
        *sampler = nullptr;
        return true;
    }
    // Reports no buffers, and the two lookups below report no random-write targets, so the binding
    // state has to fall back to its null views.
    bool FindBuffer(int, D3D12_CPU_DESCRIPTOR_HANDLE*, ID3D12Resource**) override { return false; }
    bool FindRandomWriteTexture(TextureID, D3D12_CPU_DESCRIPTOR_HANDLE*, ID3D12Resource**) override
    {
        return false;
    }
    bool FindRandomWriteBuffer(int, D3D12_CPU_DESCRIPTOR_HANDLE*, ID3D12Resource**) override { return false; }
};

// A vertex and a pixel program bound to their stages, plus a third that is not bound and serves as
// a different shader. The pointer array refers to the object's own members, so a copy would still
// point at the original.
struct ProgramSet
{
    D3D12ShaderProgram vertex, pixel, geometry;
    // Indexed by shader type, where the vertex type is 1, while the binding tables count stages
    // from 0. Null marks a stage without a program.
    D3D12ShaderProgram* programs[kShaderTypeCount] = {};
    ProgramSet()
    {
        vertex.bytecode = *GetBuiltinShaderBytecode(0);
        pixel.bytecode = *GetBuiltinShaderBytecode(1);
        geometry.bytecode = *GetBuiltinShaderBytecode(1);
        programs[kShaderVertex] = &vertex;
        programs[kShaderFragment] = &pixel;
    }
};

TEST_F(D3D12CoreTest, BindingStateKeepsRenderTargetsOutOfTheSlotsAndClampsDeclaredCounts)
{
    D3D12BindingState binding;
    FakeResources resources;
    binding.SetResources(&resources);
    const D3D12NullDescriptors& nulls = GetD3D12NullDescriptors();

    // The arguments are stage, texture slot, sampler slot and texture ID. A sampler slot of -1, as
    // in the next call, binds the texture without a sampler.
    binding.SetTexture(kShaderFragment, 0, 0, 7);
    binding.SetTexture(kShaderVertex, 2, -1, 7);
    EXPECT_EQ(binding.GetTables().stages[1].shaderResources[0].handle.ptr, 0x1007u);
    EXPECT_EQ(binding.GetSamplerTextureID(kShaderFragment, 0), 7);

    RenderSurfaceD3D12 surface;
    surface.textureID = 7;
    D3D12RenderTargetSet targets;
    targets.color[0] = &surface;
    targets.colorCount = 1;
    // A texture cannot be written as a target and read by a shader at the same time, so binding
    // the target removes texture 7 from both stages. The slots get the null view, and their IDs go
    // back to -1.
    binding.SetRenderTargets(targets);
    EXPECT_EQ(binding.GetTables().stages[1].shaderResources[0].handle.ptr, nulls.texture.ptr);
    EXPECT_EQ(binding.GetTables().stages[1].shaderResources[0].resource, nullptr);
    EXPECT_EQ(binding.GetTextureID(kShaderFragment, 0), -1);
    EXPECT_EQ(binding.GetSamplerTextureID(kShaderFragment, 0), -1);
    EXPECT_EQ(binding.GetTextureID(kShaderVertex, 2), -1);
    // Binding the current first colour target reads the null view.
    binding.SetTexture(kShaderFragment, 1, 1, 7);
    EXPECT_EQ(binding.GetTables().stages[1].shaderResources[1].handle.ptr, nulls.texture.ptr);
    EXPECT_EQ(binding.GetTextureID(kShaderFragment, 1), -1);
    // Out-of-table slots are ignored.
    binding.SetTexture(kShaderFragment, 32, 0, 8);
    binding.SetTexture(static_cast<ShaderType>(6), 0, 0, 8);

    // Without a pixel program the layout stays empty and no stage is touched.
    ProgramSet set;
    // These counts exceed the tables and are cut down when the layout is built: 40 resources to
    // 32, 99 constant buffers to 16 and 33 samplers to 32. The random writes of the two programs
    // add up to 40 and are cut to 32.
    set.pixel.shaderResourceCount = 40;
    set.pixel.constantBufferCount = 99;
    set.pixel.samplerCount = 33;
    set.pixel.randomWriteCount = 20;
    set.vertex.randomWriteCount = 20;
    binding.SetTexture(kShaderGeometry, 3, 3, 9);
    binding.SetTexture(kShaderVertex, 3, 3, 9);
    D3D12ShaderProgram* vertexOnly[kShaderTypeCount] = {nullptr, &set.vertex};
    binding.SetShaders(vertexOnly, nullptr, nullptr);
    EXPECT_EQ(binding.GetDrawState().layout, ShaderResourceLayout());
    EXPECT_EQ(binding.GetTextureID(kShaderGeometry, 3), 9);

    binding.SetShaders(set.programs, nullptr, nullptr);
    const ShaderResourceLayout& layout = binding.GetDrawState().layout;
    EXPECT_EQ(layout.shaderResources[1], 32);
    EXPECT_EQ(layout.constantBuffers[1], 16);
    EXPECT_EQ(layout.samplers[1], 32);
    EXPECT_EQ(layout.RandomWriteCount(), 32);
    // The key stores the address of the program's bytecode record, not a copy of the code, so the
    // program has to stay in place for as long as it is bound.
    EXPECT_EQ(binding.GetDrawState().key.shaders[0], &set.vertex.bytecode);
    EXPECT_EQ(binding.GetDrawState().key.shaders[2], nullptr);
    // The empty geometry stage lost its bindings; the vertex stage kept its own.
    EXPECT_EQ(binding.GetTextureID(kShaderGeometry, 3), -1);
    EXPECT_EQ(binding.GetTables().stages[2].samplers[3].ptr, SamplerCache::GetDefaultDescriptor().ptr);
    EXPECT_EQ(binding.GetTextureID(kShaderVertex, 3), 9);
}

TEST_F(D3D12CoreTest, BuffersRandomWriteTargetsAndConstantBuffersFillTheirSlots)
{
    class Buffers : public FakeResources
    {
    public:
        bool FindBuffer(int id, D3D12_CPU_DESCRIPTOR_HANDLE* view, ID3D12Resource** resource) override
        {
            // Writes a handle even for an unknown ID. The check for buffer 9 below thus also
            // proves that the binding state ignores the output of a lookup that returned false,
            // and uses the null view instead of 0x2009.
            view->ptr = 0x2000u + static_cast<std::size_t>(id);
            *resource = nullptr;
            return id == 4;
        }
        bool FindRandomWriteTexture(TextureID id, D3D12_CPU_DESCRIPTOR_HANDLE* view,
                                    ID3D12Resource**) override
        {
            view->ptr = 0x3000u + static_cast<std::size_t>(id);
            return true;
        }
    } resources;
    D3D12BindingState binding;
    binding.SetResources(&resources);
    const D3D12NullDescriptors& nulls = GetD3D12NullDescriptors();
    binding.SetTexture(kShaderVertex, 1, -1, 5);
    // Buffers and textures share the slots of one table, so the buffer replaces texture 5 in slot
    // 1 and the texture ID there is cleared.
    binding.SetComputeBufferResource(kShaderVertex, 1, 4);
    EXPECT_EQ(binding.GetTables().stages[0].shaderResources[1].handle.ptr, 0x2004u);
    EXPECT_EQ(binding.GetTextureID(kShaderVertex, 1), -1);
    EXPECT_EQ(binding.GetBufferID(kShaderVertex, 1), 4);
    binding.SetComputeBufferResource(kShaderVertex, 2, 9); // unknown: the null view
    EXPECT_EQ(binding.GetTables().stages[0].shaderResources[2].handle.ptr, nulls.texture.ptr);

    EXPECT_FALSE(binding.HasRandomWriteTargets());
    // Target 11 is 0xB, which gives the handle 0x300B in slot 3.
    binding.SetRandomWriteTexture(3, 11);
    binding.SetRandomWriteBuffer(4, 12);  // buffers are not found here
    binding.SetRandomWriteTexture(8, 11); // beyond the eight targets: ignored
    EXPECT_TRUE(binding.HasRandomWriteTargets());
    EXPECT_EQ(binding.GetTables().randomWrites[3].handle.ptr, 0x300Bu);
    EXPECT_EQ(binding.GetTables().randomWrites[4].handle.ptr, nulls.unorderedAccess.ptr);
    // Cleared slots get the null unordered-access view, not an empty handle, so that a table
    // copied from them still holds valid descriptors.
    binding.ClearRandomWriteTargets();
    EXPECT_FALSE(binding.HasRandomWriteTargets());
    EXPECT_EQ(binding.GetTables().randomWrites[3].handle.ptr, nulls.unorderedAccess.ptr);

    // Constant buffers: found by size and name, placed at the program's bind slot; slots
    // outside the table are skipped.
    ProgramSet set;
    // Each entry holds name, size and bind slot. The first is found under (64 << 16) | 7 and goes
    // to slot 2, the second has no shadow, and the third names slot 40, past the 16 of the table.
    set.pixel.constantBuffers = {{7, 64, 2}, {8, 32, 0}, {7, 64, 40}};
    binding.SetShaders(set.programs, nullptr, nullptr);
    D3D12ConstantBufferShadow shadow;
    D3D12ConstantBufferShadowMap shadows{{(64u << 16) | 7u, &shadow}};
    // A leftover binding in a slot the program does not declare. Resolving must clear it, or the
    // old buffer would go on being bound for a shader that does not use it.
    binding.GetTables().stages[1].constantBuffers[5] = &shadow;
    ResolveConstantBufferSlots(binding, shadows);
    EXPECT_EQ(binding.GetTables().stages[1].constantBuffers[2], &shadow);
    EXPECT_EQ(binding.GetTables().stages[1].constantBuffers[0], nullptr);
    EXPECT_EQ(binding.GetTables().stages[1].constantBuffers[5], nullptr);
}

TEST_F(D3D12CoreTest, ViewportAndScissorFlipOnTheBackBufferAndAnEnabledScissorStays)
{
    D3D12BindingState binding;
    RenderSurfaceD3D12 backBuffer;
    backBuffer.backBuffer = true;
    backBuffer.height = 600;
    D3D12RenderTargetSet targets;
    targets.color[0] = &backBuffer;
    targets.colorCount = 1;
    binding.SetRenderTargets(targets);
    // On the back buffer, y is counted from the other edge: 600 - 20 - 200 = 380. As long as no
    // scissor has been set, the scissor follows the viewport.
    binding.SetViewport({10, 20, 300, 200});
    EXPECT_EQ(binding.GetDrawState().viewport, (D3D12Rect{10, 380, 300, 200}));
    EXPECT_EQ(binding.GetDrawState().scissor, (D3D12Rect{10, 380, 300, 200}));
    // Flipped in the same way, 600 - 0 - 60 = 540. From now on the scissor is on its own, and the
    // next viewport change leaves it alone.
    binding.SetScissorRect({0, 0, 50, 60});
    EXPECT_EQ(binding.GetDrawState().scissor, (D3D12Rect{0, 540, 50, 60}));
    binding.SetViewport({0, 0, 800, 600});
    EXPECT_EQ(binding.GetDrawState().viewport, (D3D12Rect{0, 0, 800, 600}));
    EXPECT_EQ(binding.GetDrawState().scissor, (D3D12Rect{0, 540, 50, 60}));
    // The bound target counts as a hazard when the second argument is false and does not when it
    // is true.
    EXPECT_TRUE(binding.CheckRenderTargetHazard(&backBuffer, false));
    EXPECT_FALSE(binding.CheckRenderTargetHazard(&backBuffer, true));

    binding.SetWireframe(true);
    // Resetting with true keeps the targets, and the wireframe setting survives as well. A cull
    // override of -1 means that the raster state decides.
    binding.Reset(true);
    EXPECT_EQ(binding.GetDrawState().targets, targets);
    EXPECT_EQ(binding.GetDrawState().key.flags, std::uint32_t(kPipelineFlagWireframe));
    EXPECT_EQ(binding.GetDrawState().key.cullOverride, -1);
    binding.Reset(false);
    EXPECT_EQ(binding.GetDrawState().targets.colorCount, 0);
}

// ---- pipeline states

TEST_F(D3D12CoreTest, PipelineKeysHaveTheirDerivedSizesAndDescriptionsFollowTheStates)
{
    // Keys are hashed as raw bytes over their whole size, so padding takes part and must have a
    // fixed value. A new member changes these sizes, and whoever adds one has to see that no
    // uninitialised gap appears.
    EXPECT_EQ(sizeof(GraphicsPipelineKey), 152u);
    EXPECT_EQ(sizeof(ComputePipelineKey), 56u);
    GraphicsPipelineKey a, b;
    // Two separately built default keys must hash alike, which would fail if any byte of them were
    // left undefined.
    EXPECT_EQ(HashPipelineBytes(&a, sizeof(a)), HashPipelineBytes(&b, sizeof(b)));
    b.flags = 1;
    EXPECT_FALSE(a == b);

    DeviceBlendState blend;
    // The same operation, 9, is read in two ways. Without logic-op support it falls back to adding
    // with blending on.
    blend.sourceState.blendOp = 9;
    blend.sourceState.srcBlend = 5;
    blend.sourceState.dstBlend = 10;
    blend.sourceState.renderTargetWriteMask = 8 | 1;
    D3D12_BLEND_DESC desc = BuildBlendDesc(&blend, false);
    EXPECT_TRUE(desc.RenderTarget[0].BlendEnable);
    EXPECT_FALSE(desc.RenderTarget[0].LogicOpEnable);
    EXPECT_EQ(desc.RenderTarget[0].BlendOp, D3D12_BLEND_OP_ADD);
    EXPECT_EQ(desc.RenderTarget[0].SrcBlend, D3D12_BLEND_SRC_ALPHA);
    EXPECT_EQ(desc.RenderTarget[0].DestBlend, D3D12_BLEND_INV_SRC_ALPHA);
    EXPECT_EQ(desc.RenderTarget[0].RenderTargetWriteMask, 1 | 8);
    // With logic-op support it becomes logic operation 4, and blending is switched off, because
    // D3D12 does not allow both on one target.
    desc = BuildBlendDesc(&blend, true);
    EXPECT_FALSE(desc.RenderTarget[0].BlendEnable);
    EXPECT_TRUE(desc.RenderTarget[0].LogicOpEnable);
    EXPECT_EQ(desc.RenderTarget[0].LogicOp, static_cast<D3D12_LOGIC_OP>(4));
    blend.sourceState = GfxBlendState(); // one, zero, one, zero
    // The colour factors are still one and zero, which alone would mean no blending. A different
    // alpha factor is enough to turn it on.
    blend.sourceState.srcBlendAlpha = 2;
    desc = BuildBlendDesc(&blend, false);
    EXPECT_TRUE(desc.RenderTarget[0].BlendEnable);
    EXPECT_EQ(desc.RenderTarget[0].SrcBlendAlpha, D3D12_BLEND_DEST_ALPHA);
    const DeviceBlendState opaque;
    EXPECT_FALSE(BuildBlendDesc(&opaque, false).RenderTarget[0].BlendEnable);
    // Without a blend state all channels are written, and this is filled in up to the last of the
    // eight targets.
    EXPECT_EQ(BuildBlendDesc(nullptr, false).RenderTarget[7].RenderTargetWriteMask, 15);

    DeviceDepthState depth;
    depth.sourceState.depthFunc = 0;
    depth.sourceState.depthWrite = 0;
    // Function 0 maps to ALWAYS and leaves the depth test switched on, with writes masked. Only a
    // missing depth state disables it.
    const D3D12_DEPTH_STENCIL_DESC depthDesc = BuildDepthStencilDesc(&depth, nullptr);
    EXPECT_TRUE(depthDesc.DepthEnable);
    EXPECT_EQ(depthDesc.DepthFunc, D3D12_COMPARISON_FUNC_ALWAYS);
    EXPECT_EQ(depthDesc.DepthWriteMask, D3D12_DEPTH_WRITE_MASK_ZERO);
    EXPECT_FALSE(BuildDepthStencilDesc(nullptr, nullptr).DepthEnable);
    DeviceStencilState stencil;
    stencil.sourceState.stencilEnable = 1;
    stencil.sourceState.stencilFuncFront = 3;
    stencil.sourceState.stencilPassOpFront = 2;
    // Stencil works without a depth state. Only the front face was set, so the back face keeps its
    // default of ALWAYS.
    const D3D12_DEPTH_STENCIL_DESC stencilDesc = BuildDepthStencilDesc(nullptr, &stencil);
    EXPECT_TRUE(stencilDesc.StencilEnable);
    EXPECT_EQ(stencilDesc.FrontFace.StencilFunc, D3D12_COMPARISON_FUNC_EQUAL);
    EXPECT_EQ(stencilDesc.FrontFace.StencilPassOp, D3D12_STENCIL_OP_REPLACE);
    EXPECT_EQ(stencilDesc.BackFace.StencilFunc, D3D12_COMPARISON_FUNC_ALWAYS);

    DeviceRasterState raster; // culls back faces
    raster.sourceState.depthBias = 3;
    raster.sourceState.slopeScaledDepthBias = 0.5f;
    GraphicsPipelineKey key;
    key.rasterState = &raster;
    key.cullOverride = 0;
    key.flags = kPipelineFlagOddNegativeScale | kPipelineFlagWireframe;
    // The key's biases are added to those of the raster state. 3 + 1.75 = 4.75 is cut to the
    // integer 4, since D3D12 takes a whole depth bias, while the slope-scaled values add up to
    // 1.5.
    key.depthBias = 1.75f;
    key.slopeScaledDepthBias = 1.0f;
    D3D12_RASTERIZER_DESC rasterDesc = BuildRasterizerDesc(key);
    // The override of 0 wins over the state's back-face culling. Just one of the flags that flip
    // the winding is set, so the front face becomes counter-clockwise.
    EXPECT_EQ(rasterDesc.CullMode, D3D12_CULL_MODE_NONE);
    EXPECT_TRUE(rasterDesc.FrontCounterClockwise);
    EXPECT_EQ(rasterDesc.FillMode, D3D12_FILL_MODE_WIREFRAME);
    EXPECT_EQ(rasterDesc.DepthBias, 4);
    EXPECT_EQ(rasterDesc.SlopeScaledDepthBias, 1.5f);
    key.flags = kPipelineFlagOddNegativeScale | kPipelineFlagUserBackface; // even: no flip
    key.cullOverride = -1;
    rasterDesc = BuildRasterizerDesc(key);
    EXPECT_FALSE(rasterDesc.FrontCounterClockwise);
    EXPECT_EQ(rasterDesc.CullMode, D3D12_CULL_MODE_BACK);
    key.rasterState = nullptr;
    // With neither an override nor a raster state there is nothing that asks for culling.
    EXPECT_EQ(BuildRasterizerDesc(key).CullMode, D3D12_CULL_MODE_NONE);

    // The pipeline stores only the broad class of a topology, so quads count as triangles and a
    // line strip as lines; the exact topology is set on the command list.
    EXPECT_EQ(PrimitiveTopologyTypeFor(kPrimitiveQuads), D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    EXPECT_EQ(PrimitiveTopologyTypeFor(kPrimitiveLineStrip), D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE);
    EXPECT_EQ(PrimitiveTopologyTypeFor(kPrimitivePoints), D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT);
}

TEST_F(D3D12CoreTest, PipelinesAreCachedFailuresAreNotAndDestroyingAShaderDropsItsPipelines)
{
    Load();
    RootSignatureCache cache;
    ProgramSet set;
    GraphicsPipelineKey key;
    key.rootSignature = cache.GetOrCreate(ShaderResourceLayout())->rootSignature;
    key.shaders[0] = &set.vertex.bytecode;
    key.shaders[1] = &set.pixel.bytecode;
    key.renderTargetFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    key.sampleCount = 1;
    key.primitiveType = kPrimitiveLines;

    // Forces one failure. It is logged and leaves the cache empty, unlike a failed root signature,
    // so the next request with the same key tries again and succeeds.
    SetD3D11NextResultForTests("CreateGraphicsPipelineState", E_OUTOFMEMORY);
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetGraphicsPipelineState(key), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "d3d12: could not create a pipeline state object [8007000e]\n");
    EXPECT_EQ(GetGraphicsPipelineCount(), 0u);

    ID3D12PipelineState* state = GetGraphicsPipelineState(key);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(GetGraphicsPipelineState(key), state);
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc = state->GetGraphicsDesc();
    // Derived from the key's formats: only the first is set, so there is one target.
    EXPECT_EQ(desc.NumRenderTargets, 1u);
    EXPECT_EQ(desc.PrimitiveTopologyType, D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE);
    EXPECT_EQ(desc.PS.BytecodeLength, 668u);
    EXPECT_EQ(desc.SampleMask, 0xffffffffu);
    EXPECT_FALSE(desc.DepthStencilState.DepthEnable);
    GraphicsPipelineKey other = key;
    // The same code as the pixel program but held in another record. It still gets its own
    // pipeline, which shows that keys compare the record's address and not the code.
    other.shaders[1] = &set.geometry.bytecode;
    ASSERT_NE(GetGraphicsPipelineState(other), nullptr);
    EXPECT_EQ(GetGraphicsPipelineCount(), 2u);

    // Takes out the pipelines that use this shader and leaves the other one. The object itself is
    // not destroyed but queued under value 7, because the GPU may still be using it.
    ReleaseGraphicsPipelinesUsingShader(&set.pixel.bytecode, 7);
    EXPECT_EQ(GetGraphicsPipelineCount(), 1u);
    EXPECT_EQ(GetDeferredReleaseCount(), 1u);
    // The entry is gone, so the same key builds a new pipeline while the old one still waits for
    // its release.
    ID3D12PipelineState* remade = GetGraphicsPipelineState(key);
    EXPECT_NE(remade, nullptr);
    EXPECT_EQ(GetGraphicsPipelineCount(), 2u);
    ReleaseCompletedObjects(7);
    EXPECT_EQ(GetDeferredReleaseCount(), 0u);

    D3D12_COMPUTE_PIPELINE_STATE_DESC compute;
    compute.pRootSignature = key.rootSignature;
    compute.CS = set.vertex.bytecode;
    ID3D12PipelineState* computeState = GetComputePipelineState(compute);
    ASSERT_NE(computeState, nullptr);
    EXPECT_TRUE(computeState->IsCompute());
    EXPECT_EQ(GetComputePipelineState(compute), computeState);
    // Compute pipelines are found by the address of the code itself, where graphics pipelines are
    // found by the address of the bytecode record.
    ReleaseComputePipelinesUsingShader(set.vertex.bytecode.pShaderBytecode, 8);
    EXPECT_EQ(GetComputePipelineCount(), 0u);
}

// ---- submission and frames

TEST_F(D3D12CoreTest, UploadBuffersComeInWholeMebibytesUpToTheLimitUnlessForced)
{
    CreateDevice();
    struct Case
    {
        // Sizes are rounded up to whole mebibytes: 1 byte takes one, exactly 1 << 20 stays at one,
        // and a single byte more takes two. Together the rows reserve 4 MiB.
        std::uint32_t size, capacity;
    } cases[] = {{1, 1u << 20}, {1u << 20, 1u << 20}, {(1u << 20) + 1, 2u << 20}};
    std::uint64_t total = 0;
    std::vector<D3D12UploadBuffer*> acquired;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        D3D12UploadBuffer* buffer = m_Device->AcquireUploadBuffer(c.size, false);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->capacity, c.capacity);
        EXPECT_NE(buffer->mapped, nullptr);
        total += c.capacity;
        acquired.push_back(buffer);
    }
    EXPECT_EQ(m_Device->GetUploadBytes(), total);
    // The fence has already reached its current value, so the buffers returned under it can be
    // used again at once.
    for (D3D12UploadBuffer* buffer : acquired)
        m_Device->ReleaseUploadBuffer(buffer, m_Device->GetSubmissionFence().GetValue());
    // Completed buffers are reused by size.
    D3D12UploadBuffer* reused = m_Device->AcquireUploadBuffer(1u << 20, false);
    EXPECT_EQ(m_Device->GetUploadBytes(), total);

    SetD3D12FencesHeldForTests(true);
    // Returned under a value that cannot complete while fences are held, so this buffer stays out
    // of reach for the requests that follow.
    m_Device->ReleaseUploadBuffer(reused, m_Device->GetSubmissionFence().Signal());
    while (m_Device->GetUploadBytes() < (32u << 20))
        ASSERT_NE(m_Device->AcquireUploadBuffer(1u << 20, false), nullptr);
    EXPECT_EQ(m_Device->GetUploadBytes(), 32u << 20);
    // At 32 MiB a normal request is refused with null, even for one byte, and the caller has to
    // cope. A forced one goes past the limit, which brings the total to 33 MiB.
    EXPECT_EQ(m_Device->AcquireUploadBuffer(1, false), nullptr);
    D3D12UploadBuffer* forced = m_Device->AcquireUploadBuffer(1, true);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(m_Device->GetUploadBytes(), 33u << 20);
    m_Device->ReleaseUploadBuffer(forced, 0);
}

TEST_F(D3D12CoreTest, SubmissionRecyclesTheCurrentContextAndFramesReleaseDeferredObjects)
{
    CreateDevice();
    D3D12CommandContext* first = m_Device->GetCurrentContext();
    ASSERT_NE(first, nullptr);
    first->GetList()->DrawInstanced(3, 1, 0, 0);
    // While the GPU holds it, the submitted context waits and another becomes current.
    SetD3D12FencesHeldForTests(true);
    const std::uint64_t value = m_Device->SubmitCommandList(first, GfxDeviceD3D12::kSubmitRecycle);
    EXPECT_EQ(value, 4u); // the fences start at 3
    D3D12CommandContext* second = m_Device->GetCurrentContext();
    EXPECT_NE(second, first);
    EXPECT_EQ(first->GetState(), D3D12CommandList::kSubmitted);
    // Submitting it again signals nothing and does not pool it twice.
    EXPECT_EQ(m_Device->SubmitCommandList(first, GfxDeviceD3D12::kSubmitRecycle), value);
    EXPECT_EQ(m_Device->GetSubmissionFence().GetValue(), value);
    // Once completed it is reset and handed out again.
    SetD3D12FencesHeldForTests(false);
    // The value was signalled while fences were held, so it is completed by hand here; only then
    // can the first context be reset.
    m_Device->GetSubmissionFence().GetFence()->CompleteForTests(value);
    second->GetList();
    m_Device->SubmitCommandList(second, GfxDeviceD3D12::kSubmitRecycle);
    EXPECT_EQ(m_Device->GetCurrentContext()->GetState(), D3D12CommandList::kIdle);

    // Deferred objects: released once the value is passed, in order; a COM object that is
    // not a resource leaves the state table alone.
    ID3D12Resource* texture = MakeTexture(D3D12_RESOURCE_STATE_COMMON);
    // The deferred queue will release one reference and the fixture another later. The extra one
    // keeps the texture alive, so that its count can still be read at the end.
    texture->AddRef();
    ID3D12Fence* plain = nullptr;
    ASSERT_EQ(GetD3D12Device()->CreateFence(0, 0, IID_ID3D12Fence, reinterpret_cast<void**>(&plain)), S_OK);
    const std::size_t tracked = GetGlobalResourceStates().GetCount();
    QueueDeferredRelease(kDeferredReleaseCOM, static_cast<DXGIObject*>(plain), 5);
    QueueDeferredRelease(kDeferredReleaseCOM, static_cast<DXGIObject*>(texture), 9);
    // 6 passes the fence object's 5 but not the texture's 9. The count of tracked states must not
    // change, since the fence has no entry there.
    ReleaseCompletedObjects(6);
    EXPECT_EQ(GetDeferredReleaseCount(), 1u);
    EXPECT_EQ(GetGlobalResourceStates().GetCount(), tracked);
    // Reaching the value exactly is enough. The texture is dropped from the state table along with
    // the reference.
    ReleaseCompletedObjects(9);
    EXPECT_EQ(GetDeferredReleaseCount(), 0u);
    D3D12_RESOURCE_STATES state;
    EXPECT_FALSE(m_Device->GetResourceState(texture, &state)); // forgotten
    EXPECT_EQ(texture->GetReferenceCount(), 1);

    // A flush waits for its own value and leaves the list ready for more recording.
    D3D12CommandContext* current = m_Device->GetCurrentContext();
    current->GetList()->Dispatch(1, 1, 1);
    const std::uint64_t flushed = m_Device->FlushCommandList(current);
    EXPECT_EQ(m_Device->GetSubmissionFence().GetCompletedValue(), flushed);
    // Unlike a submission with recycling, a flush keeps the same context current and leaves it
    // reset, because it has waited for the work to finish.
    EXPECT_EQ(current->GetState(), D3D12CommandList::kIdle);
    EXPECT_EQ(m_Device->GetCurrentContext(), current);

    // A list asks the device for upload memory only when its own buffers are full; at
    // submission they go back to the device's pool.
    D3D12UploadBuffer* upload = current->GetUploadBuffer(100, 256, false);
    ASSERT_NE(upload, nullptr);
    // Leaves 200 bytes. 100 unaligned bytes fit, but the used count 1048376 rounds up to 1048576
    // at an alignment of 256, which is the end of the buffer, so the aligned request needs a
    // second one.
    upload->used = (1u << 20) - 200;
    EXPECT_EQ(current->GetUploadBuffer(100, 0, false), upload);
    EXPECT_NE(current->GetUploadBuffer(100, 256, false), upload); // the aligned offset no longer fits
    EXPECT_EQ(current->GetUploadBuffers().size(), 2u);
    // Without the recycle flag the context is neither pooled nor reset, so the test resets it
    // itself below. The upload buffers go back to the device all the same.
    m_Device->SubmitCommandList(current, 0);
    EXPECT_TRUE(current->GetUploadBuffers().empty());
    current->Reset();
    ASSERT_NE(current->GetUploadBuffer(10, 0, false),
              nullptr); // still held at destruction: freed with the pool

    D3D12ConstantBufferShadow shadow;
    shadow.dirty = false;
    shadow.gpuAddress = 0x1000;
    // The map stores the address of a local object, so the entry is removed again further down.
    m_Device->GetConstantBufferShadows()[(16u << 16) | 3u] = &shadow;
    const std::uint64_t frame = m_Device->GetFrameFence().GetValue();
    // The end of a frame marks the shadow dirty and clears its address, because the upload memory
    // behind that address may be reused. The data has to be uploaded again before the next draw.
    m_Device->FinishFrame();
    EXPECT_TRUE(shadow.dirty);
    EXPECT_EQ(shadow.gpuAddress, 0u);
    m_Device->GetConstantBufferShadows().clear();
    EXPECT_EQ(m_Device->GetFrameFence().GetValue(), frame + 1);
    // What native plug-ins are handed: the live device's frame fence and value.
    EXPECT_EQ(GetD3D12FrameFence(), m_Device->GetFrameFence().GetFence());
    EXPECT_EQ(GetD3D12FrameFenceValue(), frame + 1);
    EXPECT_NE(m_Device->GetCurrentContext(), nullptr);
    EXPECT_EQ(m_Device->SetDebugName(nullptr, "x"), 0);
    EXPECT_EQ(m_Device->SetDebugName(texture, "Texture2D-1-4x4"), S_OK);
    EXPECT_EQ(texture->GetDebugName(), "Texture2D-1-4x4");
    // The global accessors follow the live device, so after its destruction they give null and 0,
    // not values of a fence that is gone.
    m_Device.reset();
    EXPECT_EQ(GetD3D12FrameFence(), nullptr);
    EXPECT_EQ(GetD3D12FrameFenceValue(), 0u);
}

// ---- state application

class D3D12ApplyTest : public D3D12CoreTest
{
protected:
    // The base class resets the settings before anything is loaded, and the null descriptors must
    // exist before the binding state is reset, since that fills the slots with them. The binding
    // object was built with the fixture, before any of this was available.
    void SetUp() override
    {
        D3D12CoreTest::SetUp();
        Load();
        SamplerCache::Init();
        m_Views = std::make_unique<D3D12DescriptorAllocator>(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV,
                                                             D3D12_DESCRIPTOR_HEAP_FLAG_NONE);
        CreateD3D12NullDescriptors(*m_Views);
        m_Binding.Reset(false);
        m_Binding.SetStencilState(nullptr, 0);
        // No device is passed, so constant data has to come from the context's own upload pages.
        // The root signature cache is only borrowed and must outlive the context.
        m_Context = std::make_unique<D3D12CommandContext>(nullptr, &m_RootSignatures);
        m_Target.resource = MakeTexture(D3D12_RESOURCE_STATE_COMMON);
        m_Target.viewFormat = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        m_Target.linearFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
        m_Target.width = m_Target.height = 64;
        D3D12RenderTargetSet targets;
        targets.color[0] = &m_Target;
        targets.colorCount = 1;
        m_Binding.SetRenderTargets(targets);
        m_Binding.SetViewport({0, 0, 64, 64});
        // One texture, one sampler and one constant buffer, which makes a view table of two
        // descriptors and a sampler table of one. The counts are set before SetShaders because the
        // layout is worked out there.
        m_Set.pixel.shaderResourceCount = 1;
        m_Set.pixel.samplerCount = 1;
        m_Set.pixel.constantBufferCount = 1;
        m_Binding.SetShaders(m_Set.programs, nullptr, nullptr);
        m_Shadow.size = 20;
        m_Shadow.data = m_Bytes;
        // Put in the slot directly, without a search by name and size, and after SetShaders has
        // set up the stages.
        m_Binding.GetTables().stages[1].constantBuffers[0] = &m_Shadow;
    }
    // Runs in the reverse order of SetUp: the context before the cache it uses, the null
    // descriptors back to their allocator before that is destroyed, and the base class last
    // because it shuts the API down.
    void TearDown() override
    {
        m_Context.reset();
        m_RootSignatures.Destroy();
        ReleaseD3D12NullDescriptors(*m_Views);
        m_Views.reset();
        D3D12CoreTest::TearDown();
    }
    ID3D12GraphicsCommandList* List() { return m_Context->GetMainList(); }

    std::unique_ptr<D3D12DescriptorAllocator> m_Views;
    RootSignatureCache m_RootSignatures;
    std::unique_ptr<D3D12CommandContext> m_Context;
    RenderSurfaceD3D12 m_Target;
    D3D12BindingState m_Binding;
    ProgramSet m_Set;
    D3D12ConstantBufferShadow m_Shadow;
    std::uint8_t m_Bytes[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
};

TEST_F(D3D12ApplyTest, ARepeatedDrawRecordsOnlyFreshTablesAndDeclarations)
{
    // Nothing is known about a fresh list, so the first draw sets each piece of state once. The
    // number of calls up to here marks where the second draw begins.
    ASSERT_TRUE(m_Context->ApplyGraphicsState(m_Binding.GetDrawState(), &m_Binding.GetTables()));
    EXPECT_EQ(List()->CountCalls("OMSetRenderTargets"), 1u);
    EXPECT_EQ(List()->CountCalls("SetGraphicsRootSignature"), 1u);
    EXPECT_EQ(List()->CountCalls("SetPipelineState"), 1u);
    EXPECT_EQ(List()->CountCalls("SetDescriptorHeaps"), 1u);
    EXPECT_EQ(List()->CountCalls("RSSetViewports"), 1u);
    EXPECT_EQ(List()->CountCalls("OMSetStencilRef"), 1u);
    EXPECT_EQ(List()->CountCalls("SetGraphicsRootDescriptorTable"), 2u); // views, samplers
    const std::size_t first = List()->GetCalls().size();
    // The constant data went to an upload page, 256 bytes reserved.
    ASSERT_NE(m_Shadow.gpuAddress, 0u);
    EXPECT_FALSE(m_Shadow.dirty);
    EXPECT_EQ(m_Context->GetUploadPagePool().GetInUseCount(), 1u);
    const std::uint64_t address = m_Shadow.gpuAddress;

    // The state is unchanged, so only the two tables are set again: descriptors are copied to a
    // new place in the heap for each draw. A texture view and a constant buffer view, twice, make
    // the 4 used entries.
    ASSERT_TRUE(m_Context->ApplyGraphicsState(m_Binding.GetDrawState(), &m_Binding.GetTables()));
    const std::vector<D3D12Call>& calls = List()->GetCalls();
    std::vector<std::string> second;
    for (std::size_t i = first; i < calls.size(); ++i)
        second.push_back(calls[i].name);
    EXPECT_EQ(second,
              (std::vector<std::string>{"SetGraphicsRootDescriptorTable", "SetGraphicsRootDescriptorTable"}));
    EXPECT_EQ(m_Shadow.gpuAddress, address);                              // not written since: reused
    EXPECT_EQ(m_Context->GetRecordedDrawState().viewHeap->GetUsed(), 4u); // two views + cb per draw

    // The key names the target's linear format without sRGB writes, the sRGB one with.
    const GraphicsPipelineKey& key = m_Context->GetRecordedDrawState().key;
    EXPECT_EQ(key.renderTargetFormats[0], DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(key.sampleCount, 1u);
    // Writing sRGB switches to the target's other view, so the targets are bound again, and since
    // the key contains the format, a second pipeline is needed too.
    m_Binding.GetDrawState().flags |= kD3D12DrawFlagSRGBWrite;
    ASSERT_TRUE(m_Context->ApplyGraphicsState(m_Binding.GetDrawState(), &m_Binding.GetTables()));
    EXPECT_EQ(List()->CountCalls("OMSetRenderTargets"), 2u);
    EXPECT_EQ(m_Context->GetRecordedDrawState().key.renderTargetFormats[0], DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(List()->CountCalls("SetPipelineState"), 2u);
    EXPECT_EQ(GetD3D12Device()->GetMisuseCount(), 0);

    // A reset list starts from the empty recorded state with its heaps and pages recycled.
    ASSERT_TRUE(m_Context->Submit(GetD3D12CommandQueue(), GetGlobalResourceStates()));
    // Has an effect only because the list was submitted just before. Heaps and pages become free
    // again, and the recorded state is emptied so that the next draw sets everything anew.
    m_Context->Reset();
    EXPECT_EQ(m_Context->GetViewHeapPool().GetInUseCount(), 0u);
    EXPECT_EQ(m_Context->GetUploadPagePool().GetInUseCount(), 0u);
    EXPECT_EQ(m_Context->GetRecordedDrawState().rootSignature, nullptr);
    EXPECT_EQ(List()->GetCalls().size(), 0u);
    // The recycled page may be overwritten, so the address kept in the shadow no longer counts.
    // The device does this for its own shadows at the end of a frame; here it is done by hand.
    m_Shadow.dirty = true;
    ASSERT_TRUE(m_Context->ApplyGraphicsState(m_Binding.GetDrawState(), &m_Binding.GetTables()));
    EXPECT_EQ(List()->CountCalls("SetPipelineState"), 1u);
    EXPECT_FALSE(m_Shadow.dirty);
    EXPECT_EQ(m_Shadow.gpuAddress, address); // the recycled page from its start again
    // Entry 0 of the table is the texture view and entry 1 the constant buffer.
    const D3D12DescriptorContent* view = FindD3D12Descriptor(
        m_Context->GetRecordedDrawState().viewHeap->GetCPUHandle(1), D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->kind, kD3D12DescriptorConstantBuffer);
    // The 20 bytes are rounded up to 256, since D3D12 requires the size of a constant buffer view
    // to be a multiple of 256.
    EXPECT_EQ(view->constantBuffer.SizeInBytes, 256u);
    EXPECT_EQ(view->constantBuffer.BufferLocation, m_Shadow.gpuAddress);
}

TEST_F(D3D12ApplyTest, ClearsUseTheViewportAndAZeroWidthOneAtTheOriginClearsNothing)
{
    const float color[4] = {1, 0, 0, 1};
    // Depth is asked for although no depth target is bound; that part is skipped without an error
    // while the colour is still cleared. Clearing needs no pipeline either.
    m_Context->Clear(m_Binding.GetDrawState(), kD3D12ClearColor | kD3D12ClearDepth, color, 1.0f, 0);
    ASSERT_EQ(List()->CountCalls("ClearRenderTargetView"), 1u);
    EXPECT_EQ(List()->CountCalls("ClearDepthStencilView"), 0u); // no depth target
    EXPECT_EQ(List()->CountCalls("SetPipelineState"), 0u);
    const D3D12Call& clear = List()->GetCalls().back();
    // The last four arguments are the rectangle as left, top, right and bottom.
    EXPECT_EQ(std::vector<std::uint64_t>(clear.args.end() - 4, clear.args.end()),
              (std::vector<std::uint64_t>{0, 0, 64, 64}));

    m_Binding.SetViewport({0, 0, 0, 64});
    m_Context->Clear(m_Binding.GetDrawState(), kD3D12ClearColor, color, 1.0f, 0);
    EXPECT_EQ(List()->CountCalls("ClearRenderTargetView"), 1u);
    // The width is still zero, but with top at 5 the three values are no longer all zero, and so
    // the clear is recorded.
    m_Binding.SetViewport({0, 5, 0, 64}); // only left, top and right all zero skip
    m_Context->Clear(m_Binding.GetDrawState(), kD3D12ClearColor, color, 1.0f, 0);
    EXPECT_EQ(List()->CountCalls("ClearRenderTargetView"), 2u);
}

TEST_F(D3D12ApplyTest, ADrawWithoutAPipelineStateIsReportedAndBindsNothing)
{
    SetD3D11NextResultForTests("CreateGraphicsPipelineState", E_FAIL);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m_Context->ApplyGraphicsState(m_Binding.GetDrawState(), &m_Binding.GetTables()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "d3d12: could not create a pipeline state object [80004005]\n");
    // The false return tells the caller to leave out the draw. Neither a pipeline nor tables are
    // set, and the recorded state holds no pipeline, so the next call does not mistake it for one
    // already bound.
    EXPECT_EQ(List()->CountCalls("SetPipelineState"), 0u);
    EXPECT_EQ(List()->CountCalls("SetGraphicsRootDescriptorTable"), 0u);
    EXPECT_EQ(m_Context->GetRecordedDrawState().pipelineState, nullptr);
    // The next draw tries again.
    EXPECT_TRUE(m_Context->ApplyGraphicsState(m_Binding.GetDrawState(), &m_Binding.GetTables()));
    EXPECT_EQ(List()->CountCalls("SetPipelineState"), 1u);
}

TEST_F(D3D12ApplyTest, DispatchStateBindsThroughTheComputeTables)
{
    D3D12ShaderProgram program;
    program.bytecode = *GetBuiltinShaderBytecode(0);
    ShaderResourceLayout layout;
    layout.randomWrites = kShaderResourceLayoutAllStages | 1;
    ID3D12Resource* target = MakeTexture(D3D12_RESOURCE_STATE_COMMON);
    m_Binding.GetTables().randomWrites[0].resource = target;
    bool ready = false;
    // True is returned for a new or changed state and false for a repeated one, as the second call
    // shows. Whether the dispatch may go ahead is told by ready, so the return value must not be
    // taken for success.
    EXPECT_TRUE(m_Context->ApplyComputeState(program, layout, &m_Binding.GetTables(), &ready));
    EXPECT_TRUE(ready);
    EXPECT_EQ(List()->CountCalls("SetComputeRootSignature"), 1u);
    EXPECT_EQ(List()->CountCalls("SetComputeRootDescriptorTable"), 1u);
    D3D12CommandList::LocalState local;
    ASSERT_TRUE(m_Context->GetLocalState(target, &local));
    // Applying the state also moves the target to the state that random writes need, without a
    // separate call.
    EXPECT_EQ(local.current, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    EXPECT_FALSE(m_Context->ApplyComputeState(program, layout, &m_Binding.GetTables(), &ready));
    EXPECT_EQ(List()->CountCalls("SetPipelineState"), 1u);

    // Counts beyond the tables (a program's own figures) copy no more than the tables hold.
    ShaderResourceLayout large;
    // 100 samplers exceed the 32 of the table, so 32 are copied. The first layout had none, which
    // makes the 32 used entries come from this call alone.
    large.shaderResources[0] = 200;
    large.samplers[0] = 100;
    large.randomWrites = 0x7F;
    EXPECT_TRUE(m_Context->ApplyComputeState(program, large, &m_Binding.GetTables(), &ready));
    EXPECT_TRUE(ready);
    EXPECT_EQ(m_Context->GetRecordedComputeState().samplerHeap->GetUsed(), 32u);
}
} // namespace
