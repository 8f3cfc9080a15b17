// Web-camera textures over the in-memory camera kit: opening by device name with the
// requested size and frame rate, frames copied into the video buffer and uploaded, a camera
// that stops delivering, and the user's authorisation.

#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/WindowsPlayer/Platform/WebCamTexture.h"

#include "Platform/WebCamKit/WebCamKit.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/Misc/UserAuthorization.h"
#include "Runtime/Serialization/Tests/SerializationLogCapture.h"
#include "Runtime/WindowsPlayer/Platform/WebCamDevices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Stands in for the graphics device and records each 2D texture upload, so a test can compare the
// size, format and bytes a texture sent.
class WebCamUploadDevice : public GfxDevice
{
public:
    WebCamUploadDevice() : GfxDevice(kGfxRendererNull) {}
    void UploadTexture2D(TextureID, TextureDimension, const uint8_t* data, int dataSize, int width,
                         int height, TextureFormat format, int, uint32_t, TextureUsageMode,
                         TextureColorSpace) override
    {
        // The bytes are copied, so a record stays as it was whatever the caller later does with
        // its buffer.
        uploads.push_back({std::vector<uint8_t>(data, data + dataSize), width, height, format});
    }
    struct Upload
    {
        std::vector<uint8_t> bytes;
        int width, height;
        TextureFormat format;
    };
    std::vector<Upload> uploads;
};

// Looks for the text anywhere in any captured message, so callers can pass just the fixed part.
// The severity of the message is not checked.
bool ErrorLogged(const serialtest::LogCapture& log, const std::string& text)
{
    for (const std::string& message : log.Messages())
        if (message.find(text) != std::string::npos)
            return true;
    return false;
}

// Gives each test its own camera kit and recording graphics device, and owns the textures that
// Make produces. Tests that need a camera to open call Authorize first.
class WebCamTextureTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Object::StaticInitialize();
        // The class table outlives a suite, so the class is registered only if nothing in this
        // process has done it yet.
        if (Object::ClassIDToRTTI(WebCamTexture::GetClassIDStatic()) == nullptr)
        {
            RegisterWebCamTextureClass();
            Object::InitializeAllClasses();
        }
        // The shared class table of another test may have made the record without a factory.
        classtest::FillFactories<WebCamTexture>();
    }
    void SetUp() override
    {
        // The device that was active is kept, so TearDown can put it back.
        m_Previous = SetGfxDevice(&m_Device);
        SetWebCamKit(&m_Kit);
    }
    void TearDown() override
    {
        // Textures go first, while the kit and the device are still installed: destroying one
        // whose camera is open stops that camera.
        for (WebCamTexture* texture : m_Textures)
            Object::DestroyObjectLocked(texture);
        SetWebCamKit(nullptr);
        SetGfxDevice(m_Previous);
    }
    // The fixture destroys the texture in TearDown. A test that destroys it earlier must take it
    // out of m_Textures first.
    WebCamTexture* Make()
    {
        WebCamTexture* texture = static_cast<WebCamTexture*>(
            Object::Produce(WebCamTexture::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Textures.push_back(texture);
        return texture;
    }
    // Plays the user's part: makes the request and grants it at once. A grant from an earlier test
    // still holds, so in that case there is nothing to ask.
    static void Authorize()
    {
        UserAuthorizationManager& manager = GetUserAuthorizationManager();
        if (manager.HasUserAuthorization(kUserAuthorizationWebCam))
            return;
        // Nothing here waits on the operation, so the reference is given up straight away; the
        // request may also return none.
        if (AsyncOperation* operation = manager.RequestUserAuthorization(kUserAuthorizationWebCam))
            operation->Release();
        manager.ReplyToUserAuthorizationRequest(true);
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(manager.HasUserAuthorization(kUserAuthorizationWebCam));
    }

    webcamkit::MemoryWebCamKit m_Kit;
    WebCamUploadDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    std::vector<WebCamTexture*> m_Textures;
};
} // namespace

// An authorisation lasts as long as the process: after a test that authorised camera use,
// this one needs a process of its own (as CTest runs it).
TEST_F(WebCamTextureTest, WithoutTheUsersAuthorisationNothingOpens)
{
    if (GetUserAuthorizationManager().HasUserAuthorization(kUserAuthorizationWebCam))
        GTEST_SKIP()
            << "needs a process of its own (as CTest runs it): an earlier test authorised camera use";
    m_Kit.SetCameras({"Front"});
    WebCamTexture* texture = Make();
    serialtest::LogCapture log;
    texture->Play();
    EXPECT_TRUE(ErrorLogged(log, "Cannot use web cam, since the user has not authorized this!"));
    EXPECT_FALSE(texture->IsDeviceOpen());
    EXPECT_FALSE(texture->IsPlaying());
    // The kit reports a width of 0 for a camera that is not capturing, so this shows that Play
    // gave up before opening it.
    EXPECT_EQ(m_Kit.GetWidth(0), 0) << "the camera was opened";
}

TEST_F(WebCamTextureTest, PlayOpensTheNamedCameraAtTheRequestedSizeAndRate)
{
    Authorize();
    // The two equal names are listed as "Back" and "Back 1", so "Back 1" in the table selects
    // index 2, the third camera.
    m_Kit.SetCameras({"Front", "Back", "Back"});
    const struct
    {
        std::string device;
        int width, height;
        float fps;
        int index, openWidth, openHeight;
        // The rate the kit should see: a request of -1 arrives as 0, the same as asking for none.
        float askedFps;
    } cases[] = {
        {"", 0, 0, 0.0f, 0, 640, 480, 0.0f}, // the first camera, its own size, no rate asked
        {"Back 1", 320, 240, 15.0f, 2, 320, 240, 15.0f},
        {"Back", 8, 4, -1.0f, 1, 8, 4, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.device);
        WebCamTexture* texture = Make();
        texture->SetDevice(c.device);
        texture->SetRequestedWidth(c.width);
        texture->SetRequestedHeight(c.height);
        texture->SetRequestedFPS(c.fps);
        texture->Play();
        EXPECT_TRUE(texture->IsDeviceOpen()) << c.device;
        EXPECT_TRUE(texture->IsPlaying()) << c.device;
        EXPECT_EQ(texture->GetDeviceIndex(), c.index) << c.device;
        EXPECT_EQ(texture->GetVideoWidth(), c.openWidth) << c.device;
        EXPECT_EQ(texture->GetVideoHeight(), c.openHeight) << c.device;
        EXPECT_EQ(m_Kit.GetRequestedFramerate(c.index), c.askedFps) << c.device;
        // Four bytes a pixel: 640 x 480 gives 1,228,800.
        EXPECT_EQ(texture->GetRuntimeMemorySize(), int64_t(c.openWidth) * c.openHeight * 4);
        texture->Stop();
        EXPECT_FALSE(texture->IsDeviceOpen());
        EXPECT_FALSE(texture->IsPlaying());
        EXPECT_EQ(texture->GetImageBuffer(), nullptr);
        // Checked in the kit as well as in the texture, since the next row needs the cameras free
        // and a closed texture alone would not prove that.
        EXPECT_EQ(m_Kit.GetWidth(c.index), 0) << "the camera still captures";
    }
}

TEST_F(WebCamTextureTest, NewFramesAreCopiedAndUploadedInTheBuffersFormat)
{
    Authorize();
    m_Kit.SetCameras({"Front"});
    WebCamTexture* texture = Make();
    // Two pixels by one, so a frame is the eight bytes pushed below.
    texture->SetRequestedWidth(2);
    texture->SetRequestedHeight(1);
    texture->Play();
    ASSERT_TRUE(texture->IsDeviceOpen());
    // Counted after Play, so uploads made while opening do not disturb the checks.
    const size_t before = m_Device.uploads.size();

    // No new frame: nothing is uploaded.
    texture->Update();
    EXPECT_EQ(m_Device.uploads.size(), before);

    // Blue, green, red, alpha in the kit; alpha, red, green, blue in the video buffer.
    m_Kit.PushFrame(0, {1, 2, 3, 4, 10, 20, 30, 40});
    texture->Update();
    ASSERT_EQ(m_Device.uploads.size(), before + 1);
    const WebCamUploadDevice::Upload& upload = m_Device.uploads.back();
    EXPECT_EQ(upload.width, 2);
    EXPECT_EQ(upload.height, 1);
    EXPECT_EQ(upload.format, TextureFormat(BaseVideoTexture::kVideoBufferFormat));
    EXPECT_EQ(upload.bytes, (std::vector<uint8_t>{4, 3, 2, 1, 40, 30, 20, 10}));
    EXPECT_TRUE(texture->DidUpdateThisFrame());

    // The frame was taken: the next update has nothing new.
    texture->Update();
    EXPECT_EQ(m_Device.uploads.size(), before + 1);
}

TEST_F(WebCamTextureTest, ACameraThatStopsDeliveringStopsTheTexture)
{
    Authorize();
    m_Kit.SetCameras({"Front"});
    WebCamTexture* texture = Make();
    texture->Play();
    ASSERT_TRUE(texture->IsPlaying());
    // Ends the running capture, yet the kit lets the camera be opened again, which the last Play
    // relies on.
    m_Kit.Disconnect(0);
    serialtest::LogCapture log;
    // The loss is noticed here: Update logs it, stops playback and closes the device, so a later
    // Play starts with a fresh open.
    texture->Update();
    EXPECT_TRUE(ErrorLogged(log, "Error capturing camera feed. Maybe the camera has been disconnected?"));
    EXPECT_FALSE(texture->IsPlaying());
    EXPECT_FALSE(texture->IsDeviceOpen());
    // The next Play tries again.
    texture->Play();
    EXPECT_TRUE(texture->IsPlaying());
}

TEST_F(WebCamTextureTest, NoCameraOrAnUnknownNameLeavesTheTextureClosed)
{
    Authorize();
    m_Kit.SetCameras({});
    WebCamTexture* texture = Make();
    {
        serialtest::LogCapture log;
        texture->Play();
        EXPECT_TRUE(ErrorLogged(log, "No available webcams are found."));
    }
    EXPECT_FALSE(texture->IsDeviceOpen());
    EXPECT_FALSE(texture->IsPlaying());
    // An index of -1 means that no camera was matched.
    EXPECT_EQ(texture->GetDeviceIndex(), -1);
    texture->Update(); // nothing open: nothing happens

    // With no camera counted the next open lists again; with one counted, a camera plugged in
    // later is found only once the device list is refreshed.
    m_Kit.SetCameras({"Front"});
    texture->Play();
    EXPECT_TRUE(texture->IsDeviceOpen());
    // Closed first, so the next Play has to open a device and look up the new name.
    texture->Stop();
    m_Kit.SetCameras({"Front", "Late"});
    texture->SetDevice("Late");
    {
        serialtest::LogCapture log;
        texture->Play();
        EXPECT_TRUE(ErrorLogged(log, "Cannot find webcam device Late."));
    }
    EXPECT_FALSE(texture->IsDeviceOpen());
    std::vector<WebCamDeviceEntry> devices;
    // Called for its refresh alone; the returned entries are not used. "Late" then has index 1,
    // and the same Play that failed above succeeds.
    GetWebCamDevices(devices, true);
    texture->Play();
    EXPECT_TRUE(texture->IsDeviceOpen());
    EXPECT_EQ(texture->GetDeviceIndex(), 1);
}

// Destroying a texture whose camera is open stops the camera.
TEST_F(WebCamTextureTest, ATextureThatGoesStopsItsCamera)
{
    Authorize();
    m_Kit.SetCameras({"Front"});
    WebCamTexture* texture = Make();
    texture->Play();
    // Proves that the camera was capturing, so the zero at the end comes from the destruction.
    ASSERT_NE(m_Kit.GetWidth(0), 0);
    // Taken off the fixture's list first, or TearDown would destroy the same texture again.
    m_Textures.clear();
    Object::DestroyObjectLocked(texture);
    EXPECT_EQ(m_Kit.GetWidth(0), 0);
}

TEST_F(WebCamTextureTest, TheDeviceNameFallsBackToTheFirstCameraOrSaysThereIsNone)
{
    // Only names are read and nothing is played, so this test asks for no authorisation.
    WebCamTexture* texture = Make();
    m_Kit.SetCameras({});
    // With no camera to fall back to, the getter answers with this text instead of an empty name.
    EXPECT_EQ(texture->GetDeviceName(), "no camera available.");
    m_Kit.SetCameras({"Front", "Back"});
    SetWebCamKit(&m_Kit); // forgets the cached count: the next listing sees the cameras
    EXPECT_EQ(texture->GetDeviceName(), "Front");
    texture->SetDevice("Back");
    EXPECT_EQ(texture->GetDeviceName(), "Back");
}

TEST_F(WebCamTextureTest, ReadBacksNeedARunningReadableCamera)
{
    Authorize();
    m_Kit.SetCameras({"Front"});
    WebCamTexture* texture = Make();
    texture->SetRequestedWidth(2);
    texture->SetRequestedHeight(1);
    {
        serialtest::LogCapture log;
        // Before Play there is no image, so the read logs a message and returns a colour with all
        // channels zero.
        const ColorRGBAf pixel = texture->GetPixel(0, 0);
        EXPECT_TRUE(ErrorLogged(log, "Cannot get pixels when webcam is not running"));
        EXPECT_EQ(pixel.r + pixel.g + pixel.b + pixel.a, 0.0f);
    }
    texture->Play();
    ASSERT_TRUE(texture->IsDeviceOpen());
    // The kit takes blue, green, red, alpha, so 0, 0, 255, 255 is opaque red at x = 0.
    m_Kit.PushFrame(0, {0, 0, 255, 255, 255, 0, 0, 255}); // red, then blue
    texture->Update();
    const ColorRGBAf red = texture->GetPixel(0, 0);
    EXPECT_EQ(red.r, 1.0f);
    EXPECT_EQ(red.b, 0.0f);
    EXPECT_EQ(red.a, 1.0f);

    // A block outside the image is refused by the pixel reader: the colours stay zero.
    {
        serialtest::LogCapture log;
        ColorRGBAf block[4] = {};
        // Starting at x = 1 and two wide, the block ends at 3 in an image 2 wide, and its two rows
        // exceed the height of 1. The call still returns true, so the refusal shows only in the
        // log and the untouched colours.
        EXPECT_TRUE(texture->GetPixels(1, 0, 2, 2, block));
        EXPECT_FALSE(log.Messages().empty());
        for (const ColorRGBAf& colour : block)
            EXPECT_EQ(colour.r + colour.g + colour.b + colour.a, 0.0f);
    }
    // The 32-bit copy needs room for the whole image.
    {
        serialtest::LogCapture log;
        // The image needs 2 x 1 x 4 = 8 bytes: four are refused, while the eight of the next
        // buffer fit exactly.
        uint8_t small[4] = {};
        EXPECT_FALSE(texture->GetImageData(4, small, sizeof(small)));
        EXPECT_TRUE(ErrorLogged(log, "Buffer is too small to get image data"));
        uint8_t rgba[8] = {};
        ASSERT_TRUE(texture->GetImageData(4, rgba, sizeof(rgba)));
        // The copy comes out as red, green, blue, alpha, unlike both the kit's order and the video
        // buffer's.
        EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 8),
                  (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
    }
    // The camera keeps running, but without a kept buffer there is nothing to read back, so the
    // refusal carries a different message from the one before Play.
    texture->SetKeepBuffer(false);
    {
        serialtest::LogCapture log;
        texture->GetPixel(0, 0);
        EXPECT_TRUE(ErrorLogged(log, "Cannot get pixels when webcam is non-readable"));
    }
}
