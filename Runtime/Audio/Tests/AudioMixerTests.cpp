// Audio mixers over the started audio manager: the checked run-time blob (written and read
// back, and refused when damaged), exposed parameters, snapshots and their transitions and
// blends, group look-ups, output routing and its circular check, and sources played through
// a mixer group's fader.

#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerRuntime.h"
#include "Runtime/Audio/Tests/SoundLayerTestSupport.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"

#include <algorithm>
#include <functional>
#include <map>

namespace
{
// Ids made here are told apart by data[0], so a test can name a group by number: MakeGUID(2) is
// Music's id in ThreeGroups, and MakeGUID(9) belongs to no group.
GUID MakeGUID(uint32_t word)
{
    GUID id;
    id.data[0] = word;
    id.data[1] = 0xABCD0000u;
    return id;
}

// Master (values 0 volume, 3 pitch) with Music (1) and Voice (2) below it, a fader in each;
// snapshots "Snapshot", "Quiet" and "Other"; "MusicVolume" exposes value 1.
AudioMixerConstantDesc ThreeGroups()
{
    AudioMixerConstantDesc desc;
    desc.groupNames = {"Master", "Music", "Voice"};
    // Fields left alone keep GroupConstant's defaults: Master is given no parent, and Music and
    // Voice no pitch index, so value 3 belongs to Master alone.
    GroupConstant master, music, voice;
    master.volumeIndex = 0;
    master.pitchIndex = 3;
    music.parentConstantIndex = 0;
    music.volumeIndex = 1;
    voice.parentConstantIndex = 0;
    voice.volumeIndex = 2;
    desc.groups = {master, music, voice};
    desc.groupGUIDs = {MakeGUID(1), MakeGUID(2), MakeGUID(3)};
    // Effect g is the fader of group g. Tests that append effects rely on this: the first one
    // added gets index 3, the next index 4.
    for (uint32_t g = 0; g < 3; ++g)
    {
        AudioMixerConstantDesc::Effect fader;
        fader.type = -2;
        fader.group = g;
        desc.effects.push_back(fader);
    }
    // Each snapshot must hold one entry for every value index, here 0 to 3, or the constant is
    // refused. The first snapshot is also the one a new mixer starts from, so the initial music
    // volume is 0 dB.
    desc.snapshots = {{"Snapshot", {0.0f, 0.0f, 0.0f, 1.0f}, {}, {}},
                      {"Quiet", {-80.0f, -6.0f, 0.0f, 1.0f}, {}, {}},
                      {"Other", {0.0f, -20.0f, -10.0f, 1.0f}, {}, {}}};
    desc.exposed = {{"MusicVolume", 1}};
    return desc;
}

class AudioMixerTest : public audiotest::SceneSoundLayerTest
{
protected:
    void SetUp() override
    {
        audiotest::SceneSoundLayerTest::SetUp();
        audiotest::EnsureAudioClass<AudioMixer>();
        audiotest::EnsureAudioClass<AudioMixerGroup>();
        audiotest::EnsureAudioClass<AudioMixerSnapshot>();
    }

    // The object is reset and named but not awakened; a caller that needs AwakeFromLoad calls it
    // after filling in the fields. The pointer also goes into the fixture's `objects`, so a test
    // that destroys such an object itself must take it out of that list first.
    template <class T> T* Make(const char* name)
    {
        T* object =
            static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        object->SetName(name);
        objects.push_back(object);
        return object;
    }

    // A mixer with its group and snapshot objects for the description (groups named and
    // parented as the constant has them).
    AudioMixer* MakeMixer(const char* name, const AudioMixerConstantDesc& desc, bool withConstant = true)
    {
        // The description is used twice: for the group and snapshot objects, and for the constant.
        // The object part follows the parent indices without checking them, so a description with
        // a bad parent must not be passed here, even with withConstant false.
        AudioMixer* mixer = Make<AudioMixer>(name);
        std::vector<AudioMixerGroup*> groups;
        for (size_t g = 0; g < desc.groupNames.size(); ++g)
        {
            AudioMixerGroup* group = Make<AudioMixerGroup>(desc.groupNames[g].c_str());
            group->SetAudioMixer(mixer);
            group->SetGroupID(desc.groupGUIDs[g]);
            groups.push_back(group);
        }
        // Group 0 is the master and has no parent, so the walk starts at 1. Children are appended
        // in constant order, giving Master the list Music, Voice.
        for (size_t g = 1; g < groups.size(); ++g)
        {
            AudioMixerGroup* parent = groups[size_t(desc.groups[g].parentConstantIndex)];
            std::vector<PPtr<AudioMixerGroup>> children = parent->GetChildren();
            children.push_back(groups[g]);
            parent->SetChildren(children);
        }
        std::vector<PPtr<AudioMixerSnapshot>> snapshots;
        for (const AudioMixerConstantDesc::Snapshot& s : desc.snapshots)
        {
            AudioMixerSnapshot* snapshot = Make<AudioMixerSnapshot>(s.name.c_str());
            snapshot->SetAudioMixer(mixer);
            snapshots.push_back(snapshot);
        }
        mixer->SetMasterGroup(groups.empty() ? nullptr : groups[0]);
        mixer->SetSnapshots(snapshots);
        mixer->CheckConsistency();
        // Without the constant the mixer has all its objects but stays uninitialized, which is the
        // state the tests of damaged and missing data start from. Otherwise the constant is set
        // before the mixer awakens.
        if (withConstant)
            EXPECT_TRUE(mixer->SetConstant(desc));
        mixer->AwakeFromLoad(kDefaultAwakeFromLoad);
        groupsOf[mixer] = groups;
        return mixer;
    }

    // Only for mixers made by MakeMixer: for any other, the map's operator[] would insert an empty
    // list and the index would run past it. The index is the group's position in the constant.
    AudioMixerGroup* Group(AudioMixer* mixer, size_t index) { return groupsOf[mixer][index]; }

    float Exposed(AudioMixer* mixer, const char* name)
    {
        // A start value that no test expects, so a GetFloat that succeeds without writing its
        // result still shows up as a wrong value.
        float value = 12345.0f;
        EXPECT_TRUE(mixer->GetFloat(name, &value));
        return value;
    }

    // Plain pointers in the order of the constant's groups; this map does not own them.
    std::map<AudioMixer*, std::vector<AudioMixerGroup*>> groupsOf;
};

TEST_F(AudioMixerTest, ExposedParametersAnswerTheLastEvaluationAndUnknownNamesAreReported)
{
    AudioMixer* mixer = MakeMixer("Main", ThreeGroups());
    EXPECT_EQ(Exposed(mixer, "MusicVolume"), 0.0f);
    EXPECT_TRUE(mixer->SetFloat("MusicVolume", -12.0f));
    EXPECT_EQ(Exposed(mixer, "MusicVolume"), 0.0f); // the previous evaluation
    Step();
    EXPECT_EQ(Exposed(mixer, "MusicVolume"), -12.0f);
    // Clearing drops the override of -12, and the next update brings back the value of the current
    // snapshot, 0. Like SetFloat, it shows only after that update.
    EXPECT_TRUE(mixer->ClearFloat("MusicVolume"));
    Step();
    EXPECT_EQ(Exposed(mixer, "MusicVolume"), 0.0f);

    monotest::LoggedEntries().clear();
    float value = 0.0f;
    EXPECT_FALSE(mixer->SetFloat("Nope", 1.0f));
    EXPECT_FALSE(mixer->GetFloat("Nope", &value));
    // A null result pointer gives false without a message: the two warnings counted below come
    // from the two calls with the unknown name.
    EXPECT_FALSE(mixer->GetFloat("MusicVolume", nullptr));
    EXPECT_EQ(Warnings(), std::vector<std::string>(2, "Exposed name does not exist: Nope"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AudioMixerTest, SnapshotsTransitionByCurveAndBlendByWeight)
{
    AudioMixerConstantDesc desc = ThreeGroups();
    // The two lists run in parallel: entry i gives the curve for value transitionIndices[i]. They
    // belong to the snapshot being moved to, so the curve applies on the way to "Quiet", and
    // values not listed move linearly.
    desc.snapshots[1].transitionIndices = {1};
    desc.snapshots[1].transitionTypes = {5}; // value 1 holds until the transition completes
    AudioMixer* mixer = MakeMixer("Main", desc);
    AudioMixerSnapshot* quiet = mixer->FindSnapshot("Quiet");
    AudioMixerSnapshot* other = mixer->FindSnapshot("Other");
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(mixer->FindSnapshot("quiet"), nullptr);
    Step();
    AudioMixerRuntime& runtime = *mixer->GetRuntime();
    const AudioMixerConstant& constant = *mixer->GetConstant();

    // Duration 0 reaches the target in the next update.
    other->TransitionTo(0.0f);
    Step();
    EXPECT_EQ(runtime.currentValues, (std::vector<float>{0.0f, -20.0f, -10.0f, 1.0f}));

    // Over one second: value 0 moves linearly, value 1 (curve 5) holds until complete.
    quiet->TransitionTo(1.0f);
    // Update is called directly with half a second in place of Step, so the progress is exactly
    // 0.5. Value 0 goes from 0 to -80 and stands at -40, while value 1 still has the -20 of
    // "Other".
    AudioMixerRuntimeOps::Update(constant, runtime, 0.5f, manager->GetFMODSystem(), 0.0f);
    EXPECT_EQ(runtime.currentValues[0], -40.0f);
    EXPECT_EQ(runtime.currentValues[1], -20.0f);
    // The second half completes the transition, and value 1 jumps from -20 straight to its target
    // of -6.
    AudioMixerRuntimeOps::Update(constant, runtime, 0.5f, manager->GetFMODSystem(), 0.0f);
    EXPECT_EQ(runtime.currentValues[0], -80.0f);
    EXPECT_EQ(runtime.currentValues[1], -6.0f);

    // Weights (2, -1, 2): the first and third snapshots half each.
    mixer->TransitionToSnapshots({mixer->FindSnapshot("Snapshot"), quiet, other}, {2.0f, -1.0f, 2.0f}, 0.0f);
    Step();
    EXPECT_EQ(runtime.currentValues, (std::vector<float>{0.0f, -10.0f, -5.0f, 1.0f}));

    // A snapshot the constant does not know: TransitionTo moves to snapshot 0 after the
    // message, a weighted transition changes nothing.
    AudioMixerSnapshot* stranger = Make<AudioMixerSnapshot>("Stranger");
    // The snapshot does belong to this mixer, so what fails is the look-up of its name in the
    // constant. Both ways of transitioning log the same error, hence the two entries expected at
    // the end.
    stranger->SetAudioMixer(mixer);
    monotest::LoggedEntries().clear();
    mixer->TransitionToSnapshots({stranger}, {1.0f}, 0.0f);
    Step();
    EXPECT_EQ(runtime.currentValues[1], -10.0f);
    stranger->TransitionTo(0.0f);
    Step();
    EXPECT_EQ(runtime.currentValues, (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(Errors(), std::vector<std::string>(2, "Snapshot name does not exist: Stranger"));

    // With equal ends every curve must return that value exactly, so a parameter that does not
    // change between snapshots does not drift during a transition.
    for (int curve = 0; curve <= 6; ++curve)
        EXPECT_EQ(AudioMixerRuntimeOps::EvaluateCurve(curve, 3.0f, 3.0f, 0.5f), 3.0f) << curve;
    // Curve 4 jumps almost at once: at progress 1e-10 it still gives the start, at 1e-8 already
    // the target. Curve 2 gives 0.5 * 0.5 = 0.25 halfway, and curve 6 is still at its start there.
    EXPECT_EQ(AudioMixerRuntimeOps::EvaluateCurve(4, 0.0f, 1.0f, 1e-10f), 0.0f);
    EXPECT_EQ(AudioMixerRuntimeOps::EvaluateCurve(4, 0.0f, 1.0f, 1e-8f), 1.0f);
    EXPECT_EQ(AudioMixerRuntimeOps::EvaluateCurve(1, 0.0f, 1.0f, 0.5f), 0.5f);
    EXPECT_EQ(AudioMixerRuntimeOps::EvaluateCurve(2, 0.0f, 1.0f, 0.5f), 0.25f);
    EXPECT_EQ(AudioMixerRuntimeOps::EvaluateCurve(6, 0.0f, 1.0f, 0.5f), 0.0f);
}

TEST_F(AudioMixerTest, DecibelsBecomeGainsThroughTheFastPowerOfTwo)
{
    // -80 dB and below is cut to exact silence, although 10^(-80/20) would be 0.0001. The bypass
    // of sends at level zero depends on this exact 0.
    EXPECT_EQ(AudioMixerRuntimeOps::DBToGain(-80.0f), 0.0f);
    EXPECT_EQ(AudioMixerRuntimeOps::DBToGain(-200.0f), 0.0f);
    // Exact, because the fast power of two has no error at whole exponents. The gains for -6 and
    // 20 dB fall between whole exponents and are only approximate, so they are compared with a
    // tolerance.
    EXPECT_EQ(AudioMixerRuntimeOps::DBToGain(0.0f), 1.0f);
    EXPECT_NEAR(AudioMixerRuntimeOps::DBToGain(-6.0f), 0.5012f, 0.005f);
    EXPECT_NEAR(AudioMixerRuntimeOps::DBToGain(20.0f), 10.0f, 0.05f);
    EXPECT_EQ(CalculateSmoothingCoefficient(0.5f, 0.0f), 1.0f);
    EXPECT_NEAR(CalculateSmoothingCoefficient(0.5f, 1.0f), 0.5f, 0.01f);
}

TEST_F(AudioMixerTest, GroupsAreFoundByPathAndMutedGroupsGoToTheMuteGroup)
{
    AudioMixerConstantDesc desc = ThreeGroups();
    desc.groups[2].mute = true;
    AudioMixer* mixer = MakeMixer("Main", desc);
    std::vector<AudioMixerGroup*> found;
    // The text is searched for anywhere in a group's full path, such as "Master/Music". "Mas"
    // therefore finds the children as well, through their parent's name, and "aster/Mu" matches
    // across the separator. Case counts, and an empty text matches every group. Each call replaces
    // what `found` held before.
    mixer->FindMatchingGroups("Mas", found);
    EXPECT_EQ(found, (std::vector<AudioMixerGroup*>{Group(mixer, 0), Group(mixer, 1), Group(mixer, 2)}));
    mixer->FindMatchingGroups("aster/Mu", found);
    EXPECT_EQ(found, (std::vector<AudioMixerGroup*>{Group(mixer, 1)}));
    mixer->FindMatchingGroups("", found);
    EXPECT_EQ(found.size(), 3u);
    mixer->FindMatchingGroups("master", found);
    EXPECT_TRUE(found.empty());

    const AudioMixerRuntime& runtime = *mixer->GetRuntime();
    EXPECT_EQ(mixer->GetGroupChannelGroup(MakeGUID(2)), runtime.groups[1]);
    // The id of a muted group still resolves, but to the shared mute group instead of its own
    // channel group; an id the constant does not hold gives null.
    EXPECT_EQ(mixer->GetGroupChannelGroup(MakeGUID(3)), runtime.muteGroup);
    EXPECT_EQ(mixer->GetGroupChannelGroup(MakeGUID(9)), nullptr);
}

TEST_F(AudioMixerTest, OutputsRouteIntoAnotherMixerAndCircularRoutingIsRefused)
{
    AudioMixer* first = MakeMixer("First", ThreeGroups());
    AudioMixer* second = MakeMixer("Second", ThreeGroups());
    Step(); // the graphs are made by the first update
    // The new output takes effect at once: the master's channel group hangs below the other
    // mixer's Music group without another update.
    first->SetOutputAudioMixerGroup(Group(second, 1));
    AudioKit::ChannelGroup* parent = nullptr;
    first->GetRuntime()->groups[0]->getParentGroup(&parent);
    EXPECT_EQ(parent, second->GetRuntime()->groups[1]);

    monotest::LoggedEntries().clear();
    // First already plays into Second, so this would close a loop. The refusal must leave Second
    // as it was, with no output group and its master still below the manager's own channel group.
    second->SetOutputAudioMixerGroup(Group(first, 2));
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "Cannot set Output Mixer for AudioMixer: Second, creates curcular routing."});
    EXPECT_EQ(second->GetOutputAudioMixerGroup(), nullptr);
    second->GetRuntime()->groups[0]->getParentGroup(&parent);
    EXPECT_EQ(parent, manager->GetChannelGroup_FX_UseVolume());
    // Routing into one's own group is circular too; the same output again logs nothing.
    monotest::LoggedEntries().clear();
    first->SetOutputAudioMixerGroup(Group(first, 1));
    EXPECT_EQ(Errors().size(), 1u);
    // This also shows that the refused call before it kept the old output: setting the second
    // mixer's Music group again is no change, and the error count stays at 1.
    first->SetOutputAudioMixerGroup(Group(second, 1));
    EXPECT_EQ(Errors().size(), 1u);

    // Tearing the second mixer down takes the first with it: both are not initialized.
    objects.erase(std::find(objects.begin(), objects.end(), second));
    Object::DestroySingleObject(second);
    monotest::LoggedEntries().clear();
    EXPECT_FALSE(first->SetFloat("MusicVolume", 1.0f));
    EXPECT_EQ(Errors(), std::vector<std::string>{"Mixer is not initialized"});
}

TEST_F(AudioMixerTest, DamagedOrMissingConstantsLeaveTheMixerUninitialized)
{
    // Each entry breaks one rule of a description that is otherwise valid. With 3 groups and 4
    // values, group index 3 and value index 4 are the first ones out of range. Parents must lead
    // to the master without a loop, the first and third entries being loops of two groups and of
    // one. Names, ids and snapshot values must match their counts, the two transition lists must
    // be equally long, and at least one snapshot is needed.
    const std::vector<std::function<void(AudioMixerConstantDesc&)>> damages = {
        [](AudioMixerConstantDesc& d)
        { d.groups[1].parentConstantIndex = 2, d.groups[2].parentConstantIndex = 1; },
        [](AudioMixerConstantDesc& d) { d.groups[1].parentConstantIndex = 3; },
        [](AudioMixerConstantDesc& d) { d.groups[1].parentConstantIndex = 1; },
        // The walk from group 1 reaches group 2, whose parent lies far past the groups.
        [](AudioMixerConstantDesc& d)
        { d.groups[1].parentConstantIndex = 2, d.groups[2].parentConstantIndex = 1 << 24; },
        [](AudioMixerConstantDesc& d) { d.groupGUIDs.pop_back(); },
        [](AudioMixerConstantDesc& d) { d.groups[0].volumeIndex = 4; },
        [](AudioMixerConstantDesc& d) { d.groupNames.pop_back(); },
        [](AudioMixerConstantDesc& d) { d.effects[0].group = 3; },
        [](AudioMixerConstantDesc& d) { d.effects[0].sendTarget = 3; },
        [](AudioMixerConstantDesc& d) {
            // The first index is valid, so the damage is found only if the check goes on past it
            // to the second.
            d.effects[1].parameterIndices = {0, 4};
        },
        [](AudioMixerConstantDesc& d) { d.exposed[0].valueIndex = 4; },
        [](AudioMixerConstantDesc& d) { d.snapshots[2].values.pop_back(); },
        [](AudioMixerConstantDesc& d)
        { d.snapshots[1].transitionIndices = {4}, d.snapshots[1].transitionTypes = {0}; },
        [](AudioMixerConstantDesc& d) { d.snapshots[1].transitionIndices = {1}; },
        [](AudioMixerConstantDesc& d) { d.snapshots.clear(); },
        [](AudioMixerConstantDesc& d) { d.numSideChainBuffers = 4; },
    };
    for (size_t i = 0; i < damages.size(); ++i)
    {
        AudioMixerConstantDesc desc = ThreeGroups();
        damages[i](desc);
        // The objects come from an undamaged description, because MakeMixer itself indexes its
        // groups by parent. Only SetConstant gets to see the damage.
        AudioMixer* mixer = MakeMixer("Damaged", ThreeGroups(), false);
        monotest::LoggedEntries().clear();
        EXPECT_FALSE(mixer->SetConstant(desc)) << i;
        EXPECT_EQ(mixer->GetConstant(), nullptr) << i;
        EXPECT_FALSE(mixer->SetFloat("MusicVolume", 1.0f)) << i;
        const std::vector<std::string> errors = Errors();
        // One error comes from the refused constant and one from the SetFloat after it. This must
        // stop the test on a mismatch, since both entries are indexed next.
        ASSERT_EQ(errors.size(), 2u) << i;
        // Only the start of the message is compared: rfind with position 0 matches nowhere but at
        // the beginning.
        EXPECT_EQ(errors[0].rfind("AudioMixer Damaged: its run-time data is damaged", 0), 0u) << errors[0];
        EXPECT_EQ(errors[1], "Mixer is not initialized");
    }
    // A mixer loaded without a constant answers the same way.
    AudioMixer* empty = MakeMixer("Empty", ThreeGroups(), false);
    monotest::LoggedEntries().clear();
    // The list starts with one entry, so the test can tell a cleared result from an untouched one.
    std::vector<AudioMixerGroup*> found(1, nullptr);
    empty->FindMatchingGroups("", found);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(empty->GetGroupChannelGroup(MakeGUID(1)), nullptr);
    EXPECT_EQ(Errors(), std::vector<std::string>(2, "Mixer is not initialized"));
}

TEST_F(AudioMixerTest, TheConstantIsWrittenAndReadBackAndCutDataIsRefused)
{
    AudioMixerConstantDesc desc = ThreeGroups();
    desc.snapshots[1].transitionIndices = {1};
    desc.snapshots[1].transitionTypes = {5};
    AudioMixerConstantDesc::Effect echo;
    echo.type = 6;
    echo.group = 1;
    echo.wetMixLevel = 0;
    // kMixerNoIndex is accepted as a parameter index although it names no value, and it must
    // survive the round trip unchanged.
    echo.parameterIndices = {3, kMixerNoIndex};
    desc.effects.push_back(echo);
    desc.pluginEffectNames = {"Some Plugin"};
    AudioMixer* written = MakeMixer("Written", desc);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(streamtest::WriteStreamed(*written, bytes));

    auto read = [&](size_t size)
    {
        // Every read fills a new mixer, so a constant found afterwards cannot be left over from an
        // earlier read.
        AudioMixer* mixer = Make<AudioMixer>("Read");
        streamtest::ReadStreamed(*mixer, bytes.data(), size);
        return mixer;
    };
    AudioMixer* back = read(bytes.size());
    ASSERT_NE(back->GetConstant(), nullptr);
    const AudioMixerConstant& c = *back->GetConstant();
    EXPECT_EQ(c.groupCount, 3u);
    EXPECT_STREQ(c.GetGroupName(2), "Voice");
    EXPECT_EQ(c.GetGroupName(3), nullptr);
    EXPECT_STREQ(c.GetPluginEffectName(0), "Some Plugin");
    EXPECT_EQ(c.effectCount, 4u);
    EXPECT_EQ(c.effects.Get()[3].type, 6);
    EXPECT_EQ(c.effects.Get()[3].parameterCount, 2u);
    EXPECT_EQ(c.effects.Get()[3].parameterIndices.Get()[1], kMixerNoIndex);
    EXPECT_EQ(c.snapshots.Get()[1].values.Get()[1], -6.0f);
    EXPECT_EQ(c.snapshots.Get()[1].transitionTypes.Get()[0], 5u);
    EXPECT_TRUE(c.groupGUIDs.Get()[1] == MakeGUID(2));
    EXPECT_EQ(back->GetSuspendThreshold(), -80.0f);
    // The reference to the master group is streamed too, and resolves to the live group object
    // made for the written mixer.
    EXPECT_EQ(static_cast<AudioMixerGroup*>(back->GetMasterGroup()), Group(written, 0));

    // Every cut of the data is refused or read whole, never read past.
    for (size_t size = 0; size < bytes.size(); size += 7)
    {
        AudioMixer* cut = read(size);
        if (cut->GetConstant() != nullptr)
            EXPECT_TRUE(CheckAudioMixerConstant(*cut->GetConstant()).empty());
    }
}

TEST_F(AudioMixerTest, SourcesPlayThroughTheirGroupsFaderAndSendsAtLevelZeroAreBypassed)
{
    AudioMixerConstantDesc desc = ThreeGroups();
    // Snapshot 0 is the starting one, so these values apply without any transition. The resize
    // below leaves it alone, as it already has five values, and gives the other two snapshots
    // their fifth.
    desc.snapshots[0].values[1] = -6.0f;
    desc.snapshots[0].values.push_back(-80.0f); // value 4: the send level
    for (AudioMixerConstantDesc::Snapshot& s : desc.snapshots)
        s.values.resize(5, -80.0f);
    AudioMixerConstantDesc::Effect send, receive;
    send.type = -3;
    send.group = 2;
    // An effect index: the faders are 0 to 2, this send becomes 3 and the receive 4, so the order
    // of the two push_back calls matters. The 4 in wetMixLevel is a value index instead, the send
    // level added above.
    send.sendTarget = 4;
    send.wetMixLevel = 4;
    receive.type = -4;
    receive.group = 1;
    desc.effects.push_back(send);
    desc.effects.push_back(receive);
    desc.numSideChainBuffers = 1;
    AudioMixer* mixer = MakeMixer("Main", desc);

    // A constant signal: 16384 / 32768 = 0.5 in every sample, so the level can be checked on any
    // stretch of the output.
    const std::vector<uint8_t> wav = audiotest::MakePCMWav(1, 44100, 16, std::vector<int32_t>(44100, 16384));
    AudioClip* clip = Make<AudioClip>("tone");
    clip->m_Channels = 1;
    clip->m_Frequency = 44100;
    clip->m_Length = 1.0f;
    clip->m_Resource = WriteResource(wav);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    Zelva::GameObject* go = gotest::NewSceneObject("music");
    gameObjects.push_back(go);
    AudioSource* source = static_cast<AudioSource*>(
        Object::Produce(AudioSource::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    // Activating the object must not start playback; it starts with Play, once the output group is
    // set.
    source->SetPlayOnAwake(false);
    source->SetAudioClip(clip);
    go->AddComponentInternal(source);
    go->Activate();
    source->SetOutputAudioMixerGroup(Group(mixer, 1));
    source->Play(0.0);
    Step(4);

    const AudioMixerRuntime& runtime = *mixer->GetRuntime();
    AudioKit::ChannelGroup* parent = nullptr;
    source->GetWetGroup()->getParentGroup(&parent);
    EXPECT_EQ(parent, runtime.groups[1]);
    std::vector<float> wave(64);
    ASSERT_EQ(runtime.groups[1]->getWaveData(wave.data(), 64, 0), AudioKit::kResultOK);
    // About 0.5 * 0.501 = 0.25. The expected gain comes from the same fast conversion the mixer
    // uses, which permits a tolerance far below that conversion's own error. The wave is taken at
    // the Music group, so the Master fader has no part in it.
    const float expected = 0.5f * AudioMixerRuntimeOps::DBToGain(-6.0f);
    for (float v : wave)
        EXPECT_NEAR(v, expected, 1e-5f);

    // The send at -80 dB has its unit bypassed and adds nothing to the receive's buffer.
    bool bypass = false;
    ASSERT_NE(runtime.effects[3].dsp, nullptr);
    runtime.effects[3].dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    EXPECT_EQ(runtime.effects[3].send.wetLevel.load(), 0.0f);
    // The receive has its side-chain buffer even while the only send into it is bypassed.
    ASSERT_NE(runtime.effects[4].sideChainBuffer, nullptr);
}
} // namespace
