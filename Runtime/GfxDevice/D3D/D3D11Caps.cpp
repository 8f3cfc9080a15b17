/*
 * Fills the capability record from the native Direct3D 11 device. FillCapsD3D11 drives the work:
 * it reads the adapter description, reduces the feature level to an index from 0 to 5, looks up
 * limits in tables by that index and asks the device only for what the index does not settle, such
 * as logic operations, timer queries, tiled resources and sample counts. Adapter strings come
 * first because a later workaround test searches the renderer name. The helpers for strings,
 * memory and format flags take plain values or a callback and need no device themselves.
 */
#include "Runtime/GfxDevice/D3D/D3D11Caps.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cstdio>
#include <cstring>

using namespace d3d;

namespace
{
// One row of the vendor table. Several ids may share a name, as NVIDIA does, so the id has to be
// compared where the exact vendor number matters.
struct VendorName
{
    std::uint32_t id;
    const char* name;
};
const VendorName kVendors[] = {
    {0x0, "REFERENCE"},
    {0x3d3d, "3dLabs"},
    {0x102b, "Matrox"},
    {0x5333, "S3"},
    {0x1039, "SIS"},
    {0x18ca, "XGI"},
    {0x8086, "Intel"},
    {0x1002, "ATI"},
    {0x10de, "NVIDIA"},
    {0x1023, "Trident"},
    {0x104a, "Imagination Technologies"},
    {0x1106, "VIA/S3"},
    {0x121a, "3dfx"},
    {0x1ab8, "Parallels"},
    {0x1414, "Microsoft"},
    {0x15ad, "VMWare"},
    {0x4d4f4351, "Qualcomm"},
    {0x4144564e, "NVIDIA"},
};

// Per feature-level index 0 ... 5.
const int kShaderLevel[6] = {20, 20, 20, 40, 41, 50};
// FillCapsD3D11 uses these limits for render textures as well as plain textures.
const int kMaxTextureSize[6] = {2048, 2048, 4096, 8192, 8192, 16384};
const int kMaxCubeMapSize[6] = {512, 512, 4096, 8192, 8192, 16384};
const int kMaxAnisotropy[6] = {2, 16, 16, 16, 16, 16};
const int kRenderTargets[6] = {1, 1, 4, 8, 8, 8};

// The lowest feature-level index at which a render-texture format renders (9: never; formats
// 7 and 9, the default ones, keep what they had).
const int kRenderTextureThreshold[kGraphicsCapsRenderTextureFormatCount] = {
    0, 3, 2, 3, 9, 9, 9, -1, 3, -1, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 9};

// The two variants of one render-texture format. Where DXGI has no sRGB variant the linear format
// is repeated, so asking for sRGB still yields a usable format.
struct RenderTextureDXGI
{
    DXGI_FORMAT linear;
    DXGI_FORMAT sRGB;
};
// Indexed by render-texture format number, like kRenderTextureThreshold, so a row added or moved
// here needs the same change there.
const RenderTextureDXGI kRenderTextureFormats[kGraphicsCapsRenderTextureFormatCount] = {
    {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},    // ARGB32
    {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_R24G8_TYPELESS},         // depth
    {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT}, // ARGB half
    {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_R24G8_TYPELESS},         // shadow map
    {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B5G6R5_UNORM},             // RGB565
    {DXGI_FORMAT_B4G4R4A4_UNORM, DXGI_FORMAT_B4G4R4A4_UNORM},         // ARGB4444
    {DXGI_FORMAT_B5G5R5A1_UNORM, DXGI_FORMAT_B5G5R5A1_UNORM},         // ARGB1555
    {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},    // default
    {DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM},   // ARGB2101010
    {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT}, // default HDR
    {DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM}, // ARGB64
    {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT}, // ARGB float
    {DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_FLOAT},             // RG float
    {DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_FLOAT},             // RG half
    {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT},                   // R float
    {DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_FLOAT},                   // R half
    {DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_UNORM},                     // R8
    {DXGI_FORMAT_R32G32B32A32_SINT, DXGI_FORMAT_R32G32B32A32_SINT},   // ARGB int
    {DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32_SINT},               // RG int
    {DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R32_SINT},                     // R int
    {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB},    // BGRA32
    {DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN},                       // not rendered to
};

// Extracts one hexadecimal digit of the level value: for level 9.3 (0x9300), shift 12 gives 9 and
// shift 8 gives 3.
int LevelDigits(D3D_FEATURE_LEVEL level, int shift)
{
    return static_cast<int>((static_cast<std::uint32_t>(level) >> shift) & 0xfu);
}

// Bit (1 << samples) for each of 2, 4 and 8 samples the format has a quality level at.
std::uint32_t SampleCountMask(ID3D11Device* device, DXGI_FORMAT format)
{
    std::uint32_t mask = 0;
    // A format that supports 2 and 4 samples but not 8 yields 4 + 16 = 20. Single sampling is not
    // asked about and has no bit.
    for (UINT samples = 2; samples <= 8; samples *= 2)
    {
        UINT levels = 0;
        // The call can succeed and still report zero quality levels, which means the sample count
        // is unsupported, so both conditions are needed.
        if (SUCCEEDED(device->CheckMultisampleQualityLevels(format, samples, &levels)) && levels > 0)
            mask |= 1u << samples;
    }
    return mask;
}

// The description is cleared before the queries, so a failure leaves zeros. The record then gets
// an empty renderer name and vendor id 0, which the table calls "REFERENCE", and the memory later
// comes out at the 128 MB minimum.
void FillAdapter(GraphicsCaps& caps, ID3D11Device* device, DXGI_ADAPTER_DESC* adapterDesc)
{
    *adapterDesc = DXGI_ADAPTER_DESC();
    IDXGIDevice* dxgiDevice = nullptr;
    if (SUCCEEDED(device->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgiDevice))))
    {
        IDXGIAdapter* adapter = nullptr;
        if (SUCCEEDED(dxgiDevice->GetAdapter(&adapter)))
        {
            adapter->GetDesc(adapterDesc);
            // QueryInterface and GetAdapter each hand over a reference, and each is released only
            // on the path where it was obtained.
            adapter->Release();
        }
        dxgiDevice->Release();
    }
    FillD3DAdapterStrings(caps, *adapterDesc);
}
} // namespace

void FillD3DAdapterStrings(GraphicsCaps& caps, const DXGI_ADAPTER_DESC& desc)
{
    const DXGI_ADAPTER_DESC* adapterDesc = &desc;
    size_t length = 0;
    const size_t capacity = sizeof(adapterDesc->Description) / sizeof(adapterDesc->Description[0]);
    // The scan also stops at the array's end, so a description that fills the whole array without
    // a terminator is not read past.
    while (length < capacity && adapterDesc->Description[length] != 0)
        ++length;
    std::string renderer;
    // A failed conversion gives an empty name rather than a partly converted one.
    if (!ConvertUTF16ToUTF8(adapterDesc->Description, length, renderer))
        renderer.clear();
    if (renderer.size() > 1023)
        renderer.resize(1023);
    caps.rendererString = renderer;
    caps.vendorString = GetD3DVendorString(adapterDesc->VendorId);
    caps.vendorID = static_cast<int>(adapterDesc->VendorId);
    caps.rendererID = static_cast<int>(adapterDesc->DeviceId);
    caps.driverVersionString.clear();
    caps.extraString.clear();
}

std::string GetD3DVendorString(std::uint32_t vendorID)
{
    for (const VendorName& vendor : kVendors)
        if (vendor.id == vendorID)
            return vendor.name;
    // The longest result, with eight hexadecimal digits, takes 22 bytes with its terminator and
    // fits. Id 0x1234 gives "Unknown (ID=1234)".
    char text[32];
    std::snprintf(text, sizeof(text), "Unknown (ID=%x)", vendorID);
    return text;
}

// The result is always 0 to 5, which lets FillCapsD3D11 index the six-entry tables without a
// check. An unlisted level gets index 0 and with it the lowest limits.
int GetD3D11FeatureLevelIndexOf(D3D_FEATURE_LEVEL level)
{
    switch (level)
    {
    case D3D_FEATURE_LEVEL_9_1:
        return 0;
    case D3D_FEATURE_LEVEL_9_2:
        return 1;
    case D3D_FEATURE_LEVEL_9_3:
        return 2;
    case D3D_FEATURE_LEVEL_10_0:
        return 3;
    case D3D_FEATURE_LEVEL_10_1:
        return 4;
    case D3D_FEATURE_LEVEL_11_0:
        return 5;
    default:
        return 0;
    }
}

std::string GetD3D11VersionString(D3D_FEATURE_LEVEL level)
{
    char text[64];
    std::snprintf(text, sizeof(text), "Direct3D 11.0 [level %i.%i]", LevelDigits(level, 12),
                  LevelDigits(level, 8));
    return text;
}

int GetD3D11VideoMemoryMB(std::uint64_t dedicatedBytes, std::uint64_t sharedBytes)
{
    // Shared memory counts only when there is no dedicated memory at all. With 0 dedicated and 8
    // GB shared the result is 4096; with 64 MB dedicated it is 128, whatever is shared.
    const std::uint64_t bytes = dedicatedBytes != 0 ? dedicatedBytes : sharedBytes / 2;
    const std::uint64_t megabytes = bytes / 1048576u;
    // The upper clamp keeps the 64-bit amount within int before the cast.
    return megabytes < 128 ? 128 : static_cast<int>(megabytes > 0x7fffffff ? 0x7fffffff : megabytes);
}

// Uses the device only through `sampleMask`, which is called during this function and not kept.
void FillD3DFormatCaps(GraphicsCaps& caps, int levelIndex,
                       const std::function<std::uint32_t(DXGI_FORMAT)>& sampleMask)
{
    // Formats with threshold -1 are skipped and keep the value the caller's record already had. At
    // index 2, format 2 is supported (threshold 2) and format 1 is not (threshold 3); a threshold
    // of 9 lies above every index.
    for (int format = 0; format < kGraphicsCapsRenderTextureFormatCount; ++format)
        if (kRenderTextureThreshold[format] >= 0)
            caps.supportsRenderTextureFormat[format] = levelIndex >= kRenderTextureThreshold[format];
    // The depth and shadow flags copy entries 1 and 3, so they have to follow the loop that sets
    // them.
    caps.supportsNativeDepthTexture = caps.supportsRenderTextureFormat[1];
    caps.hasDepthTexture = caps.supportsRenderTextureFormat[1];
    caps.supportsNativeShadowMap = caps.supportsRenderTextureFormat[3];
    caps.hasNativeShadowMap = caps.supportsRenderTextureFormat[3];
    caps.hasShadows = caps.supportsRenderTextureFormat[3];

    // Masks are filled for every format, including those marked unsupported above, so a mask alone
    // does not say that a format can be rendered to.
    for (int format = 0; format < kGraphicsCapsRenderTextureFormatCount; ++format)
    {
        caps.colorSampleCountMask[0][format] = sampleMask(GetD3D11RenderTextureFormat(format, false));
        caps.colorSampleCountMask[1][format] = sampleMask(GetD3D11RenderTextureFormat(format, true));
    }
    // Depth format 0 has no DXGI format to ask about, so it gets every bit without a query.
    for (int format = 0; format < kGraphicsCapsDepthFormatCount; ++format)
        caps.depthSampleCountMask[format] =
            format == 0 ? 0xFFFFFFFFu : sampleMask(GetD3D11DepthFormat(format));
}

DXGI_FORMAT GetD3D11RenderTextureFormat(int format, bool sRGB)
{
    // Out-of-range numbers give the unknown format instead of reading outside the table.
    if (format < 0 || format >= kGraphicsCapsRenderTextureFormatCount)
        return DXGI_FORMAT_UNKNOWN;
    return sRGB ? kRenderTextureFormats[format].sRGB : kRenderTextureFormats[format].linear;
}

// Only 1 and 2 name a depth format; 0 and all other values give the unknown format.
DXGI_FORMAT GetD3D11DepthFormat(int depthFormat)
{
    switch (depthFormat)
    {
    case 1:
        return DXGI_FORMAT_D16_UNORM;
    case 2:
        return DXGI_FORMAT_D24_UNORM_S8_UINT;
    default:
        return DXGI_FORMAT_UNKNOWN;
    }
}

// Without a device the record is left exactly as it was. Otherwise the order matters: the adapter
// strings and the index are needed by the steps that follow.
void FillCapsD3D11(GraphicsCaps& caps)
{
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr)
        return;
    DXGI_ADAPTER_DESC adapterDesc;
    FillAdapter(caps, device, &adapterDesc);

    const D3D_FEATURE_LEVEL level = device->GetFeatureLevel();
    const int index = GetD3D11FeatureLevelIndexOf(level);
    // ParseD3DShaderBytecode reads this index to choose between the level-9 tags and those of 10.0
    // and up.
    caps.d3d11FeatureLevel = index;
    caps.fixedVersionString = GetD3D11VersionString(level);
    const int memoryMB =
        GetD3D11VideoMemoryMB(adapterDesc.DedicatedVideoMemory, adapterDesc.SharedSystemMemory);
    caps.videoMemoryMB = static_cast<float>(memoryMB);

    // The block prints from the record, so version, adapter strings and memory must be stored
    // before it.
    printf_console("Direct3D:\n");
    printf_console("    Version:  %s\n", caps.fixedVersionString.c_str());
    printf_console("    Renderer: %s (ID=0x%x)\n", caps.rendererString.c_str(), adapterDesc.DeviceId);
    printf_console("    Vendor:   %s\n", caps.vendorString.c_str());
    printf_console("    VRAM:     %i MB\n", static_cast<int>(caps.videoMemoryMB));

    caps.shaderCaps = kShaderLevel[index];
    caps.maxTextureSize = kMaxTextureSize[index];
    caps.maxRenderTextureSize = kMaxTextureSize[index];
    caps.maxCubeMapSize = kMaxCubeMapSize[index];
    caps.maxAnisoLevel = kMaxAnisotropy[index];
    caps.supportedRenderTargetCount = kRenderTargets[index];

    // Index 3 is level 10.0; several capabilities below switch on this one boundary.
    const bool level10 = index >= 3;
    caps.hasHDRRendering = level10;
    caps.maxVSyncCount = 4;
    caps.presentNeedsFinalBlit = true;
    caps.usesOtherColorByteOrder = false;
    // 142 is 2 + 4 + 8 + 128, that is bits 1, 2, 3 and 7.
    caps.defaultStreamChannelMask = 142; // normal, colour, first texture coordinates, tangent
    caps.maxTexImageUnits = level10 ? 32 : 16;
    caps.maxTexUnits = caps.maxTexImageUnits;
    caps.maxTexCoords = 8;
    caps.hasAnisoFilter = true;
    caps.hasMipLevelBias = true;
    caps.hasDXTCompression = true;
    caps.hasS3TC = true;
    caps.hasBlendSrcColor = true;
    caps.hasSeparateAlphaBlend = index > 0;
    caps.hasBlendSubtract = true;
    caps.hasBlendMinMax = true;
    caps.hasBlendLogicOps = false;
    // The flag was set to false above, so it stays false when there is no device 1 or the query
    // fails; `options` is read only after success.
    if (ID3D11Device1* device1 = GetD3D11Device1())
    {
        D3D11_FEATURE_DATA_D3D11_OPTIONS options;
        if (SUCCEEDED(device1->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &options, sizeof(options))))
            caps.hasBlendLogicOps = options.OutputMergerLogicOp != 0;
    }
    caps.hasAutoMipMapGeneration = true;
    caps.supportsMultisampling = true;
    caps.supports3DTextures = true;
    caps.npotSupport = level10 ? 2 : 1;
    caps.npotImageEffectSupport = caps.npotSupport;
    caps.supportsRenderToCubemap = true;
    caps.supportsStencil = true;
    caps.hasStencil = true;
    caps.hasPackedDepthStencil = true;
    caps.SRGBFrameBufferSupport = level10;
    caps.supportsComputeShaders = index >= 5;
    caps.supportsInstancing = index >= 2;
    caps.supportsRenderTextures = true;
    caps.hasRenderToTexture = true;
    // Systems before version code 630 lack cube maps without mipmaps below level 10.0; this
    // platform reports version code 0.
    caps.cubeMapsNeedMipmaps = !level10;
    caps.textures3DNeedMipmaps = !level10;
    // Needs the renderer string from FillAdapter. The flag makes the bytecode parser strip
    // partial-precision flags, which it does only for level-9 bytecode, hence the restriction to
    // levels below 10.0.
    caps.d3d11Adreno3Workaround = !level10 && caps.rendererString.find("Adreno 3") != std::string::npos;
    IDXGIFactory2* factory2 = GetDXGIFactory2();
    // Factory 2 may be absent, and stereo then counts as unsupported.
    caps.hasWindowedStereo = factory2 != nullptr && factory2->IsWindowedStereoEnabled();

    caps.hasTimerQuery = false;
    D3D11_QUERY_DESC queryDesc;
    queryDesc.Query = D3D11_QUERY_TIMESTAMP_DISJOINT;
    ID3D11Query* disjoint = nullptr;
    ID3D11Query* timestamp = nullptr;
    // Timestamps are only meaningful together with a disjoint query, which supplies their
    // frequency, so both kinds must be creatable. The objects are mere probes and are released at
    // once.
    if (SUCCEEDED(device->CreateQuery(&queryDesc, &disjoint)))
    {
        queryDesc.Query = D3D11_QUERY_TIMESTAMP;
        caps.hasTimerQuery = SUCCEEDED(device->CreateQuery(&queryDesc, &timestamp));
    }
    SafeRelease(&disjoint);
    SafeRelease(&timestamp);

    caps.sparseTextureTier = 0;
    D3D11_FEATURE_DATA_D3D11_OPTIONS1 options1;
    // Tiers above 2 are reported as 2, so a device of tier 3 is stored as 2. On failure the tier
    // remains 0 and sparse textures are off.
    if (SUCCEEDED(device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS1, &options1, sizeof(options1))))
        caps.sparseTextureTier = options1.TiledResourcesTier == 0   ? 0
                                 : options1.TiledResourcesTier == 1 ? 1
                                                                    : 2;
    caps.supportsSparseTextures = caps.sparseTextureTier > 0;

    // Texture formats 0 to 21; below level 9.3 the formats the level-9.1/9.2 hardware lacks
    // are not; format 9 always is.
    for (int format = 0; format < kGraphicsCapsTextureFormatCount; ++format)
    {
        bool supported = format <= 21;
        // At index 1, format 16 is turned off while format 21 stays on; from index 2 on, all of 0
        // to 21 are supported.
        if (index < 2 && (format == 6 || format == 7 || (format >= 15 && format <= 20)))
            supported = false;
        caps.supportsTextureFormat[format] = supported || format == 9;
    }
    // The callback binds the device to SampleCountMask, so the multisampling masks come from real
    // queries while the format flags follow from the index.
    FillD3DFormatCaps(caps, index, [device](DXGI_FORMAT format) { return SampleCountMask(device, format); });
}
