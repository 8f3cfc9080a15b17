// Audio effects of a real plug-in library (a shared object loaded as the player loads native
// plug-ins): one wrapper per effect name, the first of equal names kept, wrappers of effects
// the library stops offering dropped; its units double their input, a failing process answers
// 80 while the mix clock goes on; mixers create its units by name and report names no library
// offers.

#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerRuntime.h"
#include "Runtime/Audio/AudioPluginEffect.h"
#include "Runtime/Audio/Tests/SoundLayerTestSupport.h"
#include "Runtime/Mono/NativePlugin.h"

namespace
{
class AudioPluginLibraryTest : public audiotest::SoundLayerTest
{
protected:
    void SetUp() override
    {
        audiotest::SoundLayerTest::SetUp();
        audiotest::EnsureAudioClass<AudioMixer>();
        module = LoadNativePluginLibrary(ZELVA_FAKE_AUDIO_PLUGIN);
        ASSERT_NE(module, nullptr);
        RegisterNativePlugin(module);
        setOffered =
            reinterpret_cast<void (*)(int32_t)>(win32::GetProcAddress(module, "FakeAudioPluginSetOffered"));
        ASSERT_NE(setOffered, nullptr);
        setOffered(3);
    }
    void TearDown() override
    {
        ReleaseAudioPluginEffects();
        CleanupNativePlugins();
        audiotest::SoundLayerTest::TearDown();
    }
    win32::HMODULE module = nullptr;
    void (*setOffered)(int32_t) = nullptr;
};

TEST_F(AudioPluginLibraryTest, EqualNamesShareTheFirstAndDroppedEffectsLoseTheirWrapper)
{
    std::vector<AudioPluginEffect*> effects = GetAudioPluginEffects();
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_STREQ(effects[0]->GetDefinition().name, "Fake Doubler");
    EXPECT_EQ(effects[0]->GetDefinition().flags, 0u);
    EXPECT_STREQ(effects[1]->GetDefinition().name, "Fake Sidechain");
    setOffered(1);
    effects = GetAudioPluginEffects();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_STREQ(effects[0]->GetDefinition().name, "Fake Doubler");
}

TEST_F(AudioPluginLibraryTest, UnitsProcessAndAFailingProcessAnswers80WhileTheClockGoesOn)
{
    AudioKit::DSP* unit =
        GetAudioPluginEffects()[0]->CreateInstance(manager->GetFMODSystem(), nullptr, nullptr);
    ASSERT_NE(unit, nullptr);
    std::vector<float> in(8, 0.25f), out(8, 0.0f);
    void* data = nullptr;
    unit->getUserData(&data);
    ZelvaAudioEffectState* state = static_cast<ZelvaAudioEffectState*>(data);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(manager->GetChannelGroup_FMODMaster()->addDSP(unit, nullptr), AudioKit::kResultOK);
    Step(2);
    const uint64_t before = state->previousDSPTick;
    EXPECT_GT(before, 0u);
    ASSERT_EQ(unit->setParameter(0, 1.0f), AudioKit::kResultOK); // the process fails from now on
    Step(2);
    EXPECT_GT(state->previousDSPTick, before);
    EXPECT_EQ(state->previousDSPTick, state->currentDSPTick);
    // What the trampoline answers for the failing process.
    const AudioKit::DSPDescription& description =
        reinterpret_cast<const AudioEffectDescription*>(state->description->get())->kit;
    AudioKit::DSPState call = {unit, state};
    EXPECT_EQ(description.read(&call, in.data(), out.data(), 4, 2, 2),
              AudioKit::Result(kZelvaAudioEffectResultFailed));
    EXPECT_EQ(out, std::vector<float>(8, 0.5f));
    ASSERT_EQ(unit->setParameter(0, 0.0f), AudioKit::kResultOK);
    EXPECT_EQ(description.read(&call, in.data(), out.data(), 4, 2, 2), AudioKit::kResultOK);
}

TEST_F(AudioPluginLibraryTest, MixersMakeTheLibrarysUnitsByNameAndReportUnknownNames)
{
    AudioMixerConstantDesc desc;
    desc.groupNames = {"Master"};
    desc.groups = {GroupConstant()};
    desc.groups[0].volumeIndex = 0;
    desc.groupGUIDs = {GUID()};
    desc.groupGUIDs[0].data[0] = 7;
    desc.pluginEffectNames = {"Fake Doubler", "Nothing Offers This"};
    AudioMixerConstantDesc::Effect doubler, unknown;
    doubler.type = 1000;
    doubler.group = 0;
    unknown.type = 1001;
    unknown.group = 0;
    desc.effects = {doubler, unknown};
    desc.snapshots = {{"Snapshot", {0.0f}, {}, {}}};
    AudioMixer* mixer = static_cast<AudioMixer*>(
        Object::Produce(AudioMixer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    objects.push_back(mixer);
    mixer->Reset();
    mixer->SetName("Plugged");
    ASSERT_TRUE(mixer->SetConstant(desc));
    ASSERT_TRUE(mixer->EnsureRuntime());
    const AudioMixerRuntime& runtime = *mixer->GetRuntime();
    ASSERT_NE(runtime.effects[0].dsp, nullptr);
    EXPECT_EQ(runtime.effects[1].dsp, nullptr);
    // (The mixer has no start snapshot object: its index falls back to 0 with that report, whose
    // empty name leaves the message ending in a space.)
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"Snapshot name does not exist: ",
                                        "Audio effect Nothing Offers This could not be found. Check that the "
                                        "project contains the correct native audio plugin libraries and "
                                        "that the importer settings are set up correctly."}));
    // Muting the group marks the plug-in unit's state.
    void* data = nullptr;
    runtime.effects[0].dsp->getUserData(&data);
    ASSERT_NE(data, nullptr);
    AudioMixerRuntimeOps::SetGroupMuted(*mixer->GetConstant(), *mixer->GetRuntime(), 0, true);
    EXPECT_EQ(static_cast<ZelvaAudioEffectState*>(data)->flags & 4u, 4u);
    AudioMixerRuntimeOps::SetGroupMuted(*mixer->GetConstant(), *mixer->GetRuntime(), 0, false);
    EXPECT_EQ(static_cast<ZelvaAudioEffectState*>(data)->flags & 4u, 0u);
    mixer->DestroyRuntime();
}
} // namespace
