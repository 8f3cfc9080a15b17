// Audio clips, the audio manager's pause clock and scheduling, audio sources and listeners
// in a scene (routing, play, pause, the 3D pass and its attenuation), and the audio module's
// class list and per-frame slot.

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/BaseVideoTexture.h"
#include "Runtime/Foundation/Interfaces/IAudio.h"
#include "Runtime/Audio/Tests/SoundLayerTestSupport.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/Objects/BaseClasses/BatchDelete.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace AudioKit;

namespace
{
// Fixture shared by the component tests below. Its helpers build live clips, sources and listeners
// by hand in the order Produce, Reset, set fields, then wake or activate, and record what they
// make in the inherited object lists. Sound is advanced only by Step, so a test decides exactly
// which changes fall within one frame.
class AudioComponentTest : public audiotest::SceneSoundLayerTest
{
protected:
    // Builds a mono 16-bit clip at 44100 Hz whose samples all hold 1000, so a sample read back as
    // a float is 1000 / 32768. Length in seconds follows from the frame count: 441 frames give
    // 0.01 s. The clip preloads, so it normally has its sound open on return; a load type outside
    // the known range returns a clip with an invalid handle instead.
    AudioClip* MakeClip(int frames, int loadType = 0)
    {
        const std::vector<uint8_t> wav =
            audiotest::MakePCMWav(1, 44100, 16, std::vector<int32_t>(size_t(frames), 1000));
        AudioClip* clip = static_cast<AudioClip*>(
            Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->Reset();
        clip->m_Channels = 1;
        clip->m_Frequency = 44100;
        clip->m_Length = float(frames) / 44100.0f;
        clip->m_LoadType = loadType;
        clip->m_Resource = WriteResource(wav);
        // Waking comes last because it opens the sound from the fields set above. A load type or
        // resource assigned after this call would not affect the sound already opened.
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        objects.push_back(clip);
        return clip;
    }

    // Creates an object at a local position but leaves it inactive. The caller adds its component
    // first and then activates, so the component sees a complete object when it wakes.
    Zelva::GameObject* MakeObject(const Vector3f& position)
    {
        Zelva::GameObject* go = gotest::NewSceneObject("audio");
        go->QueryComponentTransform()->SetLocalPosition(position);
        gameObjects.push_back(go);
        return go;
    }

    // Builds an active source that stays silent until a test calls Play. The clip may be null,
    // which is enough for tests that only read distances, curves or clamped values.
    AudioSource* MakeSource(const Vector3f& position, AudioClip* clip)
    {
        Zelva::GameObject* go = MakeObject(position);
        AudioSource* source = static_cast<AudioSource*>(
            Object::Produce(AudioSource::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        source->Reset();
        // Cleared before Activate below, since activation is the moment a play-on-awake source
        // would start by itself and take a channel no test asked for.
        source->SetPlayOnAwake(false);
        source->SetAudioClip(clip);
        go->AddComponentInternal(source);
        go->Activate();
        return source;
    }

    // Counts the channel instances the sound layer still has in its list, whichever source they
    // belong to. Tests use it to show that a stopped or destroyed source leaves no instance
    // behind.
    size_t ChannelCount()
    {
        size_t count = 0;
        ForEachInAudioList<SoundChannelInstance>(Sounds().GetChannelList(),
                                                 [&](SoundChannelInstance*) { ++count; });
        return count;
    }

    // The kit calls of the given names that one frame makes after `change`.
    std::vector<std::string> FrameCalls(const std::function<void()>& change,
                                        const std::vector<std::string>& names)
    {
        // Logging is switched on just before the change and off again after one Step, so calls
        // made while setting up the scene do not reach the result. The order of the calls is kept,
        // and a repeated call appears twice, which lets callers compare the whole vector.
        SetCallLogEnabled(true);
        change();
        Step();
        std::vector<std::string> calls;
        // An entry is matched by the text before its first space: "setVolume 0.5" is compared as
        // "setVolume". With no space, find returns npos and substr yields the whole entry, so
        // calls logged without arguments match too.
        for (const std::string& call : TakeCallLog())
            if (std::find(names.begin(), names.end(), call.substr(0, call.find(' '))) != names.end())
                calls.push_back(call);
        SetCallLogEnabled(false);
        return calls;
    }

    // Activating the object is what makes this listener the manager's active one. Without a rigid
    // body on the object, its velocity mode settles on 2 after the first frame.
    AudioListener* MakeListener(const Vector3f& position)
    {
        Zelva::GameObject* go = MakeObject(position);
        AudioListener* listener = static_cast<AudioListener*>(
            Object::Produce(AudioListener::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        listener->Reset();
        go->AddComponentInternal(listener);
        go->Activate();
        return listener;
    }
};

// The kit hands out a 64-bit DSP clock as two 32-bit halves. The high half is widened before the
// shift, because shifting a 32-bit value by 32 is undefined. High 1 and low 2 give 4294967298.
uint64_t DelayOf(SoundChannelInstance& channel, int type)
{
    uint32_t high = 0, low = 0;
    channel.getDelay(type, &high, &low);
    return (uint64_t(high) << 32) | low;
}

// Clips -----------------------------------------------------------------------------------

TEST_F(AudioComponentTest, ClipModesFollowTheLoadTypeChannelsAndLength)
{
    // One row per decision: the four inputs come first, then the single creation bit and the sound
    // flags they must lead to. In these rows the one-per-channel flag goes together with streaming
    // and is absent otherwise.
    struct Case
    {
        int channels;
        float length;
        int compression;
        int loadType;
        uint32_t creation;
        uint32_t flags;
    };
    const Case cases[] = {
        {2, 0.3f, 0, 2, kModeCreateCompressedSample, 0},         // too short to stream
        {6, 2.0f, 2, 1, kModeCreateStream, kSoundOnePerChannel}, // many channels, compressed
        {1, 2.0f, 0, 0, kModeCreateSample, 0},
        {2, 2.0f, 0, 2, kModeCreateStream, kSoundOnePerChannel},
        {2, 0.3f, 0, 1, kModeCreateCompressedSample, 0},
    };
    // The same clip serves all rows. The mode is computed from the fields at the time of the call,
    // so overwriting them is enough and the ten frames of real sound play no part.
    AudioClip* clip = MakeClip(10);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        clip->m_Channels = c.channels;
        clip->m_Length = c.length;
        clip->m_CompressionFormat = c.compression;
        clip->m_LoadType = c.loadType;
        uint32_t mode = 0, flags = 0;
        ASSERT_TRUE(clip->GetLoadModeAndFlags(mode, flags));
        // Masking leaves only the three creation bits, so a mode that set two of them at once
        // would fail as well as one that chose the wrong bit.
        EXPECT_EQ(mode & (kModeCreateSample | kModeCreateCompressedSample | kModeCreateStream), c.creation)
            << c.channels << " channels, load type " << c.loadType;
        EXPECT_EQ(flags, c.flags);
        // These three bits do not depend on the row: a clip is opened as a looping 3D software
        // sound whatever its shape.
        EXPECT_EQ(mode & (kMode3D | kModeLoopNormal | kModeSoftware),
                  kMode3D | kModeLoopNormal | kModeSoftware);
    }
    // The rows use load types 0 to 2. The next value up is refused through the return value, so a
    // caller must check that before using mode and flags.
    clip->m_LoadType = 3;
    uint32_t mode = 0, flags = 0;
    EXPECT_FALSE(clip->GetLoadModeAndFlags(mode, flags));
}

TEST_F(AudioComponentTest, ImportedClipsOpenTheirResourceAndOutOfRangeLoadTypesLoadNothing)
{
    AudioClip* clip = MakeClip(441);
    EXPECT_EQ(clip->GetLoadState(), SoundHandleShared::kLoaded);
    EXPECT_EQ(clip->GetSoundHandle()->GetLengthPCM(), 441u);
    // Both calls return false on a preloading clip, but only the unload logs an error. That is why
    // the list below holds one message for two refusals.
    EXPECT_FALSE(clip->LoadAudioData()); // preloading clips are loaded already
    EXPECT_FALSE(clip->UnloadAudioData());
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{
                  "Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData()."}));
    AudioClip* bad = MakeClip(441, 7);
    EXPECT_FALSE(bad->GetSoundHandle().IsValid());
    EXPECT_EQ(bad->GetLoadState(), 0);

    // A clip that does not preload opens its sound on request, once.
    AudioClip* onRequest = MakeClip(441);
    // MakeClip has already opened the sound, so the handle is released and the preload flag
    // cleared to reach the state of a clip nobody has loaded yet. The first load then succeeds and
    // the second reports false, as the sound is already there.
    onRequest->GetSoundHandle().Release();
    onRequest->m_PreloadAudioData = false;
    EXPECT_TRUE(onRequest->LoadAudioData());
    EXPECT_FALSE(onRequest->LoadAudioData());
    EXPECT_EQ(onRequest->GetLoadState(), SoundHandleShared::kLoaded);
    // The clip sits in the modified list from the load on request until its unload. The sound
    // layer needs that entry to find clips it must unload again when play mode ends.
    EXPECT_EQ(Sounds().CountList(Sounds().GetModifiedClipList()), 1u);
    EXPECT_TRUE(onRequest->UnloadAudioData());
    EXPECT_EQ(Sounds().CountList(Sounds().GetModifiedClipList()), 0u);
}

TEST_F(AudioComponentTest, ScriptClipsAskForAUserSoundOfTheirShape)
{
    AudioClip* clip = MakeClip(10);
    // The last argument asks for a stream. It shows up twice below: as the stream bit in the mode,
    // and in SetData being refused, since a stream keeps no sample memory to write into.
    ASSERT_TRUE(clip->InitScriptClip("made", 1000, 2, 44100, true));
    SoundHandle& sound = clip->GetSoundHandle();
    ASSERT_TRUE(sound.IsValid());
    EXPECT_EQ(sound->GetMode(), 0x452u | kModeCreateStream);
    // 1000 frames of 2 float channels: 8000 bytes.
    EXPECT_EQ(sound->GetLengthPCM(), 1000u);
    unsigned int bytes = 0;
    sound->GetSound()->getLength(&bytes, kTimeUnitPCMBytes);
    EXPECT_EQ(bytes, 8000u);
    EXPECT_EQ(clip->GetChannelCount(), 2);
    const float data = 0.5f;
    EXPECT_FALSE(clip->SetData(&data, 1, 0)); // a stream
}

TEST_F(AudioComponentTest, TheQueueStaysBelow65536Bytes)
{
    // The limit is exclusive. With 65000 bytes queued, 536 more would make 65536 and is refused,
    // while 535 makes 65535 and fits. A refused call adds nothing, as the size check between the
    // two shows.
    AudioClip* clip = MakeClip(10);
    std::vector<uint8_t> bytes(65000, 7);
    EXPECT_FALSE(clip->QueueAudioData(bytes.data(), 4)); // no legacy record
    clip->EnsureLegacyData();
    EXPECT_TRUE(clip->QueueAudioData(bytes.data(), 65000));
    EXPECT_FALSE(clip->QueueAudioData(bytes.data(), 536));
    EXPECT_EQ(clip->GetLegacyData()->m_Queue.size(), 65000u);
    EXPECT_TRUE(clip->QueueAudioData(bytes.data(), 535));
    std::vector<uint8_t> out(65536);
    // Asking for more than is queued fails as a whole instead of handing out a part. The queue
    // still holds all 65535 bytes, so taking 65000 next leaves 535.
    EXPECT_FALSE(clip->GetQueuedAudioData(out.data(), 65536));
    EXPECT_TRUE(clip->GetQueuedAudioData(out.data(), 65000));
    EXPECT_EQ(clip->GetLegacyData()->m_Queue.size(), 535u);
    clip->ClearQueue();
    EXPECT_TRUE(clip->GetLegacyData()->m_Queue.empty());
}

TEST_F(AudioComponentTest, DownloadClipsNeedAKnownStreamableType)
{
    // The four URLs take different branches: an unknown extension, a tracker extension in
    // capitals, a known type without streaming support, and no extension but an explicit type.
    // Only the last succeeds, and it adds no error, so three messages are expected in call order.
    AudioClip* clip = MakeClip(10);
    EXPECT_FALSE(clip->InitFromURL("http://example.invalid/sound.bin?x=1", true, false, 0));
    EXPECT_FALSE(clip->InitFromURL("http://example.invalid/tune.XM", true, false, 0));
    EXPECT_FALSE(clip->InitFromURL("http://example.invalid/song.mp3", false, false, 0));
    EXPECT_TRUE(clip->InitFromURL("http://example.invalid/noise", false, false, kSoundTypeWAV));
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{
                  "Unable to determine the audio type from the URL (http://example.invalid/sound.bin?x=1) . "
                  "Please specify the type.",
                  "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully "
                  "downloaded before they can play.",
                  "Streaming of 'mp3' on this platform is not supported"}));
    // Extensions are compared without regard to case, hence the capitals here.
    EXPECT_TRUE(AudioClip::IsSupportedAudioExtension("OGG"));
    EXPECT_FALSE(AudioClip::IsSupportedAudioExtension("mp3"));
    EXPECT_FALSE(AudioClip::IsSupportedAudioExtension("flac"));
}

// DSP time and scheduling ------------------------------------------------------------------

TEST_F(AudioComponentTest, LeavingPlayModeRestoresScriptChangedClips)
{
    // The sound layer's handler sits once in the engine-wide list the player never raises.
    const CallbackArray& list = GlobalCallbacks::Get().notRaisedInPlayer;
    // Counted by comparing function pointers, so that registering the handler twice is caught as
    // well as not registering it at all.
    int registered = 0;
    for (uint32_t i = 0; i < list.GetNumRegistered(); ++i)
        registered += list.GetCallback(i) == &SoundManager::OnExitPlayModeStatic ? 1 : 0;
    EXPECT_EQ(registered, 1);

    // Two kinds of change must be undone: samples overwritten by a script, and a clip loaded on
    // request. The first clip has to be reloaded, the second one unloaded.
    AudioClip* changed = MakeClip(100);
    const float louder[10] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    ASSERT_TRUE(changed->SetData(louder, 10, 0));
    AudioClip* onRequest = MakeClip(100);
    onRequest->m_PreloadAudioData = false;
    ASSERT_TRUE(onRequest->LoadAudioData());
    ASSERT_TRUE(onRequest->IsLoadedOnRequest());

    float sample = 0.0f;
    ASSERT_TRUE(changed->GetData(&sample, 1, 0));
    EXPECT_EQ(sample, 0.5f);
    GlobalCallbacks::Get().notRaisedInPlayer.Invoke();
    ASSERT_TRUE(changed->GetData(&sample, 1, 0));
    // Exact comparison is fine here: 32768 is a power of two, so 1000 / 32768 has an exact float
    // value, about 0.0305.
    EXPECT_EQ(sample, 1000.0f / 32768.0f);        // reloaded from its resource
    EXPECT_FALSE(onRequest->IsLoadedOnRequest()); // unloaded again
}

TEST_F(AudioComponentTest, DSPTimeStandsStillWhilePaused)
{
    // A few frames first, so the time is above zero and standing still cannot be confused with
    // never having started.
    Step(4);
    const double running = manager->GetDSPTime();
    EXPECT_GT(running, 0.0);
    // The listener pause and the player pause are separate flags, and DSP time runs only while
    // both are clear. The kit's own clock keeps counting meanwhile, and the difference is
    // collected as paused ticks.
    manager->SetPause(true);
    const double frozen = manager->GetDSPTime();
    Step(5);
    EXPECT_EQ(manager->GetDSPTime(), frozen);
    // Both pauses held, one released: still frozen.
    manager->SetPausedByPlayer(true);
    Step(2);
    manager->SetPause(false);
    Step(2);
    EXPECT_EQ(manager->GetDSPTime(), frozen);
    manager->SetPausedByPlayer(false);
    EXPECT_EQ(manager->GetDSPTime(), frozen); // no jump on resuming
    Step(1);
    EXPECT_GT(manager->GetDSPTime(), frozen);
    // Paused ticks are the clock ticks that did not count as DSP time. With a clock of 10000, a
    // frozen time worth 4096 ticks and 1024 ticks since resuming, 4880 were paused. The 0.5 rounds
    // the last term, because a difference of two doubles can land just below a whole tick and the
    // cast would cut it off.
    EXPECT_EQ(manager->GetPausedTicks(), manager->GetDSPClock() - uint64_t(frozen * 44100.0) -
                                             uint64_t((manager->GetDSPTime() - frozen) * 44100.0 + 0.5));
}

TEST_F(AudioComponentTest, ScheduledStartsBecomeStartDelays)
{
    AudioClip* clip = MakeClip(44100);
    AudioSource* relative = MakeSource(Vector3f(0, 0, 0), clip);
    AudioSource* immediate = MakeSource(Vector3f(0, 0, 0), clip);
    Step(2);
    // A negative time is an offset from now: -0.5 means half a second ahead, 22050 ticks at 44100
    // Hz. Zero means at once and leaves the channel without a start delay.
    relative->Play(-0.5);
    immediate->Play(0.0);
    EXPECT_TRUE(relative->IsPlaying()); // waiting in the queue counts as playing
    // Read before Step, because the frame turns queued plays into channels against the clock as it
    // stands at that point. Read afterwards, it would already include the mixed buffer and the sum
    // below would not match.
    const uint64_t clock = manager->GetDSPClock();
    Step();
    ASSERT_TRUE(relative->GetMainChannel().IsValid());
    EXPECT_EQ(DelayOf(*relative->GetMainChannel().GetInstance(), kDelayTypeDSPClockStart), clock + 22050u);
    EXPECT_EQ(DelayOf(*immediate->GetMainChannel().GetInstance(), kDelayTypeDSPClockStart), 0u);
    // A source leaves the scheduled list once its channel exists, but stays in the registry, which
    // holds both sources here.
    EXPECT_EQ(Sounds().CountList(manager->GetScheduledSources()), 0u);
    EXPECT_EQ(Sounds().CountList(manager->GetSourceRegistry()), 2u);
}

TEST_F(AudioComponentTest, AListenerPauseMovesAScheduledStartByItsLength)
{
    AudioClip* clip = MakeClip(44100);
    AudioSource* source = MakeSource(Vector3f(0, 0, 0), clip);
    AudioSource* ignoring = MakeSource(Vector3f(0, 0, 0), clip);
    ignoring->SetIgnoreListenerPause(true);
    // A positive time is a point on the DSP time line, not an offset: 60.0 becomes tick 2646000.
    // It is far enough away that neither source starts while the pause is measured.
    source->Play(60.0);
    ignoring->Play(60.0);
    Step();
    SoundChannelInstance& channel = *source->GetMainChannel().GetInstance();
    const uint64_t scheduled = DelayOf(channel, kDelayTypeDSPClockStart);
    EXPECT_EQ(scheduled, 60u * 44100u);
    manager->SetPause(true);
    EXPECT_TRUE(channel.GetPaused());
    const uint64_t pausedAt = manager->GetDSPClock();
    // The clock moves in whole buffers, so the loop runs for at least two seconds and the true
    // length is measured afterwards. A pause of exactly 88200 ticks would move the start from
    // 2646000 to 2734200.
    while (manager->GetDSPClock() - pausedAt < 2 * 44100)
        Step();
    const uint64_t paused = manager->GetDSPClock() - pausedAt;
    manager->SetPause(false);
    EXPECT_FALSE(channel.GetPaused());
    EXPECT_EQ(DelayOf(channel, kDelayTypeDSPClockStart), scheduled + paused);
    // The source that ignores the listener's pause is never held up, so its start must keep the
    // original tick.
    EXPECT_EQ(DelayOf(*ignoring->GetMainChannel().GetInstance(), kDelayTypeDSPClockStart), 60u * 44100u);
}

// Script times become DSP ticks without an undefined conversion: NaN and negative times are
// 0, a time beyond the clock's range is the last tick that leaves room for what is added.
TEST(AudioScheduleTicks, SecondsBecomeTicksWithinTheClocksRange)
{
    // The conversion is static and needs no manager, so this case runs without the fixture. The
    // largest 64-bit value stands for a time the clock never reaches.
    const uint64_t most = std::numeric_limits<uint64_t>::max();
    struct Case
    {
        const char* name;
        double seconds;
        // Ticks the caller is going to add to the result. The result is capped at the maximum
        // minus this value, so the later sum cannot wrap round to a small number and start the
        // sound at once: with 1000 to add, infinity gives the maximum less 1000.
        uint64_t headroom;
        uint64_t ticks;
    };
    const Case cases[] = {
        {"half a second", 0.5, 0, 22050},
        {"a fraction of a tick", 0.00001, 0, 0},
        {"zero", 0.0, 0, 0},
        {"negative", -3.0, 0, 0},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {"beyond the clock", 1e30, 0, most},
        {"infinite, with ticks to add", std::numeric_limits<double>::infinity(), 1000, most - 1000},
        {"minus infinity", -std::numeric_limits<double>::infinity(), 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Values within range are cut down to a whole tick, not rounded: 0.00001 s is 0.441 ticks
        // and gives 0.
        EXPECT_EQ(AudioManager::SecondsToDSPTicks(c.seconds, 44100, c.headroom), c.ticks);
    }
}

// A NaN start time (PlayScheduled and PlayDelayed pass it on) starts at once; one beyond the
// clock never comes.
TEST_F(AudioComponentTest, ScheduledStartsOfNaNOrBeyondTheClockAreSafe)
{
    AudioClip* clip = MakeClip(44100);
    AudioSource* nan = MakeSource(Vector3f(0, 0, 0), clip);
    AudioSource* never = MakeSource(Vector3f(0, 0, 0), clip);
    Step(2);
    nan->Play(std::numeric_limits<double>::quiet_NaN());
    never->Play(std::numeric_limits<double>::infinity());
    Step();
    ASSERT_TRUE(nan->GetMainChannel().IsValid());
    // Even a start that never comes gets a real channel, so the source can be stopped or paused
    // like any other. It just stays at sample 0 with its start delay at the maximum.
    ASSERT_TRUE(never->GetMainChannel().IsValid());
    EXPECT_EQ(DelayOf(*nan->GetMainChannel().GetInstance(), kDelayTypeDSPClockStart), 0u);
    EXPECT_EQ(DelayOf(*never->GetMainChannel().GetInstance(), kDelayTypeDSPClockStart),
              std::numeric_limits<uint64_t>::max());
    Step(2);
    EXPECT_GT(nan->GetTimeSamples(), 0u);
    EXPECT_EQ(never->GetTimeSamples(), 0u);
}

// A scheduled end becomes the main channel's DSP-clock end (paused ticks added): the source
// plays until that clock and then stops, looping or not, scheduled or not; NaN is refused and
// leaves the source playing; a negative or past time stops it at once; an end before a
// scheduled start plays nothing.
TEST_F(AudioComponentTest, ScheduledEndsStopTheSourceAtTheirDSPTime)
{
    // Start and end are both offsets from the DSP time at which the row begins, unless the
    // absolute flag is set. NaN and the negative time need that flag so that they are passed on
    // unchanged.
    struct Case
    {
        const char* name;
        bool loop;
        double startIn; // 0: Play(); else PlayScheduled at DSP time now + this
        double endIn;   // SetScheduledEndTime at DSP time now + this (NaN as given)
        bool absolute;  // endIn is the time itself, not an offset
        bool stops;     // within half a second
        const char* warning;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"looping, a quarter second ahead", true, 0.0, 0.25, false, true, nullptr},
        {"not looping, a quarter second ahead", false, 0.0, 0.25, false, true, nullptr},
        {"after a scheduled start", true, 0.1, 0.25, false, true, nullptr},
        {"an end before the scheduled start", true, 0.3, 0.2, false, true, nullptr},
        {"a past time", true, 0.0, -0.5, false, true, nullptr},
        {"a negative time", true, 0.0, -1.0, true, true, nullptr},
        {"NaN", true, 0.0, nan, true, false,
         "Attempt to set the scheduled end time to NaN in AudioSource::SetScheduledEndTime ignored!"},
    };
    AudioClip* clip = MakeClip(44100); // one second
    // Moves DSP time above zero, so a start given as now plus an offset is positive and is read as
    // a point in time.
    Step(4);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The log is shared by all rows. Without clearing it, a warning from one row would be
        // counted in the next.
        monotest::LoggedEntries().clear();
        AudioSource* source = MakeSource(Vector3f(0, 0, 0), clip);
        source->SetLoop(c.loop);
        const double now = manager->GetDSPTime();
        source->Play(c.startIn == 0.0 ? 0.0 : now + c.startIn);
        const double end = c.absolute ? c.endIn : now + c.endIn;
        // Set in the same frame as the play and before any Step. The main channel must be valid
        // right after this call even when the start is scheduled, since the end is stored on that
        // channel.
        source->SetScheduledEndTime(end);
        ASSERT_TRUE(source->GetMainChannel().IsValid());
        SoundChannelInstance& channel = *source->GetMainChannel().GetInstance();
        // The kit reads an end delay of 0 as no end at all. NaN therefore stays 0, and a time at
        // or before zero becomes 1, the smallest clock that counts as an end and has already
        // passed. Otherwise seconds are multiplied by the rate: 0.5 gives 22050. Paused ticks are
        // added only to a real end, or "no end" would turn into one.
        const uint64_t expected = std::isnan(end) ? 0 : end <= 0.0 ? 1 : uint64_t(end * 44100.0);
        EXPECT_EQ(DelayOf(channel, kDelayTypeDSPClockEnd),
                  expected + (expected != 0 ? manager->GetPausedTicks() : 0));
        // Playing until the end clock has been mixed, stopped once it has.
        const uint64_t stopClock = c.endIn < c.startIn ? 0 : expected + manager->GetPausedTicks();
        // Half a second covers the longest end offset of 0.25 s and is still shorter than the
        // one-second clip. A source that does not loop can therefore stop only because of its
        // scheduled end, not because the clip ran out.
        const uint64_t until = manager->GetDSPClock() + 22050;
        while (manager->GetDSPClock() < until)
        {
            Step();
            const bool ended = c.stops && manager->GetDSPClock() >= stopClock;
            // Checked after each frame, so stopping one buffer early fails just as stopping late
            // does. In rows whose end lies before their start, the stop clock is 0 and the source
            // must be silent from the first frame.
            ASSERT_EQ(source->IsPlaying(), !ended) << "at clock " << manager->GetDSPClock();
        }
        EXPECT_EQ(source->GetMainChannel().IsValid(), !c.stops);
        const std::vector<std::string> warnings = Warnings();
        if (c.warning != nullptr)
            EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
        else
            EXPECT_TRUE(warnings.empty());
        source->Stop(true);
    }
}

// Sources ----------------------------------------------------------------------------------

TEST_F(AudioComponentTest, RoutingPicksOneOfTheFourOutputGroups)
{
    AudioSource* source = MakeSource(Vector3f(0, 0, 0), MakeClip(441));
    // Playing comes first because the source has no channel groups before it; the dry group is
    // then asserted as everything below reads it.
    source->Play();
    ASSERT_NE(source->GetDryGroup(), nullptr);
    struct Case
    {
        bool bypassListenerEffects;
        bool ignoreVolume;
        ChannelGroup* expected;
    };
    const Case cases[] = {
        {true, true, manager->GetChannelGroup_NoFX_IgnoreVolume()},
        {true, false, manager->GetChannelGroup_NoFX_UseVolume()},
        {false, true, manager->GetChannelGroup_FX_IgnoreVolume()},
        {false, false, manager->GetChannelGroup_FX_UseVolume()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        source->SetBypassListenerEffects(c.bypassListenerEffects);
        source->SetIgnoreListenerVolume(c.ignoreVolume);
        ChannelGroup* dryParent = nullptr;
        ChannelGroup* wetParent = nullptr;
        source->GetDryGroup()->getParentGroup(&dryParent);
        source->GetWetGroup()->getParentGroup(&wetParent);
        // The signal path is dry group, wet group, then one of the manager's four outputs. The two
        // listener flags move only the wet group's parent, so the link between dry and wet must
        // survive each change.
        EXPECT_EQ(dryParent, source->GetWetGroup());
        EXPECT_EQ(wetParent, c.expected) << c.bypassListenerEffects << c.ignoreVolume;
    }
    // Bypassing the source's own effects takes the wet group out of the path: the dry group now
    // hangs directly under the output. The last row left both listener flags false, so that output
    // is the one with effects and volume. The channel itself stays in the dry group.
    source->SetBypassEffects(true);
    ChannelGroup* dryParent = nullptr;
    source->GetDryGroup()->getParentGroup(&dryParent);
    EXPECT_EQ(dryParent, manager->GetChannelGroup_FX_UseVolume());
    ChannelGroup* channelGroup = nullptr;
    source->GetMainChannel()->GetFMODChannel()->getChannelGroup(&channelGroup);
    EXPECT_EQ(channelGroup, source->GetDryGroup());
}

TEST_F(AudioComponentTest, PlayWarnsWhenDisabledAndResumesWhenPaused)
{
    AudioSource* source = MakeSource(Vector3f(0, 0, 0), MakeClip(44100));
    // A disabled source refuses to play with a warning and takes no channel, so enabling it again
    // does not start anything by itself; a second Play is needed.
    source->SetEnabled(false);
    source->Play();
    EXPECT_FALSE(source->GetMainChannel().IsValid());
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"Can not play a disabled audio source"}));
    source->SetEnabled(true);
    source->Play();
    Step(3);
    SoundChannelInstance* channel = source->GetMainChannel().GetInstance();
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(source->IsPlaying());
    const uint32_t position = source->GetTimeSamples();
    EXPECT_GT(position, 0u);
    source->Pause();
    EXPECT_TRUE(channel->GetPaused());
    EXPECT_FALSE(source->IsPlaying());
    source->Play();
    // Resuming keeps the same channel instance, which is what preserves the position. No frame has
    // run since the pause was lifted, so the position may still be equal and the check below
    // allows that.
    EXPECT_EQ(source->GetMainChannel().GetInstance(), channel);
    EXPECT_FALSE(channel->GetPaused());
    EXPECT_GE(source->GetTimeSamples(), position);
    // On a playing source, Play restarts the main channel.
    source->Play();
    EXPECT_NE(source->GetMainChannel().GetInstance(), channel);
}

// Play on a source in each state: a playing one restarts its main channel, a paused one
// (by itself or by the listener's pause) resumes where it was, a stopped one starts anew.
TEST_F(AudioComponentTest, PlayResumesAPausedSourceAndRestartsAPlayingOne)
{
    // The state a source is brought into before the second Play. The two paused states differ in
    // who holds the pause: Play can lift the source's own, but not the listener's.
    enum State
    {
        kPlaying,
        kPausedBySource,
        kPausedByListener,
        kStopped
    };
    struct Case
    {
        const char* name;
        State state;
        bool sameChannel; // Play kept the main channel
        bool keepsPosition;
    };
    const Case cases[] = {
        {"playing", kPlaying, false, false},
        {"paused by the source", kPausedBySource, true, true},
        {"paused by the listener", kPausedByListener, true, true},
        {"stopped", kStopped, false, false},
    };
    // Four seconds, so that the clip cannot run out during the few frames of a row and make a
    // resumed source look stopped.
    AudioClip* clip = MakeClip(44100 * 4);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioSource* source = MakeSource(Vector3f(0, 0, 0), clip);
        source->Play();
        Step(4);
        // The handle keeps its block (not the channel) alive: a new channel has another block.
        const SoundChannel before = source->GetMainChannel();
        ASSERT_TRUE(before.IsValid());
        const uint32_t position = source->GetTimeSamples();
        ASSERT_GT(position, 0u);
        if (c.state == kPausedBySource)
            source->Pause();
        else if (c.state == kPausedByListener)
            manager->SetPause(true);
        else if (c.state == kStopped)
            source->Stop(true);
        Step();
        source->Play();
        // Same block means the channel was resumed, a different block means a new one was made.
        // Comparing instance addresses would be weaker, since a new instance could be placed where
        // a freed one was.
        EXPECT_EQ(source->GetMainChannel().GetBlock() == before.GetBlock(), c.sameChannel);
        Step();
        if (c.state == kPausedByListener)
        {
            // Still paused by the listener, at its place; it goes on from there once unpaused.
            EXPECT_EQ(source->GetTimeSamples(), position);
            EXPECT_TRUE(source->GetMainChannel().GetInstance()->GetPaused());
            manager->SetPause(false);
            Step();
        }
        EXPECT_TRUE(source->IsPlaying());
        const uint32_t after = source->GetTimeSamples();
        // One frame has been mixed since the second Play, or since the listener was unpaused. A
        // restarted source is therefore about one buffer in, below the four frames it had before,
        // while a resumed one has gone past its old place.
        if (c.keepsPosition)
            EXPECT_GT(after, position);
        else
            EXPECT_LT(after, position);
        source->Stop(true);
    }
}

// With one kit channel, a one-shot stopped in a frame frees it and another source's Play takes
// it in the same frame: the end reaches the one-shot alone, the new source plays on, and the
// first source's later calls (Stop, Play of a one-shot again) leave the new voice alone.
TEST_F(AudioComponentTest, AChannelReusedInTheFrameItWasFreedServesOnlyItsNewOwner)
{
    // Both counts are set before waking the manager again, which puts them into effect. A single
    // virtual voice leaves one kit channel for both sources, so the second play can only work by
    // reusing what the first one freed.
    manager->SetVirtualVoiceCount(1);
    manager->SetRealVoiceCount(1);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    AudioClip* clip = MakeClip(44100 * 4);
    AudioSource* first = MakeSource(Vector3f(0, 0, 0), clip);
    AudioSource* second = MakeSource(Vector3f(0, 0, 0), clip);
    first->PlayOneShot(*clip, 0.5f);
    Step(2);
    ASSERT_EQ(first->GetOneShotCount(), 1);
    // Frees the channel immediately rather than at the next frame; otherwise the play on the
    // following line would find none left.
    first->Stop(true);
    second->Play();
    ASSERT_TRUE(second->GetMainChannel().IsValid());
    Step();
    EXPECT_EQ(first->GetOneShotCount(), 0);
    EXPECT_TRUE(second->GetMainChannel().IsValid());
    EXPECT_TRUE(second->IsPlaying());
    const uint32_t position = second->GetTimeSamples();
    EXPECT_GT(position, 0u);
    // The first source owns no voice any more. If it still held on to the channel it used before,
    // these calls would stop or pause the second source's sound.
    first->Stop(true);
    first->SetVolume(0.0f);
    first->Pause();
    Step();
    EXPECT_TRUE(second->IsPlaying());
    EXPECT_GT(second->GetTimeSamples(), position);
    bool playing = false;
    // Asks the channel itself as well, because the source's own answer could be right while the
    // channel had been stopped underneath it.
    EXPECT_EQ(second->GetMainChannel()->isPlaying(&playing), kResultOK);
    EXPECT_TRUE(playing);
    EXPECT_EQ(ChannelCount(), 1u);
    // A thousand plays and stops of the first source in one frame, each on the channel the stop
    // before freed: each ends its own voice, and the last play keeps its own.
    second->Stop(true);
    // Undoes the Pause above. Left paused, the first source would not be heard in the loop and
    // would not count as playing at the end.
    first->UnPause();
    for (int i = 0; i < 1000; ++i)
    {
        first->Play();
        ASSERT_TRUE(first->GetMainChannel().IsValid()) << i;
        first->Stop(true);
    }
    first->Play();
    Step();
    EXPECT_TRUE(first->IsPlaying());
    EXPECT_EQ(ChannelCount(), 1u);
    EXPECT_FALSE(second->IsPlaying());
    EXPECT_TRUE(Errors().empty());
}

// One real voice: the music (priority 200) is culled by an effect (priority 0) and heard again
// when the effect stops, at the place it would have reached; a culled one-shot ends on time.
TEST_F(AudioComponentTest, ACulledSourceKeepsItsPlaceInItsClip)
{
    // Four virtual voices but one real one: all the sounds of this test get a channel, yet only
    // one is mixed. The rest are culled, and must go on counting time without producing sound.
    manager->SetVirtualVoiceCount(4);
    manager->SetRealVoiceCount(1);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    AudioClip* music = MakeClip(44100 * 10);
    AudioClip* shortClip = MakeClip(3000);
    AudioSource* background = MakeSource(Vector3f(0, 0, 0), music);
    // A lower number is more important, so 200 loses the real voice to 0.
    background->SetPriority(200);
    background->Play();
    Step(2);
    const uint32_t start = background->GetTimeSamples();
    // Two frames have been mixed so far, so half the position is one buffer. With 1024 frames a
    // buffer, the music starts from 2048, must stand at 8192 after six culled frames and at 9216
    // one frame after the effect stops.
    const uint32_t perStep = start / 2; // one output buffer a frame
    ASSERT_GT(perStep, 0u);
    AudioSource* effect = MakeSource(Vector3f(0, 0, 0), music);
    effect->SetPriority(0);
    effect->Play();
    // The one-shot comes from the less important source and so is culled with it. It must still
    // end when its 3000 frames have passed, or it would hold its channel for as long as the effect
    // plays.
    background->PlayOneShot(*shortClip);
    Step(6);
    EXPECT_EQ(background->GetOneShotCount(), 0); // 3000 frames end within the culled frames
    EXPECT_EQ(effect->GetTimeSamples(), 6 * perStep);
    EXPECT_EQ(background->GetTimeSamples(), start + 6 * perStep);
    effect->Stop(true);
    Step();
    EXPECT_TRUE(background->IsPlaying());
    EXPECT_EQ(background->GetTimeSamples(), start + 7 * perStep);
}

TEST_F(AudioComponentTest, ChannelsEndingTakeThemselvesOutOfTheirSource)
{
    AudioClip* clip = MakeClip(441);
    AudioSource* source = MakeSource(Vector3f(0, 0, 0), clip);
    source->Play();
    source->PlayOneShot(*clip, 0.5f);
    EXPECT_EQ(source->GetOneShotCount(), 1);
    Step(3); // 441 frames end within the first buffer
    EXPECT_FALSE(source->GetMainChannel().IsValid());
    EXPECT_EQ(source->GetOneShotCount(), 0);
    // The count goes up for the main play and for the one-shot alike, and is not lowered when they
    // end.
    EXPECT_EQ(clip->GetPlayCount(), 2);
    // With no channel left, the source keeps the position itself and reports it back: 100 samples
    // read as 100 / 44100, about 0.0023 s.
    source->SetTimeSamples(100);
    EXPECT_EQ(source->GetTimeSamples(), 100u);
    EXPECT_EQ(source->GetTime(), 100.0f / 44100.0f);
}

// A level load takes playing sources away through the batch-deletion thread: their channels,
// one-shots and places in the manager's lists are let go on the main thread as they are
// destroyed, so the destructors that thread runs touch no part of the sound layer.
TEST_F(AudioComponentTest, LevelLoadsLetGoOfPlayingSourcesOnTheMainThread)
{
    AudioClip* shot = MakeClip(44100);
    AudioClip* stream = MakeClip(44100 * 3, 2);
    MakeListener(Vector3f(0, 0, 0));
    // Marks where the per-load sources begin in the object list, so the loop destroys those and
    // keeps the listener created above.
    const size_t kept = gameObjects.size();
    // Remembered so that the test stops the deletion thread only if it started it, and leaves the
    // state as found.
    const bool threadWasRunning = IsBatchDeleteThreadRunning();
    if (!threadWasRunning)
        StartBatchDeleteThread();
    size_t heldBeforeLoad = 0;
    for (int load = 0; load < 50; ++load)
    {
        SCOPED_TRACE(testing::Message() << "load " << load);
        // Even-numbered sources get a main channel and all twenty get two one-shots, so a load
        // destroys main voices, one-shots and both kinds of clip together.
        for (int i = 0; i < 20; ++i)
        {
            AudioSource* source = MakeSource(Vector3f(float(i), 0, 1), i % 2 == 0 ? stream : shot);
            if (i % 2 == 0)
                source->Play();
            source->PlayOneShot(*shot, 0.5f);
            source->PlayOneShot(*stream, 0.25f);
            // Every fourth one is switched off first: the one-shots it plays stay with it.
            if (i % 4 == 3)
                source->SetEnabled(false);
        }
        Step(2);
        // Summed up to prove that channels were really held before the loads. If no source had
        // played, the zero counts below would pass without showing anything.
        heldBeforeLoad += ChannelCount();
        for (size_t i = kept; i < gameObjects.size(); ++i)
            Zelva::DestroyObjectHighLevel(gameObjects[i]);
        // The entries past the mark now point at destroyed objects and must go before the next
        // round adds its own.
        gameObjects.resize(kept);
        // Destruction finishes on the other thread. Waiting here makes sure the destructors have
        // run before the channel count is taken and before any error they log is looked for.
        WaitForBatchDeleteThread();
        Step();
        EXPECT_EQ(ChannelCount(), 0u);
    }
    if (!threadWasRunning)
        StopBatchDeleteThread();
    EXPECT_GT(heldBeforeLoad, 0u);
    for (const std::string& error : Errors())
        EXPECT_EQ(error.find("may only be called from main thread"), std::string::npos) << error;
}

TEST_F(AudioComponentTest, PitchRefusesInfiniteNaNAndNegativeOnCompressedClips)
{
    AudioClip* clip = MakeClip(441);
    AudioSource* source = MakeSource(Vector3f(0, 0, 0), clip);
    source->SetPitch(2.0f);
    source->SetPitch(INFINITY);
    source->SetPitch(NAN);
    // Accepted because the clip still has compression format 0. The same kind of value is refused
    // further down, once format and load type are changed, and the pitch stays at -1.
    source->SetPitch(-1.0f); // PCM: accepted
    EXPECT_EQ(source->GetPitch(), -1.0f);
    clip->m_CompressionFormat = 1;
    clip->m_LoadType = 1;
    source->SetPitch(-2.0f);
    EXPECT_EQ(source->GetPitch(), -1.0f);
    const std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!");
    EXPECT_EQ(warnings[1], "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!");
    // A reverse search limited to position 0 can match only at the very start, so this compares
    // the prefix and leaves the rest of the message free.
    EXPECT_EQ(warnings[2].rfind("Attempt to set pitch to a negative value", 0), 0u);
}

TEST_F(AudioComponentTest, ConsistencyClampsAndLegacyRolloffBecomesACustomCurve)
{
    AudioSource* source = MakeSource(Vector3f(0, 0, 0), nullptr);
    // A source fresh from Reset: a two-key roll-off curve, a spatial blend of 0, which is fully
    // 2D, and a full reverb zone mix of 1.
    EXPECT_EQ(source->GetCurve(AudioSource::kRolloffCurve).GetKeyCount(), 2);
    EXPECT_EQ(source->GetCurve(AudioSource::kSpatialBlendCurve).GetKey(0).value, 0.0f);
    EXPECT_EQ(source->GetCurve(AudioSource::kReverbZoneMixCurve).GetKey(0).value, 1.0f);
    source->SetVolume(3.0f);
    source->SetPriority(1000);
    EXPECT_EQ(source->GetVolume(), 1.0f);
    EXPECT_EQ(source->GetPriority(), 256);

    // The maximum distance has to be set before the conversion, which samples the old formula up
    // to that distance and stores key times as a fraction of it. A distance of 10 becomes time 1,
    // where the formula gives 0.1.
    source->SetMaxDistance(10.0f);
    source->ConvertLegacyRolloff(1.0f, 0.0f, 1.0f);
    source->SetRolloffMode(2);
    const AnimationCurve& curve = source->GetCurve(AudioSource::kRolloffCurve);
    ASSERT_GE(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(curve.GetKey(curve.GetKeyCount() - 1).time, 1.0f);
    EXPECT_EQ(curve.GetKey(0).value, 1.0f);                             // g(0) = 1 / 0 → 1
    EXPECT_FLOAT_EQ(curve.GetKey(curve.GetKeyCount() - 1).value, 0.1f); // 1 / ((10 - 1) + 1)
}

// The 3D pass ------------------------------------------------------------------------------

TEST_F(AudioComponentTest, AttenuationByRolloffMode)
{
    MakeListener(Vector3f(0, 0, 0));
    struct Case
    {
        // Mode 0 is 1 / (1 + scale * (distance - min)), and 1 within the minimum: scale 2 at
        // distance 10 gives 1 / 19. Mode 1 falls in a straight line from min to max, so 5 of 10
        // gives 0.5 and 20 gives 0; equal limits give 1. Mode 2 reads the curve at distance / max.
        // An unknown mode such as 9 leaves the level at 1.
        int mode;
        float minDistance, maxDistance, rolloffScale, distance, expected;
    };
    const Case cases[] = {
        {0, 1, 500, 1, 1, 1.0f},    {0, 1, 500, 1, 10, 0.1f}, {0, 1, 500, 2, 10, 1.0f / 19.0f},
        {0, 1, 500, 2, 0.5f, 1.0f}, {1, 5, 5, 1, 100, 1.0f},  {1, 0, 10, 1, 5, 0.5f},
        {1, 0, 10, 1, 20, 0.0f},    {2, 0, 10, 1, 5, 0.5f},   {9, 1, 2, 1, 100, 1.0f},
    };
    for (const Case& c : cases)
    {
        // With the listener at the origin, the x position is the distance. No clip is needed, as
        // the attenuation comes from the source's settings alone.
        AudioSource* source = MakeSource(Vector3f(c.distance, 0, 0), nullptr);
        manager->SetRolloffScale(c.rolloffScale);
        source->SetRolloffMode(c.mode);
        source->SetMinDistance(c.minDistance);
        source->SetMaxDistance(c.maxDistance);
        EXPECT_FLOAT_EQ(source->GetAttenuation(), c.expected) << "mode " << c.mode << " at " << c.distance;
    }
    // The kit may call back with no channel; full level is the answer then.
    EXPECT_EQ(AudioSource::RolloffCallback(nullptr, 3.0f), 1.0f);
}

TEST_F(AudioComponentTest, ReverbZoneMixSetsTheRoomLevel)
{
    MakeListener(Vector3f(0, 0, 0));
    AudioSource* source = MakeSource(Vector3f(0, 0, 2), MakeClip(44100));
    source->Play();
    Step();
    const float mixes[] = {1.1f, 1.0f, 0.5f, 0.0f};
    // The room level is in hundredths of a decibel. Up to 1 it is 2000 * log10(mix): 0.5 gives
    // -602, and 0, which has no logarithm, gives the floor of -10000. Above 1 the level climbs
    // faster: 1.1 gives 1000, where the logarithm would give only 83.
    const int rooms[] = {1000, 0, -602, -10000};
    for (int i = 0; i < 4; ++i)
    {
        source->SetReverbZoneMix(mixes[i]);
        ReverbChannelProperties properties;
        source->GetMainChannel()->GetFMODChannel()->getReverbProperties(&properties);
        EXPECT_EQ(properties.room, rooms[i]) << mixes[i];
    }
    // The bypass wins over the mix: even a full mix now gives the floor.
    source->SetBypassReverbZones(true);
    source->SetReverbZoneMix(1.0f);
    ReverbChannelProperties properties;
    source->GetMainChannel()->GetFMODChannel()->getReverbProperties(&properties);
    EXPECT_EQ(properties.room, -10000);
}

TEST_F(AudioComponentTest, MovingSourcesSendTheirVelocityToEveryChannel)
{
    audiotest::EnsureAudioClass<TimeManager>();
    TimeManager* time = static_cast<TimeManager*>(
        Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(time, nullptr);
    time->Reset();
    time->ResetTime(true);
    // Fixes the time step at 1 / 50 s whatever the real frame takes, so the velocity can be
    // compared with an exact number. The assertion below checks that this step is in force before
    // anything depends on it.
    time->SetCaptureFramerate(50);
    StoreManagerInContext(ManagerContext::kTimeManager, time);
    time->Update();
    time->Update();
    ASSERT_FLOAT_EQ(time->GetInvDeltaTime(), 50.0f);

    MakeListener(Vector3f(0, 0, 0));
    AudioClip* clip = MakeClip(44100);
    AudioSource* source = MakeSource(Vector3f(0, 0, 5), clip);
    source->Play();
    source->PlayOneShot(*clip, 1.0f);
    source->PlayOneShot(*clip, 1.0f);
    Step();
    Transform* transform = source->GetGameObject().QueryComponentTransform();
    transform->SetLocalPosition(Vector3f(1, 0, 5));
    // Called directly instead of through Step, so exactly one update sees the move. One unit in
    // 0.02 s is 50 units a second.
    source->Update();
    std::vector<Channel*> channels;
    ChannelGroup* dry = source->GetDryGroup();
    int count = 0;
    dry->getNumChannels(&count);
    // The main channel and the two one-shots. All three hang in the dry group, so walking it
    // reaches each voice that must hear about the move.
    ASSERT_EQ(count, 3);
    for (int i = 0; i < count; ++i)
    {
        Channel* channel = nullptr;
        dry->getChannel(i, &channel);
        Vector position{}, velocity{};
        channel->get3DAttributes(&position, &velocity);
        EXPECT_FLOAT_EQ(velocity.x, 50.0f) << i;
        EXPECT_FLOAT_EQ(position.x, 1.0f) << i;
    }
    // Taken out of the context before it is destroyed, so that nothing can fetch a pointer to a
    // dead manager.
    StoreManagerInContext(ManagerContext::kTimeManager, nullptr);
    Object::DestroySingleObject(time);
}

// Every frame updates each playing channel of a source; the kit hears only what changed.
TEST_F(AudioComponentTest, AFrameSendsTheKitOnlyTheSourceValuesThatChanged)
{
    MakeListener(Vector3f(0, 0, 0));
    AudioSource* source = MakeSource(Vector3f(0, 0, 5), MakeClip(44100));
    source->SetLoop(true);
    source->Play();
    // The first frames send all the starting values to the new channel. After them, only a change
    // may cause a call.
    Step(2);
    Transform* transform = source->GetGameObject().QueryComponentTransform();
    // The kit calls of one frame (after `change`) that the per-frame update makes.
    const auto frameCalls = [&](const std::function<void()>& change)
    {
        return FrameCalls(change, {"set3DAttributes", "set3DPanLevel", "set3DSpread", "setPan",
                                   "setReverbProperties", "setVolume"});
    };
    struct Case
    {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> expected;
    };
    // The rows run in order on one source and each change stays in place for those after it. That
    // is what lets the final block check all the values together, and the last row show that
    // nothing is sent twice.
    const Case cases[] = {
        {"nothing changed", [] {}, {}},
        {"moved", [&] { transform->SetLocalPosition(Vector3f(1, 0, 5)); }, {"set3DAttributes pv"}},
        {"volume", [&] { source->SetVolume(0.5f); }, {"setVolume 0.5"}},
        {"stereo pan", [&] { source->SetPan2D(0.25f); }, {"setPan 0.25"}},
        {"spatial blend", [&] { source->SetSpatialBlend(1.0f); }, {"set3DPanLevel 1"}},
        {"spread", [&] { source->SetSpread(90.0f); }, {"set3DSpread 90"}},
        {"reverb zone mix", [&] { source->SetReverbZoneMix(0.5f); }, {"setReverbProperties 0 -602"}},
        {"nothing changed again", [] {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The whole list is compared, so an extra call of one of the six names fails the row as
        // surely as a missing one.
        EXPECT_EQ(frameCalls(c.change), c.expected);
    }
    // What the kit channel holds is what the source set.
    Channel* channel = source->GetMainChannel()->GetFMODChannel();
    ASSERT_NE(channel, nullptr);
    Vector position{}, velocity{};
    float volume = 0.0f, pan = 0.0f, panLevel = 0.0f, spread = 0.0f;
    ReverbChannelProperties reverb;
    channel->get3DAttributes(&position, &velocity);
    channel->getVolume(&volume);
    channel->getPan(&pan);
    channel->get3DPanLevel(&panLevel);
    channel->get3DSpread(&spread);
    channel->getReverbProperties(&reverb);
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(volume, 0.5f);
    EXPECT_EQ(pan, 0.25f);
    EXPECT_EQ(panLevel, 1.0f);
    EXPECT_EQ(spread, 90.0f);
    EXPECT_EQ(reverb.room, -602);
}

// A still source skips its per-frame 3D pass; whatever that pass reads must still reach the
// kit on the next frame: the listener's place, the distances and curves set outside the pass's
// own setters, and a source moved.
TEST_F(AudioComponentTest, AStillSourceSkipsItsFramesThreeDPassUntilWhatItReadsChanges)
{
    AudioListener* listener = MakeListener(Vector3f(0, 0, 0));
    AudioSource* source = MakeSource(Vector3f(0, 0, 5), MakeClip(44100));
    AnimationCurve spread; // the spread grows with the distance: 360 degrees at the max distance
    for (float at : {0.0f, 1.0f})
    {
        KeyframeFloat key(at, at);
        // A slope of 1 at both keys makes the curve a straight line, so its value equals the time:
        // at 0.4 it gives exactly 0.4. With flat slopes it would bend, and the degrees below would
        // be different.
        key.inSlope = key.outSlope = 1.0f;
        spread.AddKey(key);
    }
    source->SetCustomCurve(AudioSource::kSpreadCurve, spread);
    source->SetMaxDistance(10.0f);
    source->SetLoop(true);
    source->Play();
    Step(2);
    Transform* listenerTransform = listener->GetGameObject().QueryComponentTransform();
    Transform* sourceTransform = source->GetGameObject().QueryComponentTransform();
    // The spread and place the kit got in one frame after `change`.
    const auto frameCalls = [&](const std::function<void()>& change) {
        return FrameCalls(change, {"set3DSpread", "set3DAttributes"});
    };
    // Half the spread at any distance. It makes the last move a pure change of place: the distance
    // shrinks, but the spread stays at 180 and is not sent again.
    AnimationCurve wide;
    wide.AddKey(KeyframeFloat(0.0f, 0.5f));
    wide.AddKey(KeyframeFloat(1.0f, 0.5f));
    struct Case
    {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> expected;
    };
    // Each row builds on the one before. The source is at 5: with the listener at 1 the distance
    // is 4, and 4 / 10 of 360 is 144 degrees. With a maximum of 20 it is 4 / 20, or 72. The flat
    // curve then gives 180.
    const Case cases[] = {
        {"still", [] {}, {}},
        {"the listener moved",
         [&] { listenerTransform->SetLocalPosition(Vector3f(0, 0, 1)); },
         {"set3DSpread 144"}},
        {"still again", [] {}, {}},
        {"a longer max distance", [&] { source->SetMaxDistance(20.0f); }, {"set3DSpread 72"}},
        {"a new spread curve",
         [&] { source->SetCustomCurve(AudioSource::kSpreadCurve, wide); },
         {"set3DSpread 180"}},
        {"the source moved",
         [&] { sourceTransform->SetLocalPosition(Vector3f(0, 0, 3)); },
         {"set3DAttributes pv"}},
        {"still at last", [] {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frameCalls(c.change), c.expected);
    }
    float degrees = 0.0f;
    ASSERT_NE(source->GetMainChannel()->GetFMODChannel(), nullptr);
    source->GetMainChannel()->GetFMODChannel()->get3DSpread(&degrees);
    EXPECT_EQ(degrees, 180.0f);
}

// A frame of playing sources reads the listener's place once for all of them (the kit's
// roll-off of 3D voices reads it again, as the kit asks), and walks no channel: only a position
// the kit refused as not ready sends the frame through them.
TEST_F(AudioComponentTest, AFrameOfPlayingSourcesReadsTheListenerOnceAndWalksNoChannel)
{
    AudioListener* listener = MakeListener(Vector3f(0, 0, 0));
    AudioClip* clip = MakeClip(44100);
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 16; ++i)
    {
        AudioSource* source = MakeSource(Vector3f(float(i), 0, 2), clip);
        // Fully 2D, so the kit's roll-off does not read the listener's place as well and add to
        // the count below.
        source->SetSpatialBlend(0.0f);
        source->SetLoop(true);
        source->Play();
        sources.push_back(source);
    }
    Step(2);
    // Both counters only ever grow, so they are noted after the first frames and compared as
    // differences. Ten frames with sixteen sources must add 10 reads, not 160.
    const uint64_t reads = manager->GetListenerPositionReads();
    const uint64_t visits = Sounds().GetChannelUpdateVisits();
    Step(10);
    EXPECT_EQ(manager->GetListenerPositionReads() - reads, 10u);
    EXPECT_EQ(Sounds().GetChannelUpdateVisits() - visits, 0u);
    // The place read once is the one every source measures from: the listener moved, and the
    // sources' spread follows the new distance.
    AnimationCurve spread;
    spread.AddKey(KeyframeFloat(0.0f, 0.0f));
    spread.AddKey(KeyframeFloat(1.0f, 1.0f));
    sources[3]->SetCustomCurve(AudioSource::kSpreadCurve, spread);
    sources[3]->SetMaxDistance(10.0f);
    // Source 3 stands at (3, 0, 2), so the listener is now 5 away from it. That is half the
    // maximum distance of 10, where the curve gives 0.5, or 180 degrees.
    listener->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(3, 0, -3));
    // The change is empty because the curve, the distance and the listener were already altered
    // above, with no frame in between. This frame is the first to see them.
    EXPECT_EQ(FrameCalls([] {}, {"set3DSpread"}), std::vector<std::string>{"set3DSpread 180"});
}

TEST_F(AudioComponentTest, ListenersSendTheirPlaceAndFirstReportNoVelocity)
{
    AudioListener* listener = MakeListener(Vector3f(3, 0, 0));
    EXPECT_EQ(manager->GetActiveListener(), listener);
    EXPECT_EQ(listener->GetVelocityUpdateMode(), 0);
    Step();
    EXPECT_EQ(listener->GetVelocityUpdateMode(), 2); // no rigid body
    // Deactivating must clear the manager's pointer at once, without a frame, or the next update
    // would read a listener that is no longer in play.
    listener->GetGameObject().Deactivate(Zelva::kNormalDeactivate);
    EXPECT_EQ(manager->GetActiveListener(), nullptr);
}

TEST_F(AudioComponentTest, ClipsOpenTheirSoundsAgainAfterARebuild)
{
    AudioClip* clip = MakeClip(44100);
    AudioSource* source = MakeSource(Vector3f(0, 0, 0), clip);
    // Filled with ones so that the zeros checked below prove the buffer was written, not merely
    // left alone.
    std::vector<float> wave(64, 1.0f);
    source->GetOutputData(wave.data(), 64, 0);
    EXPECT_EQ(wave, std::vector<float>(64, 0.0f)); // no group before the first play
    source->Play();
    Step();
    AudioConfiguration configuration = manager->GetConfiguration();
    configuration.dspBufferSize = 512;
    // Changing the buffer size tears the sound system down and builds a new one. The clip opens
    // its sound again on its own, but the source is not restarted: its channel is gone and it
    // needs a new Play.
    ASSERT_TRUE(manager->SetConfiguration(configuration));
    ASSERT_NE(GetSoundManager(), nullptr);
    EXPECT_FALSE(source->GetMainChannel().IsValid()); // the old system's channels are gone
    EXPECT_EQ(clip->GetLoadState(), SoundHandleShared::kLoaded);
    source->Play();
    Step();
    EXPECT_TRUE(source->IsPlaying());
}

// The module -------------------------------------------------------------------------------

TEST_F(AudioComponentTest, TheModuleRegistersItsClassesInOrderAndUpdatesBothLayers)
{
    RegisterModule_Audio();
    ClassRegistrationContext context;
    ModuleManager::Get().InvokeRegisterClasses(context);
    // The order is compared as well as the contents, so a class that is moved within the list
    // fails here just like one that is missing.
    EXPECT_EQ(AudioModuleClassOrder(),
              (std::vector<ClassIDType>{11,  81,  82,  83,  180, 271, 164, 165, 166, 167,
                                        168, 169, 170, 181, 240, 273, 272, 237, 152, 158}));

    InstallAudioInterface();
    IAudio* audio = GetIAudio();
    ASSERT_NE(audio, nullptr);
    // A non-blocking sound is finished only by the sound layer's own update. That makes its load
    // state a sign that the second half of the interface's Update has run.
    SoundHandle handle =
        Sounds().GetHandle(SilentResource(100), -1, kModeCreateSample | kModeNonBlocking, 0, 0);
    const uint64_t clock = manager->GetDSPClock();
    audio->Update();
    EXPECT_GT(manager->GetDSPClock(), clock);                      // the manager's update
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoaded); // then the sound layer's
    // Slot 0 is the scripts' pause, slot 1 the player's.
    audio->SetPause(true);
    // The argument picks which pause is asked about: false for the scripts' one, true for the
    // player's. Setting one must not show in the other.
    EXPECT_TRUE(manager->IsAudioPaused(false));
    EXPECT_FALSE(manager->IsAudioPaused(true));
    audio->SetPausedByPlayer(true);
    EXPECT_TRUE(manager->IsAudioPaused(true));
    // Both pauses are released again, so the manager is not left paused for whatever runs after
    // these checks.
    audio->SetPause(false);
    audio->SetPausedByPlayer(false);
    EXPECT_TRUE(audio->IsSupportedAudioFormat("wav"));
    EXPECT_FALSE(audio->IsSupportedAudioFormat("mp3"));
    // Without a stream there is nothing to build a clip from, and the result is null rather than
    // an empty clip.
    EXPECT_EQ(audio->CreateAudioClipFromStream(nullptr, false, false, AudioKit::kSoundTypeUnknown), nullptr);
    RemoveAudioInterface();
    EXPECT_EQ(GetIAudio(), nullptr); // what a player without the module sees
}
} // namespace
