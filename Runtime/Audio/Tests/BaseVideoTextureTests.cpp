// Video textures over the null device and over a device that records what it receives: the
// buffer with its spare row and opaque black pixels, the device texture and its uploads,
// the overflow refusals, the upload answer without a buffer, the list of live video
// textures and the per-frame update, and the texture base's ID map.

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/BaseVideoTexture.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Objects/Modules/ModuleManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace
{
// BaseVideoTexture is abstract and cannot be produced, so the tests register a concrete class
// under an ID of its own.
const int kTestVideoTextureClassID = 319;

// A minimal concrete video texture. Its Update just counts calls, which shows the tests which
// textures the per-frame update reached.
class TestVideoTexture : public BaseVideoTexture
{
    ZELVA_DECLARE_OBJECT_CLASS(TestVideoTexture, "TestVideoTexture", BaseVideoTexture,
                               kTestVideoTextureClassID, false, false)
public:
    TestVideoTexture(MemLabelId label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}
    void Update() override { ++updates; }
    int updates = 0;
};

// Records uploads and deletions; counts like the null device otherwise.
class RecordingDevice : public GfxDevice
{
public:
    // It presents itself as the null renderer, and uploads and deletions still go through the base
    // class.
    RecordingDevice() : GfxDevice(kGfxRendererNull) {}
    struct Upload
    {
        TextureID texture;
        std::vector<uint8_t> bytes;
        int width, height;
        TextureFormat format;
        int mipCount;
    };
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                         int width, int height, TextureFormat format, int mipCount, uint32_t flags,
                         TextureUsageMode usage, TextureColorSpace colorSpace) override
    {
        // The base runs first, so its own handling of the upload stays in force.
        GfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, flags,
                                   usage, colorSpace);
        // The bytes are copied because data may point into the texture's own buffer, which the
        // tests change later. A stored pointer would show the new pixels in old uploads.
        uploads.push_back(
            Upload{texture, std::vector<uint8_t>(data, data + dataSize), width, height, format, mipCount});
    }
    void SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode, int wrapMode,
                          int anisoLevel, float mipBias, bool hasMipMap,
                          TextureColorSpace colorSpace) override
    {
        // This call is recorded without passing it to the base. The mip map flag becomes 0 or 1 so
        // that a call can be compared as one row of ints.
        samplerCalls.push_back({texture, filterMode, wrapMode, anisoLevel, hasMipMap ? 1 : 0});
    }
    void DeleteTexture(TextureID texture) override
    {
        GfxDevice::DeleteTexture(texture);
        deleted.push_back(texture);
    }
    std::vector<Upload> uploads;
    std::vector<TextureID> deleted;
    // texture, filter, wrap, anisotropy, mip maps
    std::vector<std::vector<int>> samplerCalls;
};

// Classes are registered once for the suite, while the graphics device and the captured log are
// set up afresh for each test. Textures from Make belong to m_Textures and are destroyed in
// TearDown.
class BaseVideoTextureTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Object::StaticInitialize();
        // The test class and the audio module are both registered before InitializeAllClasses, so
        // that it covers them.
        RegisterInitializeClassCallback(
            kTestVideoTextureClassID, [] { TestVideoTexture::RegisterClass(); }, nullptr, nullptr, nullptr);
        RegisterModule_Audio();
        ClassRegistrationContext context;
        ModuleManager::Get().InvokeRegisterClasses(context);
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
    }
    void SetUp() override
    {
        ASSERT_TRUE(InitializeGfxDevice(true));
        // Lines logged while the device starts up must not count as a test's own.
        m_Log.Clear();
    }
    void TearDown() override
    {
        // The textures go first, while the device they were used with is still installed.
        for (TestVideoTexture* texture : m_Textures)
            Object::DestroyObjectLocked(texture);
        // The former device is put back before the recording one is deleted, so the current device
        // never points to freed memory. DestroyGfxDevice then ends the device that SetUp made.
        if (m_Previous != nullptr || m_Recording != nullptr)
            SetGfxDevice(m_Previous);
        delete m_Recording;
        DestroyGfxDevice();
    }
    // A test that destroys a texture itself must also take it out of m_Textures, or TearDown would
    // destroy it a second time.
    TestVideoTexture* Make()
    {
        TestVideoTexture* texture = static_cast<TestVideoTexture*>(
            Object::Produce(kTestVideoTextureClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Textures.push_back(texture);
        return texture;
    }
    // Call it before Make, so that the recording covers the texture's whole life, and at most once
    // per test: a second call would overwrite the pointers TearDown needs to restore and delete
    // the devices.
    RecordingDevice& InstallRecordingDevice()
    {
        m_Recording = new RecordingDevice();
        m_Previous = SetGfxDevice(m_Recording);
        return *m_Recording;
    }

    // Whether a line logged since the test started, or since it last cleared the log,
    // holds the text.
    bool Logged(const char* text) const { return m_Log.Has(text); }

    logcapture::ScopedCapture m_Log;
    std::vector<TestVideoTexture*> m_Textures;
    RecordingDevice* m_Recording = nullptr;
    GfxDevice* m_Previous = nullptr;
};
} // namespace

TEST_F(BaseVideoTextureTest, RegistersAsAnAbstractTextureOfItsModule)
{
    // 237 is the video texture base and 27 the general texture, as the names below confirm.
    EXPECT_TRUE(Object::IsDerivedFromClassID(237, 27));
    EXPECT_TRUE(Object::IsDerivedFromClassID(27, 130));
    EXPECT_STREQ(Object::ClassIDToString(237), "BaseVideoTexture");
    EXPECT_STREQ(Object::ClassIDToString(27), "Texture");
    ASSERT_NE(Object::ClassIDToRTTI(237), nullptr);
    EXPECT_TRUE(Object::ClassIDToRTTI(237)->isAbstract);
    EXPECT_TRUE(Object::ClassIDToRTTI(27)->isAbstract);
    // Producing an abstract class yields null instead of an object.
    EXPECT_EQ(Object::Produce(237, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
}

TEST_F(BaseVideoTextureTest, InitVideoMemoryFillsTheBufferWithItsSpareRowAndCreatesTheDeviceTexture)
{
    RecordingDevice& device = InstallRecordingDevice();
    TestVideoTexture* texture = Make();
    // Before any sizing a texture reports 16 x 16 and already has an ID, but has no pixel buffer.
    EXPECT_EQ(texture->GetVideoWidth(), 16);
    EXPECT_EQ(texture->GetVideoHeight(), 16);
    EXPECT_NE(texture->GetTextureID(), 0);
    EXPECT_EQ(texture->GetImageBuffer(), nullptr);

    // For 4 x 2 the buffer holds 4 x (2 + 1) = 12 pixels. The image starts at pixel 4, after the
    // spare row, and the reported memory size of 32 bytes counts the image alone.
    texture->InitVideoMemory(4, 2);
    EXPECT_EQ(texture->GetDataWidth(), 4);
    EXPECT_EQ(texture->GetDataHeight(), 2);
    EXPECT_EQ(texture->GetRuntimeMemorySize(), 4 * 2 * 4);
    EXPECT_TRUE(texture->DidUpdateThisFrame());
    uint32_t* image = texture->GetImageBuffer();
    ASSERT_NE(image, nullptr);
    // The spare row in front and every image pixel: byte 0 (alpha) 255, colour 0.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(image - 4);
    // Twelve pixels: the spare row, then the two image rows.
    for (int i = 0; i < 4 * 3; ++i)
    {
        EXPECT_EQ(bytes[4 * i], 255) << i;
        EXPECT_EQ(bytes[4 * i + 1], 0) << i;
        EXPECT_EQ(bytes[4 * i + 2], 0) << i;
        EXPECT_EQ(bytes[4 * i + 3], 0) << i;
    }

    // The old device texture is deleted, then the image (not the spare row) uploaded.
    ASSERT_EQ(device.uploads.size(), 1u);
    ASSERT_EQ(device.deleted.size(), 1u);
    // The deleted ID is the one the texture still uses: the device's texture is replaced under the
    // same ID.
    EXPECT_EQ(device.deleted[0], texture->GetTextureID());
    const RecordingDevice::Upload& upload = device.uploads[0];
    EXPECT_EQ(upload.texture, texture->GetTextureID());
    EXPECT_EQ(upload.width, 4);
    EXPECT_EQ(upload.height, 2);
    EXPECT_EQ(upload.format, 5);
    EXPECT_EQ(upload.mipCount, 1);
    // The 32 bytes start at the image pointer, so a spare row sent by mistake would show up here.
    EXPECT_EQ(upload.bytes, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(image),
                                                 reinterpret_cast<const uint8_t*>(image) + 4 * 2 * 4));
    EXPECT_EQ(Texture::FindTextureByID(texture->GetTextureID()), texture);
    // Sampler state: bilinear, clamped, anisotropy 1, no mip maps.
    ASSERT_EQ(device.samplerCalls.size(), 1u);
    EXPECT_EQ(device.samplerCalls[0], (std::vector<int>{texture->GetTextureID(), 1, 1, 1, 0}));

    // New pixels reach the device as they are in the buffer.
    image[0] = 0x11223344u;
    // Pixel 7 is the last of the eight and fills bytes 28 to 31 of the upload.
    image[7] = 0xA0B0C0D0u;
    EXPECT_TRUE(texture->UploadTextureData());
    ASSERT_EQ(device.uploads.size(), 2u);
    ASSERT_EQ(device.uploads[1].bytes.size(), 32u);
    // On a little-endian machine the lowest byte comes first: 0x11223344 is stored as 44 33 22 11.
    EXPECT_EQ(device.uploads[1].bytes[0], 0x44);
    EXPECT_EQ(device.uploads[1].bytes[3], 0x11);
    EXPECT_EQ(device.uploads[1].bytes[28], 0xD0);
    EXPECT_EQ(device.uploads[1].bytes[31], 0xA0);

    // Sizing again frees the old buffer (its allocation starts one old row in front) first.
    texture->InitVideoMemory(8, 4);
    ASSERT_NE(texture->GetImageBuffer(), nullptr);
    EXPECT_EQ(device.uploads.back().bytes.size(), 8u * 4u * 4u);

    // The ID is kept for the checks that follow the texture's destruction.
    const TextureID id = texture->GetTextureID();
    texture->ReleaseVideoMemory();
    EXPECT_EQ(texture->GetImageBuffer(), nullptr);
    // The test destroys its only texture itself, so TearDown must not find it again.
    m_Textures.clear();
    Object::DestroyObjectLocked(texture);
    EXPECT_EQ(Texture::FindTextureByID(id), nullptr);
    EXPECT_EQ(device.deleted.back(), id);
}

TEST_F(BaseVideoTextureTest, TheNullDeviceCountsTheUploads)
{
    // The stats are held by reference and read live, so the starting values are copied first and
    // only the difference is checked.
    GfxDeviceStats& stats = GetGfxDevice().GetFrameStats();
    const uint64_t uploads = stats.textureUploads;
    const uint64_t bytes = stats.textureUploadBytes;
    TestVideoTexture* texture = Make();
    texture->InitVideoMemory(8, 8);
    texture->UploadTextureData();
    // InitVideoMemory uploads once by itself and the explicit call adds the second, 8 x 8 x 4 =
    // 256 bytes each.
    EXPECT_EQ(stats.textureUploads, uploads + 2);
    EXPECT_EQ(stats.textureUploadBytes, bytes + 2 * 8 * 8 * 4);
}

TEST_F(BaseVideoTextureTest, OversizedFramesAreRefusedWithoutABuffer)
{
    struct Case
    {
        int width, height;
        const char* message;
    };
    // The spare row is part of the sum. INT_MAX + 1 rows overflow the addition; 65536 x 65537
    // pixels is 4295032832, more than 32 bits hold; a negative width is caught by the
    // multiplication check as well.
    const Case cases[] = {
        {16, INT_MAX, "integer overflow in addition"},
        {65536, 65536, "integer overflow in multiplication"},
        {-4, 4, "integer overflow in multiplication"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.message);
        // Two rows expect the same text, so a message left from the row before would hide a
        // missing one.
        m_Log.Clear();
        TestVideoTexture* texture = Make();
        texture->InitVideoMemory(c.width, c.height);
        EXPECT_TRUE(Logged(c.message)) << c.width << "x" << c.height;
        EXPECT_EQ(texture->GetImageBuffer(), nullptr);
    }
}

TEST_F(BaseVideoTextureTest, UploadWithoutABufferAnswersByTheKeepBufferFlag)
{
    // A texture keeps its buffer by default. Not sized yet, it has nothing to upload: the call
    // answers false and clears the update flag.
    TestVideoTexture* keeps = Make();
    keeps->SetDidUpdateThisFrame(true);
    EXPECT_FALSE(keeps->UploadTextureData());
    EXPECT_FALSE(keeps->DidUpdateThisFrame());

    TestVideoTexture* keepsNone = Make();
    // Set before sizing, so that InitVideoMemory makes no buffer. The size is still stored, and
    // the upload answers true and leaves the flag set.
    keepsNone->SetKeepBuffer(false);
    keepsNone->InitVideoMemory(32, 32);
    EXPECT_EQ(keepsNone->GetImageBuffer(), nullptr);
    EXPECT_EQ(keepsNone->GetDataWidth(), 32);
    EXPECT_TRUE(keepsNone->UploadTextureData());
    EXPECT_TRUE(keepsNone->DidUpdateThisFrame());
}

TEST_F(BaseVideoTextureTest, TheFrameUpdateClearsEveryFlagAndUpdatesOnlyPlayingTextures)
{
    TestVideoTexture* playing = Make();
    TestVideoTexture* stopped = Make();
    TestVideoTexture* paused = Make();
    // This refers to the live list, so later checks see its changes. The count of three also
    // relies on earlier tests having destroyed their textures.
    const std::vector<BaseVideoTexture*>& list = BaseVideoTexture::GetVideoTextures();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], playing);
    EXPECT_EQ(list[2], paused);

    playing->Play();
    // Paused after playing, this texture covers a different path from the one that never played.
    paused->Play();
    paused->Pause();
    for (TestVideoTexture* texture : {playing, stopped, paused})
        texture->SetDidUpdateThisFrame(true);
    // The test class's Update does not touch the flag, so the cleared state can be seen even on
    // the playing texture.
    UpdateVideoTextures();
    EXPECT_EQ(playing->updates, 1);
    EXPECT_EQ(stopped->updates, 0);
    EXPECT_EQ(paused->updates, 0);
    for (TestVideoTexture* texture : {playing, stopped, paused})
        EXPECT_FALSE(texture->DidUpdateThisFrame());

    PauseVideoTextures();
    EXPECT_FALSE(playing->IsPlaying());

    // Destruction takes a texture off the list; the others keep their order.
    m_Textures.erase(m_Textures.begin() + 1);
    // Taken out of the middle, which shows that the textures on both sides keep their order.
    Object::DestroyObjectLocked(stopped);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], playing);
    EXPECT_EQ(list[1], paused);
}

// The main thread walks the list every frame without a lock: a texture a loading thread
// produces is listed by its awakening on the main thread, once, and one destroyed before its
// awakening (a failed load) never touches the list.
TEST_F(BaseVideoTextureTest, ATextureReadOnALoadingThreadIsListedOnlyWhenAwakenedOnTheMainThread)
{
    TestVideoTexture* fromCode = Make();
    const std::vector<BaseVideoTexture*>& list = BaseVideoTexture::GetVideoTextures();
    ASSERT_EQ(list, std::vector<BaseVideoTexture*>{fromCode}) << "made on the main thread: listed at once";

    TestVideoTexture* loaded = nullptr;
    TestVideoTexture* failed = nullptr;
    // The thread stands in for a loader: it produces two textures with the mode meant for threads
    // other than the main one.
    std::thread loading(
        [&]
        {
            for (TestVideoTexture** made : {&loaded, &failed})
                *made = static_cast<TestVideoTexture*>(Object::Produce(
                    kTestVideoTextureClassID, 0, kMemBaseObject, kCreateObjectFromNonMainThread));
        });
    // The pointers are written on the other thread and may be read only after the join.
    loading.join();
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(failed, nullptr);
    // The failed texture is left out because the test destroys it just below.
    m_Textures.push_back(loaded);
    EXPECT_EQ(list, std::vector<BaseVideoTexture*>{fromCode}) << "the loading thread left the list alone";
    Object::DestroyObjectLocked(failed);
    EXPECT_EQ(list, std::vector<BaseVideoTexture*>{fromCode});

    // The second awakening must find the texture already listed and not add it again.
    loaded->AwakeFromLoad(kDidLoadFromDisk);
    loaded->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(list, (std::vector<BaseVideoTexture*>{fromCode, loaded})) << "listed once, after the others";
    loaded->Play();
    // Being counted here shows that the late entry is walked like the others.
    UpdateVideoTextures();
    EXPECT_EQ(loaded->updates, 1);

    m_Textures.pop_back();
    Object::DestroyObjectLocked(loaded);
    EXPECT_EQ(list, std::vector<BaseVideoTexture*>{fromCode});
}

TEST_F(BaseVideoTextureTest, NonPowerOfTwoSizesWarnOnlyWithoutDeviceSupport)
{
    TestVideoTexture* texture = Make();
    // The caps are shared by the whole process, so each change is undone soon after. Nothing but
    // EXPECT checks, which do not return on failure, stand between a change and its undoing.
    GraphicsCaps& caps = GetGraphicsCaps();
    const int saved = caps.npotSupport;
    caps.npotSupport = 2;
    texture->InitVideoMemory(30, 20);
    EXPECT_FALSE(Logged("Warning! Video texture requires non-power-of-two-textures support in hardware."));
    caps.npotSupport = 0;
    texture->InitVideoMemory(30, 20);
    caps.npotSupport = saved;
    EXPECT_TRUE(Logged("Warning! Video texture requires non-power-of-two-textures support in hardware."));
    // The buffer is made all the same; powers of two never warn.
    EXPECT_NE(texture->GetImageBuffer(), nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 30);
    // The warning from the 30 x 20 case would otherwise still match below.
    m_Log.Clear();
    caps.npotSupport = 0;
    texture->InitVideoMemory(32, 16);
    caps.npotSupport = saved;
    EXPECT_FALSE(Logged("Warning! Video texture"));
}

// Movie frames ------------------------------------------------------------------------------

TEST_F(BaseVideoTextureTest, YUVFramesConvertBottomUpAndAnOddHeightFillsTheSpareRow)
{
    TestVideoTexture* texture = Make();
    // With three rows the buffer has four, counting the spare one. The conversion works in blocks
    // of two rows, so it writes four rows and needs that extra one.
    texture->InitVideoMemory(4, 3);
    uint32_t* image = texture->GetImageBuffer();
    ASSERT_NE(image, nullptr);
    // Four luma rows (whole 2 x 2 blocks for a 3-row picture), two chroma rows: grey chroma
    // above, blue-less red-green chroma below.
    const uint8_t luma[4 * 4] = {235, 235, 235, 235, 16, 16, 16, 16, 126, 126, 126, 126, 235, 235, 235, 235};
    // One chroma entry covers 2 x 2 pixels: the first chroma row serves luma rows 0 and 1, the
    // second rows 2 and 3. The value 128 is neutral, so the first two rows come out grey.
    const uint8_t u[2 * 2] = {128, 128, 0, 0};
    const uint8_t v[2 * 2] = {128, 128, 255, 255};
    YUVFrame frame;
    frame.y = luma;
    frame.u = u;
    frame.v = v;
    frame.yStride = 4;
    frame.uvStride = 2;
    frame.width = 4;
    frame.height = 3;
    texture->CopyYUVFrame(frame);
    struct Row
    {
        int imageRow;
        uint8_t red, green, blue;
    };
    // A source row lands in image row 2 - row, so row 3 goes to -1. With neutral chroma, luma 235
    // gives 254 and luma 16 gives 0.
    const Row rows[] = {
        {2, 254, 254, 254}, // source row 0 → the last image row
        {1, 0, 0, 0},
        {0, 255, 75, 0},   // red clamped high, blue clamped low
        {-1, 255, 201, 0}, // the odd height's block row lands in the spare row
    };
    for (const Row& row : rows)
        for (int x = 0; x < 4; ++x)
        {
            // For image row -1 this points before the image, which is still inside the allocation
            // because of the spare row.
            const uint8_t* pixel = reinterpret_cast<const uint8_t*>(image + row.imageRow * 4 + x);
            // The 255 comes from the fill in InitVideoMemory.
            EXPECT_EQ(pixel[0], 255) << row.imageRow; // alpha is not written
            EXPECT_EQ(pixel[1], row.red) << row.imageRow;
            EXPECT_EQ(pixel[2], row.green) << row.imageRow;
            EXPECT_EQ(pixel[3], row.blue) << row.imageRow;
        }

    // A picture offset picks the picture out of larger planes.
    const uint8_t wide[4 * 6] = {0, 0, 16,  16,  16,  16,  0, 0, 16,  16,  16,  16,
                                 0, 0, 235, 235, 235, 235, 0, 0, 235, 235, 235, 235};
    // Chroma offsets are half the luma offsets. With offset (2, 2), luma starts at 2 x 6 + 2 = 14,
    // the first 235, and chroma at 1 x 3 + 1 = 4, a 128. Starting at the planes' corner would read
    // the zero padding instead.
    const uint8_t grey[2 * 3] = {0, 128, 128, 0, 128, 128};
    frame = YUVFrame();
    frame.y = wide;
    frame.u = frame.v = grey;
    frame.yStride = 6;
    frame.uvStride = 3;
    frame.width = 4;
    frame.height = 2;
    frame.offsetX = 2;
    frame.offsetY = 2;
    texture->CopyYUVFrame(frame);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(image + 2 * 4)[1], 254);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(image + 2 * 4 + 3)[3], 254);
}

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

// Follows a movie texture from its stored fields through a write and read to its awakening, where
// the clip is tied to the movie even though the data cannot be played.
TEST_F(BaseVideoTextureTest, MovieTexturesStoreTheirMovieAndBindTheirClip)
{
    ASSERT_NE(Object::ClassIDToRTTI(152), nullptr);
    EXPECT_TRUE(Object::IsDerivedFromClassID(152, 237));
    EXPECT_FALSE(Object::ClassIDToRTTI(152)->isAbstract);
    // These objects are not made through Make, so the test destroys them itself at the end.
    MovieTexture* written =
        static_cast<MovieTexture*>(Object::Produce(152, 0, kMemBaseObject, kCreateObjectDefault));
    MovieTexture* read =
        static_cast<MovieTexture*>(Object::Produce(152, 0, kMemBaseObject, kCreateObjectDefault));
    AudioClip* clip = static_cast<AudioClip*>(
        Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(written != nullptr && read != nullptr && clip != nullptr);
    written->m_Loop = true;
    written->m_AudioClip = clip;
    // The data starts with the Ogg page marker but ends long before any codec header. The zero
    // byte inside shows that it is stored by length and not as text.
    const uint8_t movieBytes[] = {'O', 'g', 'g', 'S', 0, 2, 9};
    written->SetMovieData(movieBytes, sizeof(movieBytes));
    written->m_ColorSpace = 1;

    // The fields after the texture's, in file order, with their meta flags.
    TypeTree tree;
    BuildTypeTreeForObject(*written, tree, 0);
    std::vector<std::pair<std::string, uint32_t>> fields;
    // Alignment flags are masked out, so the table below compares just the remaining ones.
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        fields.emplace_back(child.Name(), child.GetNode().m_MetaFlag &
                                              ~uint32_t(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag));
    // Fewer than four fields would make end() - 4 below step outside the vector.
    ASSERT_GE(fields.size(), 4u);
    typedef std::vector<std::pair<std::string, uint32_t>> Fields;
    const Fields expected = {{"m_Loop", 0u}, {"m_AudioClip", 16u}, {"m_MovieData", 1u}, {"m_ColorSpace", 1u}};
    EXPECT_EQ(Fields(fields.end() - 4, fields.end()), expected);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(streamtest::WriteStreamed(*written, bytes));
    // The getters below are checked before AwakeFromLoad, so they show what the stream alone
    // restored.
    streamtest::ReadStreamed(*read, bytes);
    EXPECT_TRUE(read->GetLoop());
    // The stored reference leads back to the same live clip, not to a copy.
    EXPECT_EQ(read->GetMovieAudioClip(), clip);
    EXPECT_EQ(read->GetMovieData(), std::vector<uint8_t>(movieBytes, movieBytes + sizeof(movieBytes)));
    EXPECT_EQ(read->GetColorSpace(), 1);

    // Loading binds the clip to the movie's audio track; these few bytes hold no movie.
    testing::internal::CaptureStderr();
    read->AwakeFromLoad(kDidLoadFromDisk);
    // An exact comparison: the awakening may print this line and nothing else.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "End of file while searching for codec headers.\n");
    // The clip points at a playback object inside the movie texture, and this link is made
    // although the movie failed to load.
    EXPECT_EQ(clip->GetMoviePlayback(), &read->GetMoviePlayback());
    EXPECT_EQ(clip->GetLegacyData()->m_Type, 16);
    EXPECT_FALSE(read->IsLoaded());
    // Without a loaded movie, Play leaves the texture stopped.
    read->Play();
    EXPECT_FALSE(read->IsPlaying());
    // What this call prints is caught and dropped; its answer alone matters here.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(read->IsReadyToPlay());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read->GetImageBuffer(), nullptr);
    // An empty movie is refused as such.
    m_Log.Clear();
    // No movie data is ever set on this one.
    MovieTexture* empty =
        static_cast<MovieTexture*>(Object::Produce(152, 0, kMemBaseObject, kCreateObjectDefault));
    empty->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_TRUE(Logged("LoadMoveData got NULL!"));

    // The movie goes before its clip on purpose: the clip must drop its pointer to the playback
    // object, which would otherwise dangle.
    Object::DestroyObjectLocked(read);
    EXPECT_EQ(clip->GetMoviePlayback(), nullptr);
    for (Object* object : std::initializer_list<Object*>{written, empty, clip})
        Object::DestroyObjectLocked(object);
}
