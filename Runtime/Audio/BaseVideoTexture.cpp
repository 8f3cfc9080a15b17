#include "Runtime/Audio/BaseVideoTexture.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/HeldDraws.h"

#include <algorithm>
#include <climits>
#include <cstddef>

namespace
{
std::vector<BaseVideoTexture*>& VideoTextures()
{
    static std::vector<BaseVideoTexture*> textures;
    return textures;
}

bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

const int32_t kNPOTWarningMode = kLogModeWarning | kLogModeNoScriptStack; // 0x40200

} // namespace

// The main thread walks the list every frame without a lock: a texture a loading thread
// produces waits for its AwakeFromLoad, on the main thread, to be listed.
BaseVideoTexture::BaseVideoTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode)
{
    if (mode != kCreateObjectFromNonMainThread)
        ListAsVideoTexture();
}

BaseVideoTexture::~BaseVideoTexture()
{
    ReleaseVideoMemory();
    // A texture destroyed without its main-thread clean-up must not stay listed; one that was
    // never listed (a load that failed before its awakening) leaves the list alone.
    UnlistAsVideoTexture();
}

void BaseVideoTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeFromLoad(mode);
    ListAsVideoTexture();
}

void BaseVideoTexture::ListAsVideoTexture()
{
    if (m_Listed)
        return;
    VideoTextures().push_back(this);
    m_Listed = true;
}

void BaseVideoTexture::UnlistAsVideoTexture()
{
    if (!m_Listed)
        return;
    std::vector<BaseVideoTexture*>& textures = VideoTextures();
    std::vector<BaseVideoTexture*>::iterator found = std::find(textures.begin(), textures.end(), this);
    if (found != textures.end())
        textures.erase(found);
    m_Listed = false;
}

const std::vector<BaseVideoTexture*>& BaseVideoTexture::GetVideoTextures()
{
    return VideoTextures();
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    if ((!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) && !IsNPOTTextureAllowed(false))
        ZELVA_LOG_WITH_FILE("Warning! Video texture requires non-power-of-two-textures support in hardware.",
                            __LINE__, kNPOTWarningMode, 0);

    // The old buffer goes first: its allocation starts one row (of the old width) in front.
    ReleaseVideoMemory();
    m_VideoWidth = width;
    m_VideoHeight = height;

    if (m_KeepBuffer)
    {
        if (height == INT_MAX)
        {
            ZELVA_LOG_WITH_FILE("integer overflow in addition", __LINE__, kLogModeError, 0);
            return;
        }
        // The byte count (one spare row included) must be a valid 32-bit size; negative
        // sides cannot be represented either.
        const int64_t bytes = static_cast<int64_t>(height + 1) * static_cast<int64_t>(width) * 4;
        if (width < 0 || height < 0 || bytes > static_cast<int64_t>(UINT32_MAX))
        {
            ZELVA_LOG_WITH_FILE("integer overflow in multiplication", __LINE__, kLogModeError, 0);
            return;
        }
        uint32_t* allocation = static_cast<uint32_t*>(
            malloc_internal(static_cast<size_t>(std::max<int64_t>(bytes, 4)), 16, GetMemoryLabel(),
                            kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (allocation == nullptr)
        {
            const char* const message = "Could not allocate memory for the video texture's image buffer.";
            ZELVA_LOG_WITH_FILE(message, __LINE__, kLogModeError, 0);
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
    FlushHeldDraws();
    GfxDevice& device = GetGfxDevice();
    device.DeleteTexture(m_TexID);
    const int bytes = m_VideoWidth * m_VideoHeight * 4;
    device.UploadTexture2D(m_TexID, kTexDim2D, reinterpret_cast<const uint8_t*>(m_ImageBuffer), bytes,
                           m_VideoWidth, m_VideoHeight, GetBufferTextureFormat(), 1, 0, m_UsageMode, 0);
    Texture::RegisterTextureID(m_TexID, this);
}

namespace
{
// The integer YUV to RGB tables, built once for the process: luma, the chroma terms of red,
// green and blue, and a clamp over every sum they can make (-384 to 639).
struct YUVTables
{
    int y[256];
    int rv[256];
    int gv[256];
    int gu[256];
    int bu[256];
    uint8_t clampStorage[1024];
    const uint8_t* clamp; // indexable from -384 to 639

    YUVTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            y[i] = (298 * i - 4768) >> 8;
            rv[i] = (409 * i - 52224) >> 8;
            gv[i] = (208 * i - 26496) >> 8;
            gu[i] = (100 * i - 12672) >> 8;
            bu[i] = (516 * i - 65920) >> 8;
        }
        for (int i = -384; i < 640; ++i)
            clampStorage[i + 384] = uint8_t(i < 0 ? 0 : (i > 255 ? 255 : i));
        clamp = clampStorage + 384;
    }
};

const YUVTables& GetYUVTables()
{
    static const YUVTables tables;
    return tables;
}

// Red, green and blue into bytes 1 to 3 of the pixel; alpha (byte 0) is left alone.
inline void WriteYUVPixel(const YUVTables& t, uint8_t* out, int luma, int red, int green, int blue)
{
    out[1] = t.clamp[luma + red];
    out[2] = t.clamp[luma - green];
    out[3] = t.clamp[luma + blue];
}
} // namespace

void BaseVideoTexture::CopyYUVFrame(const YUVFrame& frame)
{
    if (m_ImageBuffer == nullptr || frame.y == nullptr || frame.u == nullptr || frame.v == nullptr)
        return;
    const YUVTables& t = GetYUVTables();
    // Whole 2 x 2 blocks down the frame (an odd last row reaches the spare row, image row -1);
    // never more rows than the image and its spare row hold, nor more columns than a row.
    const int rows = std::min((frame.height + 1) & ~1, m_VideoHeight + 1);
    const int columns = std::min(frame.width, m_VideoWidth);
    for (int row = 0; row < rows; row += 2)
    {
        const bool secondRow = row + 1 < rows;
        // Strides may be negative (planes stored bottom-up).
        const uint8_t* y0 =
            frame.y + ptrdiff_t(frame.offsetY + row) * ptrdiff_t(frame.yStride) + frame.offsetX;
        const uint8_t* y1 = y0 + frame.yStride;
        const ptrdiff_t chromaRow = ptrdiff_t(frame.offsetY / 2 + row / 2) * ptrdiff_t(frame.uvStride);
        const uint8_t* uRow = frame.u + chromaRow + frame.offsetX / 2;
        const uint8_t* vRow = frame.v + chromaRow + frame.offsetX / 2;
        uint8_t* out0 =
            reinterpret_cast<uint8_t*>(m_ImageBuffer + ptrdiff_t(m_VideoHeight - 1 - row) * m_VideoWidth);
        uint8_t* out1 = out0 - size_t(m_VideoWidth) * 4;
        for (int column = 0; column < columns; column += 2)
        {
            const int u = uRow[(column / 2) * frame.uvStep];
            const int v = vRow[(column / 2) * frame.uvStep];
            const int red = t.rv[v];
            const int green = t.gu[u] + t.gv[v];
            const int blue = t.bu[u];
            const bool secondColumn = column + 1 < columns;
            WriteYUVPixel(t, out0 + 4 * column, t.y[y0[column]], red, green, blue);
            if (secondColumn)
                WriteYUVPixel(t, out0 + 4 * column + 4, t.y[y0[column + 1]], red, green, blue);
            if (secondRow)
            {
                WriteYUVPixel(t, out1 + 4 * column, t.y[y1[column]], red, green, blue);
                if (secondColumn)
                    WriteYUVPixel(t, out1 + 4 * column + 4, t.y[y1[column + 1]], red, green, blue);
            }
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
        FlushHeldDraws();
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
    UnlistAsVideoTexture();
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
