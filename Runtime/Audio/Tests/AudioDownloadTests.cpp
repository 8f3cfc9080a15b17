// Audio clips that play downloads: the kit file hooks over a download's received bytes, clips
// made through the audio interface from a download held in memory and from a real transfer of
// a file URL, the queue-fed PCM read callback and a recorded sound taken over by a clip.

#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Foundation/Interfaces/IAudio.h"
#include "Runtime/Audio/Tests/SoundLayerTestSupport.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Objects/BaseClasses/BatchDelete.h"
#include "Runtime/Web/WWW.h"
#include "Tools/MovieEncoder/OggMovieEncoder.h"

#include <cstring>

using namespace AudioKit;

namespace
{
// A download whose bytes arrive when the test says so.
class MemoryDownload : public WWW
{
public:
    explicit MemoryDownload(const char* url) : WWW(false, Hash128(), 0), m_Url(url) {}

    void Receive(const std::vector<uint8_t>& bytes, size_t count, float progress)
    {
        m_Bytes.assign(bytes.begin(), bytes.begin() + count);
        m_Progress = progress;
    }

    const uint8_t* GetData() override { return m_Bytes.data(); }
    const uint8_t* GetPartialData() override { return m_Bytes.data(); }
    size_t GetSize() override { return m_Bytes.size(); }
    size_t GetPartialSize() override { return m_Bytes.size(); }
    void LockPartialData() override { ++m_Locks; }
    void UnlockPartialData() override { --m_Locks; }
    void Cancel() override {}
    float GetProgress() override { return m_Progress; }
    float GetUploadProgress() override { return 1.0f; }
    const char* GetUrl() override { return m_Url.c_str(); }
    std::string GetResponseHeaders() override { return std::string(); }
    void BlockUntilDone() override {}
    WWWType GetType() override { return kWWWTypeCurl; }
    bool IsDownloadFinished() override { return m_Progress == 1.0f; }

    int m_Locks = 0;

private:
    std::string m_Url;
    std::vector<uint8_t> m_Bytes;
    float m_Progress = 0.0f;
};

std::vector<int32_t> Ramp(int frames)
{
    std::vector<int32_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = (i * 97) % 20000 - 10000;
    return samples;
}

class AudioDownloadTest : public audiotest::SoundLayerTest
{
protected:
    void SetUp() override
    {
        audiotest::SoundLayerTest::SetUp();
        InstallAudioInterface();
    }
    void TearDown() override
    {
        RemoveAudioInterface();
        audiotest::SoundLayerTest::TearDown();
    }

    // The clip's samples equal the ramp the WAV was made of.
    void ExpectRamp(AudioClip& clip, const std::vector<int32_t>& ramp)
    {
        ASSERT_EQ(clip.GetSampleCount(), ramp.size());
        EXPECT_EQ(clip.GetChannelCount(), 1);
        EXPECT_EQ(clip.GetFrequency(), 44100);
        std::vector<float> samples(ramp.size());
        ASSERT_TRUE(clip.GetData(samples.data(), uint32_t(ramp.size()), 0));
        for (size_t i = 0; i < ramp.size(); ++i)
            ASSERT_EQ(samples[i], float(ramp[i]) / 32768.0f) << i;
    }
};

TEST_F(AudioDownloadTest, TheFileHooksReadWhatHasArrived)
{
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    MemoryDownload stream("http://example.invalid/a.wav");
    const char* name = reinterpret_cast<const char*>(static_cast<WWW*>(&stream));
    unsigned int size = 0;
    void* handle = nullptr;
    void* reader = nullptr;
    EXPECT_EQ(WWWFileOpen(name, 0, &size, &handle, &reader), kResultNotReady); // nothing yet
    stream.Receive(bytes, 40, 0.0f);
    ASSERT_EQ(WWWFileOpen(name, 0, &size, &handle, &reader), kResultOK);
    EXPECT_EQ(size, 40u); // no progress known: what arrived
    EXPECT_EQ(WWWFileClose(handle, reader), kResultOK);

    stream.Receive(bytes, 40, 0.5f);
    ASSERT_EQ(WWWFileOpen(name, 0, &size, &handle, &reader), kResultOK);
    EXPECT_EQ(size, 80u); // 40 bytes at 50 %
    EXPECT_EQ(handle, static_cast<void*>(static_cast<WWW*>(&stream)));
    uint8_t buffer[64] = {};
    unsigned int count = 0;
    EXPECT_EQ(WWWFileRead(handle, buffer, 30, &count, reader), kResultOK);
    EXPECT_EQ(count, 30u);
    EXPECT_EQ(WWWFileRead(handle, buffer, 30, &count, reader), kResultFileEndOfData);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(buffer[0], 30);
    EXPECT_EQ(buffer[9], 39);
    EXPECT_EQ(WWWFileSeek(handle, 41, reader), kResultFileCouldNotSeek); // past what arrived
    stream.Receive(bytes, 100, 1.0f);
    EXPECT_EQ(WWWFileSeek(handle, 81, reader), kResultFileCouldNotSeek); // past the size told
    ASSERT_EQ(WWWFileSeek(handle, 70, reader), kResultOK);
    EXPECT_EQ(WWWFileRead(handle, buffer, 10, &count, reader), kResultOK);
    EXPECT_EQ(buffer[0], 70);
    stream.Receive(bytes, 50, 0.5f); // the position now lies past what the download holds
    EXPECT_EQ(WWWFileRead(handle, buffer, 10, &count, reader), kResultNotReady);
    EXPECT_EQ(WWWFileClose(handle, reader), kResultOK);
    EXPECT_EQ(stream.m_Locks, 0);

    EXPECT_EQ(WWWFileOpen(nullptr, 0, &size, &handle, &reader), kResultInvalidParameter);
    EXPECT_EQ(WWWFileRead(nullptr, buffer, 1, &count, reader), kResultInvalidParameter);
    EXPECT_EQ(WWWFileSeek(nullptr, 0, reader), kResultInvalidParameter);
    EXPECT_EQ(WWWFileClose(nullptr, nullptr), kResultInvalidParameter);
}

TEST_F(AudioDownloadTest, ClipsFromADownloadPlayItsSamplesOnceItIsComplete)
{
    const std::vector<int32_t> ramp = Ramp(3000);
    const std::vector<uint8_t> wav = audiotest::MakePCMWav(1, 44100, 16, ramp);
    MemoryDownload* stream = new MemoryDownload("http://example.invalid/music/tone.WAV?session=1");
    stream->Receive(wav, wav.size() / 2, 0.5f);
    IAudio* audio = GetIAudio();
    ASSERT_NE(audio, nullptr);

    // A sample needs the whole download: none yet, and ready once the rest arrived.
    AudioClip* clip = audio->CreateAudioClipFromStream(stream, false, false, kSoundTypeUnknown);
    ASSERT_NE(clip, nullptr);
    objects.push_back(clip);
    EXPECT_EQ(clip->GetWebStream(), stream);
    EXPECT_EQ(stream->GetAudioClip(), clip);
    EXPECT_EQ(stream->GetRefCount(), 2);
    EXPECT_EQ(clip->GetLegacyData()->m_Type, kSoundTypeWAV);
    EXPECT_FALSE(clip->GetSoundHandle().IsValid());
    EXPECT_FALSE(clip->IsReadyToPlay());
    stream->Receive(wav, wav.size(), 1.0f);
    EXPECT_TRUE(clip->IsReadyToPlay());
    ExpectRamp(*clip, ramp);
    uint32_t mode = 0;
    ASSERT_EQ(clip->GetSoundHandle()->GetSound()->getMode(&mode), kResultOK);
    EXPECT_EQ(mode & (kModeCreateSample | kModeIgnoreTags | kMode3D | kModeLoopOff),
              kModeCreateSample | kModeIgnoreTags | kMode3D | kModeLoopOff);
    EXPECT_EQ(Errors(), std::vector<std::string>());

    // The clip lets go of the download when it goes.
    objects.clear();
    Object::DestroySingleObject(clip);
    EXPECT_EQ(stream->GetRefCount(), 1);
    EXPECT_EQ(stream->GetAudioClip(), nullptr);

    // A stream is made from what has arrived; the type given wins over the URL.
    MemoryDownload* noExtension = new MemoryDownload("http://example.invalid/sound");
    noExtension->Receive(wav, wav.size(), 1.0f);
    AudioClip* streamed = audio->CreateAudioClipFromStream(noExtension, true, false, kSoundTypeWAV);
    ASSERT_NE(streamed, nullptr);
    objects.push_back(streamed);
    EXPECT_TRUE(streamed->IsReadyToPlay());
    ASSERT_EQ(streamed->GetSoundHandle()->GetSound()->getMode(&mode), kResultOK);
    EXPECT_NE(mode & kModeCreateStream, 0u);
    EXPECT_EQ(streamed->GetSampleCount(), ramp.size());

    // Bad input: no download, or no type to be had.
    EXPECT_EQ(audio->CreateAudioClipFromStream(nullptr, false, false, kSoundTypeWAV), nullptr);
    stream->Release();
    MemoryDownload* unknown = new MemoryDownload("http://example.invalid/data.bin");
    unknown->Receive(wav, wav.size(), 1.0f);
    EXPECT_EQ(audio->CreateAudioClipFromStream(unknown, false, false, kSoundTypeUnknown), nullptr);
    EXPECT_EQ(unknown->GetRefCount(), 1);
    unknown->Release();
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"Unable to determine the audio type from the URL "
                                        "(http://example.invalid/data.bin) . Please specify the type."}));
    objects.clear();
    Object::DestroySingleObject(streamed);
    noExtension->Release();
}

TEST_F(AudioDownloadTest, AFileTransferBecomesAClip)
{
    const std::vector<int32_t> ramp = Ramp(1000);
    const StreamedResource file = WriteResource(audiotest::MakePCMWav(1, 44100, 16, ramp));
    WWW* download = WWW::Create(("file://" + file.m_Source).c_str(), nullptr, -1, WWWHeaders());
    ASSERT_NE(download, nullptr);
    download->BlockUntilDone();
    ASSERT_EQ(download->GetError(), nullptr);
    // The temporary file has no extension: the type is given.
    AudioClip* clip = GetIAudio()->CreateAudioClipFromStream(download, false, false, kSoundTypeWAV);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->IsReadyToPlay());
    ExpectRamp(*clip, ramp);
    Object::DestroySingleObject(clip);
    download->Release();
}

// A clip lets go of its download in its main-thread clean-up, not in its destructor, which
// runs on the deletion thread for unloaded assets: the download, which others on the main
// thread still use, and its link to the clip are never touched from there. The second part
// unloads a clip through the deletion thread while its real transfer finishes, reading the
// link on the main thread meanwhile (under ThreadSanitizer, a destructor that let go of the
// download would be reported here).
TEST_F(AudioDownloadTest, AnUnloadedClipLetsGoOfItsDownloadOnTheMainThread)
{
    IAudio* audio = GetIAudio();
    ASSERT_NE(audio, nullptr);
    const std::vector<int32_t> ramp = Ramp(3000);
    const std::vector<uint8_t> wav = audiotest::MakePCMWav(1, 44100, 16, ramp);
    MemoryDownload* partial = new MemoryDownload("http://example.invalid/music/tone.wav");
    partial->Receive(wav, wav.size() / 2, 0.5f);
    AudioClip* clip = audio->CreateAudioClipFromStream(partial, false, false, kSoundTypeUnknown);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(partial->GetRefCount(), 2);
    Object::BeginDestroy(clip);
    EXPECT_EQ(partial->GetAudioClip(), nullptr);
    EXPECT_EQ(partial->GetRefCount(), 1);
    Object::FinishDestroy(clip);
    EXPECT_EQ(partial->GetRefCount(), 1);
    partial->Release();

    // Big enough that the transfer is still running when the clip is handed over.
    const StreamedResource file = WriteResource(audiotest::MakePCMWav(1, 44100, 16, Ramp(44100 * 40)));
    const bool threadWasRunning = IsBatchDeleteThreadRunning();
    if (!threadWasRunning)
        StartBatchDeleteThread();
    WWW* download = WWW::Create(("file://" + file.m_Source).c_str(), nullptr, -1, WWWHeaders());
    ASSERT_NE(download, nullptr);
    AudioClip* streamed = audio->CreateAudioClipFromStream(download, true, false, kSoundTypeWAV);
    ASSERT_NE(streamed, nullptr);
    const int32_t id = streamed->GetInstanceID();
    BatchDeleteInstanceIDs(&id, 1);
    int linked = 0;
    while (!download->IsDownloadFinished())
        linked += download->GetAudioClip() != nullptr ? 1 : 0;
    WaitForBatchDeleteThread();
    if (!threadWasRunning)
        StopBatchDeleteThread();
    EXPECT_EQ(linked, 0);
    EXPECT_EQ(download->GetAudioClip(), nullptr);
    EXPECT_EQ(download->GetRefCount(), 1);
    EXPECT_EQ(download->GetError(), nullptr);
    download->Release();
}

TEST_F(AudioDownloadTest, TheQueueFeedsThePCMReadCallback)
{
    AudioClip* clip = static_cast<AudioClip*>(
        Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    objects.push_back(clip);
    clip->Reset();
    clip->EnsureLegacyData();
    std::vector<int16_t> pcm(256);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(i * 100 - 12800);
    ASSERT_TRUE(clip->QueueAudioData(pcm.data(), uint32_t(pcm.size() * 2)));

    // A 16-bit user sound the kit fills through the callback as it is made.
    CreateSoundExInfo info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = int(sizeof(info));
    info.length = 200 * 2;
    info.numchannels = 1;
    info.defaultfrequency = 44100;
    info.format = kFormatPCM16;
    info.pcmreadcallback = &AudioClip::pcmread;
    info.userdata = clip;
    Sound* sound = nullptr;
    ASSERT_EQ(
        manager->GetFMODSystem()->createSound(nullptr, kModeOpenUser | kModeCreateSample, &info, &sound),
        kResultOK);
    void* bytes = nullptr;
    void* unused = nullptr;
    unsigned int length = 0, unusedLength = 0;
    ASSERT_EQ(sound->lock(0, 400, &bytes, &unused, &length, &unusedLength), kResultOK);
    EXPECT_EQ(std::memcmp(bytes, pcm.data(), 400), 0);
    sound->unlock(bytes, unused, length, unusedLength);
    EXPECT_EQ(clip->GetLegacyData()->m_Queue.size(), 112u);

    // 56 frames are left: a larger request waits for more and takes nothing.
    uint8_t out[400];
    EXPECT_EQ(AudioClip::pcmread(sound, out, 400), kResultNotReady);
    EXPECT_EQ(AudioClip::pcmread(sound, out, 112), kResultOK);
    EXPECT_EQ(std::memcmp(out, pcm.data() + 200, 112), 0);
    sound->setUserData(nullptr);
    EXPECT_EQ(AudioClip::pcmread(sound, out, 2), kResultFileNotFound);
    sound->release();
}
TEST_F(AudioDownloadTest, ARecordedSoundBecomesTheClipsSound)
{
    AudioClip* clip = static_cast<AudioClip*>(
        Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    objects.push_back(clip);
    clip->Reset();
    CreateSoundExInfo info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = int(sizeof(info));
    info.length = 44100 * 2;
    info.numchannels = 1;
    info.defaultfrequency = 44100;
    info.format = kFormatPCM16;
    Sound* sound = nullptr;
    ASSERT_EQ(manager->GetFMODSystem()->createSound(nullptr, kModeOpenUser | kModeLoopNormal, &info, &sound),
              kResultOK);
    EXPECT_TRUE(clip->AttachRecordedSound(sound));
    ASSERT_NE(clip->GetLegacyData(), nullptr);
    EXPECT_EQ(clip->GetLegacyData()->m_CreateState, 0);
    EXPECT_EQ(clip->GetSoundHandle()->GetSound(), sound);
    EXPECT_EQ(clip->GetSampleCount(), 44100u);
    EXPECT_EQ(clip->GetFrequency(), 44100);
    EXPECT_TRUE(clip->IsReadyToPlay());
}

// A movie download becomes a movie texture with the clip of its audio track. No movie decodes
// in this player: the texture waits for 16384 bytes, then refuses the movie once, never plays,
// and its clip has no sound.
TEST_F(AudioDownloadTest, AMovieDownloadBecomesAMovieTextureThatWaitsForItsHeaders)
{
    audiotest::EnsureAudioClass<MovieTexture>();
    MemoryDownload stream("http://example.invalid/a.ogv");
    stream.Receive(std::vector<uint8_t>(100, 0), 100, 0.01f);
    MovieTexture* movie = GetIAudio()->CreateMovieTextureFromStream(&stream);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetClassID(), 152);
    EXPECT_NE(movie->GetInstanceID(), 0);
    EXPECT_EQ(stream.GetRefCount(), 2); // the playback keeps the download
    AudioClip* clip = movie->GetMovieAudioClip();
    ASSERT_NE(clip, nullptr);
    objects.push_back(clip);
    EXPECT_EQ(clip->GetMoviePlayback(), &movie->GetMoviePlayback());
    EXPECT_EQ(clip->GetLegacyData()->m_Format, int32_t(kFormatPCM16));
    EXPECT_EQ(clip->m_BitsPerSample, 16);
    EXPECT_FALSE(clip->IsReadyToPlay());
    EXPECT_FALSE(clip->GetSoundHandle().IsValid());
    EXPECT_EQ(clip->GetSampleCount(), 0u); // no duration known

    // Too short for the movie's headers: nothing happens.
    movie->Play();
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_FALSE(movie->IsReadyToPlay());
    EXPECT_TRUE(Errors().empty());
    // Enough bytes, but no Ogg headers among them: the movie stays stopped without an image.
    stream.Receive(std::vector<uint8_t>(20000, 0), 20000, 0.5f);
    testing::internal::CaptureStderr();
    movie->Play();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "End of file while searching for codec headers.\n");
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(movie->GetImageBuffer(), nullptr);
    EXPECT_EQ(stream.m_Locks, 0);

    Object::DestroySingleObject(movie);
    EXPECT_EQ(stream.GetRefCount(), 1);
    EXPECT_EQ(clip->GetMoviePlayback(), nullptr); // the clip no longer reaches the movie
}
// A small movie arrives whole in fewer bytes than the headers are waited for: once the download
// has finished it is read as it is, plays, and its clip takes the movie's sound format.
TEST_F(AudioDownloadTest, AFinishedDownloadShorterThanTheHeaderWaitIsTheWholeMovie)
{
    audiotest::EnsureAudioClass<MovieTexture>();
    movieencoder::MovieDescription description;
    description.videoComments = {"DURATION=1"};
    description.audio = true;
    description.audioChannels = 2;
    description.audioRate = 22050;
    const std::vector<uint8_t> bytes = movieencoder::EncodeMovie(description);
    ASSERT_FALSE(bytes.empty());
    ASSERT_LT(bytes.size(), 16384u);
    MemoryDownload stream("http://example.invalid/small.ogv");
    stream.Receive(bytes, bytes.size() / 2, 0.5f);
    MovieTexture* movie = GetIAudio()->CreateMovieTextureFromStream(&stream);
    ASSERT_NE(movie, nullptr);
    AudioClip* clip = movie->GetMovieAudioClip();
    ASSERT_NE(clip, nullptr);
    objects.push_back(clip);
    movie->Play();
    EXPECT_FALSE(movie->IsPlaying()); // half a movie still arriving: wait
    stream.Receive(bytes, bytes.size(), 1.0f);
    EXPECT_TRUE(movie->IsReadyToPlay());
    movie->Play();
    EXPECT_TRUE(movie->IsPlaying());
    EXPECT_EQ(movie->GetMoviePlayback().GetMovieTotalDuration(), 1.0f);
    // The clip makes its sound when it is first asked for it, as a source playing it does.
    EXPECT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetChannelCount(), 2);
    EXPECT_EQ(clip->GetFrequency(), 22050);
    EXPECT_TRUE(Errors().empty());
    Object::DestroySingleObject(movie);
}
} // namespace
