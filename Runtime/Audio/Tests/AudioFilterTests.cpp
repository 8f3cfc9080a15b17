// The built-in effect filters: their clamps and defaults, the parameters they send, the
// low-pass level curve and its script face, and how sources and listeners put their units in
// the signal path (bypass, the low-pass cutoff by distance).

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/Tests/SoundLayerTestSupport.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"

using namespace AudioKit;

namespace
{
// Builds scene objects with real audio components, activates or plays them, then asks the kit's
// own units what arrived, so a test compares the signal graph and the sent parameters as well as
// the component's fields. Each test gets its components from Make, either hands them to a game
// object or lists them in `objects`, and sets fields before Activate so that the first send
// carries them. GetDSP then gives the unit whose outputs, flags and parameters are checked. The
// reverb fixture further down builds on this one. The last test leaves the kit aside and checks
// how older serialized data converts.
class AudioFilterTest : public audiotest::SceneSoundLayerTest
{
protected:
    void SetUp() override
    {
        audiotest::SceneSoundLayerTest::SetUp();
        audiotest::EnsureAudioClass<AudioFilter>();
        audiotest::EnsureAudioClass<AudioChorusFilter>();
        audiotest::EnsureAudioClass<AudioEchoFilter>();
        audiotest::EnsureAudioClass<AudioLowPassFilter>();
        audiotest::EnsureAudioClass<AudioHighPassFilter>();
        audiotest::EnsureAudioClass<AudioDistortionFilter>();
    }
    // Produce looks the class up by its ID, so T has to be registered in SetUp first. Reset then
    // fills in the defaults that tests compare against, such as the echo's delay of 500. The
    // caller finds the object an owner: a game object through AddComponentInternal, or the
    // `objects` list.
    template <class T> T* Make()
    {
        T* object =
            static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        return object;
    }
    // The object comes back placed but not yet activated. Callers add their components first and
    // then call Activate, so the components start together and see the final position.
    Zelva::GameObject* MakeObject(const Vector3f& position)
    {
        Zelva::GameObject* go = gotest::NewSceneObject("filtered");
        go->QueryComponentTransform()->SetLocalPosition(position);
        gameObjects.push_back(go);
        return go;
    }
    // A clip of one second of a constant tone, 44100 Hz mono.
    AudioClip* SteadyClip()
    {
        // 44100 frames at 44100 Hz make exactly one second, which is what m_Length says below.
        // Channels, rate and length are written by hand to match this data, so a change to one
        // needs the same change in the other.
        const std::vector<uint8_t> wav =
            audiotest::MakePCMWav(1, 44100, 16, std::vector<int32_t>(44100, 100));
        AudioClip* clip = Make<AudioClip>();
        objects.push_back(clip);
        clip->m_Channels = 1;
        clip->m_Frequency = 44100;
        clip->m_Length = 1.0f;
        clip->m_Resource = WriteResource(wav);
        // Runs last, because the clip has to find its format fields and its resource already
        // filled in.
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        return clip;
    }
    static float Parameter(DSP* unit, int index)
    {
        // The result code is dropped, so the start value stands in for it: if the kit writes
        // nothing, -1 comes back, and no test here expects that value.
        float value = -1.0f;
        unit->getParameter(index, &value, nullptr, 0);
        return value;
    }
};

// The fields are written directly, past any setter, so CheckConsistency alone has to bring them
// into range. The echo's delay is tried on both sides: 3 rises to 10 and 9000 falls to 5000.
TEST_F(AudioFilterTest, ConsistencyClampsTheStoredValues)
{
    AudioEchoFilter* echo = Make<AudioEchoFilter>();
    AudioChorusFilter* chorus = Make<AudioChorusFilter>();
    AudioHighPassFilter* highPass = Make<AudioHighPassFilter>();
    AudioDistortionFilter* distortion = Make<AudioDistortionFilter>();
    // None of these four joins a game object, so the fixture's list has to hold them.
    objects.insert(objects.end(), {echo, chorus, highPass, distortion});
    EXPECT_EQ(echo->m_Delay, 500u);
    EXPECT_EQ(chorus->m_Delay, 40.0f);
    echo->m_Delay = 3;
    echo->CheckConsistency();
    EXPECT_EQ(echo->m_Delay, 10u);
    echo->m_Delay = 9000;
    echo->m_WetMix = 2.0f;
    echo->CheckConsistency();
    EXPECT_EQ(echo->m_Delay, 5000u);
    EXPECT_EQ(echo->m_WetMix, 1.0f);
    // Both ends of the chorus in one pass: a delay of 0 rises to 0.1 and a rate of 50 falls to 20.
    chorus->m_Delay = 0.0f;
    chorus->m_Rate = 50.0f;
    chorus->CheckConsistency();
    EXPECT_EQ(chorus->m_Delay, 0.1f);
    EXPECT_EQ(chorus->m_Rate, 20.0f);
    highPass->m_CutoffFrequency = 1.0f;
    highPass->m_HighpassResonanceQ = 20.0f;
    highPass->CheckConsistency();
    EXPECT_EQ(highPass->m_CutoffFrequency, 10.0f);
    EXPECT_EQ(highPass->m_HighpassResonanceQ, 10.0f);
    distortion->m_DistortionLevel = -1.0f;
    distortion->CheckConsistency();
    EXPECT_EQ(distortion->m_DistortionLevel, 0.0f);
}

TEST_F(AudioFilterTest, LowPassCutoffIsALevelCurve)
{
    AudioLowPassFilter* lowPass = Make<AudioLowPassFilter>();
    objects.push_back(lowPass);
    ASSERT_EQ(lowPass->GetLowpassLevelCurve().GetKeyCount(), 1);
    EXPECT_EQ(lowPass->GetLowpassLevelCurve().GetKey(0).value, kLowPassDefaultLevel);
    // The level is (22000 - cutoff) / 21990, held to [0, 1]. So 22000 gives 0, 10 gives 21990 /
    // 21990 = 1, and 11005 gives 10995 / 21990 = 0.5. 30000 would be negative and ends at 0.
    const float cutoffs[] = {22000.0f, 10.0f, 30000.0f, 11005.0f};
    const float levels[] = {0.0f, 1.0f, 0.0f, 0.5f};
    for (int i = 0; i < 4; ++i)
    {
        lowPass->SetCutoffFrequency(cutoffs[i]);
        EXPECT_FLOAT_EQ(lowPass->GetLowpassLevelCurve().GetKey(0).value, levels[i]) << cutoffs[i];
    }
    // The loop ended on 11005, stored as level 0.5; reading the cutoff turns it back: 22000 - 0.5
    // * 21990 = 11005.
    EXPECT_FLOAT_EQ(lowPass->GetCutoffFrequency(), 11005.0f);

    // The keys lie at 0 and 20, and setting the curve divides the times by the last one, so the
    // second key moves from 20 to 1.
    AnimationCurve curve;
    curve.AddKey(KeyframeFloat(0.0f, 1.0f));
    curve.AddKey(KeyframeFloat(20.0f, 0.0f));
    ASSERT_TRUE(lowPass->SetCustomLowpassLevelCurve(curve));
    EXPECT_EQ(lowPass->GetLowpassLevelCurve().GetKey(1).time, 1.0f); // spans [0, 1]
    // An empty curve is refused with a logged error, and the two keys set before stay in place.
    EXPECT_FALSE(lowPass->SetCustomLowpassLevelCurve(AnimationCurve()));
    EXPECT_EQ(lowPass->GetLowpassLevelCurve().GetKeyCount(), 2);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"AudioLowPassFilter.customCutoffCurve must be passed an "
                                                  "AnimationCurve with at least 1 element."}));
}

TEST_F(AudioFilterTest, ActiveFiltersMakeTheirUnitAndSendTheirParameters)
{
    Zelva::GameObject* go = MakeObject(Vector3f(0, 0, 0));
    AudioEchoFilter* echo = Make<AudioEchoFilter>();
    // Set before activation, so the 250 read back below comes from the first send and not from a
    // later Update.
    echo->m_Delay = 250;
    go->AddComponentInternal(echo);
    AudioChorusFilter* chorus = Make<AudioChorusFilter>();
    go->AddComponentInternal(chorus);
    go->Activate();
    DSP* unit = echo->GetDSP();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(Parameter(unit, 0), 250.0f);
    // Index 4 is the chorus delay, still at its default of 40.
    EXPECT_EQ(Parameter(chorus->GetDSP(), 4), 40.0f);
    // Starts at the opposite of the expected answer, so a getBypass that wrote nothing would fail
    // the check.
    bool bypass = true;
    unit->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    // Index 2 is never sent.
    unit->setParameter(2, 123.0f);
    echo->m_DecayRatio = 0.25f;
    // Update sends the fields again. The new decay ratio reaches index 1, while the 123 planted at
    // index 2 survives, which shows that the echo leaves that index out.
    echo->Update();
    EXPECT_EQ(Parameter(unit, 2), 123.0f);
    EXPECT_EQ(Parameter(unit, 1), 0.25f);
    // Disabling the component bypasses its unit but keeps it, so `unit` can still be asked
    // afterwards.
    echo->SetEnabled(false);
    unit->getBypass(&bypass);
    EXPECT_TRUE(bypass);
}

TEST_F(AudioFilterTest, SourcesRunTheirFiltersInTheWetGroupAndBypassSwitchesThemOff)
{
    AudioListener* listener = Make<AudioListener>();
    Zelva::GameObject* ear = MakeObject(Vector3f(0, 0, 0));
    ear->AddComponentInternal(listener);
    ear->Activate();

    AudioClip* clip = SteadyClip();

    // The listener sits at the origin, so the source is 250 away. With the default MaxDistance of
    // 500 the level curve is read at 250 / 500 = 0.5.
    Zelva::GameObject* go = MakeObject(Vector3f(0, 0, 250));
    AudioSource* source = Make<AudioSource>();
    // Turned off so that activation does not start the source; the explicit Play below does, once
    // the filter is in place.
    source->SetPlayOnAwake(false);
    source->SetAudioClip(clip);
    go->AddComponentInternal(source);
    AudioLowPassFilter* lowPass = Make<AudioLowPassFilter>();
    go->AddComponentInternal(lowPass);
    go->Activate();
    source->Play();
    Step();
    DSP* unit = lowPass->GetDSP();
    ASSERT_NE(unit, nullptr);
    DSP* output = nullptr;
    ASSERT_EQ(unit->getOutput(0, &output, nullptr), kResultOK);
    // The filter feeds the head of the source's wet group, so its first output has to be that very
    // unit.
    DSP* wetHead = nullptr;
    source->GetWetGroup()->getDSPHead(&wetHead);
    EXPECT_EQ(output, wetHead);
    bool active = false;
    unit->getActive(&active);
    EXPECT_TRUE(active);

    // The cutoff follows the level curve at distance / MaxDistance each frame.
    AnimationCurve curve;
    // This curve has level 0.5 at 0.5, so the cutoff sent is 22000 - 0.5 * 21990 = 11005.
    curve.AddKey(KeyframeFloat(0.0f, 0.0f));
    curve.AddKey(KeyframeFloat(1.0f, 1.0f));
    lowPass->SetCustomLowpassLevelCurve(curve);
    source->UpdateAll3D();
    EXPECT_FLOAT_EQ(Parameter(unit, 0), 22000.0f - 0.5f * 21990.0f);
    // 10 Hz is level 1, and the next update sends it at the same distance of 250.
    lowPass->SetCutoffFrequency(10.0f);
    source->UpdateAll3D();
    EXPECT_FLOAT_EQ(Parameter(unit, 0), 10.0f);

    // Bypassing effects on the source shows in the unit's active flag, whereas disabling the
    // filter component itself shows in its bypass flag.
    source->SetBypassEffects(true);
    unit->getActive(&active);
    EXPECT_FALSE(active);
    source->Stop(true);
    EXPECT_NE(unit->getOutput(0, &output, nullptr), kResultOK) << "a stopped source takes its filters out";
}

TEST_F(AudioFilterTest, AFilterAddedToAPlayingSourceJoinsItsWetGroupAtOnce)
{
    // As a script adds a filter to a source that plays: the added-component message puts the
    // filter's unit into the wet group, without another Play.
    gotest::RegisterMessageHandlersWith(&AudioSource::InitializeClass);
    AudioClip* clip = SteadyClip();
    Zelva::GameObject* go = MakeObject(Vector3f(0, 0, 0));
    AudioSource* source = Make<AudioSource>();
    source->SetPlayOnAwake(false);
    source->SetAudioClip(clip);
    // The clip lasts one second; looping keeps the source from running out before the filter is
    // added.
    source->SetLoop(true);
    go->AddComponentInternal(source);
    go->Activate();
    source->Play();
    Step();
    ASSERT_TRUE(source->IsPlaying());
    AudioEchoFilter* echo = Make<AudioEchoFilter>();
    // The object is already active here, so the echo needs its unit and its place in the graph
    // from this call alone, with no second Activate.
    go->AddComponentInternal(echo);
    DSP* unit = echo->GetDSP();
    ASSERT_NE(unit, nullptr);
    DSP* output = nullptr;
    ASSERT_EQ(unit->getOutput(0, &output, nullptr), kResultOK) << "in the signal path";
    DSP* wetHead = nullptr;
    source->GetWetGroup()->getDSPHead(&wetHead);
    EXPECT_EQ(output, wetHead);
    source->Stop(true);
}

// An echo is a built-in filter and makes no sound of its own, so without a clip Play opens no
// channel and logs a warning instead.
TEST_F(AudioFilterTest, OnlyScriptFiltersPlayWithoutAClip)
{
    Zelva::GameObject* go = MakeObject(Vector3f(0, 0, 0));
    // The warning quotes the object's name, so this string and the expected text below belong
    // together.
    go->SetName("echo only");
    AudioSource* source = Make<AudioSource>();
    source->SetPlayOnAwake(false);
    go->AddComponentInternal(source);
    go->AddComponentInternal(Make<AudioEchoFilter>());
    go->Activate();
    source->Play();
    EXPECT_FALSE(source->GetMainChannel().IsValid());
    EXPECT_EQ(Warnings(),
              (std::vector<std::string>{"Only custom filters can be played. Please add a custom filter or "
                                        "an audioclip to the audiosource (echo only)."}));
}

TEST_F(AudioFilterTest, ListenersHangTheirFiltersOnTheIgnoreVolumeGroup)
{
    Zelva::GameObject* go = MakeObject(Vector3f(0, 0, 0));
    AudioLowPassFilter* lowPass = Make<AudioLowPassFilter>();
    lowPass->m_LowpassResonanceQ = 3.0f;
    go->AddComponentInternal(lowPass);
    // The filter is added before the listener. Both are present when the object is activated, and
    // the filter still ends up on the listener's group.
    go->AddComponentInternal(Make<AudioListener>());
    go->Activate();
    DSP* unit = lowPass->GetDSP();
    ASSERT_NE(unit, nullptr);
    DSP* output = nullptr;
    ASSERT_EQ(unit->getOutput(0, &output, nullptr), kResultOK);
    DSP* head = nullptr;
    manager->GetChannelGroup_FX_IgnoreVolume()->getDSPHead(&head);
    EXPECT_EQ(output, head);
    // The resonance at index 1 was sent, unlike the cutoff at index 0.
    EXPECT_EQ(Parameter(unit, 1), 3.0f);
    EXPECT_EQ(Parameter(unit, 0), 5000.0f); // the unit's own cutoff: only a source sends one
}
} // namespace

#include "Runtime/Audio/AudioReverb.h"

namespace
{
// Adds the two reverb classes to the filter fixture, keeping its helpers and its set-up, which has
// to run first. The tests cover zones, which own a reverb and are listed in the manager's registry
// while active, and the reverb filter, which sends its fields to a unit like the other filters.
class AudioReverbTest : public AudioFilterTest
{
protected:
    void SetUp() override
    {
        AudioFilterTest::SetUp();
        audiotest::EnsureAudioClass<AudioReverbZone>();
        audiotest::EnsureAudioClass<AudioReverbFilter>();
    }
};

TEST_F(AudioReverbTest, ZonesSendTheirPresetOrTheirOwnFields)
{
    Zelva::GameObject* go = MakeObject(Vector3f(1, 2, 3));
    AudioReverbZone* zone = Make<AudioReverbZone>();
    // 27 lies one past the last preset in the table, 26, and stands for the zone's own fields, so
    // the room of -500 is what gets sent.
    zone->m_ReverbPreset = 27;
    zone->m_Room = -500;
    go->AddComponentInternal(zone);
    go->Activate();
    ASSERT_NE(zone->GetReverb(), nullptr);
    EXPECT_EQ(Sounds().CountList(manager->GetReverbZoneRegistry()), 1u);
    ReverbProperties sent = {};
    zone->GetReverb()->getProperties(&sent);
    EXPECT_EQ(sent.room, -500);
    EXPECT_EQ(sent.flags, 831u);
    // The position comes from the transform; 10 and 15 are the zone's default distances.
    Vector position{};
    float minDistance = 0, maxDistance = 0;
    zone->GetReverb()->get3DAttributes(&position, &minDistance, &maxDistance);
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(minDistance, 10.0f);
    EXPECT_EQ(maxDistance, 15.0f);

    // Loaded with preset 1, the fields follow the preset and the preset is sent.
    zone->m_ReverbPreset = 1;
    zone->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(zone->m_Room, -1000);
    zone->GetReverb()->getProperties(&sent);
    EXPECT_EQ(sent.room, -1000);
    EXPECT_EQ(sent.decayTime, 1.49f);

    // The maximum cannot fall below the minimum distance, so 5 is raised to 10.
    zone->SetMaxDistance(5.0f);
    EXPECT_EQ(zone->m_MaxDistance, 10.0f);
    // The two references are kept on either side of 1000: the high one rises from 500, the low one
    // falls from 5000.
    zone->m_HFReference = 500.0f;
    zone->m_LFReference = 5000.0f;
    zone->CheckConsistency();
    EXPECT_EQ(zone->m_HFReference, 1000.0f);
    EXPECT_EQ(zone->m_LFReference, 1000.0f);
    // Deactivation keeps the reverb but switches it off and takes the zone out of the registry.
    go->Deactivate(Zelva::kNormalDeactivate);
    bool active = true;
    zone->GetReverb()->getActive(&active);
    EXPECT_FALSE(active);
    EXPECT_EQ(Sounds().CountList(manager->GetReverbZoneRegistry()), 0u);
}

TEST_F(AudioReverbTest, AnActiveZoneKeepsItsReverbAcrossARebuildOfTheKit)
{
    Zelva::GameObject* go = MakeObject(Vector3f(0, 0, 0));
    AudioReverbZone* zone = Make<AudioReverbZone>();
    zone->m_ReverbPreset = 1;
    go->AddComponentInternal(zone);
    go->Activate();
    ASSERT_NE(zone->GetReverb(), nullptr);

    // A rebuild (a reset of the settings, a failed device switch) closes the kit, which takes
    // the zone's reverb with it; the zone, still active, gets a new one.
    manager->ReloadFMODSounds();
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    // The reverb has to be fetched again after the rebuild, since a pointer taken earlier belonged
    // to the closed kit.
    ASSERT_NE(zone->GetReverb(), nullptr) << "the active zone has a reverb again";
    bool active = false;
    zone->GetReverb()->getActive(&active);
    EXPECT_TRUE(active);
    ReverbProperties sent = {};
    zone->GetReverb()->getProperties(&sent);
    EXPECT_EQ(sent.room, -1000) << "with its preset";
    // The zone was listed when it was first activated, so giving it a new reverb must not list it
    // a second time.
    EXPECT_EQ(Sounds().CountList(manager->GetReverbZoneRegistry()), 1u) << "listed once";
    go->Deactivate(Zelva::kNormalDeactivate);
    EXPECT_EQ(Sounds().CountList(manager->GetReverbZoneRegistry()), 0u);
}

TEST_F(AudioReverbTest, FiltersTakeTheirPresetAndSendFourteenParameters)
{
    Zelva::GameObject* go = MakeObject(Vector3f(0, 0, 0));
    AudioReverbFilter* filter = Make<AudioReverbFilter>();
    filter->m_DryLevel = -200.0f;
    filter->m_ReflectionsDelay = 0.05f;
    go->AddComponentInternal(filter);
    go->Activate();
    // Preset 5 overwrites the room and decay fields but leaves the dry level and the reflections
    // delay, which were set beforehand.
    filter->SetReverbPreset(5);
    DSP* unit = filter->GetDSP();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(Parameter(unit, 1), -1000.0f);
    EXPECT_EQ(Parameter(unit, 2), -6000.0f);
    EXPECT_EQ(Parameter(unit, 3), 0.5f);
    EXPECT_EQ(Parameter(unit, 0), -200.0f); // kept
    EXPECT_EQ(Parameter(unit, 6), 0.05f);   // kept

    // Unlike a zone, the filter keeps a high reference of 500. Its room rolloff is held to [0,
    // 10].
    filter->m_HFReference = 500.0f;
    filter->m_RoomRolloff = 12.0f;
    filter->CheckConsistency();
    EXPECT_EQ(filter->m_HFReference, 500.0f);
    EXPECT_EQ(filter->m_RoomRolloff, 10.0f);
    filter->m_RoomRolloff = -5.0f;
    filter->CheckConsistency();
    EXPECT_EQ(filter->m_RoomRolloff, 0.0f);
    // The room rolloff has no parameter: the fourteen sent are the other fields.
    filter->SetReverbPreset(27);
    // Preset 27 keeps the current fields, so most of these are still preset 5's. The test's own
    // values show at index 0 (-200), index 6 (0.05) and index 11 (the high reference of 500).
    const std::vector<float> expected = {-200.0f,  -1000.0f, -6000.0f, 0.5f,   0.1f,   -1376.0f, 0.05f,
                                         -1104.0f, 0.004f,   100.0f,   100.0f, 500.0f, 0.0f,     250.0f};
    std::vector<float> sent;
    for (int i = 0; i < 14; ++i)
        sent.push_back(Parameter(unit, i));
    EXPECT_EQ(sent, expected);
    // The valid indices run from 0 to 13, so 14 has to be refused.
    float extra = 0.0f;
    EXPECT_NE(unit->getParameter(14, &extra, nullptr, 0), kResultOK);
}

// 0 and 26 are the two ends of the preset table. 27 is refused, which is how it can mean "own
// fields" elsewhere.
TEST_F(AudioReverbTest, PresetZeroSwitchesTheReverbOff)
{
    ReverbProperties preset = {};
    ASSERT_TRUE(GetReverbPreset(0, preset));
    EXPECT_EQ(preset.room, -10000);
    EXPECT_EQ(preset.roomHF, -10000);
    ASSERT_TRUE(GetReverbPreset(26, preset));
    EXPECT_EQ(preset.decayTime, 7.56f);
    EXPECT_EQ(preset.hfReference, 5000.0f);
    EXPECT_FALSE(GetReverbPreset(27, preset));
}
} // namespace

#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

namespace
{
// Writes the object and reads it back into `target` through the tolerant reader with its
// tree's root marked as the given version (fields missing from the tree keep their values).
void ReadAsVersion(Object& source, Object& target, int version)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // A failed ASSERT returns from this helper only, and it needs a function that returns void.
    ASSERT_TRUE(streamtest::WriteStreamed(source, bytes));
    TypeTree tree;
    BuildTypeTreeForObject(source, tree, 0);
    // Only the version number changes. The bytes and the tree keep the current layout, so the
    // reader runs its conversion for old data on fields it can still find.
    tree.GetNodes()[0].m_Version = int16_t(version);
    streamtest::ReadSafeBinary(target, tree.Root(), bytes);
}

TEST_F(AudioFilterTest, OldVersionsConvertOnRead)
{
    // Version-1 sources carry the old rolloff floats: a custom rolloff curve, mode 2.
    AudioSource* written = Make<AudioSource>();
    AudioSource* read = Make<AudioSource>();
    objects.insert(objects.end(), {written, read});
    // A value other than the default shows that fields without a conversion still come across.
    written->SetVolume(0.5f);
    ReadAsVersion(*written, *read, 1);
    EXPECT_EQ(read->GetRolloffMode(), 2);
    EXPECT_EQ(read->GetVolume(), 0.5f);
    const AnimationCurve& rolloff = read->GetCurve(AudioSource::kRolloffCurve);
    ASSERT_GT(rolloff.GetKeyCount(), 2);
    EXPECT_EQ(rolloff.GetKey(rolloff.GetKeyCount() - 1).time, 1.0f);

    // A version-2 low-pass beside a source with MaxDistance 500 rescales its curve by 1/500.
    AudioLowPassFilter* writtenFilter = Make<AudioLowPassFilter>();
    objects.push_back(writtenFilter);
    AnimationCurve curve;
    // Setting the curve scales 250 down to 1, so the stored second key is at time 1. Read as
    // version 2, that 1 counts as a distance and becomes 1 / 500 = 0.002.
    curve.AddKey(KeyframeFloat(0.0f, 1.0f));
    curve.AddKey(KeyframeFloat(250.0f, 0.0f));
    writtenFilter->SetCustomLowpassLevelCurve(curve); // stored spanning [0, 1]
    Zelva::GameObject* go = MakeObject(Vector3f(0, 0, 0));
    AudioSource* source = Make<AudioSource>();
    source->SetPlayOnAwake(false);
    go->AddComponentInternal(source);
    // Read first: the read also sets the component's game-object reference.
    AudioLowPassFilter* lowPass = Make<AudioLowPassFilter>();
    ReadAsVersion(*writtenFilter, *lowPass, 2);
    // The read only marks the curve. The division waits for AwakeFromLoad, because MaxDistance
    // belongs to the source on the same object and the filter has not joined that object yet.
    EXPECT_TRUE(lowPass->IsCurveInDistanceUnits());
    go->AddComponentInternal(lowPass);
    lowPass->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_FALSE(lowPass->IsCurveInDistanceUnits()); // rescaled once
    EXPECT_FLOAT_EQ(lowPass->GetLowpassLevelCurve().GetKey(1).time, 1.0f / 500.0f);
    // Current data is taken as it is.
    AudioLowPassFilter* current = Make<AudioLowPassFilter>();
    objects.push_back(current);
    // The same bytes marked as version 3 leave the flag clear, so no rescaling follows.
    ReadAsVersion(*writtenFilter, *current, 3);
    EXPECT_FALSE(current->IsCurveInDistanceUnits());
}
} // namespace
