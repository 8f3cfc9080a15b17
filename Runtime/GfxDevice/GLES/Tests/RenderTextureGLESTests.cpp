// A render texture on the core device (offscreen driver): bound as the active target, cleared
// to a colour and read back into an RGB24 Texture2D with ReadPixels, it gives that colour.

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"
#include "Runtime/PlayerShell/ErrorDetails.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
// Chooses the offscreen video driver before main unless the environment already names one.
const bool kRenderTextureGLESOffscreen = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

void RenderTextureGLESClasses()
{
    // Keeps a second call from repeating the registration within the process.
    static bool done = false;
    if (done)
        return;
    done = true;
    Object::StaticInitialize();
    EditorExtension::RegisterClass();
    NamedObject::RegisterClass();
    Texture::RegisterClass();
    Texture2D::RegisterClass();
    RenderTexture::RegisterClass();
    Object::InitializeAllClasses();
    Texture::InitializeClass();
}
} // namespace

TEST(RenderTextureGLES, AClearedRenderTextureReadsBackItsColour)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    ResetGLContextSetupForTests();
    ClearErrorDetails();
    TextureIdMap::Initialize();
    RenderTextureGLESClasses();
    ::testing::internal::CaptureStdout();
    std::unique_ptr<GfxDeviceGLES> device(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxLevelCore45)));
    ::testing::internal::GetCapturedStdout();
    if (!device)
    {
        ResetGLContextSetupForTests();
        GTEST_SKIP() << "no OpenGL context here: " << GetErrorDetails();
    }
    // Installed before any texture is made, because the render texture and the read-back below
    // work through the current device.
    GfxDevice* previous = SetGfxDevice(device.get());
    ASSERT_TRUE(RenderTexture::IsEnabled());

    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(RenderTexture::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // The size is given before AwakeFromLoad, and the two sides differ so that swapped dimensions
    // would be noticed.
    target->SetWidth(16);
    target->SetHeight(8);
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Nothing here creates the surface explicitly; the next check expects that making the target
    // active was enough.
    ASSERT_TRUE(RenderTexture::SetActive(target));
    EXPECT_TRUE(target->IsCreated());
    EXPECT_EQ(RenderTexture::GetActive(), target);
    // Goes to the active render texture, so it must follow SetActive.
    device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f), 1.0f, 0);

    Texture2D* readBack = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(readBack->InitTexture(16, 8, kTexFormatRGB24, 0, 1, -1, 0));
    // Copies from the active target into the texture's image data. The target must therefore stay
    // active until this is done.
    readBack->ReadPixels(0, 0, 0, 16, 8, 0, 0, false, false);
    const uint8_t* texels = readBack->GetWritableImageData(0);
    // Checks all 128 texels of three bytes each and stops at the first wrong one.
    for (int i = 0; i < 16 * 8; ++i)
    {
        ASSERT_EQ(texels[i * 3 + 0], 255) << "texel " << i;
        // 0.5 * 255 is 127.5, which may be stored as 127 or 128, and 0.25 * 255 is 63.75; the
        // tolerance of 1 allows for either rounding.
        ASSERT_NEAR(texels[i * 3 + 1], 128, 1) << "texel " << i;
        ASSERT_NEAR(texels[i * 3 + 2], 64, 1) << "texel " << i;
    }

    // The target is unbound before it is cleaned up, so the active pointer does not outlast the
    // object.
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    target->MainThreadCleanup();
    Object::DestroySingleObject(target);
    Object::DestroySingleObject(readBack);
    // Both textures are gone by now, and the earlier device is put back before this one is
    // destroyed.
    SetGfxDevice(previous);
    device.reset();
    ResetGLContextSetupForTests();
}
