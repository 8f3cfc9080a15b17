/*
 * Fills the capability record of the Direct3D 12 device from three sources: fixed 11.0-level
 * limits, the adapter description, and feature queries on the native device. FillCapsD3D12 drives
 * the pass and reads the device, adapter and factory through the global getters, so these must
 * exist before it runs. Small pure helpers turn the feature level and memory size into reported
 * values, and a sample-count probe is handed to the shared format fill as a callback. The log
 * block in the middle prints values stored just before it, which fixes the order of those steps.
 */
#include "Runtime/GfxDevice/D3D/D3D12Caps.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cstdio>

using namespace d3d;

namespace
{
// Bit n of the result stands for n samples, probed for 2, 4 and 8. A format that supports 2 and 4
// but not 8 gives (1 << 2) | (1 << 4) = 20. One sample is not probed, so bit 1 stays clear.
std::uint32_t SampleCountMask12(ID3D12Device* device, DXGI_FORMAT format)
{
    std::uint32_t mask = 0;
    for (UINT samples = 2; samples <= 8; samples *= 2)
    {
        // Format and sample count are inputs, the last field is the answer. The call can succeed
        // and still report 0 quality levels, which means unsupported, so both tests are needed.
        D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS query = {format, samples, 0, 0};
        if (SUCCEEDED(device->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &query,
                                                  sizeof(query))) &&
            query.NumQualityLevels > 0)
            mask |= 1u << samples;
    }
    return mask;
}
} // namespace

int GetD3D12FeatureLevelIndexOf(D3D_FEATURE_LEVEL level)
{
    switch (level)
    {
    case D3D_FEATURE_LEVEL_11_1:
        return 6;
    case D3D_FEATURE_LEVEL_12_0:
        return 7;
    case D3D_FEATURE_LEVEL_12_1:
        return 8;
    default:
        return 5;
    }
}

std::string GetD3D12VersionString(D3D_FEATURE_LEVEL level)
{
    char text[64];
    // The level constant keeps its major digit in bits 12 to 15 and its minor digit in bits 8 to
    // 11: 0xb100 prints as "level 11.1".
    std::snprintf(text, sizeof(text), "Direct3D 12 [level %i.%i]",
                  static_cast<int>((static_cast<std::uint32_t>(level) >> 12) & 15u),
                  static_cast<int>((static_cast<std::uint32_t>(level) >> 8) & 15u));
    return text;
}

float GetD3D12VideoMemoryMB(std::uint64_t dedicatedBytes)
{
    // The shift drops the fraction, so 2147483648 bytes give 2048, and anything below one MB
    // becomes 0 and takes the fallback as well.
    const float megabytes = static_cast<float>(dedicatedBytes >> 20);
    return megabytes == 0.0f ? 1048576.0f : megabytes;
}

void FillCapsD3D12(GraphicsCaps& caps)
{
    ID3D12Device* device = GetD3D12Device();
    // Without a device the record is left exactly as the caller passed it.
    if (device == nullptr)
        return;
    DXGI_ADAPTER_DESC adapterDesc;
    if (IDXGIAdapter* adapter = GetD3D12Adapter())
        adapter->GetDesc(&adapterDesc);
    FillD3DAdapterStrings(caps, adapterDesc);
    const bool basicRenderDriver = adapterDesc.VendorId == 0x1414 && adapterDesc.DeviceId == 0x8C;

    const D3D_FEATURE_LEVEL level = GetD3D12FeatureLevel();
    const int index = GetD3D12FeatureLevelIndexOf(level);
    caps.d3d11FeatureLevel = 5; // programs are compiled for the 11.0 profiles
    caps.fixedVersionString = GetD3D12VersionString(level);
    caps.videoMemoryMB = GetD3D12VideoMemoryMB(adapterDesc.DedicatedVideoMemory);

    D3D12_FEATURE_DATA_ARCHITECTURE architecture;
    // The node index is an input of the query and must be set before the call. When the query
    // fails the structure is value-initialized, so the flag tests below do not read indeterminate
    // fields.
    architecture.NodeIndex = 0;
    if (FAILED(device->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE, &architecture, sizeof(architecture))))
        architecture = D3D12_FEATURE_DATA_ARCHITECTURE();

    printf_console("Direct3D:\n");
    printf_console("    Version:  %s\n", caps.fixedVersionString.c_str());
    printf_console("    Renderer: %s (ID=0x%x)\n", caps.rendererString.c_str(), adapterDesc.DeviceId);
    printf_console("    Vendor:   %s\n", caps.vendorString.c_str());
    printf_console("    VRAM:     %i MB\n", static_cast<int>(caps.videoMemoryMB));
    if (architecture.TileBasedRenderer)
        printf_console("    Tile Based Renderer\n");
    if (architecture.UMA)
        printf_console("    Unified Memory Architecture\n");
    if (architecture.CacheCoherentUMA)
        printf_console("    Cache Coherent UMA\n");

    // Every index from 5 (11.0) up has the limits of 11.0.
    (void)index;
    caps.shaderCaps = 50;
    caps.maxTextureSize = 16384;
    caps.maxRenderTextureSize = 16384;
    caps.maxCubeMapSize = 16384;
    caps.maxAnisoLevel = 16;
    caps.supportedRenderTargetCount = 8;

    caps.defaultStreamChannelMask = 1u << 2; // the colour channel only
    caps.usesOtherColorByteOrder = false;
    caps.maxTexImageUnits = 32;
    caps.maxTexUnits = 32;
    caps.maxTexCoords = 8;
    caps.hasHDRRendering = true;
    caps.hasAnisoFilter = true;
    caps.hasMipLevelBias = true;
    caps.supportsMultisampling = true;
    caps.hasDXTCompression = true;
    caps.hasS3TC = true;
    caps.hasBlendSrcColor = true;
    caps.hasSeparateAlphaBlend = true;
    caps.hasBlendSubtract = true;
    caps.hasBlendMinMax = true;
    caps.hasAutoMipMapGeneration = true;
    caps.hasTimerQuery = true;
    // Zeroed first, and the logic-op field is read only after the query succeeded, because &&
    // stops at a failure.
    D3D12_FEATURE_DATA_D3D12_OPTIONS options = {};
    caps.hasBlendLogicOps =
        SUCCEEDED(device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options))) &&
        options.OutputMergerLogicOp != 0;
    caps.supports3DTextures = true;
    caps.supportsRenderTextures = true;
    caps.hasRenderToTexture = true;
    caps.supportsRenderToCubemap = true;
    caps.supportsStencil = true;
    caps.hasStencil = true;
    caps.hasPackedDepthStencil = true;
    caps.SRGBFrameBufferSupport = true;
    caps.supportsComputeShaders = true;
    caps.supportsInstancing = true;
    caps.npotSupport = 2;
    caps.npotImageEffectSupport = 2;
    caps.clearsOnlyInViewport = !basicRenderDriver;
    caps.cubeMapsNeedMipmaps = false;
    caps.textures3DNeedMipmaps = false;
    caps.sparseTextureTier = 0;
    caps.supportsSparseTextures = false;
    caps.hasNativeQuads = false;
    caps.maxVSyncCount = 4;

    // Writes each entry of the array, so no earlier value survives: indices 0 to 21 become true,
    // the rest false.
    for (int format = 0; format < kGraphicsCapsTextureFormatCount; ++format)
        caps.supportsTextureFormat[format] = format <= 21;
    // Every threshold below 9 is met from index 5 on.
    FillD3DFormatCaps(caps, 5, [device](DXGI_FORMAT format) { return SampleCountMask12(device, format); });

    // This step can only turn the flag on; without a factory or stereo support it keeps the value
    // it had.
    if (IDXGIFactory4* factory = GetD3D12Factory())
        if (factory->IsWindowedStereoEnabled())
            caps.hasWindowedStereo = true;
}
