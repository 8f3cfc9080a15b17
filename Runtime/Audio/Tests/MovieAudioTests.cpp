// A movie's audio track decoded into the queue of its clip while the track's channel plays:
// the clip takes the track's shape, the 16-bit PCM of the encoded tone arrives in blocks that
// fill the 16384-byte buffer with whole frames (16380 bytes for three channels), and nothing
// is decoded while no channel plays; a source playing the clip hears the track through the
// movie's endless stream sound.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/Audio/Tests/SoundLayerTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Tools/MovieEncoder/OggMovieEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
class MovieAudioTest : public audiotest::SceneSoundLayerTest
{
protected:
    void SetUp() override
    {
        audiotest::SceneSoundLayerTest::SetUp();
        audiotest::EnsureAudioClass<BaseVideoTexture>();
        audiotest::EnsureAudioClass<MovieTexture>();
        ASSERT_TRUE(InitializeGfxDevice(true));
    }
    void TearDown() override
    {
        channel = SoundChannel();
        for (MovieTexture* movie : movies)
            Object::DestroySingleObject(movie);
        audiotest::SceneSoundLayerTest::TearDown();
        DestroyGfxDevice();
    }
    // A movie texture of a 1 s 440 Hz tone at 0.25 in `channels` channels, its clip bound.
    MovieTexture* MakeMovie(int channels)
    {
        movieencoder::MovieDescription description;
        description.framesPerSecond = 10;
        description.frameCount = 10;
        description.audio = true;
        description.audioChannels = channels;
        description.audioRate = 22050;
        description.audioSeconds = 1.0;
        bytes = movieencoder::EncodeMovie(description);
        MovieTexture* movie =
            static_cast<MovieTexture*>(Object::Produce(152, 0, kMemBaseObject, kCreateObjectDefault));
        movies.push_back(movie);
        AudioClip* clip = static_cast<AudioClip*>(
            Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->Reset();
        objects.push_back(clip);
        movie->m_AudioClip = clip;
        movie->SetMovieData(bytes.data(), bytes.size());
        movie->AwakeFromLoad(kDidLoadFromDisk);
        return movie;
    }
    // A playing channel of a silent sample stands for the track's channel.
    void GiveChannel(MovieTexture& movie)
    {
        AudioClip* carrier = static_cast<AudioClip*>(
            Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        carrier->Reset();
        objects.push_back(carrier);
        ASSERT_TRUE(carrier->InitScriptClip("carrier", 44100, 1, 44100, false));
        channel = carrier->CreateChannel(false);
        ASSERT_TRUE(channel.IsValid());
        Step();
        movie.GetMoviePlayback().SetAudioChannel(channel);
    }

    std::vector<uint8_t> bytes;
    std::vector<MovieTexture*> movies;
    SoundChannel channel;
};

TEST_F(MovieAudioTest, TheTrackArrivesAs16BitBlocksOfWholeFrames)
{
    struct Case
    {
        int channels;
        uint32_t block;
    };
    for (const Case c : {Case{1, 16384}, Case{2, 16384}, Case{3, 16380}})
    {
        SCOPED_TRACE(c.channels);
        MovieTexture* movie = MakeMovie(c.channels);
        ASSERT_TRUE(movie->IsLoaded());
        AudioClip* clip = movie->GetMovieAudioClip();
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->m_Channels, c.channels);
        EXPECT_EQ(clip->m_Frequency, 22050);

        // Without a playing channel nothing is decoded into the queue.
        movie->Play();
        movie->Update();
        std::vector<int16_t> samples(c.block / 2);
        EXPECT_FALSE(clip->GetQueuedAudioData(samples.data(), 2));

        GiveChannel(*movie);
        for (int frame = 0; frame < 5; ++frame)
            movie->Update();
        ASSERT_TRUE(clip->GetQueuedAudioData(samples.data(), c.block));
        // Interleaved channels carry the same tone; its peak is 0.25 of full scale.
        int peak = 0;
        for (size_t i = 0; i + size_t(c.channels) <= samples.size(); i += size_t(c.channels))
        {
            for (int ch = 1; ch < c.channels; ++ch)
                EXPECT_NEAR(samples[i + size_t(ch)], samples[i], 300) << i;
            peak = std::max(peak, std::abs(int(samples[i])));
        }
        EXPECT_NEAR(peak, 0.25 * 32767, 0.05 * 32767);
        channel->Stop();
        channel = SoundChannel();
    }
}
} // namespace

namespace
{
TEST_F(MovieAudioTest, ASourcePlayingTheClipHearsTheTrack)
{
    MovieTexture* movie = MakeMovie(1);
    AudioClip* clip = movie->GetMovieAudioClip();
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->IsReadyToPlay()); // makes the movie's stream sound
    ASSERT_TRUE(clip->GetSoundHandle().IsValid());

    Zelva::GameObject* go = gotest::NewSceneObject("movie sound");
    gameObjects.push_back(go);
    AudioSource* source = static_cast<AudioSource*>(
        Object::Produce(AudioSource::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    source->SetPlayOnAwake(false);
    source->SetSpatialBlend(0.0f);
    source->SetAudioClip(clip);
    go->AddComponentInternal(source);
    go->Activate();
    movie->Play();
    source->Play();

    AudioKit::ChannelGroup* master = manager->GetChannelGroup_FMODMaster();
    ASSERT_NE(master, nullptr);
    std::vector<float> wave(1024);
    float loudest = 0.0f;
    for (int frame = 0; frame < 40; ++frame)
    {
        movie->Update();
        Step();
        ASSERT_EQ(master->getWaveData(wave.data(), int(wave.size()), 0), AudioKit::kResultOK);
        for (float value : wave)
            loudest = std::max(loudest, std::fabs(value));
    }
    // The 0.25 tone, within the mix's gains (a 2D source at volume 1 into the stereo master).
    EXPECT_GT(loudest, 0.1f);
    EXPECT_LT(loudest, 0.5f);
}
} // namespace
