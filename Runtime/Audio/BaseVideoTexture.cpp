#include "Runtime/Audio/BaseVideoTexture.h"

#include "Runtime/Audio/AudioModule.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Objects/Modules/ModuleManager.h"

#include <algorithm>
#include <climits>

namespace
{
std::vector<BaseVideoTexture*>& VideoTextures()
{
    static std::vector<BaseVideoTexture*> textures;
    return textures;
}

void RemoveVideoTexture(BaseVideoTexture* texture)
{
    std::vector<BaseVideoTexture*>& textures = VideoTextures();
    std::vector<BaseVideoTexture*>::iterator found = std::find(textures.begin(), textures.end(), texture);
    if (found != textures.end())
        textures.erase(found);
}

bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

const int32_t kNPOTWarningMode = kLogModeWarning | kLogModeNoScriptStack; // 0x40200

} // namespace

BaseVideoTexture::BaseVideoTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode)
{
    VideoTextures().push_back(this);
}

BaseVideoTexture::~BaseVideoTexture()
{
    ReleaseVideoMemory();
    // A texture destroyed without its main-thread clean-up must not stay listed.
    RemoveVideoTexture(this);
}

const std::vector<BaseVideoTexture*>& BaseVideoTexture::GetVideoTextures()
{
    return VideoTextures();
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    if ((!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) && !IsNPOTTextureAllowed(false))
        DebugStringToFile("Warning! Video texture requires non-power-of-two-textures support in hardware.", 0,
                          __FILE__, __LINE__, kNPOTWarningMode);

    // The old buffer goes first: its allocation starts one row (of the old width) in front.
    ReleaseVideoMemory();
    m_VideoWidth = width;
    m_VideoHeight = height;

    if (m_KeepBuffer)
    {
        if (height == INT_MAX)
        {
            DebugStringToFile("integer overflow in addition", 0, __FILE__, __LINE__, kLogModeError);
            return;
        }
        // The byte count (one spare row included) must be a valid 32-bit size; negative
        // sides cannot be represented either.
        const int64_t bytes = static_cast<int64_t>(height + 1) * static_cast<int64_t>(width) * 4;
        if (width < 0 || height < 0 || bytes > static_cast<int64_t>(UINT32_MAX))
        {
            DebugStringToFile("integer overflow in multiplication", 0, __FILE__, __LINE__, kLogModeError);
            return;
        }
        uint32_t* allocation = static_cast<uint32_t*>(
            malloc_internal(static_cast<size_t>(std::max<int64_t>(bytes, 4)), 16, GetMemoryLabel(),
                            kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (allocation == nullptr)
        {
            DebugStringToFile("Could not allocate memory for the video texture's image buffer.", 0, __FILE__,
                              __LINE__, kLogModeError);
            return;
        }
        // Alpha 255 (byte 0), colour 0, in every pixel including the spare row.
        const size_t pixels = static_cast<size_t>(height + 1) * static_cast<size_t>(width);
        uint8_t* bytesOut = reinterpret_cast<uint8_t*>(allocation);
        for (size_t i = 0; i < pixels; ++i)
        {
            bytesOut[4 * i] = 255;
            bytesOut[4 * i + 1] = 0;
            bytesOut[4 * i + 2] = 0;
            bytesOut[4 * i + 3] = 0;
        }
        m_ImageBuffer = allocation + width;
        CreateGfxTextureAndUploadData();
        m_DidUpdateThisFrame = true;
    }

    // Bilinear, clamped, anisotropy 1, no mips. The player renders in gamma space, where no
    // texture is decoded as sRGB.
    if (IsGfxDevice())
        GetGfxDevice().SetTextureParams(m_TexID, kTexDim2D, 1, 1, 1, 0.0f, false, 0);
}

void BaseVideoTexture::CreateGfxTextureAndUploadData()
{
    if (!IsGfxDevice() || m_ImageBuffer == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.DeleteTexture(m_TexID);
    const int bytes = m_VideoWidth * m_VideoHeight * 4;
    device.UploadTexture2D(m_TexID, kTexDim2D, reinterpret_cast<const uint8_t*>(m_ImageBuffer), bytes,
                           m_VideoWidth, m_VideoHeight, GetBufferTextureFormat(), 1, 0, m_UsageMode, 0);
    Texture::RegisterTextureID(m_TexID, this);
}

void BaseVideoTexture::CopyYUVFrame(const YUVFrame& frame)
{
    if (m_ImageBuffer == nullptr || frame.y == nullptr || frame.u == nullptr || frame.v == nullptr)
        return;
    // Whole 2 x 2 blocks down the frame (an odd last row reaches the spare row, image row -1);
    // never more rows than the image and its spare row hold, nor more columns than a row.
    const int rows = std::min((frame.height + 1) & ~1, m_VideoHeight + 1);
    const int columns = std::min(frame.width, m_VideoWidth);
    for (int row = 0; row < rows; ++row)
    {
        const uint8_t* yRow = frame.y + size_t(frame.offsetY + row) * size_t(frame.yStride) + frame.offsetX;
        const size_t chromaRow = size_t(frame.offsetY / 2 + row / 2) * size_t(frame.uvStride);
        const uint8_t* uRow = frame.u + chromaRow + frame.offsetX / 2;
        const uint8_t* vRow = frame.v + chromaRow + frame.offsetX / 2;
        uint8_t* out =
            reinterpret_cast<uint8_t*>(m_ImageBuffer + ptrdiff_t(m_VideoHeight - 1 - row) * m_VideoWidth);
        for (int column = 0; column < columns; ++column)
        {
            const int luma = (298 * yRow[column] - 4768) >> 8;
            const int u = uRow[(column / 2) * frame.uvStep];
            const int v = vRow[(column / 2) * frame.uvStep];
            const int redV = (409 * v - 52224) >> 8;
            const int greenV = (208 * v - 26496) >> 8;
            const int greenU = (100 * u - 12672) >> 8;
            const int blueU = (516 * u - 65920) >> 8;
            out[4 * column + 1] = uint8_t(std::clamp(luma + redV, 0, 255));
            out[4 * column + 2] = uint8_t(std::clamp(luma - greenU - greenV, 0, 255));
            out[4 * column + 3] = uint8_t(std::clamp(luma + blueU, 0, 255));
        }
    }
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    if (m_ImageBuffer == nullptr)
        return;
    // The allocation starts one row before the image.
    free_alloc_internal(m_ImageBuffer - m_VideoWidth, GetMemoryLabel());
    m_ImageBuffer = nullptr;
}

bool BaseVideoTexture::UploadTextureData()
{
    if (m_ImageBuffer != nullptr)
    {
        if (IsGfxDevice())
            GetGfxDevice().UploadTexture2D(m_TexID, kTexDim2D,
                                           reinterpret_cast<const uint8_t*>(m_ImageBuffer),
                                           m_VideoWidth * m_VideoHeight * 4, m_VideoWidth, m_VideoHeight,
                                           GetBufferTextureFormat(), 1, 0, m_UsageMode, 0);
        m_DidUpdateThisFrame = true;
        return true;
    }
    m_DidUpdateThisFrame = !m_KeepBuffer;
    return m_DidUpdateThisFrame;
}

void BaseVideoTexture::UnloadFromGfxDevice(bool)
{
    if (IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
}

void BaseVideoTexture::UploadToGfxDevice()
{
    CreateGfxTextureAndUploadData();
}

void BaseVideoTexture::MainThreadCleanup()
{
    if (IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
    RemoveVideoTexture(this);
    Texture::MainThreadCleanup();
}

int64_t BaseVideoTexture::GetRuntimeMemorySize() const
{
    return static_cast<int64_t>(m_VideoWidth) * m_VideoHeight * 4;
}

void UpdateVideoTextures()
{
    // By index: an update may create or destroy video textures.
    std::vector<BaseVideoTexture*>& textures = VideoTextures();
    for (size_t i = 0; i < textures.size(); ++i)
    {
        BaseVideoTexture* texture = textures[i];
        texture->SetDidUpdateThisFrame(false);
        if (texture->IsPlaying())
            texture->Update();
    }
}

void PauseVideoTextures()
{
    std::vector<BaseVideoTexture*>& textures = VideoTextures();
    for (size_t i = 0; i < textures.size(); ++i)
        textures[i]->Pause();
}

extern "C" void RegisterModule_Audio()
{
    RegisterAudioManagerModule(ModuleManager::Get());
}
