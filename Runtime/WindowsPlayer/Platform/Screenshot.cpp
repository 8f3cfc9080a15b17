#include "Runtime/WindowsPlayer/Platform/Screenshot.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/WindowsPlayer/Display/ScreenManager.h"
#include "Runtime/WindowsPlayer/GfxDevice.h"

#include <cstdint>
#include <vector>

namespace
{
bool s_Requested = false;
std::string s_Path;
int s_SuperSize = 0;

// Reads the rendered frame back as RGBA32 rows. The devices of this build (the null device)
// do not read their frame back, so every capture fails.
bool CaptureScreen(int superSize, std::vector<uint8_t>& image)
{
    (void)superSize;
    image.clear();
    if (!IsGfxDevice() || GetScreenManagerPtr() == nullptr)
        return false;
    return false;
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
    std::vector<uint8_t> image;
    if (!CaptureScreen(s_SuperSize, image))
        ErrorString("Failed to capture screen shot");
    s_Requested = false;
    s_Path.clear();
    s_SuperSize = 0;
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
