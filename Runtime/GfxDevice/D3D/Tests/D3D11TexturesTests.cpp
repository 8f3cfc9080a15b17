/*
 * Checks how Direct3D 11 textures are recorded, sampled, bound and filled, by driving the device
 * and its texture registry and then reading the call log and texture memory of the recording
 * context. A texture id leads through FindTextureRecordD3D11 to a record that holds the texture,
 * its view and its sampler key; uploads fill that record and SetTexture reads it. The fixture
 * creates the device on top of process-wide state: the command line, the id map, the graphics caps
 * and the queued test results. Tests change the caps freely, so TearDown has to put them back.
 * Call counts run from the fixture's start or from the last ClearCalls, which is why many steps
 * clear the log first.
 */
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D11SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D11Textures.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/DisplaySettingsTestSupport.h"
#include "Runtime/PlayerShell/CommandLine.h"

#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <vector>

using namespace d3d;

namespace
{
// A sampled 4 x 4 (or size x size) RGBA8 texture and its view, one reference each.
void MakeSampledTexture(ID3D11Texture2D** texture, ID3D11ShaderResourceView** view, UINT size = 4)
{
    D3D11_TEXTURE2D_DESC desc;
    desc.Width = desc.Height = size;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    // ASSERT_* needs a function that returns void and leaves only that function. After a failure
    // here the calling test still goes on, with the pointers it passed in.
    ASSERT_EQ(GetD3D11Device()->CreateTexture2D(&desc, nullptr, texture), S_OK);
    ASSERT_EQ(GetD3D11Device()->CreateShaderResourceView(*texture, nullptr, view), S_OK);
}

// Gives each test a fresh device, an empty id map and a context that logs its calls. Ids put into
// m_Ids are deleted at the end; a test that leaves an id out has to remove its record itself or
// know that none was made.
class D3D11TexturesTest : public ::testing::Test
{
protected:
    // The order matters: the display settings are read from the command line, so SetupArgv comes
    // first, and the id map is initialized before the device that uses texture ids. Recording
    // starts last, so calls made while the device is created are not counted.
    void SetUp() override
    {
        const char* arguments[] = {"zelva_runner"};
        SetupArgv(1, arguments);
        TextureIdMap::Initialize();
        m_Device.reset(static_cast<GfxDeviceD3D11*>(CreateGfxDeviceD3D11(DisplaySettingsFromCommandLine())));
        ASSERT_NE(m_Device, nullptr);
        GetD3D11Context()->SetCallRecording(true);
    }
    void TearDown() override
    {
        // Textures go while the device still exists, and the id map is shut down only after the
        // device. An id may be deleted a second time here, as the sparse texture test deletes its
        // own and leaves it in the list.
        for (TextureID id : m_Ids)
            m_Device->DeleteTexture(id);
        m_Device.reset();
        TextureIdMap::Uninitialize();
        // Queued results and caps outlive the device. Without these two lines a feature level of 0
        // or a cube map limit of 2 would carry over into the next test.
        ClearD3D11NextResultsForTests();
        GetGraphicsCaps() = GraphicsCaps();
    }
    // An uploaded 2D texture registered under a new id; its record owns texture and view.
    TextureID Uploaded()
    {
        ID3D11Texture2D* texture = nullptr;
        ID3D11ShaderResourceView* view = nullptr;
        MakeSampledTexture(&texture, &view);
        const TextureID id = GfxDevice::CreateTextureID();
        // The two references from MakeSampledTexture pass to the record, so they are not released
        // here; DeleteTexture in TearDown ends them.
        m_Device->GetTextures().RegisterUploadedTexture(id, texture, view);
        m_Ids.push_back(id);
        return id;
    }
    // Counts the logged calls of that name since recording began or since the last ClearCalls, so
    // tests compare either absolute numbers after a clear or a count taken before and after.
    size_t Count(const char* name) { return GetD3D11Context()->CountCalls(name); }
    // Walks the whole log and keeps the last match, whose third argument is the sampler pointer
    // stored as an integer. The log must hold at least one PSSetSamplers call: EXPECT_NE reports a
    // missing one but does not stop, because ASSERT_* cannot be used in a function that returns a
    // value.
    const D3D11_SAMPLER_DESC& LastPixelSampler()
    {
        const D3D11Call* last = nullptr;
        for (const D3D11Call& call : GetD3D11Context()->GetCalls())
            if (call.name == "PSSetSamplers")
                last = &call;
        EXPECT_NE(last, nullptr);
        return reinterpret_cast<ID3D11SamplerState*>(last->args[2])->Desc();
    }

    std::unique_ptr<GfxDeviceD3D11> m_Device;
    std::vector<TextureID> m_Ids;
};
} // namespace

TEST(D3D11TextureRecordPool, BlocksOf255RecordsReuseTheFreedRecordFirst)
{
    // A record is three pointers, the sampler key and the ownership flag; a block adds a
    // pointer-wide next link and two bytes of free-list state.
    EXPECT_EQ(sizeof(TextureRecordD3D11), 40u);
    // With 8-byte pointers this is 255 * 40 = 10200 bytes of records plus 16: 8 for the link and 2
    // for the state, padded to 8. A new field in the record changes both sizes.
    EXPECT_EQ(sizeof(TextureRecordPool::Block), 255u * 40u + 16u);
    TextureRecordPool pool;
    std::vector<TextureRecordD3D11*> records;
    for (int i = 0; i < 255; ++i)
        records.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    EXPECT_EQ(pool.GetFirstBlock()->freeCount, 0);
    // The block is full at this point, so the freed record is the only one it can hand out. That
    // makes the pointer comparison below exact.
    pool.Free(records[17]);
    EXPECT_EQ(pool.GetFirstBlock()->freeCount, 1);
    TextureRecordD3D11* again = pool.Allocate();
    EXPECT_EQ(again, records[17]) << "the freed first-block record is the next one that block hands out";
    EXPECT_EQ(again->view, nullptr) << "records come cleared";
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    // Record 17 is in use again, so all 255 of the first block are live and this request cannot be
    // met from it.
    TextureRecordD3D11* next = pool.Allocate();
    EXPECT_EQ(pool.GetBlockCount(), 2u) << "the 256th live record opens a second block";
    EXPECT_NE(next, again);
    pool.Free(records[3]);
    pool.Free(next);
    // Each record went back to the block it came from: records[3] to the first, next to the
    // second. The second block is now entirely free, yet it stays linked behind the first instead
    // of being released.
    EXPECT_EQ(pool.GetFirstBlock()->next->freeCount, 255);
}

TEST_F(D3D11TexturesTest, EqualSamplerKeysShareOneSamplerAndTheMipFlagMakesASecond)
{
    const TextureID a = Uploaded(), b = Uploaded(), c = Uploaded();
    // The three textures differ only in bias and mip flag. Since 1337 is stored as 0, a and b end
    // up with equal keys, while c differs from them by its mip flag.
    m_Device->SetTextureParams(a, kTexDim2D, 1, 1, 0, 1337.0f, true, 0);
    m_Device->SetTextureParams(b, kTexDim2D, 1, 1, 0, 0.0f, true, 0);
    m_Device->SetTextureParams(c, kTexDim2D, 1, 1, 0, 0.0f, false, 0);
    EXPECT_EQ(FindTextureRecordD3D11(a)->sampler.mipBias, 0.0f) << "a bias of 1337 is stored as 0";
    TexturesD3D11& textures = m_Device->GetTextures();
    // The second argument is the texture slot and the third the sampler slot. Samplers are looked
    // up when a texture is set, so the count goes to 1 for a, stays at 1 for b and reaches 2 for
    // c.
    ASSERT_TRUE(textures.SetTexture(kShaderFragment, 0, 0, a));
    ASSERT_TRUE(textures.SetTexture(kShaderFragment, 1, 1, b));
    EXPECT_EQ(textures.GetSamplerCount(), 1u);
    ASSERT_TRUE(textures.SetTexture(kShaderFragment, 2, 2, c));
    EXPECT_EQ(textures.GetSamplerCount(), 2u);
    EXPECT_EQ(LastPixelSampler().Filter, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT);
    EXPECT_EQ(LastPixelSampler().AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
    // A slot that holds the sampler already is not set again.
    const size_t samplers = Count("PSSetSamplers");
    // Sampler slot 0 still holds the sampler set for a, and b has the same key. Only the texture
    // slot is new, so no further PSSetSamplers call is expected.
    ASSERT_TRUE(textures.SetTexture(kShaderFragment, 3, 0, b));
    EXPECT_EQ(Count("PSSetSamplers"), samplers);
    EXPECT_FALSE(textures.SetTexture(kShaderFragment, 0, 0, 999999)) << "unknown texture";

    // A depth texture whose bias marks it samples through bilinear clamp, without comparison.
    FindTextureRecordD3D11(c)->sampler.flags |= kD3D11SamplerDepthCompare;
    FindTextureRecordD3D11(c)->sampler.mipBias = -1337.0f;
    // Sampler slot 5 has not been used yet, so this call must log a PSSetSamplers and
    // LastPixelSampler reads the new sampler, not an earlier one.
    ASSERT_TRUE(textures.SetTexture(kShaderFragment, 5, 5, c));
    EXPECT_EQ(LastPixelSampler().Filter, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT);
    EXPECT_EQ(LastPixelSampler().AddressV, D3D11_TEXTURE_ADDRESS_CLAMP);
}

TEST_F(D3D11TexturesTest, SamplerDescriptionsFollowTheFeatureLevel)
{
    // One row: the feature level to pretend, the key to look up, and the filter and comparison
    // function the sampler must then have.
    struct Case
    {
        int level;
        D3D11SamplerKey key;
        std::uint32_t filter, compare;
    };
    D3D11SamplerKey aniso;
    aniso.filter = 2;
    aniso.anisotropy = 8;
    D3D11SamplerKey depth;
    depth.filter = 2;
    depth.flags = kD3D11SamplerDepthCompare;
    // The same anisotropic key falls back to trilinear at level 0 and becomes anisotropic at level
    // 2. The depth key also asks for filter 2, but gets a comparison filter with point mips, and
    // LESS in place of LESS_EQUAL.
    const Case cases[] = {
        {0, aniso, D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_COMPARISON_LESS_EQUAL},
        {2, aniso, D3D11_FILTER_ANISOTROPIC, D3D11_COMPARISON_LESS_EQUAL},
        {5, depth, D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT, D3D11_COMPARISON_LESS}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        GetGraphicsCaps().d3d11FeatureLevel = c.level;
        // The registry is new for each row because it caches samplers by key. With a shared one,
        // the second row would get back the sampler made for the same key at level 0.
        TexturesD3D11 textures;
        ID3D11SamplerState* sampler = textures.GetSampler(c.key);
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(sampler->Desc().Filter, c.filter) << c.level;
        EXPECT_EQ(sampler->Desc().ComparisonFunc, c.compare) << c.level;
        // The key's anisotropy reaches the description even at level 0, where the filter does not
        // use it.
        EXPECT_EQ(sampler->Desc().MaxAnisotropy, c.key.anisotropy);
        EXPECT_EQ(textures.GetSampler(c.key), sampler);
    }
    TexturesD3D11 textures;
    EXPECT_EQ(textures.GetBlitSampler(1)->Desc().AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
    EXPECT_EQ(textures.GetBlitSampler(3)->Desc().AddressU, D3D11_TEXTURE_ADDRESS_WRAP);
    EXPECT_EQ(textures.GetBlitSampler(9), textures.GetBlitSampler(2)) << "other kinds are point repeat";
    // The failure is queued for the next creation, and the bias of 2 makes a key this registry has
    // not seen. The second lookup would succeed if it tried again, so its null shows that the null
    // result is kept under the key.
    SetD3D11NextResultForTests("CreateSamplerState", E_OUTOFMEMORY);
    D3D11SamplerKey failing;
    failing.mipBias = 2.0f;
    EXPECT_EQ(textures.GetSampler(failing), nullptr);
    EXPECT_EQ(textures.GetSampler(failing), nullptr) << "a failed creation is cached";
}

TEST_F(D3D11TexturesTest, TheDeviceSkipsEqualBindingsAndUnbindsBeforeAnUpload)
{
    const TextureID a = Uploaded();
    GfxTextureParam binding;
    binding.nameIndex = 3;
    binding.samplerUnit = 3;
    binding.textureID = a;
    // The device compares a binding with what it last set on that unit. The second, equal call
    // stops there, which leaves one PSSetShaderResources in the log.
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(Count("PSSetShaderResources"), 1u);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 3), a);
    // Without a sampler unit the binding reaches the registry every time.
    binding.samplerUnit = -1;
    // Both calls go through although nothing changed, so the count rises from 1 to 3.
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(Count("PSSetShaderResources"), 3u);

    // Re-uploading first unbinds pixel unit 3.
    GetD3D11Context()->ClearCalls();
    m_Device->UploadTexture2D(a, kTexDim2D, nullptr, 0, 4, 4, 0, 1, 0, 0, 0);
    ASSERT_EQ(Count("PSSetShaderResources"), 1u);
    // The arguments are first slot, number of views and view, so this is slot 3, one view, null.
    // Being the first entry in the log, it comes before anything else the upload records.
    EXPECT_EQ(GetD3D11Context()->GetCalls()[0].args, (std::vector<std::uint64_t>{3, 1, 0}));
    // The device's own note of the binding has to be cleared along with the slot. If it still
    // named this id, the next equal SetTextures would be skipped and the slot would stay empty.
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 3), -1);
    EXPECT_NE(m_Device->GetNativeTexturePointer(a), nullptr);
}

TEST_F(D3D11TexturesTest, ColourTargetZeroIsNotSampledWithoutRandomWriteAccess)
{
    auto* surface = static_cast<RenderColorSurfaceD3D11*>(m_Device->AllocRenderSurface(true));
    surface->width = surface->height = 16;
    // This id is not added to m_Ids, because UnregisterRenderTexture below removes its record.
    surface->textureID = GfxDevice::CreateTextureID();
    ASSERT_TRUE(CreateD3D11RenderTexture(*surface));
    TexturesD3D11& textures = m_Device->GetTextures();
    // Taken before the texture is registered, so the comparison after unregistering covers the
    // whole round trip.
    const int references = surface->texture->GetReferenceCount();
    textures.RegisterRenderTexture(surface->textureID, surface->texture, surface->shaderResourceView, nullptr,
                                   false);
    RenderSurfaceSetup setup;
    setup.color[0] = surface;
    m_Device->SetRenderTargets(setup);
    // The texture is bound as colour target 0 at this moment, so the registry refuses to sample it
    // and returns false.
    EXPECT_FALSE(textures.SetTexture(kShaderFragment, 0, 0, surface->textureID));
    // The field is filled with the surface's own shader view, which is enough to lift the refusal:
    // what counts is that the record has a view here, not which one. It goes back to null before
    // the record is removed.
    FindTextureRecordD3D11(surface->textureID)->unorderedAccessView = surface->shaderResourceView;
    EXPECT_TRUE(textures.SetTexture(kShaderFragment, 0, 0, surface->textureID));
    FindTextureRecordD3D11(surface->textureID)->unorderedAccessView = nullptr;
    textures.UnregisterRenderTexture(surface->textureID);
    EXPECT_EQ(FindTextureRecordD3D11(surface->textureID), nullptr);
    EXPECT_EQ(surface->texture->GetReferenceCount(), references) << "the surface's objects are not released";
    m_Device->SetStereoTarget(0);
    // The Direct3D objects are released first, while the surface that points to them still exists;
    // only then is the surface itself given back.
    ReleaseD3D11ColorSurface(*surface);
    m_Device->DeallocRenderSurface(surface);
}

TEST_F(D3D11TexturesTest, APluginTextureIsHeldUntilItIsDeleted)
{
    ID3D11Texture2D* texture = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    MakeSampledTexture(&texture, &view, 8);
    // A failed ASSERT_* inside the helper does not end this test, so the view is checked again
    // before it is used.
    ASSERT_NE(view, nullptr);
    const TextureID id = GfxDevice::CreateTextureID();
    // The native pointer handed in is the view, not the texture. The texture is found through the
    // view, which is why the next check expects the texture back.
    m_Device->RegisterNativeTexture(id, reinterpret_cast<intptr_t>(view), kTexDim2D);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(id), texture);
    // One reference belongs to this test and one to the record. DeleteTexture gives up only the
    // record's, and the texture's count likewise drops by one.
    EXPECT_EQ(view->GetReferenceCount(), 2);
    const int textureReferences = texture->GetReferenceCount();
    m_Device->DeleteTexture(id);
    EXPECT_EQ(view->GetReferenceCount(), 1) << "the plug-in's own reference is left";
    EXPECT_EQ(texture->GetReferenceCount(), textureReferences - 1);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(id), nullptr);
    view->Release();
    texture->Release();
}

namespace
{
// Ascending bytes from first on, wrapping after 255, so a misplaced row, level or face shows up as
// a wrong value. Bytes(80, 1) gives 1 to 80.
std::vector<std::uint8_t> Bytes(size_t count, std::uint8_t first)
{
    std::vector<std::uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

// Returns a copy of one subresource. Without a record or texture it returns an empty vector, so a
// comparison fails in the test instead of reading through null.
std::vector<std::uint8_t> Level(TextureID id, unsigned subresource)
{
    TextureRecordD3D11* record = FindTextureRecordD3D11(id);
    if (record == nullptr || record->texture == nullptr)
        return {};
    return *record->texture->Memory(subresource);
}
} // namespace

TEST_F(D3D11TexturesTest, UploadedLevelsLandInTheTextureThroughStagingTextures)
{
    // RGBA32 4 x 4 with two levels: the bytes arrive unchanged, level by level.
    const TextureID id = GfxDevice::CreateTextureID();
    m_Ids.push_back(id);
    // Level 0 takes 4 * 4 * 4 = 64 bytes and level 1 takes 2 * 2 * 4 = 16, packed one after the
    // other.
    const std::vector<std::uint8_t> data = Bytes(64 + 16, 1);
    ASSERT_EQ(FindTextureRecordD3D11(id), nullptr);
    m_Device->UploadTexture2D(id, kTexDim2D, data.data(), static_cast<int>(data.size()), 4, 4,
                              kTexFormatRGBA32, 2, 0, 0, 0);
    ASSERT_NE(FindTextureRecordD3D11(id), nullptr);
    EXPECT_EQ(Level(id, 0), std::vector<std::uint8_t>(data.begin(), data.begin() + 64));
    EXPECT_EQ(Level(id, 1), std::vector<std::uint8_t>(data.begin() + 64, data.end()));
    EXPECT_EQ(FindTextureRecordD3D11(id)->texture->GetDebugName(),
              "Texture2D-" + std::to_string(id) + "-4x4");
    // Each level size has its own staging texture, which stays in the registry after the upload;
    // the last argument is its number of levels.
    EXPECT_NE(m_Device->GetTextures().FindStagingTexture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 1), nullptr);
    EXPECT_NE(m_Device->GetTextures().FindStagingTexture(2, 2, DXGI_FORMAT_R8G8B8A8_UNORM, 1), nullptr);

    // A 2 x 2 DXT5 level goes through a 4 x 4 staging texture of two levels, its last one.
    const TextureID dxt = GfxDevice::CreateTextureID();
    m_Ids.push_back(dxt);
    const std::vector<std::uint8_t> block = Bytes(16, 100);
    GetD3D11Context()->ClearCalls();
    m_Device->UploadTexture2D(dxt, kTexDim2D, block.data(), 16, 2, 2, kTexFormatDXT5, 1, 0, 0, 0);
    // A DXT5 block covers 4 x 4 texels in 16 bytes, so the 2 x 2 image still brings one whole
    // block. A 4 x 4 staging texture halves to 2 x 2 at level 1, which is the level that matches
    // the upload.
    ID3D11Texture2D* staging = m_Device->GetTextures().FindStagingTexture(4, 4, DXGI_FORMAT_BC3_UNORM, 2);
    ASSERT_NE(staging, nullptr);
    size_t copies = 0;
    for (const D3D11Call& call : GetD3D11Context()->GetCalls())
    {
        if (call.name == "MapTexture")
        {
            EXPECT_EQ(call.args[1], 1u) << "the staging texture's last level is written";
        }
        if (call.name == "CopySubresourceRegion")
        {
            ++copies;
            // Arguments 5 and 6 of CopySubresourceRegion are the source resource and the source
            // subresource.
            EXPECT_EQ(call.args[5], reinterpret_cast<std::uintptr_t>(staging));
            EXPECT_EQ(call.args[6], 1u);
        }
    }
    // Without this count the loop would also pass if no copy had been logged at all.
    EXPECT_EQ(copies, 1u);
    EXPECT_EQ(Level(dxt, 0), block);

    // Uploading again to an id with a record reuses its texture, even at another size.
    ID3D11Texture2D* texture = FindTextureRecordD3D11(id)->texture;
    const std::vector<std::uint8_t> small = Bytes(16, 9);
    m_Device->UploadTexture2D(id, kTexDim2D, small.data(), 16, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(FindTextureRecordD3D11(id)->texture, texture);
    const std::vector<std::uint8_t> reused = Level(id, 0);
    ASSERT_EQ(reused.size(), 64u) << "the texture keeps its own size";
    // A row of the 4 x 4 level is 16 bytes long, while a row of the 2 x 2 image is 8. Only the
    // image's first row therefore lies at the start of the level.
    EXPECT_EQ(std::vector<std::uint8_t>(reused.begin(), reused.begin() + 8),
              std::vector<std::uint8_t>(small.begin(), small.begin() + 8));
}

TEST_F(D3D11TexturesTest, FormatsConvertOrAreRefusedByTheirUploadRow)
{
    // Format 9 at level 9.1 becomes grey RGBA8 with opaque alpha.
    GetGraphicsCaps().d3d11FeatureLevel = 0;
    const TextureID grey = GfxDevice::CreateTextureID();
    m_Ids.push_back(grey);
    const std::uint8_t values[4] = {0x34, 0x12, 0xcd, 0xab};
    m_Device->UploadTexture2D(grey, kTexDim2D, values, 4, 2, 1, 9, 1, 0, 0, 0);
    EXPECT_EQ(FindTextureRecordD3D11(grey)->texture->Desc().Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    // The texels are 16-bit little-endian values, 0x1234 and 0xabcd. The high byte of each, 0x12
    // and 0xab, is repeated in red, green and blue, and the low byte is dropped.
    EXPECT_EQ(Level(grey, 0), (std::vector<std::uint8_t>{0x12, 0x12, 0x12, 255, 0xab, 0xab, 0xab, 255}));
    GetGraphicsCaps().d3d11FeatureLevel = 5;
    EXPECT_EQ(GetUploadFormat(9)->linear, DXGI_FORMAT_R16_UNORM);
    EXPECT_EQ(GetUploadFormat(1)->linear, DXGI_FORMAT_A8_UNORM);
    EXPECT_EQ(GetUploadFormat(12)->sRGB, DXGI_FORMAT_BC3_UNORM_SRGB);

    // The GDI-compatible path keeps RGBA32 as B8G8R8A8, through a B8G8R8A8 staging texture.
    const TextureID gdi = GfxDevice::CreateTextureID();
    m_Ids.push_back(gdi);
    const std::uint8_t pixel[4] = {10, 20, 30, 40};
    m_Device->UploadTexture2D(gdi, kTexDim2D, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 1u << 2, 0, 0);
    const D3D11_TEXTURE2D_DESC& desc = FindTextureRecordD3D11(gdi)->texture->Desc();
    EXPECT_EQ(desc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(desc.MiscFlags, D3D11_RESOURCE_MISC_GDI_COMPATIBLE);
    EXPECT_EQ(desc.BindFlags, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    EXPECT_NE(m_Device->GetTextures().FindStagingTexture(1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, 1), nullptr);
    // Red and blue change places on the way: 10, 20, 30, 40 in RGBA order is stored as 30, 20, 10,
    // 40.
    EXPECT_EQ(Level(gdi, 0), (std::vector<std::uint8_t>{30, 20, 10, 40}));

    // 16-bit colour formats without a native upload convert to RGBA8: pure red in 565 and
    // half-transparent green in ARGB4444 and RGBA4444.
    {
        GetGraphicsCaps().d3d11FeatureLevel = 0;
        const struct
        {
            int format;
            std::uint16_t texel;
            std::vector<std::uint8_t> expected;
        } cases[] = {
            {kTexFormatRGB565, 0xF800, {255, 0, 0, 255}},
            {kTexFormatARGB4444, 0x80F0, {0, 255, 0, 136}},
            {kTexFormatRGBA4444, 0x0F08, {0, 255, 0, 136}},
        };
        for (const auto& c : cases)
        {
            const TextureID id = GfxDevice::CreateTextureID();
            m_Ids.push_back(id);
            std::uint8_t bytes[2];
            std::memcpy(bytes, &c.texel, 2);
            m_Device->UploadTexture2D(id, kTexDim2D, bytes, 2, 1, 1, c.format, 1, 0, 0, 0);
            ASSERT_NE(FindTextureRecordD3D11(id), nullptr) << c.format;
            ASSERT_NE(FindTextureRecordD3D11(id)->texture, nullptr) << c.format;
            EXPECT_EQ(Level(id, 0), c.expected) << c.format;
        }
        GetGraphicsCaps().d3d11FeatureLevel = 5;
    }

    // Format 40 has no row: logged, and nothing usable is made.
    testing::internal::CaptureStdout();
    // An unknown format still yields a row that can be read; its DXGI_FORMAT_UNKNOWN marks it as
    // unusable.
    const D3D11UploadFormat* row = GetUploadFormat(40);
    const TextureID bad = GfxDevice::CreateTextureID();
    m_Ids.push_back(bad);
    m_Device->UploadTexture2D(bad, kTexDim2D, pixel, 4, 1, 1, 40, 1, 0, 0, 0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(row->linear, DXGI_FORMAT_UNKNOWN);
    EXPECT_NE(log.find("Invalid argument passed to GetUploadFormat. Returning unknown\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("d3d11: failed to create 2D texture id=" + std::to_string(bad)), std::string::npos)
        << log;
    // A record can thus exist with a null texture, so code that finds a record must test its
    // texture as well.
    ASSERT_NE(FindTextureRecordD3D11(bad), nullptr) << "the record is registered all the same";
    EXPECT_EQ(FindTextureRecordD3D11(bad)->texture, nullptr);

    // Element sizes of DXGI formats.
    const std::pair<int, int> bits[] = {{0, 0},  {2, 128}, {28, 32}, {56, 16}, {65, 8}, {66, 1},
                                        {71, 4}, {77, 8},  {87, 32}, {98, 8},  {100, 0}};
    for (const auto& entry : bits)
        EXPECT_EQ(DXGIFormatBitsPerPixel(entry.first), entry.second) << entry.first;
}

TEST_F(D3D11TexturesTest, CubemapsAboveTheLimitDropLevelsOrAreRefused)
{
    GetGraphicsCaps().maxCubeMapSize = 2048;
    const TextureID refused = GfxDevice::CreateTextureID();
    testing::internal::CaptureStdout();
    // With a single level there is no smaller one to fall back on, so a 4096 cube is refused under
    // a limit of 2048. No record is made, and the id needs no clean-up.
    m_Device->UploadTextureCube(refused, nullptr, 0, 0, 4096, kTexFormatRGBA32, 1, 0, 0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        log.find(
            "Failed to create cubemap because it is too large for the GPU.\n\tMax cubemap size supported "
            "by hardware: 2048\n\tCubemap size: 4096\nPossible solutions include enabling mip mapping on "
            "the cubemap or reducing cubemap resolution."),
        std::string::npos)
        << log;
    EXPECT_EQ(FindTextureRecordD3D11(refused), nullptr);

    const TextureID big = GfxDevice::CreateTextureID();
    m_Ids.push_back(big);
    // A full chain for 4096 has 13 levels. Dropping the first leaves 2048 and 12 levels, which
    // fits the limit.
    m_Device->UploadTextureCube(big, nullptr, 0, 0, 4096, kTexFormatRGBA32, 13, 0, 0);
    ASSERT_NE(FindTextureRecordD3D11(big), nullptr);
    const D3D11_TEXTURE2D_DESC& desc = FindTextureRecordD3D11(big)->texture->Desc();
    EXPECT_EQ(desc.Width, 2048u);
    EXPECT_EQ(desc.MipLevels, 12u);
    EXPECT_EQ(desc.ArraySize, 6u);
    EXPECT_EQ(FindTextureRecordD3D11(big)->view->GetDesc().ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBE);

    // At a small scale: the first source level of every face is skipped.
    GetGraphicsCaps().maxCubeMapSize = 2;
    const TextureID cube = GfxDevice::CreateTextureID();
    m_Ids.push_back(cube);
    const int faceBytes = 4 * 4 * 4 + 2 * 2 * 4; // 4 x 4 and 2 x 2
    const std::vector<std::uint8_t> data = Bytes(6 * faceBytes, 0);
    m_Device->UploadTextureCube(cube, data.data(), static_cast<int>(data.size()), faceBytes, 4,
                                kTexFormatRGBA32, 2, 0, 0);
    EXPECT_EQ(FindTextureRecordD3D11(cube)->texture->Desc().Width, 2u);
    EXPECT_EQ(FindTextureRecordD3D11(cube)->texture->Desc().MipLevels, 1u);
    for (unsigned f = 0; f < 6; ++f)
    {
        // A face takes 64 + 16 = 80 bytes, and its 2 x 2 level starts 64 bytes in: face 2 is read
        // from 2 * 80 + 64 = 224.
        const auto start = data.begin() + f * faceBytes + 64;
        // The texture keeps one level per face, so the subresource index equals the face index.
        EXPECT_EQ(Level(cube, f), std::vector<std::uint8_t>(start, start + 16)) << "face " << f;
    }
}

TEST_F(D3D11TexturesTest, VolumesAndSubRectanglesUseUpdateSubresource)
{
    const TextureID volume = GfxDevice::CreateTextureID();
    m_Ids.push_back(volume);
    // Level 0 is 2 x 2 x 2 texels of 4 bytes, 32 in all, and level 1 is a single texel of 4 bytes.
    const std::vector<std::uint8_t> data = Bytes(2 * 2 * 2 * 4 + 4, 1);
    m_Device->UploadTexture3D(volume, data.data(), static_cast<int>(data.size()), 2, 2, 2, kTexFormatRGBA32,
                              2, 0);
    ASSERT_NE(FindTextureRecordD3D11(volume), nullptr);
    EXPECT_TRUE(FindTextureRecordD3D11(volume)->texture->IsVolume());
    EXPECT_EQ(FindTextureRecordD3D11(volume)->view->GetDesc().ViewDimension, D3D11_SRV_DIMENSION_TEXTURE3D);
    EXPECT_EQ(Level(volume, 0), std::vector<std::uint8_t>(data.begin(), data.begin() + 32));
    EXPECT_EQ(Level(volume, 1), std::vector<std::uint8_t>(data.begin() + 32, data.end()));
    EXPECT_EQ(GetD3D11Context()->CountCalls("UpdateSubresource"), 2u);

    // A 2 x 2 rectangle at (1, 1) of a 4 x 4 RGB24 texture, converted to RGBA8.
    const TextureID flat = GfxDevice::CreateTextureID();
    m_Ids.push_back(flat);
    const std::vector<std::uint8_t> zeros(4 * 4 * 3, 0);
    m_Device->UploadTexture2D(flat, kTexDim2D, zeros.data(), static_cast<int>(zeros.size()), 4, 4,
                              kTexFormatRGB24, 1, 0, 0, 0);
    const std::uint8_t rect[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    m_Device->UploadTextureSubData2D(flat, rect, 12, 0, 1, 1, 2, 2, kTexFormatRGB24, 0);
    const std::vector<std::uint8_t> level = Level(flat, 0);
    ASSERT_EQ(level.size(), 64u);
    // The stored level has rows of 4 * 4 = 16 bytes. Row 1 starts at 16 and column 1 adds 4, so
    // the two converted texels fill bytes 20 to 27; the next row follows at 36.
    EXPECT_EQ(std::vector<std::uint8_t>(level.begin() + 16 + 4, level.begin() + 16 + 12),
              (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
    EXPECT_EQ(std::vector<std::uint8_t>(level.begin() + 32 + 4, level.begin() + 32 + 12),
              (std::vector<std::uint8_t>{7, 8, 9, 255, 10, 11, 12, 255}));
    EXPECT_EQ(level[0], 0) << "outside the rectangle nothing changes";
    // Data shorter than the rectangle is not read.
    GetD3D11Context()->ClearCalls();
    // The rectangle needs 2 * 2 * 3 = 12 bytes. With 11 given, the upload is dropped as a whole,
    // not cut short.
    m_Device->UploadTextureSubData2D(flat, rect, 11, 0, 1, 1, 2, 2, kTexFormatRGB24, 0);
    EXPECT_EQ(GetD3D11Context()->CountCalls("UpdateSubresource"), 0u);
}

TEST_F(D3D11TexturesTest, SparseTilesComeFromAPoolThatDoublesWhenFull)
{
    const TextureID id = GfxDevice::CreateTextureID();
    m_Ids.push_back(id);
    const SparseTextureInfo info = m_Device->CreateSparseTexture(id, 4096, 4096, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(info.tileWidth, 128);
    EXPECT_EQ(info.tileHeight, 128);
    // The pointer is kept across the uploads below, so its fields show the pool's state after each
    // one. It is not used once the texture has been deleted.
    const SparseTilePoolD3D11* pool = m_Device->GetTextures().FindTilePool(id);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(pool->pool, nullptr);
    EXPECT_EQ(pool->pool->Desc().ByteWidth, 16u * 65536u);
    EXPECT_EQ(pool->standardMips, 1u);
    // One tile of 128 x 128 RGBA8 texels is exactly 65536 bytes, with a row pitch of 512.
    std::vector<std::uint8_t> tile(128 * 128 * 4, 1);
    GetD3D11Context()->ClearCalls();
    m_Device->UploadSparseTextureTile(id, 0, 0, 0, tile.data(), static_cast<int>(tile.size()), 128 * 4);
    ASSERT_EQ(pool->mapped.size(), 2u);
    EXPECT_EQ(pool->mapped[1].tile, 1u) << "tile 0 is the shared empty tile";
    // With the first upload this makes 15 tiles, indices 1 to 15. Together with the empty tile 0
    // they fill the capacity of 16 without growing it.
    for (int i = 1; i < 15; ++i)
        m_Device->UploadSparseTextureTile(id, i, 0, 0, tile.data(), static_cast<int>(tile.size()), 128 * 4);
    EXPECT_EQ(pool->capacity, 16u);
    GetD3D11Context()->ClearCalls();
    m_Device->UploadSparseTextureTile(id, 15, 0, 0, tile.data(), static_cast<int>(tile.size()), 128 * 4);
    EXPECT_EQ(pool->capacity, 32u);
    const std::vector<D3D11Call>& calls = GetD3D11Context()->GetCalls();
    ASSERT_GE(calls.size(), 3u);
    // The next tile gets index 16, which lies outside a pool of 16. The pool therefore has to
    // reach 32 tiles, or 2 MiB, before the mapping may refer to it, and the data is written only
    // after that.
    EXPECT_EQ(calls[0].name, "ResizeTilePool") << "the pool grows before the 16th tile is mapped";
    EXPECT_EQ(calls[0].args[1], 2u * 1024u * 1024u);
    EXPECT_EQ(calls[1].name, "UpdateTileMappings");
    EXPECT_EQ(calls[2].name, "UpdateTiles");
    EXPECT_EQ(pool->pool->memory.size(), 32u * 65536u);

    // An already mapped tile is only written; an unmapped tile frees its index for the next.
    GetD3D11Context()->ClearCalls();
    m_Device->UploadSparseTextureTile(id, 3, 0, 0, tile.data(), static_cast<int>(tile.size()), 128 * 4);
    EXPECT_EQ(GetD3D11Context()->CountCalls("UpdateTileMappings"), 0u);
    // Null data means unmap. The tile at column 3 was the fourth one uploaded, so index 4 becomes
    // free.
    m_Device->UploadSparseTextureTile(id, 3, 0, 0, nullptr, 0, 0);
    EXPECT_EQ(pool->freeTiles, std::vector<std::uint32_t>{4u});
    m_Device->UploadSparseTextureTile(id, 7, 7, 0, tile.data(), static_cast<int>(tile.size()), 128 * 4);
    // The new tile takes the freed index 4 instead of the next unused one, 17, so the pool does
    // not fill up while tiles come and go.
    EXPECT_EQ(pool->mapped.back().tile, 4u);
    EXPECT_TRUE(pool->freeTiles.empty());

    testing::internal::CaptureStdout();
    m_Device->UploadSparseTextureTile(999999, 0, 0, 0, tile.data(), static_cast<int>(tile.size()), 128 * 4);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Could not find texture for D3D11 sparse texture upload"), std::string::npos) << log;

    // Deleting the texture unmaps it and releases the pool.
    m_Device->DeleteTexture(id);
    EXPECT_EQ(m_Device->GetTextures().FindTilePool(id), nullptr);
}
