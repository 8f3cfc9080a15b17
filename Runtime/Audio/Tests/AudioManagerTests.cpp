// The audio manager over test drivers: its settings (defaults, clamps, the serialized form
// in both byte orders), the start-up with its fallbacks, the channel-group tree with the
// master unit and the global volume, the reporting of failing kit calls, and the rebuild
// after a configuration or device change.

#include "Runtime/Audio/Tests/AudioManagerTestSupport.h"

#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace AudioKit;
using audiotest::Driver;

namespace
{
// Runs a real audio manager against the output described by the shared Driver() record and checks
// what the kit, the log and the driver's counters show afterwards. Each test starts with a fresh
// manager at its defaults that has not opened the kit; AwakeFromLoad or InitFMOD does that, so the
// driver and the settings have to be described before that call. Driver(), the log and the
// configuration invoker are shared by the whole process, which is why set-up and tear-down reset
// them. Tests that walk a table of start-ups delete and remake the manager for each case.
class AudioManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before the manager is made: it gives the class the factory that Produce needs and
        // installs the test outputs.
        audiotest::PrepareAudioManagerTest();
        manager = audiotest::NewAudioManager();
        StoreManagerInContext(ManagerContext::kAudioManager, manager);
    }
    void TearDown() override
    {
        // The context lets go of the manager before it is deleted, so it is not left with a
        // dangling pointer.
        StoreManagerInContext(ManagerContext::kAudioManager, nullptr);
        audiotest::DeleteAudioManager(manager);
        // The output factory and the invoker are global and would otherwise carry over into the
        // next test. The factory goes after the manager, which may still hold outputs made by it.
        AudioKit::SetOutputFactory(nullptr);
        AudioManager::SetConfigurationChangedInvoker(nullptr);
    }
    std::vector<std::string> Errors() { return audiotest::LoggedOfType(LogType_Error); }
    std::vector<std::string> Warnings() { return audiotest::LoggedOfType(LogType_Warning); }
    // Needs a kit system, so callers check GetFMODSystem first. -1 remains if the kit writes no
    // type.
    int OutputType()
    {
        int type = -1;
        manager->GetFMODSystem()->getOutput(&type);
        return type;
    }
    AudioManager* manager = nullptr;
};

TEST_F(AudioManagerTest, ResetDefaultsAndConsistencyClamps)
{
    EXPECT_EQ(manager->GetVolume(), 1.0f);
    EXPECT_EQ(manager->GetRolloffScale(), 1.0f);
    EXPECT_EQ(manager->GetDopplerFactor(), 1.0f);
    EXPECT_EQ(manager->GetDefaultSpeakerMode(), 2);
    // A rate or buffer size of 0 names no value of its own: once started on the test driver, the
    // manager reports 48000 and 1024.
    EXPECT_EQ(manager->GetSampleRate(), 0);
    EXPECT_EQ(manager->GetDSPBufferSize(), 0);
    EXPECT_EQ(manager->GetVirtualVoiceCount(), 512);
    EXPECT_EQ(manager->GetRealVoiceCount(), 32);
    EXPECT_FALSE(manager->IsAudioDisabled());
    EXPECT_EQ(manager->GetClassIDVirtualInternal(), 11);

    // One row per limit. The lambdas capture nothing and so convert to plain function pointers,
    // and the getters return float so that integer and float settings share one column; the
    // integers used here are small enough to be exact.
    struct Case
    {
        const char* field;
        void (*set)(AudioManager&);
        float (*get)(const AudioManager&);
        float expected;
    };
    const Case cases[] = {
        {"real voices 300", [](AudioManager& m) { m.SetRealVoiceCount(300); },
         [](const AudioManager& m) { return float(m.GetRealVoiceCount()); }, 255.0f},
        {"real voices 0", [](AudioManager& m) { m.SetRealVoiceCount(0); },
         [](const AudioManager& m) { return float(m.GetRealVoiceCount()); }, 1.0f},
        {"rate 100000", [](AudioManager& m) { m.SetSampleRate(100000); },
         [](const AudioManager& m) { return float(m.GetSampleRate()); }, 96000.0f},
        {"rate -5", [](AudioManager& m) { m.SetSampleRate(-5); },
         [](const AudioManager& m) { return float(m.GetSampleRate()); }, 0.0f},
        {"speaker 0", [](AudioManager& m) { m.SetDefaultSpeakerMode(0); },
         [](const AudioManager& m) { return float(m.GetDefaultSpeakerMode()); }, 1.0f},
        {"speaker 9", [](AudioManager& m) { m.SetDefaultSpeakerMode(9); },
         [](const AudioManager& m) { return float(m.GetDefaultSpeakerMode()); }, 7.0f},
        {"rolloff 12", [](AudioManager& m) { m.SetRolloffScale(12.0f); },
         [](const AudioManager& m) { return m.GetRolloffScale(); }, 10.0f},
        {"doppler -1", [](AudioManager& m) { m.SetDopplerFactor(-1.0f); },
         [](const AudioManager& m) { return m.GetDopplerFactor(); }, 0.0f},
        {"volume 2", [](AudioManager& m) { m.SetVolume(2.0f); },
         [](const AudioManager& m) { return m.GetVolume(); }, 1.0f},
        {"buffer 9000", [](AudioManager& m) { m.SetDSPBufferSize(9000); },
         [](const AudioManager& m) { return float(m.GetDSPBufferSize()); }, 8192.0f},
        {"virtual voices 5000", [](AudioManager& m) { m.SetVirtualVoiceCount(5000); },
         [](const AudioManager& m) { return float(m.GetVirtualVoiceCount()); }, 4095.0f},
    };
    for (const Case& c : cases)
    {
        // Every row starts from the defaults, so a value left by the row before cannot hide a
        // missing clamp. The result is read after both the setter and CheckConsistency, so it does
        // not matter which of the two clamps.
        manager->Reset();
        c.set(*manager);
        manager->CheckConsistency();
        EXPECT_EQ(c.get(*manager), c.expected) << c.field;
    }
}

TEST_F(AudioManagerTest, SerializedFormInBothByteOrders)
{
    // Volume, real voices and rate get values other than their defaults, so a field written at the
    // wrong offset shows up.
    manager->SetVolume(0.25f);
    manager->SetRealVoiceCount(40);
    manager->SetSampleRate(44100);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *manager, 0);
    // 3 floats, 5 ints, an empty string (length only), the bool, aligned to 4.
    ASSERT_EQ(bytes.size(), 3u * 4u + 5u * 4u + 4u + 4u);
    float volume = 0;
    int32_t ints[5];
    std::memcpy(&volume, bytes.data(), 4);
    // The integers start at byte 12, after the three floats, in the order speaker mode, rate,
    // buffer size, virtual voices, real voices.
    std::memcpy(ints, bytes.data() + 12, sizeof(ints));
    EXPECT_EQ(volume, 0.25f);
    EXPECT_EQ(ints[0], 2);
    EXPECT_EQ(ints[1], 44100);
    EXPECT_EQ(ints[3], 512);
    EXPECT_EQ(ints[4], 40);

    // A record with a spatializer name of 3 bytes (padded to 4) and audio disabled.
    dynamic_array<uint8_t> record(kMemTempAlloc);
    // Appends raw bytes in the machine's own order. It adds no padding, so the calls below have to
    // spell the padding out.
    auto put = [&record](const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            record.push_back(p[i]);
    };
    const float floats[3] = {0.5f, 2.0f, 3.0f};
    const int32_t values[5] = {5, 48000, 1024, 100, 16};
    const int32_t length = 3;
    put(floats, sizeof(floats));
    put(values, sizeof(values));
    put(&length, 4);
    // Three characters and one zero byte of padding. The length written before it stays 3, because
    // padding is not counted.
    put("abc\0", 4);
    // The bool takes one byte and three of padding, which brings the record to 12 + 20 + 4 + 4 + 4
    // = 44 bytes.
    put("\1\0\0\0", 4);
    ReadObjectFromBytes(*manager, record, 0);
    EXPECT_EQ(manager->GetVolume(), 0.5f);
    EXPECT_EQ(manager->GetRolloffScale(), 2.0f);
    EXPECT_EQ(manager->GetDopplerFactor(), 3.0f);
    EXPECT_EQ(manager->GetDefaultSpeakerMode(), 5);
    EXPECT_EQ(manager->GetSampleRate(), 48000);
    EXPECT_EQ(manager->GetDSPBufferSize(), 1024);
    EXPECT_EQ(manager->GetVirtualVoiceCount(), 100);
    EXPECT_EQ(manager->GetRealVoiceCount(), 16);
    EXPECT_EQ(manager->GetSpatializerPlugin(), "abc");
    EXPECT_TRUE(manager->IsAudioDisabled());
    // Written back, the same bytes.
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBytes(again, *manager, 0);
    ASSERT_EQ(again.size(), record.size());
    EXPECT_EQ(std::memcmp(again.data(), record.data(), record.size()), 0);

    // The big-endian reader swaps every 32-bit value.
    dynamic_array<uint8_t> swapped = record;
    // The first 36 bytes are nine 32-bit values: three floats, five integers and the string's
    // length. The characters and the bool after them are single bytes and have to stay as they
    // are, so the loop ends there.
    for (size_t i = 0; i + 4 <= 36; i += 4)
        std::reverse(swapped.begin() + i, swapped.begin() + i + 4);
    // Back to the defaults, so the values checked next can only come from the swapped record.
    manager->Reset();
    streamtest::ReadStreamed<true>(*manager, swapped);
    EXPECT_EQ(manager->GetVolume(), 0.5f);
    EXPECT_EQ(manager->GetSampleRate(), 48000);
    EXPECT_EQ(manager->GetRealVoiceCount(), 16);
    EXPECT_EQ(manager->GetSpatializerPlugin(), "abc");
    EXPECT_TRUE(manager->IsAudioDisabled());

    TypeTree tree;
    BuildTypeTreeForObject(*manager, tree, 0);
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "AudioManager");
    std::vector<std::string> names;
    // The children come in the same order as the fields in the bytes above, so reordering the
    // transfer changes both this list and the offsets.
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    EXPECT_EQ(names,
              (std::vector<std::string>{"m_Volume", "Rolloff Scale", "Doppler Factor", "Default Speaker Mode",
                                        "m_SampleRate", "m_DSPBufferSize", "m_VirtualVoiceCount",
                                        "m_RealVoiceCount", "m_SpatializerPlugin", "m_DisableAudio"}));
}

TEST_F(AudioManagerTest, DisabledAudioNeverTouchesTheKit)
{
    manager->SetDisableAudio(true);
    // A disabled manager refuses to start both here and on the load below. The count of outputs
    // made shows that it did not even ask the factory for one.
    EXPECT_FALSE(manager->InitFMOD());
    manager->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(Driver().outputsMade, 0);
    // With no kit there is nothing active to report, so every entry is 0, although the stored
    // settings still hold their defaults.
    const AudioConfiguration configuration = manager->GetConfiguration();
    EXPECT_EQ(configuration.speakerMode, 0);
    EXPECT_EQ(configuration.dspBufferSize, 0);
    EXPECT_EQ(configuration.sampleRate, 0);
    EXPECT_EQ(configuration.numRealVoices, 0);
    EXPECT_EQ(configuration.numVirtualVoices, 0);
    // These values would be acceptable on a running manager; the refusal comes from the disabled
    // audio alone.
    EXPECT_FALSE(manager->SetConfiguration(AudioConfiguration{2, 512, 44100, 10, 20}));
    manager->Update(); // nothing to update
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AudioManagerTest, StartUpFallbacks)
{
    // The long message for the output-format failure. The kit's own text for the code is appended
    // to it where it is used below.
    const std::string exclusive =
        "FMOD failed to initialize. This may be because your sound card is configured to give applications "
        "exclusive access, thus preventing Zelva from using this device. You can change this in Control "
        "Panel > "
        "Audio Devices and Sound Themes > Playback Device > Properties > Options ... ";
    // One start-up each: `describe` sets up the driver and the settings, and the other fields say
    // what has to follow. `speakerMode` is checked only when the start succeeds, while
    // `openedRate` is also checked after a failure, because the test output records the rate
    // before it returns its result.
    struct Case
    {
        const char* what;
        void (*describe)(audiotest::TestDriver&, AudioManager&);
        bool starts;
        int outputType;
        int speakerMode; // active after start-up
        int openedRate;  // the last rate the output was opened at
        std::vector<std::string> warnings;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"no drivers",
         [](audiotest::TestDriver& d, AudioManager&) { d.drivers = 0; },
         true,
         kOutputNoSound,
         2,
         48000,
         {},
         {}},
        {"speaker mode refused",
         [](audiotest::TestDriver& d, AudioManager& m)
         {
             // The driver refuses exactly the mode asked for, so the start falls back to 2 and
             // warns.
             m.SetDefaultSpeakerMode(5);
             d.refusedSpeakerModes = {5};
         },
         true,
         kOutputAutoDetect,
         2,
         48000,
         {"FMOD could not set speaker mode to the one specified in the project settings. Falling back to "
          "stereo."},
         {}},
        {"lowered to the control panel's mode",
         [](audiotest::TestDriver& d, AudioManager& m)
         {
             // 6 is more than the control panel's 3, so 3 is used. Unlike a refused mode, this
             // gives no warning.
             m.SetDefaultSpeakerMode(6);
             d.controlPanelSpeakerMode = 3;
         },
         true,
         kOutputAutoDetect,
         3,
         48000,
         {},
         {}},
        {"matrix surround is kept",
         [](audiotest::TestDriver& d, AudioManager& m)
         {
             // Mode 7 is the exception to that lowering: it stays although the control panel says
             // 2.
             m.SetDefaultSpeakerMode(7);
             d.controlPanelSpeakerMode = 2;
         },
         true,
         kOutputAutoDetect,
         7,
         48000,
         {},
         {}},
        {"rate refused: one retry at the current rate",
         [](audiotest::TestDriver& d, AudioManager& m)
         {
             // The driver refuses 22050, so the output is opened at 48000 instead, without a
             // warning.
             m.SetSampleRate(22050);
             d.refusedRates = {22050};
         },
         true,
         kOutputAutoDetect,
         2,
         48000,
         {},
         {}},
        {"rate taken",
         [](audiotest::TestDriver&, AudioManager& m) { m.SetSampleRate(44100); },
         true,
         kOutputAutoDetect,
         2,
         44100,
         {},
         {}},
        {"init fails once: the no-sound output",
         [](audiotest::TestDriver& d, AudioManager&) { d.openResults = {kResultOutputInit}; },
         true,
         kOutputNoSound,
         2,
         48000,
         {},
         {"FMOD failed to initialize the output device, attempting to initialize the null output."}},
        {"init fails twice, the second with 59",
         [](audiotest::TestDriver& d, AudioManager&) {
             // The results are used in order: the first fails the real device, the second fails
             // the no-sound output tried after it. The second one decides the message, here the
             // long one about exclusive access.
             d.openResults = {kResultOutputInit, kResultOutputFormat};
         },
         false,
         kOutputNoSound,
         2,
         48000,
         {},
         {"FMOD failed to initialize the output device, attempting to initialize the null output.",
          exclusive + ResultText(kResultOutputFormat)}},
        {"init fails twice otherwise",
         [](audiotest::TestDriver& d, AudioManager&) {
             // The same two failures, but the second has another code, which selects the short
             // message.
             d.openResults = {kResultOutputInit, kResultOutputInit};
         },
         false,
         kOutputNoSound,
         2,
         48000,
         {},
         {"FMOD failed to initialize the output device, attempting to initialize the null output.",
          std::string("FMOD failed to initialize ... ") + ResultText(kResultOutputInit)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The previous case left a started or failed kit, a log and a driver with counts in it.
        // All of them are made anew before this case describes its own driver; TearDown deletes
        // the manager of the last case.
        audiotest::DeleteAudioManager(manager);
        audiotest::PrepareAudioManagerTest();
        manager = audiotest::NewAudioManager();
        StoreManagerInContext(ManagerContext::kAudioManager, manager);
        c.describe(Driver(), *manager);
        EXPECT_EQ(manager->InitFMOD(), c.starts);
        // The system exists even after a failed start. This has to be an ASSERT, since OutputType
        // goes through the pointer.
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
        EXPECT_EQ(OutputType(), c.outputType);
        EXPECT_EQ(Warnings(), c.warnings);
        EXPECT_EQ(Errors(), c.errors);
        // Guards the call to back() below, which needs at least one entry.
        ASSERT_FALSE(Driver().openedRates.empty());
        EXPECT_EQ(Driver().openedRates.back(), c.openedRate);
        if (c.starts)
        {
            int mode = 0;
            manager->GetFMODSystem()->getSpeakerMode(&mode);
            EXPECT_EQ(mode, c.speakerMode);
            // The group tree exists only after a successful start; the other branch finds no
            // master group.
            EXPECT_NE(manager->GetChannelGroup_FX_IgnoreVolume(), nullptr);
            EXPECT_TRUE(manager->IsStarted());
        }
        else
        {
            EXPECT_EQ(manager->GetChannelGroup_FMODMaster(), nullptr);
            // The expected code is worked out from the expected text: the long message stands for
            // kResultOutputFormat and the short one for kResultOutputInit. A new failing case
            // therefore has to end its errors with one of the two.
            const bool exclusiveAccess = c.errors.back().find("exclusive access") != std::string::npos;
            EXPECT_EQ(manager->GetLastErrorCode(), exclusiveAccess ? kResultOutputFormat : kResultOutputInit);
            // Audio stays off: the frames neither update the kit nor report anything.
            EXPECT_FALSE(manager->IsStarted());
            // Drops the errors of the start, so anything found after Update comes from Update.
            monotest::LoggedEntries().clear();
            manager->Update();
            EXPECT_TRUE(Errors().empty());
        }
    }
}

// The start names the output it opened in one line, or says that the player runs without sound
// and why.
TEST_F(AudioManagerTest, TheStartNamesTheOutputOpenedOrWhyThereIsNoSound)
{
    struct Case
    {
        const char* what;
        void (*describe)(audiotest::TestDriver&);
        // The expected line, with its line break, so text added after it on the same line fails
        // the test.
        const char* line;
    };
    const Case cases[] = {
        {"a device", [](audiotest::TestDriver&) {}, "Audio output: test driver\n"},
        {"no device",
         [](audiotest::TestDriver& d)
         {
             // With no driver the reason comes from the output itself. In the case where a device
             // exists but fails to open, the manager gives a reason of its own.
             d.drivers = 0;
             d.noDriverReason = "the test lists no device";
         },
         "Audio output: none, the player runs without sound (the test lists no device)\n"},
        {"the device does not open", [](audiotest::TestDriver& d) { d.openResults = {kResultOutputInit}; },
         "Audio output: none, the player runs without sound (the output device could not be opened)\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        audiotest::DeleteAudioManager(manager);
        audiotest::PrepareAudioManagerTest();
        manager = audiotest::NewAudioManager();
        StoreManagerInContext(ManagerContext::kAudioManager, manager);
        c.describe(Driver());
        // Captures only the start, so nothing printed while the case is prepared is counted.
        testing::internal::CaptureStdout();
        // All three cases count as started, since running without sound is a working state.
        EXPECT_TRUE(manager->InitFMOD());
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find(c.line), std::string::npos) << output;
        // Counts how often the prefix appears, stepping one past each hit. Even when the device
        // fails and the no-sound output takes over, there has to be one line for the final outcome
        // and none for the attempt.
        size_t lines = 0;
        for (size_t at = output.find("Audio output: "); at != std::string::npos;
             at = output.find("Audio output: ", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << output;
    }
}

// With nothing playing the kit leaves the mix unread; the master unit's count of mixed
// samples, which effects read as their DSP tick, still follows the DSP clock.
TEST_F(AudioManagerTest, AnIdleMixKeepsTheMasterUnitsCountOnTheDSPClock)
{
    manager->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    // Clock and count are read together before the updates, so the checks below compare growth and
    // not totals.
    const uint64_t clock = manager->GetDSPClock();
    const uint64_t counted = manager->GetMixState().mixedSamples;
    EXPECT_EQ(counted, clock);
    // On the manual clock each Update moves on by one block of 1024 samples, so five make 5120.
    for (int i = 0; i < 5; ++i)
        manager->Update();
    EXPECT_EQ(manager->GetDSPClock() - clock, 5 * 1024u);
    EXPECT_EQ(manager->GetMixState().mixedSamples - counted, 5 * 1024u);
    EXPECT_TRUE(Errors().empty());
}

// Reads the kit's name for a group into a zeroed buffer, so a call that writes nothing gives an
// empty string.
std::string GroupName(ChannelGroup* group)
{
    char name[64] = {};
    group->getName(name, sizeof(name));
    return name;
}

TEST_F(AudioManagerTest, ChannelGroupTreeMasterUnitAndVolume)
{
    // Set before the load, so the groups have to take the volume over while they are being built.
    manager->SetVolume(0.5f);
    manager->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    ChannelGroup* master = manager->GetChannelGroup_FMODMaster();
    ASSERT_NE(master, nullptr);
    // One expected edge of the tree: a group, its kit name, its parent and its volume.
    struct Link
    {
        ChannelGroup* group;
        const char* name;
        ChannelGroup* parent;
        float volume;
    };
    // The two volume groups hang below the two that ignore it. Only they carry the 0.5, and their
    // parents stay at 1, so the global volume is applied once on each path: 0.5 * 1 = 0.5, not
    // 0.25.
    const Link links[] = {{manager->GetChannelGroup_FX_IgnoreVolume(), "FX_IgnoreVol", master, 1.0f},
                          {manager->GetChannelGroup_FX_UseVolume(), "FX_UseVol",
                           manager->GetChannelGroup_FX_IgnoreVolume(), 0.5f},
                          {manager->GetChannelGroup_NoFX_IgnoreVolume(), "NoFX_IgnoreVol", master, 1.0f},
                          {manager->GetChannelGroup_NoFX_UseVolume(), "NoFX_UseVol",
                           manager->GetChannelGroup_NoFX_IgnoreVolume(), 0.5f}};
    for (const Link& link : links)
    {
        SCOPED_TRACE(link.name);
        ASSERT_NE(link.group, nullptr) << link.name;
        EXPECT_EQ(GroupName(link.group), link.name);
        ChannelGroup* parent = nullptr;
        link.group->getParentGroup(&parent);
        EXPECT_EQ(parent, link.parent) << link.name;
        float volume = 0;
        link.group->getVolume(&volume);
        EXPECT_EQ(volume, link.volume) << link.name;
    }
    // The master stays at full volume, or the groups that ignore the volume would be turned down
    // too.
    float masterVolume = 0;
    master->getVolume(&masterVolume);
    EXPECT_EQ(masterVolume, 1.0f);

    // The master unit sits right below the master group's head and passes the mix through,
    // counting the mixed samples.
    DSP* head = nullptr;
    master->getDSPHead(&head);
    DSP* below = nullptr;
    ASSERT_EQ(head->getInput(0, &below, nullptr), kResultOK);
    EXPECT_EQ(below, manager->GetMasterDSP());
    char name[32] = {};
    below->getInfo(name, sizeof(name), nullptr);
    EXPECT_STREQ(name, "MasterDSP");
    // One update mixes one block, so the count grows by 1024.
    const uint64_t before = manager->GetMixState().mixedSamples;
    manager->Update();
    EXPECT_EQ(manager->GetMixState().mixedSamples - before, 1024u);

    // 3D settings from the project.
    float doppler = 0, distance = 0, rolloff = 0;
    // Doppler and rolloff are the manager's defaults of 1; the distance factor is 1 as well.
    manager->GetFMODSystem()->get3DSettings(&doppler, &distance, &rolloff);
    EXPECT_EQ(doppler, 1.0f);
    EXPECT_EQ(distance, 1.0f);
    EXPECT_EQ(rolloff, 1.0f);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AudioManagerTest, FailingCallsAreReportedWithTheirSourceText)
{
    manager->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    // An SFX reverb on the output moves below the master unit, into the effects path.
    DSP* reverb = nullptr;
    // The reverb is attached by hand to the unit that the master head feeds. That is the place
    // where RerouteSFXReverb looks for it.
    manager->GetFMODSystem()->createDSPByType(kDSPTypeSFXReverb, &reverb);
    DSP* head = nullptr;
    manager->GetChannelGroup_FMODMaster()->getDSPHead(&head);
    DSP* output = nullptr;
    head->getOutput(0, &output, nullptr);
    ASSERT_EQ(output->addInput(reverb, nullptr), kResultOK);
    manager->RerouteSFXReverb();
    DSP* target = nullptr;
    manager->GetChannelGroup_FX_IgnoreVolume()->getDSPHead(&target);
    DSP* moved = nullptr;
    reverb->getOutput(0, &moved, nullptr);
    EXPECT_EQ(moved, target);
    // Exactly one output means that the old connection was cut; a second one would send the reverb
    // into the mix twice.
    int outputs = 0;
    reverb->getNumOutputs(&outputs);
    EXPECT_EQ(outputs, 1);
    EXPECT_TRUE(Errors().empty());

    // With the master head cut from the output, the parent lookup fails and is reported.
    head->disconnectAll(false, true);
    manager->RerouteSFXReverb();
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    // The message is a prefix, the line of the failing call, and the rest. The line is not fixed
    // here, so code in the manager can move without breaking the test.
    const std::string prefix = "Runtime/Audio/AudioManager(";
    EXPECT_EQ(errors[0].rfind(prefix, 0), 0u) << errors[0];
    // The call is quoted as it stands in the manager's source, so renaming a variable or changing
    // an argument there changes this text.
    const std::string rest =
        std::string(") : Error executing dspMaster->getOutput(0, &dspMasterParent, NULL) (") +
        ResultText(kResultInvalidParameter) + ")";
    // Strictly greater, so at least one character is left between the two ends for the line
    // number. The substr calls below rely on that.
    ASSERT_GT(errors[0].size(), prefix.size() + rest.size());
    EXPECT_EQ(errors[0].substr(errors[0].size() - rest.size()), rest);
    // Cuts out what lies between prefix and rest. std::stoi throws if it does not start with a
    // number.
    const std::string line = errors[0].substr(prefix.size(), errors[0].size() - prefix.size() - rest.size());
    EXPECT_GT(std::stoi(line), 0);

    monotest::LoggedEntries().clear();
    // 4242 is no known result, so its text is the generic one, while the code itself is passed
    // back unchanged.
    EXPECT_EQ(CheckFMODCall(4242, "Runtime/Audio/AudioManager", 7, "system->frobnicate()"), 4242);
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{
                  "Runtime/Audio/AudioManager(7) : Error executing system->frobnicate() (Unknown error.)"}));
    EXPECT_EQ(CheckFMODCall(kResultOK, "x", 1, "y"), kResultOK);
    // This check returns false on failure and also keeps the text and the code as the manager's
    // last error.
    EXPECT_FALSE(manager->CheckFMODResult(4242, "Message ... "));
    EXPECT_EQ(manager->GetLastError(), "Unknown error.");
    EXPECT_EQ(manager->GetLastErrorCode(), 4242);
}

// The invoker is a plain function with no object to carry state, so its calls are collected in a
// global. Each test that uses it clears it first.
std::vector<bool> g_Invocations;
void RecordInvocation(bool deviceWasChanged)
{
    g_Invocations.push_back(deviceWasChanged);
}

TEST_F(AudioManagerTest, ConfigurationChangesRebuildAndNotify)
{
    AudioManager::SetConfigurationChangedInvoker(&RecordInvocation);
    // Cleared before the start. The list checked after SetConfiguration holds a single entry, so
    // the first start notifies nobody.
    g_Invocations.clear();
    manager->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    AudioConfiguration configuration = manager->GetConfiguration();
    EXPECT_EQ(configuration.speakerMode, 2);
    EXPECT_EQ(configuration.sampleRate, 48000);
    EXPECT_EQ(configuration.dspBufferSize, 1024);
    EXPECT_EQ(configuration.numRealVoices, 32);
    EXPECT_EQ(configuration.numVirtualVoices, 512);

    // 300 is above the limit of 255 for real voices, so the applied configuration differs from the
    // one passed in, although SetConfiguration still reports success.
    configuration.numRealVoices = 300;
    configuration.sampleRate = 44100;
    configuration.dspBufferSize = 512;
    EXPECT_TRUE(manager->SetConfiguration(configuration));
    EXPECT_EQ(manager->GetRealVoiceCount(), 255);
    const AudioConfiguration applied = manager->GetConfiguration();
    EXPECT_EQ(applied.numRealVoices, 255);
    EXPECT_EQ(applied.sampleRate, 44100);
    EXPECT_EQ(applied.dspBufferSize, 512);
    // False, because the script asked for this change and no device was involved.
    EXPECT_EQ(g_Invocations, std::vector<bool>{false});
    // The rebuild has to bring the channel groups back as well, not just the system.
    EXPECT_NE(manager->GetChannelGroup_NoFX_UseVolume(), nullptr);

    // A device change seen by the kit's callback reaches the scripts at the next update.
    EXPECT_EQ(
        FMODDeviceListChanged(manager->GetFMODSystem(), kSystemCallbackDeviceListChanged, nullptr, nullptr),
        kResultOK);
    // The callback only leaves a note; the invoker runs inside Update, which reports true for a
    // device change.
    manager->Update();
    EXPECT_EQ(g_Invocations, (std::vector<bool>{false, true}));
    // Other callback types do nothing.
    EXPECT_EQ(FMODDeviceListChanged(manager->GetFMODSystem(), 5, nullptr, nullptr), kResultOK);
    manager->Update();
    EXPECT_EQ(g_Invocations.size(), 2u);

    // A pending reset rebuilds once in the next frame and says the device changed.
    const int opens = Driver().opens;
    manager->SetResetPending();
    manager->Update();
    // The flag is cleared by the frame that serves it, otherwise every later frame would rebuild
    // again.
    EXPECT_FALSE(manager->IsResetPending());
    EXPECT_EQ(Driver().opens, opens + 1);
    EXPECT_EQ(g_Invocations, (std::vector<bool>{false, true, true}));

    // Settings that differ from the active ones rebuild on the next awake.
    manager->SetRealVoiceCount(64);
    // Setting the count alone does not rebuild. The awake compares the stored settings with the
    // active ones, finds 64 against 255, and adds the fourth notification.
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(manager->GetConfiguration().numRealVoices, 64);
    EXPECT_EQ(g_Invocations.size(), 4u);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AudioManagerTest, DeviceListWithoutDriversDoesNothing)
{
    manager->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    // Set only after the start, so whatever is recorded comes from the device-list callback.
    AudioManager::SetConfigurationChangedInvoker(&RecordInvocation);
    g_Invocations.clear();
    // The devices disappear while the kit is running. The callback still returns success, but
    // leaves nothing for Update to report.
    Driver().drivers = 0;
    EXPECT_EQ(
        FMODDeviceListChanged(manager->GetFMODSystem(), kSystemCallbackDeviceListChanged, nullptr, nullptr),
        kResultOK);
    manager->Update();
    EXPECT_TRUE(g_Invocations.empty());
}

// The memory hooks allocate aligned blocks under the label of the kit's memory type.
TEST_F(AudioManagerTest, MemoryAndFileHooks)
{
    for (uint32_t type :
         {kMemoryNormal, kMemoryStreamFile, kMemoryStreamDecode, kMemorySampleData, kMemoryDSPBuffer})
    {
        void* block = FMODMemoryAlloc(100, type);
        ASSERT_NE(block, nullptr);
        // Blocks are aligned to 16 bytes.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        // Growing from 100 to 5000 bytes may move the block, so the returned pointer replaces the
        // old one, and it is freed under the same type.
        block = FMODMemoryRealloc(block, 5000, type);
        ASSERT_NE(block, nullptr);
        FMODMemoryFree(block, type);
    }
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/zelva-audio-files-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/sound.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    // Each digit equals its own offset, so the text that is read shows the position: seeking to 4
    // and reading 4 gives "4567".
    std::fwrite("0123456789", 1, 10, file);
    std::fclose(file);
    unsigned int size = 0;
    void* handle = nullptr;
    ASSERT_EQ(FMODFileOpen(path.c_str(), 0, &size, &handle, nullptr), kResultOK);
    EXPECT_EQ(size, 10u);
    char buffer[16] = {};
    unsigned int read = 0;
    EXPECT_EQ(FMODFileSeek(handle, 4, nullptr), kResultOK);
    EXPECT_EQ(FMODFileRead(handle, buffer, 4, &read, nullptr), kResultOK);
    EXPECT_EQ(std::string(buffer, read), "4567");
    // The position is now 8, so only two of the eight bytes asked for are left. The hook reports
    // the end of the data and still gives the number it did read.
    EXPECT_EQ(FMODFileRead(handle, buffer, 8, &read, nullptr), kResultFileEndOfData);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(FMODFileClose(handle, nullptr), kResultOK);
    // Closing a null handle counts as success, while reading and seeking report it as an error.
    EXPECT_EQ(FMODFileClose(nullptr, nullptr), kResultOK);
    EXPECT_EQ(FMODFileRead(nullptr, buffer, 1, &read, nullptr), kResultFileNullHandle);
    EXPECT_EQ(FMODFileSeek(nullptr, 0, nullptr), kResultFileNullHandle);
    EXPECT_EQ(FMODFileOpen((std::string(folder) + "/missing.wav").c_str(), 0, &size, &handle, nullptr),
              kResultFileNotFound);
    // The file goes first, because rmdir removes only an empty folder.
    std::remove(path.c_str());
    rmdir(folder);
}
} // namespace
