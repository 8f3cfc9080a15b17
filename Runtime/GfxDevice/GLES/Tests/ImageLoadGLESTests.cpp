// A PNG file loaded into a 2D texture asset, uploaded to the core device on the offscreen
// driver and read back from the device texture gives the file's texels exactly (bottom row
// first, opaque alpha added).

#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESTextures.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/ImageFileLoading.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"
#include "Runtime/PlayerShell/ErrorDetails.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The third setenv argument is 0, so a driver already chosen in the environment is kept. The comma
// expression makes this an initializer, which runs before main and so before a device is created.
const bool kImageLoadGLESOffscreen = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

void ImageLoadGLESClasses()
{
    // The flag lasts for the process, so a repeated call returns before it registers the same
    // classes twice.
    static bool done = false;
    if (done)
        return;
    done = true;
    Object::StaticInitialize();
    EditorExtension::RegisterClass();
    NamedObject::RegisterClass();
    Texture::RegisterClass();
    Texture2D::RegisterClass();
    Object::InitializeAllClasses();
    Texture::InitializeClass();
}
} // namespace

TEST(ImageLoadGLES, LoadedPNGReadsBackFromTheDeviceTexture)
{
    std::ifstream file(std::string(ZELVA_TEST_SOURCE_DIR) + "/../../../Textures/Tests/Data/rgb4x2.png",
                       std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration.
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A missing or unreadable file gives an empty vector, so it is reported here and not as a
    // decoding failure further down.
    ASSERT_FALSE(png.empty());

    Thread::mainThreadId = Thread::GetCurrentThreadID();
    ResetGLContextSetupForTests();
    ClearErrorDetails();
    TextureIdMap::Initialize();
    ImageLoadGLESClasses();
    ::testing::internal::CaptureStdout();
    // Whatever device creation prints is captured and thrown away, which keeps the test output
    // readable; the reason for a failure is taken from the error details instead.
    std::unique_ptr<GfxDeviceGLES> device(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxLevelCore45)));
    ::testing::internal::GetCapturedStdout();
    if (!device)
    {
        ResetGLContextSetupForTests();
        GTEST_SKIP() << "no OpenGL context here: " << GetErrorDetails();
    }
    // The entry may be null. That is only acted on after the load and upload checks, so those
    // still run on a driver without this call.
    auto getTextureImage =
        device->GetApi().Entries().As<PFNGLGETTEXTUREIMAGEPROC>(kGLEntry_glGetTextureImage);
    // The earlier device is kept so that both exits below can put it back before this one is
    // destroyed.
    GfxDevice* previous = SetGfxDevice(device.get());
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    ASSERT_TRUE(LoadImageIntoTexture2DAndUpload(*texture, png.data(), png.size(), 0, false));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    ASSERT_TRUE(texture->GetIsUploaded());
    GLESTextureRecord* record = device->GetTextureRecord(texture->GetTextureID());
    ASSERT_NE(record, nullptr);
    if (getTextureImage == nullptr)
    {
        Object::DestroySingleObject(texture);
        SetGfxDevice(previous);
        device.reset();
        ResetGLContextSetupForTests();
        GTEST_SKIP() << "no texture read-back";
    }
    // Four by two texels of four bytes make 32 bytes. The same size goes to the read call as the
    // limit on what it may write.
    std::vector<uint8_t> back(4 * 2 * 4, 0);
    // The bytes arrive in R, G, B, A order because of the format asked for here, whatever order
    // the asset's own ARGB32 data has.
    getTextureImage(record->texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(back.size()), back.data());
    // The fixture's pixel (x, row) is (x * 60, row * 100, 200 - x * 10); texture row 0 is the
    // file's last row.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // For x = 3, y = 1 the offset is (1 * 4 + 3) * 4 = 28, and the expected texel is (180,
            // 0, 170, 255).
            const uint8_t* p = &back[size_t(y * 4 + x) * 4];
            EXPECT_EQ(p[0], x * 60) << x << "," << y;
            EXPECT_EQ(p[1], (1 - y) * 100) << x << "," << y;
            EXPECT_EQ(p[2], 200 - x * 10) << x << "," << y;
            EXPECT_EQ(p[3], 255) << x << "," << y;
        }
    // The texture goes first, while the device that holds its storage is still the current one.
    Object::DestroySingleObject(texture);
    SetGfxDevice(previous);
    device.reset();
    ResetGLContextSetupForTests();
}
