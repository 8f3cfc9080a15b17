#include "Runtime/WindowsPlayer/Platform/Screenshot.h"

#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Foundation/Tests/FileSizeLimit.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/WindowsPlayer/PlayerLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <cstdlib>
#include <png.h>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
int g_Renders = 0;
void CountRender()
{
    ++g_Renders;
}

// Each captured frame: pixel (x, y) is (x, y, render number, 0).
class CapturingDevice : public GfxDevice
{
public:
    CapturingDevice() : GfxDevice(kGfxRendererNull) {}
    bool CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32) override
    {
        if (!readsBack)
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t* p = rgba32 + (y * width + x) * 4;
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = static_cast<uint8_t>(captures);
                p[3] = 0;
            }
        ++captures;
        return true;
    }
    bool readsBack = true;
    int captures = 0;
};

bool ReadPNG(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

class ScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = testing::TempDir() + "screenshots-" + std::to_string(getpid());
        CreateDirectoryIfMissing(m_Folder.c_str());
        setenv("XDG_CONFIG_HOME", m_Folder.c_str(), 1);
        m_Previous = SetGfxDevice(&m_Device);
        InitScreenManager();
        GetScreenManager().SetResolutionImmediate(4, 2, false, 0);
        g_Renders = 0;
        m_Log.Clear();
    }
    void TearDown() override
    {
        WaitForScreenshotStore();
        gPlayerLoopCallbacks = PlayerLoopCallbacks{};
        ReleaseScreenManager();
        SetGfxDevice(m_Previous);
        unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // The errors logged since set-up, on any thread.
    std::vector<std::string> Errors() const { return m_Log.Lines(LogType_Error); }

    logcapture::ScopedCapture m_Log;
    std::string m_Folder;
    CapturingDevice m_Device;
    GfxDevice* m_Previous = nullptr;
};

TEST_F(ScreenshotTest, RequestsClampTheFactorAndTheLaterOneWins)
{
    const struct
    {
        int asked;
        int stored;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {16, 16}, {20, 16}, {-3, 0}};
    for (const auto& c : cases)
    {
        RequestScreenshot(m_Folder + "/a.png", c.asked);
        EXPECT_EQ(GetRequestedScreenshotSuperSize(), c.stored) << c.asked;
    }
    // A relative path is taken against the current directory at request time.
    FileSystem& files = GetFileSystem();
    const std::string before = files.GetCurrentDirectory();
    files.SetCurrentDirectory(m_Folder);
    RequestScreenshot("shot.png", 1);
    files.SetCurrentDirectory(before);
    EXPECT_EQ(GetRequestedScreenshotPath(), m_Folder + "/shot.png");
    // The later request replaces it.
    RequestScreenshot(m_Folder + "/second.png", 0);
    EXPECT_TRUE(IsScreenshotRequested());
    CaptureScreenshotIfRequested();
    WaitForScreenshotStore();
    EXPECT_FALSE(IsScreenshotRequested());
    EXPECT_FALSE(FileExists((m_Folder + "/shot.png").c_str()));
    EXPECT_TRUE(FileExists((m_Folder + "/second.png").c_str()));
    files.SetCurrentDirectory(m_Folder);
    RequestScreenshot("relative.png", 1);
    files.SetCurrentDirectory(before);
    CaptureScreenshotIfRequested();
    WaitForScreenshotStore();
    EXPECT_TRUE(FileExists((m_Folder + "/relative.png").c_str()));
    // Nothing pending: nothing happens.
    const int captures = m_Device.captures;
    CaptureScreenshotIfRequested();
    EXPECT_EQ(m_Device.captures, captures);
}

TEST_F(ScreenshotTest, FactorsBelowTwoCaptureTheFrameOnceAtScreenSize)
{
    for (int factor : {0, 1})
    {
        const std::string path = m_Folder + "/plain" + std::to_string(factor) + ".png";
        RequestScreenshot(path, factor);
        CaptureScreenshotIfRequested();
        WaitForScreenshotStore();
        int width = 0, height = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(ReadPNG(path, width, height, rgb)) << path;
        EXPECT_EQ(width, 4);
        EXPECT_EQ(height, 2);
        // Screen pixel (3, 1), the top row of two: red 3, green 1, in the file's first row;
        // the bottom row of the screen is the file's last.
        EXPECT_EQ(rgb[(0 * 4 + 3) * 3 + 0], 3);
        EXPECT_EQ(rgb[(0 * 4 + 3) * 3 + 1], 1);
        EXPECT_EQ(rgb[(1 * 4 + 3) * 3 + 1], 0);
    }
    EXPECT_EQ(m_Device.captures, 2);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ScreenshotTest, FactorTwoRendersFourTimesAndInterleavesTheTiles)
{
    gPlayerLoopCallbacks[kPlayerLoopIMGUIRepaint] = &CountRender;
    const std::string path = m_Folder + "/super.png";
    RequestScreenshot(path, 2);
    CaptureScreenshotIfRequested();
    WaitForScreenshotStore();
    EXPECT_EQ(g_Renders, 4);
    EXPECT_EQ(m_Device.captures, 4);
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadPNG(path, width, height, rgb));
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 4);
    // Tile (i, j) is render i * 2 + j; its pixel (x, y) lands at (x * 2 + j, y * 2 + i), and
    // screen row y is the file's row 3 - y.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* p = &rgb[((3 - y) * 8 + x) * 3];
            EXPECT_EQ(p[0], x / 2) << x << "," << y;
            EXPECT_EQ(p[1], y / 2) << x << "," << y;
            EXPECT_EQ(p[2], (y % 2) * 2 + (x % 2)) << x << "," << y;
        }
}

TEST_F(ScreenshotTest, FailuresToCaptureAndToStoreAreLogged)
{
    m_Device.readsBack = false;
    RequestScreenshot(m_Folder + "/never.png", 1);
    CaptureScreenshotIfRequested();
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Failed to capture screen shot");
    EXPECT_FALSE(IsScreenshotRequested());
    EXPECT_FALSE(FileExists((m_Folder + "/never.png").c_str()));

    m_Device.readsBack = true;
    m_Log.Clear();
    RequestScreenshot(m_Folder + "/missing-folder/shot.png", 1);
    CaptureScreenshotIfRequested();
    WaitForScreenshotStore();
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Failed to store screen shot");
}

// A store that the disk cuts short (a file-size limit here, SIGXFSZ ignored, as the player does)
// leaves an earlier screenshot at the path as it was and no new or temporary file; a store that
// fits replaces it whole and keeps its mode.
TEST_F(ScreenshotTest, AStoreTheDiskCutsShortLeavesNoEmptyOrCutFile)
{
    const std::string earlier = m_Folder + "/earlier.png";
    const std::string fresh = m_Folder + "/fresh.png";
    ASSERT_TRUE(WriteBytesToFile("earlier", 7, earlier.c_str()));
    ASSERT_EQ(chmod(earlier.c_str(), 0640), 0);
    const auto names = [this]
    {
        std::vector<std::string> found;
        for (const auto& item : std::filesystem::directory_iterator(m_Folder))
            found.push_back(item.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> before = names();
    for (const std::string& path : {earlier, fresh})
    {
        SCOPED_TRACE(path);
        m_Log.Clear();
        {
            testlimits::ScopedFileSizeLimit limit(20); // below any PNG
            ASSERT_TRUE(limit.IsSet());
            RequestScreenshot(path, 1);
            CaptureScreenshotIfRequested();
            EXPECT_TRUE(WaitForScreenshotStore());
        }
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], "Failed to store screen shot");
        EXPECT_EQ(names(), before);
    }
    std::ifstream kept(earlier, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "earlier");

    m_Log.Clear();
    RequestScreenshot(earlier, 1);
    CaptureScreenshotIfRequested();
    EXPECT_TRUE(WaitForScreenshotStore());
    EXPECT_TRUE(Errors().empty());
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    EXPECT_TRUE(ReadPNG(earlier, width, height, rgb));
    EXPECT_EQ(width, 4);
    struct stat info;
    ASSERT_EQ(stat(earlier.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(names(), before);
}

// A screenshot path that names no regular file: the store neither blocks (a pipe without a
// reader held the store thread, and the quit that joins it, for ever) nor writes into it.
TEST_F(ScreenshotTest, AStorePathThatIsNoRegularFileIsRefusedWithoutBlocking)
{
    const std::string fifo = m_Folder + "/shot-fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const struct
    {
        const char* name;
        std::string path;
        bool reader; // a reader holds the pipe open
    } cases[] = {
        {"a pipe without a reader", fifo, false},
        {"a pipe with a reader", fifo, true},
        {"a device", "/dev/null", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int reader = c.reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        m_Log.Clear();
        RequestScreenshot(c.path, 1);
        CaptureScreenshotIfRequested();
        EXPECT_TRUE(WaitForScreenshotStore());
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], "Failed to store screen shot");
        if (reader != -1)
        {
            char byte;
            EXPECT_LE(read(reader, &byte, 1), 0); // nothing was written into the pipe
            close(reader);
        }
        struct stat info;
        ASSERT_EQ(stat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
}
} // namespace

namespace
{
// Below the registry's 321 class IDs and taken by no other test of this program (the game
// object tests' classes hold 304 to 307): the tests share one class table.
const int kScreenshotBiasTextureClassID = 310;

class ScreenshotBiasTexture : public Texture
{
    ZELVA_DECLARE_OBJECT_CLASS(ScreenshotBiasTexture, "ScreenshotBiasTexture", Texture,
                               kScreenshotBiasTextureClassID, false, false)
public:
    ScreenshotBiasTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}
    TextureDimension GetDimension() const override { return dimension; }
    int GetDataWidth() const override { return 4; }
    int GetDataHeight() const override { return 4; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    void SetMipCount(int count) { m_MipCount = count; }
    TextureDimension dimension = kTexDim2D;
};

ScreenshotBiasTexture* MakeScreenshotBiasTexture(TextureDimension dimension, int mipCount, float bias)
{
    auto* texture = static_cast<ScreenshotBiasTexture*>(
        Object::Produce(kScreenshotBiasTextureClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    if (texture->GetInstanceID() == 0)
        Object::AllocateAndAssignInstanceID(texture);
    texture->dimension = dimension;
    texture->SetMipCount(mipCount);
    texture->SetMipMapBias(bias);
    return texture;
}

// Records the textures' mipmap biases and the anisotropy limits at every capture.
class BiasRecordingDevice : public CapturingDevice
{
public:
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override
    {
        std::vector<float> biases;
        for (Texture* texture : watched)
            biases.push_back(texture->GetMipMapBias());
        seen.push_back(biases);
        Texture::GetUserAnisoLimits(minAniso, maxAniso);
        return CapturingDevice::CaptureScreenshot(x, y, width, height, rgba32);
    }
    std::vector<Texture*> watched;
    std::vector<std::vector<float>> seen;
    int minAniso = 0;
    int maxAniso = 0;
};
} // namespace

// A super-sized capture lowers the mipmap bias of 2D textures with mipmaps by log2(factor) + 1
// and raises the anisotropy limits to 16 while it renders; both come back afterwards, also when
// the capture fails.
TEST_F(ScreenshotTest, SuperSizeSharpensTexturesWhileCapturing)
{
    Object::StaticInitialize();
    classtest::RegisterAbsent<Texture>();
    if (Object::ClassIDToRTTI(kScreenshotBiasTextureClassID) == nullptr)
    {
        ScreenshotBiasTexture::RegisterClass();
        Object::InitializeAllClasses(); // the class tree that finding objects by base class reads
    }
    // The shared class table of another test may have made the record without a factory.
    classtest::FillFactories<ScreenshotBiasTexture>();
    const Object::RTTI* record = Object::ClassIDToRTTI(kScreenshotBiasTextureClassID);
    ASSERT_NE(record, nullptr);
    ASSERT_STREQ(record->className, "ScreenshotBiasTexture") << "another test took the class ID";
    BiasRecordingDevice device;
    GfxDevice* outer = SetGfxDevice(&device);
    ScreenshotBiasTexture* mipmapped = MakeScreenshotBiasTexture(kTexDim2D, 3, 0.25f);
    ScreenshotBiasTexture* single = MakeScreenshotBiasTexture(kTexDim2D, 1, 0.5f);
    ScreenshotBiasTexture* cube = MakeScreenshotBiasTexture(kTexDimCube, 3, 0.0f);
    ASSERT_NE(mipmapped, nullptr);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(cube, nullptr);
    device.watched = {mipmapped, single, cube};
    int savedMin = 0, savedMax = 0;
    Texture::GetUserAnisoLimits(savedMin, savedMax);

    RequestScreenshot(m_Folder + "/sharp.png", 2);
    CaptureScreenshotIfRequested();
    WaitForScreenshotStore();
    ASSERT_EQ(device.seen.size(), 4u);
    for (const std::vector<float>& biases : device.seen)
        EXPECT_EQ(biases, (std::vector<float>{0.25f - 2.0f, 0.5f, 0.0f}));
    EXPECT_EQ(device.minAniso, 16);
    EXPECT_EQ(device.maxAniso, 16);
    EXPECT_EQ(mipmapped->GetMipMapBias(), 0.25f);
    EXPECT_EQ(single->GetMipMapBias(), 0.5f);
    int min = 0, max = 0;
    Texture::GetUserAnisoLimits(min, max);
    EXPECT_EQ(min, savedMin);
    EXPECT_EQ(max, savedMax);

    // Factor 4: -3; a failing read-back still restores the bias.
    device.seen.clear();
    device.readsBack = false;
    RequestScreenshot(m_Folder + "/failed.png", 4);
    CaptureScreenshotIfRequested();
    ASSERT_EQ(device.seen.size(), 1u);
    EXPECT_EQ(device.seen[0][0], 0.25f - 3.0f);
    EXPECT_EQ(mipmapped->GetMipMapBias(), 0.25f);

    SetGfxDevice(outer);
    for (Texture* texture : device.watched)
        Object::DestroySingleObject(texture);
}
