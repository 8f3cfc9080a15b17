// Audio effects offered by a native plug-in (registered in-process with the plug-in list):
// one wrapper per effect name, wrappers of effects no longer offered are dropped, units see
// the host's state, a failing callback answers 80 and the tick still advances.

#include "Platform/Win32/Module.h"
#include "Runtime/Audio/AudioPluginEffect.h"
#include "Runtime/Audio/Tests/SoundLayerTestSupport.h"
#include "Runtime/Mono/NativePlugin.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"

using namespace AudioKit;

namespace
{
// Plays the part of a native audio plug-in inside the test process and checks the wrappers and
// units the host makes from its offers. The callbacks share one record: the definitions callback
// reads the offered list from it, creation writes down what the host passed, and processing obeys
// its failure flag. The fixture refills the record, registers the definitions callback, and on the
// way out releases the effects before the plug-in list. The tests change the record and ask for
// the effects again, or make units and read the state the host keeps for them.
struct FakePlugin
{
    // Holds addresses only, and FakeDefinitions hands out this vector's own storage. The
    // definitions must outlive their use, and assigning a new list can invalidate an array handed
    // out earlier.
    std::vector<ZelvaAudioEffectDefinition*> offered;
    int creates = 0;
    uint32_t seenRecordSize = 0, seenAPIVersion = 0, seenRate = 0;
    bool failProcess = false;
};
FakePlugin& Fake()
{
    // The callbacks are plain function pointers without a fixture argument, so they meet the tests
    // through this static. It outlives each test, which is why SetUp assigns a fresh record.
    static FakePlugin plugin;
    return plugin;
}

int32_t FakeCreate(ZelvaAudioEffectState* state)
{
    ++Fake().creates;
    Fake().seenRecordSize = state->recordSize;
    Fake().seenAPIVersion = state->hostAPIVersion;
    Fake().seenRate = state->sampleRate;
    return 0;
}
int32_t FakeProcess(ZelvaAudioEffectState*, float* in, float* out, uint32_t length, int32_t channels, int32_t)
{
    // The length counts frames and the samples are interleaved: 4 frames of 2 channels are 8
    // floats. The second channel count is ignored, so the output is taken to have as many channels
    // as the input.
    for (uint32_t i = 0; i < length * uint32_t(channels); ++i)
        out[i] = in[i] * 2.0f;
    // The doubled output is already written when a failure is answered.
    return Fake().failProcess ? 1 : 0;
}
int32_t FakeSetFloat(ZelvaAudioEffectState*, int32_t, float value)
{
    return value < -50.0f ? 1 : 0; // the plug-in refuses very low levels
}
int32_t FakeDefinitions(void** definitions)
{
    *definitions = Fake().offered.data();
    return int32_t(Fake().offered.size());
}

ZelvaAudioEffectDefinition MakeDefinition(const char* name, uint32_t flags)
{
    // Zeroing first leaves the callbacks and the parameter list that are not set below null or
    // empty.
    ZelvaAudioEffectDefinition definition = {};
    definition.structSize = sizeof(definition);
    definition.parameterStructSize = sizeof(ZelvaAudioEffectParameterDefinition);
    definition.flags = flags;
    std::snprintf(definition.name, sizeof(definition.name), "%s", name);
    definition.create = &FakeCreate;
    definition.process = &FakeProcess;
    definition.setFloatParameter = &FakeSetFloat;
    return definition;
}

class AudioPluginEffectTest : public audiotest::SoundLayerTest
{
protected:
    void SetUp() override
    {
        audiotest::SoundLayerTest::SetUp();
        audiotest::EnsureAudioClass<AudioClip>();
        audiotest::EnsureAudioClass<AudioListener>();
        audiotest::EnsureAudioClass<AudioSource>();
        Fake() = FakePlugin();
        gain = MakeDefinition("Fake Gain", 0);
        // Same name as gain but another flag, so a test can tell which of the two was kept.
        gainAgain = MakeDefinition("Fake Gain", kZelvaAudioEffectSideChainTarget);
        spatializer = MakeDefinition("Fake Spatializer", kZelvaAudioEffectSpatializer);
        // Static because gain stores only its address. The -6 is the level a new unit answers
        // before anything sets it.
        static ZelvaAudioEffectParameterDefinition level = {"Level", "dB", "The level", -80, 0, -6, 1, 1};
        gain.parameters = &level;
        gain.parameterCount = 1;
        Fake().offered = {&gain, &gainAgain, &spatializer};
        // A null name yields the handle of the running executable, so no library is loaded. Of the
        // callbacks only the definitions one is given.
        AddNativePlugin(win32::GetModuleHandleA(nullptr), nullptr, nullptr, &FakeDefinitions, nullptr,
                        nullptr);
    }
    void TearDown() override
    {
        ReleaseAudioPluginEffects();
        CleanupNativePlugins();
        audiotest::SoundLayerTest::TearDown();
    }
    // The offered list points at these members, so they have to live until TearDown has released
    // the effects.
    ZelvaAudioEffectDefinition gain, gainAgain, spatializer;
};

TEST_F(AudioPluginEffectTest, OneWrapperPerNameAndDroppedEffectsLoseTheirs)
{
    std::vector<AudioPluginEffect*>& effects = GetAudioPluginEffects();
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_STREQ(effects[0]->GetDefinition().name, "Fake Gain");
    EXPECT_EQ(effects[0]->GetDefinition().flags, 0u); // the first seen
    EXPECT_EQ(GetSpatializerEffects().size(), 1u);
    AudioPluginEffect* kept = effects[0];
    // Shrinking the list is enough: the next request for the effects notices it. Comparing with
    // the kept pointer shows that the surviving wrapper is reused and not built anew.
    Fake().offered = {&gain};
    EXPECT_EQ(GetAudioPluginEffects().size(), 1u);
    EXPECT_EQ(GetAudioPluginEffects()[0], kept);
    EXPECT_TRUE(GetSpatializerEffects().empty());
}

TEST_F(AudioPluginEffectTest, UnitsSeeTheHostStateAndFailuresAnswer80)
{
    AudioPluginEffect* effect = GetAudioPluginEffects()[0];
    DSP* unit = effect->CreateInstance(manager->GetFMODSystem(), nullptr, nullptr);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(Fake().creates, 1);
    EXPECT_EQ(Fake().seenRecordSize, kZelvaAudioEffectStatePublicSize);
    EXPECT_EQ(Fake().seenAPIVersion, uint32_t(kZelvaAudioHostAPIVersion));
    EXPECT_EQ(Fake().seenRate, 44100u);
    EXPECT_EQ(effect->CountInstances(), 1);
    float level = 0.0f;
    ASSERT_EQ(unit->getParameter(0, &level, nullptr, 0), kResultOK);
    EXPECT_EQ(level, -6.0f);
    EXPECT_EQ(unit->setParameter(0, -3.0f), kResultOK);
    // FakeSetFloat answers 1 for -60, since it is below -50, and the unit turns that into the
    // failure result; -3 passes.
    EXPECT_EQ(unit->setParameter(0, -60.0f), Result(kZelvaAudioEffectResultFailed));

    // The unit has to hang in the master group for the mix to run it, and the flag is set before
    // the steps so that the processing they cause fails.
    manager->GetChannelGroup_FMODMaster()->addDSP(unit, nullptr);
    Fake().failProcess = true;
    Step(2);
    void* data = nullptr;
    unit->getUserData(&data);
    const ZelvaAudioEffectState* state = static_cast<const ZelvaAudioEffectState*>(data);
    ASSERT_NE(state, nullptr);
    EXPECT_GT(state->previousDSPTick, 0u);
    // Equal ticks show that the previous tick is brought up to date even though the process
    // callback answered 1.
    EXPECT_EQ(state->previousDSPTick, state->currentDSPTick);

    // A spatializer's unit comes with its data block: two identity matrices.
    void* spatial = nullptr;
    DSP* spatialUnit =
        GetSpatializerEffects()[0]->CreateInstance(manager->GetFMODSystem(), nullptr, nullptr, &spatial);
    ASSERT_NE(spatialUnit, nullptr);
    ASSERT_NE(spatial, nullptr);
    EXPECT_EQ(static_cast<float*>(spatial)[0], 1.0f);
    // Each matrix takes 16 floats, so 16 + 5 is row 1, column 1 of the second one, a diagonal
    // element. Element 1 of the first lies off the diagonal and is 0.
    EXPECT_EQ(static_cast<float*>(spatial)[16 + 5], 1.0f);
    EXPECT_EQ(static_cast<float*>(spatial)[1], 0.0f);
}
int32_t HalfAttenuation(ZelvaAudioEffectState*, float, float, float* result)
{
    *result = 0.5f;
    return 0;
}

TEST_F(AudioPluginEffectTest, SpatializedSourcesLeaveThePanningToThePlugIn)
{
    gotest::EnsureGameObjectClasses();
    const std::vector<uint8_t> wav = audiotest::MakePCMWav(1, 44100, 16, std::vector<int32_t>(44100, 100));
    AudioClip* clip = static_cast<AudioClip*>(
        Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    objects.push_back(clip);
    clip->Reset();
    clip->m_Channels = 1;
    clip->m_Frequency = 44100;
    clip->m_Length = 1.0f;
    clip->m_Resource = WriteResource(wav);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    Zelva::GameObject* ear = gotest::NewSceneObject("ear");
    ear->AddComponentInternal(static_cast<AudioListener*>(
        Object::Produce(AudioListener::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    ear->Activate();
    Zelva::GameObject* go = gotest::NewSceneObject("spatialized");
    go->QueryComponentTransform()->SetLocalPosition(Vector3f(0, 0, 4));
    AudioSource* source = static_cast<AudioSource*>(
        Object::Produce(AudioSource::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    // Without this the activation below could start the source before the test has chosen its
    // spatializer.
    source->SetPlayOnAwake(false);
    source->SetAudioClip(clip);
    source->SetSpatialBlend(1.0f);
    source->SetVolume(0.8f);
    go->AddComponentInternal(source);
    go->Activate();

    // No plug-in selected: the warning, no unit.
    source->SetSpatialize(true);
    source->Play();
    EXPECT_EQ(source->GetSpatializerDSP(), nullptr);
    // (each group set-up of the play tries again)
    ASSERT_FALSE(Warnings().empty());
    for (const std::string& warning : Warnings())
        EXPECT_EQ(warning.rfind("Failed to initialize spatializer. No plugin has been selected.", 0), 0u);
    // The source is stopped so that the next Play sets its channel up again, this time with a
    // plug-in selected.
    source->Stop(true);

    manager->SetSpatializerPlugin("Fake Spatializer");
    SetCallLogEnabled(true);
    source->Play();
    Step();
    ASSERT_NE(source->GetSpatializerDSP(), nullptr);
    ASSERT_NE(source->GetSpatializerData(), nullptr);
    const std::vector<std::string> calls = TakeCallLog();
    auto has = [&](const std::string& call)
    { return std::find(calls.begin(), calls.end(), call) != calls.end(); };
    // The blend is 1, yet the channel gets a pan level of 0: the engine's own panning is switched
    // off and the blend reaches the plug-in through the data block instead.
    EXPECT_TRUE(has("set3DPanLevel 0"));
    EXPECT_TRUE(has("set3DSpread 180"));
    EXPECT_FALSE(has("set3DPanLevel 1"));
    EXPECT_EQ(source->GetSpatializerData()->spatialBlend, 1.0f);
    EXPECT_EQ(source->GetSpatializerData()->sourceMatrix[14], 4.0f); // translation z
    // The volume carries the attenuation (1/4 at distance 4), then the plug-in's own answer.
    float volume = 0.0f;
    source->GetMainChannel()->GetFMODChannel()->getVolume(&volume);
    // 0.8 times 0.25 gives 0.2.
    EXPECT_FLOAT_EQ(volume, 0.8f * 0.25f);
    // The data is exposed as const, so the cast lets the test install a callback as a plug-in
    // would. From then on the source answers 0.5 in place of the 0.25 for distance 4.
    const_cast<ZelvaAudioSpatializerData*>(source->GetSpatializerData())->distanceAttenuation =
        &HalfAttenuation;
    EXPECT_EQ(source->GetAttenuation(), 0.5f);
    float parameter = 0.0f;
    EXPECT_FALSE(source->GetSpatializerFloat(0, &parameter)); // the fake spatializer has none
    source->SetSpatialize(false);
    EXPECT_EQ(source->GetSpatializerDSP(), nullptr);
    EXPECT_FALSE(source->SetSpatializerFloat(0, 1.0f));

    // These objects are not in the fixture's list, so the test destroys them itself, before
    // TearDown.
    for (Zelva::GameObject* object : {go, ear})
    {
        object->Deactivate(Zelva::kNormalDeactivate);
        gotest::DestroyWithComponents(object);
    }
}
} // namespace
