/*
 * Plays a camera's picture into a video texture. Play opens the device if needed, which checks the
 * user's permission, picks the camera and sizes the video buffer; Update then copies each new
 * frame into that buffer, reorders its bytes and uploads it, and Stop gives up camera and buffer.
 * The open flag and the device index tie these steps together: frames are fetched only while the
 * flag is set and the index is not negative. The pixel getters read the same buffer and need an
 * open device and a texture that keeps its buffer.
 */
#include "Runtime/WindowsPlayer/Platform/WebCamTexture.h"

#include "Platform/WebCamKit/WebCamKit.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/Misc/UserAuthorization.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageAccess.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/WindowsPlayer/Platform/WebCamDevices.h"

#include <cstring>
#include <vector>

namespace
{
// The kit's rows hold blue, green, red, alpha in memory; the video buffer's format (ARGB32)
// holds alpha, red, green, blue: each pixel's bytes reversed.
void ConvertWebCamRowsToBufferFormat(uint32_t* pixels, size_t count)
{
    // Works in place: the bytes 10 20 30 FF (blue, green, red, alpha) become FF 30 20 10.
    for (size_t i = 0; i < count; ++i)
        pixels[i] = __builtin_bswap32(pixels[i]);
}
} // namespace

void RegisterWebCamTextureClass()
{
    // The check makes repeated calls harmless: the class is registered only when its ID has no
    // type information yet.
    if (Object::ClassIDToRTTI(WebCamTexture::GetClassIDStatic()) == nullptr)
        WebCamTexture::RegisterClass();
}

WebCamTexture::WebCamTexture(MemLabelId label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}

// The camera kit is driven from the main thread: a capture was stopped in MainThreadCleanup
// (an unloaded texture's destructor runs on the batch-deletion thread).
WebCamTexture::~WebCamTexture() = default;

void WebCamTexture::MainThreadCleanup()
{
    // A camera still capturing for a texture that goes away is stopped with it.
    if (m_IsDeviceOpen && m_DeviceIndex && *m_DeviceIndex >= 0)
        GetWebCamKit().StopDevice(*m_DeviceIndex);
    m_IsDeviceOpen = false;
    BaseVideoTexture::MainThreadCleanup();
}

// Failure is reported only through m_IsDeviceOpen staying false, which Play checks afterwards. The
// flag is set only after the kit has set the device up, and a failed setup puts the index back to
// -1 so that Stop and MainThreadCleanup do not stop a camera that never started.
void WebCamTexture::OpenDevice()
{
    if (!GetUserAuthorizationManager().HasUserAuthorization(kUserAuthorizationWebCam))
    {
        ErrorString("Cannot use web cam, since the user has not authorized this!");
        return;
    }
    if (!m_DeviceIndex)
        m_DeviceIndex = std::make_unique<int>(-1);
    *m_DeviceIndex = FindWebCamDeviceIndex(m_DeviceName);
    if (*m_DeviceIndex < 0)
        return;
    webcamkit::WebCamKit& kit = GetWebCamKit();
    // A requested rate of 0 or less leaves the kit's own choice. The wish is passed on before
    // SetupDevice.
    if (m_RequestedFPS > 0.0f)
        kit.SetIdealFramerate(*m_DeviceIndex, m_RequestedFPS);
    if (!kit.SetupDevice(*m_DeviceIndex, m_RequestedWidth, m_RequestedHeight))
    {
        *m_DeviceIndex = -1;
        return;
    }
    m_IsDeviceOpen = true;
    // The buffer takes the size the kit reports after setup, not the requested one: Update accepts
    // frames only when both sizes agree.
    InitVideoMemory(kit.GetWidth(*m_DeviceIndex), kit.GetHeight(*m_DeviceIndex));
}

void WebCamTexture::Play()
{
    if (!m_IsDeviceOpen)
        OpenDevice();
    // Without a device the base class is not started, so a failed open leaves the texture's
    // playing state as it was.
    if (m_IsDeviceOpen)
        BaseVideoTexture::Play();
}

void WebCamTexture::Update()
{
    if (!m_IsDeviceOpen || !m_DeviceIndex || *m_DeviceIndex < 0)
        return;
    webcamkit::WebCamKit& kit = GetWebCamKit();
    const int state = kit.IsFrameNew(*m_DeviceIndex);
    // 0 means no new frame, so the last picture stays; a negative state is an error and stops the
    // texture, which also ends the error messages because the next Update returns at the open
    // check.
    if (state == 0)
        return;
    if (state < 0)
    {
        ErrorString("Error capturing camera feed. Maybe the camera has been disconnected?");
        Stop();
        return;
    }
    uint32_t* buffer = GetImageBuffer();
    if (buffer == nullptr)
        return;
    // The kit copies exactly its frame size: a buffer of another size (the camera changed
    // its mind) would be overrun, so the frame waits for the next open.
    if (kit.GetWidth(*m_DeviceIndex) != GetVideoWidth() || kit.GetHeight(*m_DeviceIndex) != GetVideoHeight())
        return;
    // The buffer has 4 bytes per pixel and no padding between rows: a width of 640 gives 2560
    // bytes.
    const size_t rowBytes = size_t(GetVideoWidth()) * 4;
    if (!kit.GetPixels(*m_DeviceIndex, reinterpret_cast<uint8_t*>(buffer), rowBytes))
        return;
    // Must come between the copy and the upload, or the texture would show the kit's byte order
    // with its channels mixed up.
    ConvertWebCamRowsToBufferFormat(buffer, size_t(GetVideoWidth()) * size_t(GetVideoHeight()));
    UploadTextureData();
}

void WebCamTexture::Stop()
{
    // The index exists only once an open got past the permission check; before that there is
    // neither a camera nor a buffer to give up, and just the base class is stopped. The camera is
    // stopped before the buffer is released.
    if (m_DeviceIndex)
    {
        if (*m_DeviceIndex >= 0)
            GetWebCamKit().StopDevice(*m_DeviceIndex);
        m_IsDeviceOpen = false;
        ReleaseVideoMemory();
    }
    BaseVideoTexture::Stop();
}

std::string WebCamTexture::GetDeviceName() const
{
    // A name that was set is returned as it is, whether or not such a camera exists. With an empty
    // name the first camera is reported, the one OpenDevice would pick.
    if (!m_DeviceName.empty())
        return m_DeviceName;
    std::vector<WebCamDeviceEntry> devices;
    GetWebCamDevices(devices, false);
    return devices.empty() ? std::string("no camera available.") : devices.front().name;
}

// Shared gate of the three pixel getters; it logs the reason for a refusal. It does not look at
// the buffer pointer, so each getter also tests that for null.
bool WebCamTexture::CheckReadBack() const
{
    if (!m_IsDeviceOpen)
    {
        ErrorString("Cannot get pixels when webcam is not running");
        return false;
    }
    if (!GetKeepBuffer())
    {
        ErrorString("Cannot get pixels when webcam is non-readable");
        return false;
    }
    return true;
}

ColorRGBAf WebCamTexture::GetPixel(int x, int y) const
{
    // A refused read gives transparent black, which a caller cannot tell from a real pixel of that
    // value.
    if (!CheckReadBack() || GetImageBuffer() == nullptr)
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    return GetImagePixel(reinterpret_cast<const uint8_t*>(GetImageBuffer()), GetVideoWidth(),
                         GetVideoHeight(), GetBufferTextureFormat(), GetWrapMode(), x, y);
}

bool WebCamTexture::GetPixels(int x, int y, int width, int height, ColorRGBAf* destination) const
{
    if (!CheckReadBack() || GetImageBuffer() == nullptr)
        return false;
    // An empty rectangle counts as success and leaves the destination untouched.
    if (width > 0 && height > 0)
        GetImagePixels(reinterpret_cast<const uint8_t*>(GetImageBuffer()), GetVideoWidth(), GetVideoHeight(),
                       GetBufferTextureFormat(), x, y, width, height, destination);
    return true;
}

bool WebCamTexture::GetImageData(int format, uint8_t* destination, size_t bytes) const
{
    if (!CheckReadBack())
        return false;
    const int width = GetVideoWidth();
    const int height = GetVideoHeight();
    // The size needed depends on the requested format: 640 x 480 at 3 bytes per pixel takes 1920 *
    // 480 = 921600 bytes. A row size of 0, from a zero width or a format without a byte size, is
    // refused with the same message.
    const size_t rowBytes = size_t(width) * size_t(GetBytesFromTextureFormat(format));
    if (bytes < rowBytes * size_t(height) || rowBytes == 0)
    {
        ErrorString("Buffer is too small to get image data");
        return false;
    }
    if (GetImageBuffer() == nullptr)
        return false;
    // The source row is always 4 bytes per pixel while the target row follows the requested
    // format, so the two row sizes can differ and the blit has to convert.
    const ImageReference source(width, height, width * 4, GetBufferTextureFormat(), GetImageBuffer());
    const ImageReference target(width, height, int(rowBytes), format, destination);
    BlitImage(target, source, 0);
    return true;
}
