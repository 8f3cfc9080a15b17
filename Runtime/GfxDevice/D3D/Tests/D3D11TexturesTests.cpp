#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D11SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D11Textures.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/WindowsPlayer/CommandLine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace d3d;

namespace
{
class D3D11TexturesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* arguments[] = {"zelva_runner"};
        SetupArgv(1, arguments);
        TextureIdMap::Initialize();
        m_Device.reset(static_cast<GfxDeviceD3D11*>(CreateGfxDeviceD3D11()));
        ASSERT_NE(m_Device, nullptr);
        GetD3D11Context()->SetCallRecording(true);
    }
    void TearDown() override
    {
        for (TextureID id : m_Ids)
            m_Device->DeleteTexture(id);
        m_Device.reset();
        TextureIdMap::Uninitialize();
        ClearD3D11NextResultsForTests();
        GetGraphicsCaps() = GraphicsCaps();
    }
    // An uploaded 2D texture registered under a new id; its record owns texture and view.
    TextureID Uploaded()
    {
        D3D11_TEXTURE2D_DESC desc;
        desc.Width = desc.Height = 4;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        ID3D11Texture2D* texture = nullptr;
        ID3D11ShaderResourceView* view = nullptr;
        EXPECT_EQ(GetD3D11Device()->CreateTexture2D(&desc, nullptr, &texture), S_OK);
        EXPECT_EQ(GetD3D11Device()->CreateShaderResourceView(texture, nullptr, &view), S_OK);
        const TextureID id = GfxDevice::CreateTextureID();
        m_Device->GetTextures().RegisterUploadedTexture(id, texture, view);
        m_Ids.push_back(id);
        return id;
    }
    size_t Count(const char* name) { return GetD3D11Context()->CountCalls(name); }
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
    EXPECT_EQ(sizeof(TextureRecordPool::Block), 255u * 40u + 16u);
    TextureRecordPool pool;
    std::vector<TextureRecordD3D11*> records;
    for (int i = 0; i < 255; ++i)
        records.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    EXPECT_EQ(pool.GetFirstBlock()->freeCount, 0);
    pool.Free(records[17]);
    EXPECT_EQ(pool.GetFirstBlock()->freeCount, 1);
    TextureRecordD3D11* again = pool.Allocate();
    EXPECT_EQ(again, records[17]) << "the freed first-block record is the next one that block hands out";
    EXPECT_EQ(again->view, nullptr) << "records come cleared";
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    TextureRecordD3D11* next = pool.Allocate();
    EXPECT_EQ(pool.GetBlockCount(), 2u) << "the 256th live record opens a second block";
    EXPECT_NE(next, again);
    pool.Free(records[3]);
    pool.Free(next);
    EXPECT_EQ(pool.GetFirstBlock()->next->freeCount, 255);
}

TEST_F(D3D11TexturesTest, EqualSamplerKeysShareOneSamplerAndTheMipFlagMakesASecond)
{
    const TextureID a = Uploaded(), b = Uploaded(), c = Uploaded();
    m_Device->SetTextureParams(a, kTexDim2D, 1, 1, 0, 1337.0f, true, 0);
    m_Device->SetTextureParams(b, kTexDim2D, 1, 1, 0, 0.0f, true, 0);
    m_Device->SetTextureParams(c, kTexDim2D, 1, 1, 0, 0.0f, false, 0);
    EXPECT_EQ(FindTextureRecordD3D11(a)->sampler.mipBias, 0.0f) << "a bias of 1337 is stored as 0";
    TexturesD3D11& textures = m_Device->GetTextures();
    ASSERT_TRUE(textures.SetTexture(kShaderFragment, 0, 0, a));
    ASSERT_TRUE(textures.SetTexture(kShaderFragment, 1, 1, b));
    EXPECT_EQ(textures.GetSamplerCount(), 1u);
    ASSERT_TRUE(textures.SetTexture(kShaderFragment, 2, 2, c));
    EXPECT_EQ(textures.GetSamplerCount(), 2u);
    EXPECT_EQ(LastPixelSampler().Filter, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT);
    EXPECT_EQ(LastPixelSampler().AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
    // A slot that holds the sampler already is not set again.
    const size_t samplers = Count("PSSetSamplers");
    ASSERT_TRUE(textures.SetTexture(kShaderFragment, 3, 0, b));
    EXPECT_EQ(Count("PSSetSamplers"), samplers);
    EXPECT_FALSE(textures.SetTexture(kShaderFragment, 0, 0, 999999)) << "unknown texture";

    // A depth texture whose bias marks it samples through bilinear clamp, without comparison.
    FindTextureRecordD3D11(c)->sampler.flags |= kD3D11SamplerDepthCompare;
    FindTextureRecordD3D11(c)->sampler.mipBias = -1337.0f;
    ASSERT_TRUE(textures.SetTexture(kShaderFragment, 5, 5, c));
    EXPECT_EQ(LastPixelSampler().Filter, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT);
    EXPECT_EQ(LastPixelSampler().AddressV, D3D11_TEXTURE_ADDRESS_CLAMP);
}

TEST_F(D3D11TexturesTest, SamplerDescriptionsFollowTheFeatureLevel)
{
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
    const Case cases[] = {
        {0, aniso, D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_COMPARISON_LESS_EQUAL},
        {2, aniso, D3D11_FILTER_ANISOTROPIC, D3D11_COMPARISON_LESS_EQUAL},
        {5, depth, D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT, D3D11_COMPARISON_LESS}};
    for (const Case& c : cases)
    {
        GetGraphicsCaps().d3d11FeatureLevel = c.level;
        TexturesD3D11 textures;
        ID3D11SamplerState* sampler = textures.GetSampler(c.key);
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(sampler->Desc().Filter, c.filter) << c.level;
        EXPECT_EQ(sampler->Desc().ComparisonFunc, c.compare) << c.level;
        EXPECT_EQ(sampler->Desc().MaxAnisotropy, c.key.anisotropy);
        EXPECT_EQ(textures.GetSampler(c.key), sampler);
    }
    TexturesD3D11 textures;
    EXPECT_EQ(textures.GetBlitSampler(1)->Desc().AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
    EXPECT_EQ(textures.GetBlitSampler(3)->Desc().AddressU, D3D11_TEXTURE_ADDRESS_WRAP);
    EXPECT_EQ(textures.GetBlitSampler(9), textures.GetBlitSampler(2)) << "other kinds are point repeat";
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
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(Count("PSSetShaderResources"), 1u);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 3), a);
    // Without a sampler unit the binding reaches the registry every time.
    binding.samplerUnit = -1;
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(Count("PSSetShaderResources"), 3u);

    // Re-uploading first unbinds pixel unit 3.
    GetD3D11Context()->ClearCalls();
    m_Device->UploadTexture2D(a, kTexDim2D, nullptr, 0, 4, 4, 0, 1, 0, 0, 0);
    ASSERT_EQ(Count("PSSetShaderResources"), 1u);
    EXPECT_EQ(GetD3D11Context()->GetCalls()[0].args, (std::vector<std::uint64_t>{3, 1, 0}));
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 3), -1);
    EXPECT_NE(m_Device->GetNativeTexturePointer(a), nullptr);
}

TEST_F(D3D11TexturesTest, ColourTargetZeroIsNotSampledWithoutRandomWriteAccess)
{
    auto* surface = static_cast<RenderColorSurfaceD3D11*>(m_Device->AllocRenderSurface(true));
    surface->width = surface->height = 16;
    surface->textureID = GfxDevice::CreateTextureID();
    ASSERT_TRUE(CreateD3D11RenderTexture(*surface));
    TexturesD3D11& textures = m_Device->GetTextures();
    const int references = surface->texture->GetReferenceCount();
    textures.RegisterRenderTexture(surface->textureID, surface->texture, surface->shaderResourceView, nullptr,
                                   false);
    RenderSurfaceSetup setup;
    setup.color[0] = surface;
    m_Device->SetRenderTargets(setup);
    EXPECT_FALSE(textures.SetTexture(kShaderFragment, 0, 0, surface->textureID));
    FindTextureRecordD3D11(surface->textureID)->unorderedAccessView = surface->shaderResourceView;
    EXPECT_TRUE(textures.SetTexture(kShaderFragment, 0, 0, surface->textureID));
    FindTextureRecordD3D11(surface->textureID)->unorderedAccessView = nullptr;
    textures.UnregisterRenderTexture(surface->textureID);
    EXPECT_EQ(FindTextureRecordD3D11(surface->textureID), nullptr);
    EXPECT_EQ(surface->texture->GetReferenceCount(), references) << "the surface's objects are not released";
    m_Device->SetStereoTarget(0);
    ReleaseD3D11ColorSurface(*surface);
    m_Device->DeallocRenderSurface(surface);
}

TEST_F(D3D11TexturesTest, APluginTextureIsHeldUntilItIsDeleted)
{
    D3D11_TEXTURE2D_DESC desc;
    desc.Width = desc.Height = 8;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    ID3D11Texture2D* texture = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    ASSERT_EQ(GetD3D11Device()->CreateTexture2D(&desc, nullptr, &texture), S_OK);
    ASSERT_EQ(GetD3D11Device()->CreateShaderResourceView(texture, nullptr, &view), S_OK);
    const TextureID id = GfxDevice::CreateTextureID();
    m_Device->RegisterNativeTexture(id, reinterpret_cast<intptr_t>(view), kTexDim2D);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(id), texture);
    EXPECT_EQ(view->GetReferenceCount(), 2);
    const int textureReferences = texture->GetReferenceCount();
    m_Device->DeleteTexture(id);
    EXPECT_EQ(view->GetReferenceCount(), 1) << "the plug-in's own reference is left";
    EXPECT_EQ(texture->GetReferenceCount(), textureReferences - 1);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(id), nullptr);
    view->Release();
    texture->Release();
}
