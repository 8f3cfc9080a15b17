// A 2D texture asset uploaded to the core device on the offscreen driver and read back from
// the device texture gives its texels exactly, for a four-byte format and for a three-byte
// one whose rows are not a multiple of four bytes long.

#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESTextures.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"
#include "Runtime/PlayerShell/ErrorDetails.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
const bool kTexture2DUploadOffscreen = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

// Registers the classes from base to derived and then initialises them, once per process however
// often it is called. The guard is a plain bool, so calls are expected from one thread.
void Texture2DUploadClasses()
{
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

// For each case it fills an image, uploads it through Apply, finds the GL texture by its texture
// ID and compares every texel.
TEST(Texture2DUploadGLES, UploadedTexelsReadBackExactly)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    ResetGLContextSetupForTests();
    ClearErrorDetails();
    TextureIdMap::Initialize();
    Texture2DUploadClasses();
    ::testing::internal::CaptureStdout();
    std::unique_ptr<GfxDeviceGLES> device(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxLevelCore45)));
    ::testing::internal::GetCapturedStdout();
    if (!device)
    {
        ResetGLContextSetupForTests();
        GTEST_SKIP() << "no OpenGL context here: " << GetErrorDetails();
    }
    // Null when the context does not offer this entry point; the loop then skips the test instead
    // of calling it.
    auto getTextureImage =
        device->GetApi().Entries().As<PFNGLGETTEXTUREIMAGEPROC>(kGLEntry_glGetTextureImage);
    GfxDevice* previous = SetGfxDevice(device.get());
    struct Case
    {
        TextureFormat format;
        int width, height, bytesPerPixel;
    };
    // A row of the second case is 3 * 3 = 9 bytes. With OpenGL's default unpack alignment of 4 the
    // rows would be read 12 bytes apart, so this case catches an upload that ignores its row
    // length.
    const Case cases[] = {{kTexFormatRGBA32, 4, 2, 4}, {kTexFormatRGB24, 3, 3, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "format " << c.format);
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_TRUE(texture->InitTexture(c.width, c.height, c.format, 0, 1, -1, 0));
        uint8_t* texels = texture->GetWritableImageData(0);
        const int count = c.width * c.height;
        // Steps of 11 repeat only after 256 bytes, because 11 is odd, and the larger image has 4 *
        // 2 * 4 = 32. Each byte is therefore distinct, wrapping from 248 at index 21 to 3 at index
        // 22, and a shifted or swapped channel shows.
        for (int i = 0; i < count * c.bytesPerPixel; ++i)
            texels[i] = uint8_t(17 + i * 11);
        // Copied before Apply, so the comparison does not depend on what the upload does with the
        // texture's own memory.
        const std::vector<uint8_t> stored(texels, texels + count * c.bytesPerPixel);
        texture->Apply(false, false);
        ASSERT_TRUE(texture->GetIsUploaded());
        EXPECT_EQ(texture->GetGLWidth(), c.width) << "uploaded as stored";
        GLESTextureRecord* record = device->GetTextureRecord(texture->GetTextureID());
        ASSERT_NE(record, nullptr);
        if (getTextureImage == nullptr)
        {
            Object::DestroySingleObject(texture);
            GTEST_SKIP() << "no texture read-back";
        }
        // Read as RGBA bytes: rows of four-byte pixels need no pack padding.
        std::vector<uint8_t> back(size_t(count) * 4, 0);
        getTextureImage(record->texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(back.size()), back.data());
        for (int i = 0; i < count; ++i)
        {
            for (int ch = 0; ch < c.bytesPerPixel; ++ch)
                ASSERT_EQ(back[size_t(i) * 4 + ch], stored[size_t(i) * c.bytesPerPixel + ch])
                    << "texel " << i;
            // OpenGL supplies an alpha of 1 when a format without alpha is read as RGBA, which is
            // 255 as a byte.
            if (c.bytesPerPixel == 3)
                ASSERT_EQ(back[size_t(i) * 4 + 3], 255) << "texel " << i;
        }
        Object::DestroySingleObject(texture);
    }
    SetGfxDevice(previous);
    device.reset();
    ResetGLContextSetupForTests();
}
