/*
 * Builds the shared capability record with its starting defaults, and derives the render-path
 * flags from whatever a back end has filled in since.
 */
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

GraphicsCaps::GraphicsCaps()
{
    for (int i = 0; i < kGraphicsCapsTextureFormatCount; ++i)
        supportsTextureFormat[i] = i <= 21;
    for (int i = 0; i < kGraphicsCapsRenderTextureFormatCount; ++i)
    {
        supportsRenderTextureFormat[i] = i == 7 || i == 9;
        // All bits set allows every sample count until a back end narrows the mask.
        colorSampleCountMask[0][i] = 0xFFFFFFFFu;
        colorSampleCountMask[1][i] = 0xFFFFFFFFu;
    }
    for (uint32_t& mask : depthSampleCountMask)
        mask = 0xFFFFFFFFu;
}

void GraphicsCaps::SharedCapsPostInitialize(int physicalMemoryMB)
{
    // 449 MB switches both render paths off, while 0 or less counts as unknown and passes.
    const bool enoughMemory = physicalMemoryMB <= 0 || physicalMemoryMB >= 450;
    hasPrePassRenderLoop = shaderCaps >= 30 && supportsRenderTextures && supportsRenderTextureFormat[1] &&
                           hasRenderTargetStencil && hasStencil && enoughMemory;
    hasDeferredRenderLoop = hasPrePassRenderLoop && supportedRenderTargetCount >= 4;
}

void GraphicsCaps::ReleaseStrings()
{
    // Swapping with a temporary hands over the buffer to be freed; clear() could keep the
    // capacity.
    for (std::string* text :
         {&rendererString, &vendorString, &fixedVersionString, &driverVersionString, &extraString})
        std::string().swap(*text);
}

GraphicsCaps& GetGraphicsCaps()
{
    // Kept for the whole process: code running at exit may still read it.
    static GraphicsCaps* caps = new GraphicsCaps();
    return *caps;
}
