#include "Runtime/WindowsPlayer/Platform/Screenshot.h"

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Textures/ImageEncoder.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/WindowsPlayer/PlayerLoop.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace
{
bool s_Requested = false;
std::string s_Path;
int s_SuperSize = 0;

// During a super-sized capture every texture's sampling is sharpened to match the finer
// image: the anisotropy limits go to 16 and 2D textures with mipmaps get their mipmap bias
// lowered by log2(factor) + 1; the snapshot puts everything back afterwards, also when the
// capture fails part way.
class ScreenshotTextureBias
{
public:
    explicit ScreenshotTextureBias(int superSize)
    {
        Texture::GetUserAnisoLimits(m_SavedMinAniso, m_SavedMaxAniso);
        Texture::SetUserAnisoLimits(16, 16);
        const float bias = std::log(static_cast<float>(superSize)) / -0.6931471824645996f - 1.0f;
        std::vector<Object*> textures;
        Object::FindObjectsOfType(Texture::GetClassIDStatic(), textures);
        for (Object* object : textures)
        {
            Texture* texture = static_cast<Texture*>(object);
            m_Snapshots.push_back(Snapshot{texture->GetInstanceID(), texture->GetMipMapBias()});
            if (texture->GetDimension() == kTexDim2D && texture->HasMipMap())
                texture->GetSettings().m_MipBias += bias;
            texture->ApplySettings();
        }
    }
    ~ScreenshotTextureBias()
    {
        for (const Snapshot& snapshot : m_Snapshots)
        {
            Object* object = Object::IDToPointer(snapshot.instanceID);
            if (object == nullptr || !object->IsDerivedFrom(Texture::GetClassIDStatic()))
                continue;
            Texture* texture = static_cast<Texture*>(object);
            texture->GetSettings().m_MipBias = snapshot.mipBias;
            texture->ApplySettings();
        }
        Texture::SetUserAnisoLimits(m_SavedMinAniso, m_SavedMaxAniso);
    }
    ScreenshotTextureBias(const ScreenshotTextureBias&) = delete;
    ScreenshotTextureBias& operator=(const ScreenshotTextureBias&) = delete;

private:
    struct Snapshot
    {
        int32_t instanceID;
        float mipBias;
    };
    std::vector<Snapshot> m_Snapshots;
    int m_SavedMinAniso = 1;
    int m_SavedMaxAniso = 16;
};

// Reads the rendered frame back as RGBA32 rows of the screen's size; with a factor of 2 or
// more the frame is rendered factor x factor times and the tiles are interleaved into an
// image factor times as wide and as high, with the textures' sampling sharpened meanwhile.
// (This build has no camera component, so there are no projections to shift between the
// renders.)
bool CaptureScreen(int superSize, ScreenshotImage& image)
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (!IsGfxDevice() || screen == nullptr)
        return false;
    const int width = screen->GetWidth();
    const int height = screen->GetHeight();
    if (width <= 0 || height <= 0)
        return false;
    GfxDevice& device = GetGfxDevice();

    if (superSize < 2)
    {
        image.width = width;
        image.height = height;
        image.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        return device.CaptureScreenshot(0, 0, width, height, image.pixels.data());
    }

    const int n = superSize;
    image.width = width * n;
    image.height = height * n;
    image.pixels.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    std::vector<uint8_t> tile(static_cast<size_t>(width) * height * 4);
    ScreenshotTextureBias sharpened(n);
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
        {
            CallPlayerLoopSlot(kPlayerLoopCanvasPostLateUpdate);
            CallPlayerLoopSlot(kPlayerLoopCanvasPostLateUpdate2);
            CallPlayerLoopSlot(kPlayerLoopCanvasPostMainThreadJob);
            GetRenderManager().RenderCameras(0);
            CallPlayerLoopSlot(kPlayerLoopIMGUIRepaint);
            CallPlayerLoopSlot(kPlayerLoopCanvasRender);
            if (!device.CaptureScreenshot(0, 0, width, height, tile.data()))
                return false;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const uint8_t* from = &tile[(static_cast<size_t>(y) * width + x) * 4];
                    uint8_t* to =
                        &image.pixels[(static_cast<size_t>(y * n + i) * image.width + (x * n + j)) * 4];
                    to[0] = from[0];
                    to[1] = from[1];
                    to[2] = from[2];
                    to[3] = from[3];
                }
        }
    }
    return true;
}

// The store thread, reused for every screenshot: one job at a time.
struct StoreJob
{
    std::string path;
    ScreenshotImage image;
};

Thread s_StoreThread;
// Whether a job handed to the store thread has not finished yet; the quit waits for it only
// so long (kStoreWaitAtQuit), since a write may block (a file on a stalled network share).
std::mutex s_StoreMutex;
std::condition_variable s_StoreEnded;
bool s_StoreBusy = false;
constexpr std::chrono::seconds kStoreWaitAtQuit(10);

// PNG of RGB24 (3 channels) or RGBA32 (4 channels) rows into memory through the engine's one
// PNG writer. The captured rows run from the bottom of the screen up, as the engine's images
// do, and a PNG stores its top row first: the last row is written first, so the file shows
// the screen the right way up.
bool EncodePNG(const ScreenshotImage& image, std::vector<uint8_t>& out)
{
    const ImageReference rows(image.width, image.height, image.width * image.channels,
                              image.channels == 4 ? kTexFormatRGBA32 : kTexFormatRGB24,
                              const_cast<uint8_t*>(image.pixels.data()));
    return EncodePNGRows(rows, true, out);
}

void* StoreScreenshot(void* userData)
{
    StoreJob* job = static_cast<StoreJob*>(userData);
    // RGB24 in place: the alpha is dropped.
    ScreenshotImage& image = job->image;
    const size_t count = static_cast<size_t>(image.width) * image.height;
    for (size_t p = 0; p < count; ++p)
    {
        image.pixels[p * 3 + 0] = image.pixels[p * 4 + 0];
        image.pixels[p * 3 + 1] = image.pixels[p * 4 + 1];
        image.pixels[p * 3 + 2] = image.pixels[p * 4 + 2];
    }
    image.pixels.resize(count * 3);
    image.channels = 3;
    bool stored = false;
    try
    {
        std::vector<uint8_t> encoded;
        stored = EncodePNG(image, encoded) &&
                 WriteBytesToFileWhole(encoded.data(), encoded.size(), job->path.c_str());
    }
    catch (const std::bad_alloc&)
    {
        stored = false; // no memory for the encoded image: reported as any failed store
    }
    if (!stored)
        ErrorString("Failed to store screen shot");
    delete job;
    std::lock_guard<std::mutex> lock(s_StoreMutex);
    s_StoreBusy = false;
    s_StoreEnded.notify_all();
    return nullptr;
}
} // namespace

void RequestScreenshot(const std::string& path, int superSize)
{
    s_Path = PathToAbsolute(path.c_str());
    s_SuperSize = superSize < 0 ? 0 : (superSize > 16 ? 16 : superSize);
    s_Requested = true;
}

void CaptureScreenshotIfRequested()
{
    if (!s_Requested)
        return;
    StoreJob* job = new StoreJob;
    bool captured = false;
    try
    {
        captured = CaptureScreen(s_SuperSize, job->image);
    }
    catch (const std::bad_alloc&)
    {
        captured = false; // a super-sized image larger than the memory left
    }
    if (captured)
    {
        job->path = s_Path;
        // The previous job finishes first.
        s_StoreThread.WaitForExit(false);
        s_StoreThread.SetName("ZelvaScreenshotStore");
        {
            std::lock_guard<std::mutex> lock(s_StoreMutex);
            s_StoreBusy = true;
        }
        // Without a thread the image is stored here, before the frame goes on.
        if (!s_StoreThread.Run(&StoreScreenshot, job))
            StoreScreenshot(job);
    }
    else
    {
        ErrorString("Failed to capture screen shot");
        delete job;
    }
    s_Requested = false;
    s_Path.clear();
    s_SuperSize = 0;
}

bool WaitForScreenshotStore()
{
    {
        std::unique_lock<std::mutex> lock(s_StoreMutex);
        if (!s_StoreEnded.wait_for(lock, kStoreWaitAtQuit, [] { return !s_StoreBusy; }))
        {
            ErrorString("The screen shot being stored did not finish in time: it is left unwritten");
            return false;
        }
    }
    s_StoreThread.WaitForExit(false);
    return true;
}

bool IsScreenshotRequested()
{
    return s_Requested;
}

const std::string& GetRequestedScreenshotPath()
{
    return s_Path;
}

int GetRequestedScreenshotSuperSize()
{
    return s_SuperSize;
}
