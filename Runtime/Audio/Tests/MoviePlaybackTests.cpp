// Movies encoded here with libtheora and libvorbisenc, played through a movie texture: the
// duration comments, the bad headers and their messages, the frame conversion into the image
// buffer, the clock of a movie without audio, the end of the data with and without loop and
// the bit rate.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/BaseVideoTexture.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Foundation/Tests/PeakResidentGrowth.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Tools/MovieEncoder/OggMovieEncoder.h"

#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
double g_Now = 0.0;
double FakeClock()
{
    return g_Now;
}

// Rewrites a movie's pages with one packet changed: the pages keep their streams, granule
// positions and packet boundaries, and get new checksums.
std::vector<uint8_t> RewritePacket(const std::vector<uint8_t>& movie, int packetIndex,
                                   const std::function<void(std::vector<uint8_t>&)>& change)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(movie.size()));
    std::memcpy(buffer, movie.data(), movie.size());
    ogg_sync_wrote(&sync, long(movie.size()));
    std::vector<uint8_t> out;
    struct Stream
    {
        int serial;
        ogg_stream_state in, out;
    };
    std::vector<Stream*> streams;
    int seen = 0;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) > 0)
    {
        Stream* stream = nullptr;
        for (Stream* s : streams)
            if (s->serial == ogg_page_serialno(&page))
                stream = s;
        if (stream == nullptr)
        {
            stream = new Stream{ogg_page_serialno(&page), {}, {}};
            ogg_stream_init(&stream->in, stream->serial);
            ogg_stream_init(&stream->out, stream->serial);
            streams.push_back(stream);
        }
        ogg_stream_pagein(&stream->in, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&stream->in, &packet) > 0)
        {
            std::vector<uint8_t> bytes(packet.packet, packet.packet + packet.bytes);
            if (seen++ == packetIndex)
                change(bytes);
            ogg_packet copy = packet;
            copy.packet = bytes.data();
            copy.bytes = long(bytes.size());
            ogg_stream_packetin(&stream->out, &copy);
        }
        ogg_page written;
        while (ogg_stream_flush(&stream->out, &written) > 0)
        {
            out.insert(out.end(), written.header, written.header + written.header_len);
            out.insert(out.end(), written.body, written.body + written.body_len);
        }
    }
    for (Stream* s : streams)
    {
        ogg_stream_clear(&s->in);
        ogg_stream_clear(&s->out);
        delete s;
    }
    ogg_sync_clear(&sync);
    return out;
}

class MoviePlaybackTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Object::StaticInitialize();
        RegisterModule_Audio();
        ClassRegistrationContext context;
        ModuleManager::Get().InvokeRegisterClasses(context);
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
    }
    void SetUp() override
    {
        ASSERT_TRUE(InitializeGfxDevice(true));
        g_Now = 100.0;
        TimeManager::SetRealtimeSource(&FakeClock);
        m_Time = static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::CalculateCachedClassID(m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Time->ResetTime(true);
        StoreManagerInContext(ManagerContext::kTimeManager, m_Time);
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        for (MovieTexture* texture : m_Textures)
            Object::DestroyObjectLocked(texture);
        StoreManagerInContext(ManagerContext::kTimeManager, nullptr);
        Object::DestroySingleObject(m_Time);
        TimeManager::SetRealtimeSource(nullptr);
        DestroyGfxDevice();
    }
    MovieTexture* Make(const std::vector<uint8_t>& movie)
    {
        MovieTexture* texture =
            static_cast<MovieTexture*>(Object::Produce(152, 0, kMemBaseObject, kCreateObjectDefault));
        m_Textures.push_back(texture);
        texture->SetMovieData(movie.data(), movie.size());
        return texture;
    }
    // Loads the movie, capturing what the loader writes to the standard error stream and to
    // the console (the standard output).
    bool Load(MovieTexture* texture, std::string* errors = nullptr, std::string* console = nullptr)
    {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        texture->AwakeFromLoad(kDidLoadFromDisk);
        const std::string printed = testing::internal::GetCapturedStdout();
        const std::string written = testing::internal::GetCapturedStderr();
        if (errors != nullptr)
            *errors = written;
        if (console != nullptr)
            *console = printed;
        return texture->IsLoaded();
    }

    TimeManager* m_Time = nullptr;
    std::vector<MovieTexture*> m_Textures;
};

movieencoder::MovieDescription SmallMovie()
{
    movieencoder::MovieDescription movie;
    movie.width = 16;
    movie.height = 16;
    movie.framesPerSecond = 10;
    movie.frameCount = 10;
    return movie;
}

TEST_F(MoviePlaybackTest, DurationComesFromTheExactUpperCaseComment)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> video, audio;
        bool withAudio;
        float duration;
    };
    const Case cases[] = {
        {"none", {}, {}, false, -1.0f},
        {"video comment", {"DURATION=2.5"}, {}, false, 2.5f},
        {"audio comment", {}, {"DURATION=2.5"}, true, 2.5f},
        {"lower-case audio name", {}, {"duration=2.5"}, true, -1.0f},
        {"audio name without the sign", {}, {"DURATIONS=4"}, true, -1.0f},
        // The audio stream's comment overrides the video's.
        {"both", {"DURATION=7"}, {"DURATION=2.5"}, true, 2.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        movieencoder::MovieDescription description = SmallMovie();
        description.videoComments = c.video;
        description.audio = c.withAudio;
        description.audioComments = c.audio;
        description.audioSeconds = 1.0;
        MovieTexture* texture = Make(movieencoder::EncodeMovie(description));
        ASSERT_TRUE(Load(texture));
        EXPECT_FLOAT_EQ(texture->GetMoviePlayback().GetMovieTotalDuration(), c.duration);
        EXPECT_EQ(texture->GetMoviePlayback().GetMovieWidth(), 16);
        EXPECT_EQ(texture->GetMoviePlayback().GetMovieAudioRate(), c.withAudio ? 44100 : 0);
        EXPECT_EQ(texture->GetMoviePlayback().GetMovieAudioChannelCount(), c.withAudio ? 1 : 0);
    }
}

TEST_F(MoviePlaybackTest, BadHeadersLeaveNothingToPlay)
{
    movieencoder::MovieDescription description = SmallMovie();
    description.audio = true;
    const std::vector<uint8_t> good = movieencoder::EncodeMovie(description);
    ASSERT_GT(good.size(), 4096u);
    // Packets in file order: Theora identification, Vorbis identification, then the other
    // headers (Vorbis comment and set-up, Theora comment and set-up).
    const auto corruptTheoraSetup = RewritePacket(good, 5, [](std::vector<uint8_t>& p) { p.resize(12); });
    const auto corruptVorbisSetup = RewritePacket(good, 3, [](std::vector<uint8_t>& p) { p.resize(12); });
    // A frame of 65536 x 65536 pixels: 4096 blocks each way and a picture of that size.
    const auto hugeFrame = RewritePacket(good, 0,
                                         [](std::vector<uint8_t>& p)
                                         {
                                             const uint8_t size[] = {0x10, 0x00, 0x10, 0x00, 0x01, 0x00,
                                                                     0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
                                             std::memcpy(&p[10], size, sizeof(size));
                                         });
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
        const char* errorStream; // written to the standard error stream
        const char* logged;      // logged, or written to the console
    };
    const Case cases[] = {
        {"no Ogg data at all", std::vector<uint8_t>(100, 'x'),
         "End of file while searching for codec headers.\n", nullptr},
        {"cut inside the headers", std::vector<uint8_t>(good.begin(), good.begin() + 200),
         "End of file while searching for codec headers.\n", nullptr},
        {"corrupt Theora set-up", corruptTheoraSetup, "",
         "Error parsing Theora stream headers; corrupt stream?"},
        {"corrupt Vorbis set-up", corruptVorbisSetup, "",
         "Error parsing Vorbis stream headers; corrupt stream?"},
        {"frame too large", hugeFrame, "",
         "The movie's frame of 65536 x 65536 pixels (coded as 65536 x 65536) is refused: a picture side "
         "may be 1 to 16384 pixels, and the coded frame at most 255 pixels more, in whole blocks of 16."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        logcapture::Lines().clear();
        MovieTexture* texture = Make(c.data);
        std::string errors, console;
        EXPECT_FALSE(Load(texture, &errors, &console));
        EXPECT_EQ(errors, c.errorStream);
        if (c.logged != nullptr)
            EXPECT_TRUE(logcapture::Has(c.logged) || console.find(c.logged) != std::string::npos);
        texture->Play();
        EXPECT_FALSE(texture->IsPlaying());
        EXPECT_FALSE(texture->IsReadyToPlay());
        EXPECT_EQ(texture->GetImageBuffer(), nullptr);
    }
    // Null data.
    MoviePlayback playback(nullptr);
    EXPECT_FALSE(playback.LoadMovieData(nullptr, 0));
    EXPECT_TRUE(logcapture::Has("LoadMoveData got NULL!"));
    EXPECT_FALSE(playback.IsReady());
}

namespace
{
// The movie with its identification header claiming a coded frame of `blocksWide` x
// `blocksHigh` macroblocks around a picture of `width` x `height` at (x, y).
std::vector<uint8_t> ClaimFrame(const std::vector<uint8_t>& movie, uint32_t blocksWide, uint32_t blocksHigh,
                                uint32_t width, uint32_t height, uint8_t x = 0, uint8_t y = 0)
{
    return RewritePacket(movie, 0,
                         [=](std::vector<uint8_t>& p)
                         {
                             const uint8_t size[] = {uint8_t(blocksWide >> 8),
                                                     uint8_t(blocksWide),
                                                     uint8_t(blocksHigh >> 8),
                                                     uint8_t(blocksHigh),
                                                     uint8_t(width >> 16),
                                                     uint8_t(width >> 8),
                                                     uint8_t(width),
                                                     uint8_t(height >> 16),
                                                     uint8_t(height >> 8),
                                                     uint8_t(height),
                                                     x,
                                                     y};
                             std::memcpy(&p[10], size, sizeof(size));
                         });
}
} // namespace

// A header's frame is taken only within what a texture can show: a picture side of 1 to the
// texture side limit, and a coded frame no larger than the picture and the room the format
// gives it. Anything else is refused before the decoder starts, with one error, and takes no
// frame memory (the peak resident size grows no more than for the small movie that plays).
TEST_F(MoviePlaybackTest, AClaimedFrameIsBoundedBeforeTheDecoderStarts)
{
    const std::vector<uint8_t> good = movieencoder::EncodeMovie(SmallMovie());
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
        bool loads;
    };
    const Case cases[] = {
        {"the movie as encoded", good, true},
        {"a picture of 1 x 1", ClaimFrame(good, 1, 1, 1, 1), true},
        {"a picture placed 255 pixels in", ClaimFrame(good, 17, 17, 16, 16, 255, 255), true},
        {"a picture of 0 x 0", ClaimFrame(good, 1, 1, 0, 0), false},
        {"a picture of 16385 x 1", ClaimFrame(good, 1025, 1, 16385, 1), false},
        {"a picture of 16400 x 16400", ClaimFrame(good, 1025, 1025, 16400, 16400), false},
        {"a picture of 65535 x 65535", ClaimFrame(good, 4096, 4096, 65535, 65535), false},
        {"1024 x 1024 blocks around 16 x 16", ClaimFrame(good, 1024, 1024, 16, 16), false},
        {"18 blocks high around 16 x 16", ClaimFrame(good, 1, 18, 16, 16), false},
        // Sides within the limit whose frames would take gigabytes, or just over the bound.
        {"a picture of 16384 x 16384 in matching blocks", ClaimFrame(good, 1024, 1024, 16384, 16384), false},
        {"a picture of 8192 x 4096 in matching blocks", ClaimFrame(good, 512, 256, 8192, 4096), false},
    };
    uint64_t control = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        logcapture::Lines().clear();
        MovieTexture* texture = Make(c.data);
        bool loaded = false;
        const uint64_t growth = peakmemory::PeakGrowth([&] { loaded = Load(texture); });
        if (c.data == good)
            control = growth;
        EXPECT_EQ(loaded, c.loads);
        EXPECT_LE(growth, control + (8u << 20)) << "the movie that plays grew the peak by " << control;
        if (c.loads)
            continue;
        EXPECT_EQ(texture->GetImageBuffer(), nullptr);
        // Playing tries the movie again: it is not judged (nor its error logged) twice.
        texture->Play();
        EXPECT_FALSE(texture->IsPlaying());
        size_t refusals = 0;
        for (const std::string& line : logcapture::Lines())
            refusals += line.find("The movie's frame of") != std::string::npos;
        EXPECT_EQ(refusals, 1u);
    }
}

TEST_F(MoviePlaybackTest, FramesReachTheImageBottomUp)
{
    movieencoder::MovieDescription description = SmallMovie();
    // The top half white (Y 235), the bottom half black (Y 16), grey chroma.
    description.frame = [](int, movieencoder::Planes& planes)
    {
        for (int row = 0; row < 16; ++row)
            std::memset(&planes.y[size_t(row) * 16], row < 8 ? 235 : 16, 16);
    };
    description.offsetX = 2;
    description.offsetY = 4;
    MovieTexture* texture = Make(movieencoder::EncodeMovie(description));
    ASSERT_TRUE(Load(texture));
    ASSERT_NE(texture->GetImageBuffer(), nullptr);
    EXPECT_EQ(texture->GetVideoWidth(), 16);
    EXPECT_EQ(texture->GetVideoHeight(), 16);
    texture->Play();
    ASSERT_TRUE(texture->IsPlaying());
    bool shown = false;
    for (int frame = 0; frame < 20 && !shown; ++frame)
    {
        g_Now += 0.05;
        texture->Update();
        shown = texture->DidUpdateThisFrame();
    }
    ASSERT_TRUE(shown);
    const uint8_t* image = reinterpret_cast<const uint8_t*>(texture->GetImageBuffer());
    // Image row 15 is the picture's top row; lossy coding leaves a little room.
    const uint8_t* top = image + 15 * 16 * 4 + 8 * 4;
    const uint8_t* bottom = image + 0 * 16 * 4 + 8 * 4;
    EXPECT_EQ(top[0], 255);
    EXPECT_GT(top[1], 240);
    EXPECT_LT(bottom[1], 15);
    EXPECT_EQ(bottom[0], 255);
}

TEST_F(MoviePlaybackTest, WithoutAudioTheClockAdvancesAtMostATenthPerQuery)
{
    MovieTexture* texture = Make(movieencoder::EncodeMovie(SmallMovie()));
    ASSERT_TRUE(Load(texture));
    MoviePlayback& playback = texture->GetMoviePlayback();
    const double first = playback.GetMovieTime(false);
    g_Now += 0.05;
    EXPECT_NEAR(playback.GetMovieTime(false), first + 0.05, 1e-9);
    // A long stall continues where the movie was.
    g_Now += 30.0;
    EXPECT_NEAR(playback.GetMovieTime(false), first + 0.15, 1e-9);
    g_Now += 0.02;
    EXPECT_NEAR(playback.GetMovieTime(false), first + 0.17, 1e-9);
    // The clock going back does not turn the movie back.
    g_Now -= 5.0;
    EXPECT_NEAR(playback.GetMovieTime(false), first + 0.27, 1e-9);
}

TEST_F(MoviePlaybackTest, TheEndStopsAMovieOrRewindsALoopingOne)
{
    for (bool loop : {false, true})
    {
        SCOPED_TRACE(loop ? "looping" : "once");
        MovieTexture* texture = Make(movieencoder::EncodeMovie(SmallMovie()));
        texture->m_Loop = loop;
        ASSERT_TRUE(Load(texture));
        texture->Play();
        int frames = 0;
        int shown = 0;
        for (; frames < 200 && texture->GetMoviePlayback().IsPlaying(); ++frames)
        {
            g_Now += 0.05;
            texture->Update();
            shown += texture->DidUpdateThisFrame() ? 1 : 0;
        }
        if (loop)
        {
            EXPECT_TRUE(texture->GetMoviePlayback().IsPlaying());
            EXPECT_GT(shown, 10); // more frames than one pass of the movie holds
        }
        else
        {
            EXPECT_FALSE(texture->GetMoviePlayback().IsPlaying());
            // One second of movie at 0.05 s a frame.
            EXPECT_GE(frames, 15);
            EXPECT_LE(frames, 30);
            EXPECT_GE(shown, 1);
        }
    }
}

TEST_F(MoviePlaybackTest, BitrateAddsTheStreams)
{
    movieencoder::MovieDescription description = SmallMovie();
    MovieTexture* silent = Make(movieencoder::EncodeMovie(description));
    ASSERT_TRUE(Load(silent));
    // The encoder sets no target rate: the default.
    EXPECT_FLOAT_EQ(silent->GetMoviePlayback().GetMovieBitrate(), 500000.0f);
    description.audio = true;
    MovieTexture* sound = Make(movieencoder::EncodeMovie(description));
    ASSERT_TRUE(Load(sound));
    EXPECT_GT(sound->GetMoviePlayback().GetMovieBitrate(), 500000.0f);
}
} // namespace
