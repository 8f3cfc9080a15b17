// The audio script API through the managed classes of the engine assembly, over a started
// audio manager on the test output: the settings' messages while audio is disabled and the
// deprecated setters' resets, the clip's argument refusals, the source's pitch and delayed
// play, the filters' and the zone's whole-number properties, the listener's channel check
// and the mixer's snapshot and weight checks.

#include "Runtime/Audio/AudioBindings.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioReverb.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/AudioManagerTestSupport.h"
#include "Runtime/Audio/Tests/SoundLayerTestSupport.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The function bound to a name in the audio module's tables; null when there is none.
const void* BoundFunction(const char* name)
{
    // Names and functions are parallel arrays, and a null name ends each table. The first match
    // wins, in the order the tables are listed.
    for (const BindingTable* table : GetAudioBindingTables())
        for (int i = 0; table->names[i] != nullptr; ++i)
            if (std::strcmp(table->names[i], name) == 0)
                return table->functions[i];
    return nullptr;
}

// Runs the script runtime and a started audio manager side by side. Tests call managed methods
// through Invoke and then compare the answer, the logged messages and the native object behind the
// wrapper.
class AudioScriptApiTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        monotest::ScriptingFixture::SetUp();
        RegisterAudioBindings();
        // The thread that runs the test is declared the main thread before any engine object is
        // made.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        audiotest::PrepareAudioManagerTest();
        audiotest::EnsureAudioClass<SampleClip>();
        audiotest::EnsureAudioClass<AudioClip>();
        audiotest::EnsureAudioClass<AudioBehaviour>();
        audiotest::EnsureAudioClass<AudioListener>();
        audiotest::EnsureAudioClass<AudioSource>();
        audiotest::EnsureAudioClass<AudioFilter>();
        audiotest::EnsureAudioClass<AudioEchoFilter>();
        audiotest::EnsureAudioClass<AudioChorusFilter>();
        audiotest::EnsureAudioClass<AudioReverbZone>();
        audiotest::EnsureAudioClass<AudioMixer>();
        audiotest::EnsureAudioClass<AudioMixerSnapshot>();
        gotest::EnsureGameObjectClasses();
        manager = audiotest::NewAudioManager();
        // The rate is set before AwakeFromLoad starts the system. Later checks rely on it, such as
        // the 44100 read back from the settings and the one second that 44100 samples of delay
        // amount to.
        manager->SetSampleRate(44100);
        StoreManagerInContext(ManagerContext::kAudioManager, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
        // Messages from the start-up are dropped, so the counts in a test begin at zero.
        monotest::LoggedEntries().clear();
    }
    void TearDown() override
    {
        // Game objects go first, together with their components, so a source is gone before the
        // clip it uses is destroyed by the second loop.
        for (Zelva::GameObject* go : gameObjects)
        {
            go->Deactivate(Zelva::kNormalDeactivate);
            gotest::DestroyWithComponents(go);
        }
        for (Object* object : objects)
            Object::DestroySingleObject(object);
        // The context lets go of the manager before it is deleted, so a lookup in between finds
        // null and not a dead object.
        StoreManagerInContext(ManagerContext::kAudioManager, nullptr);
        audiotest::DeleteAudioManager(manager);
        AudioKit::SetOutputFactory(nullptr);
    }

    MonoObject* WrapperOf(Object* object, const char* managedClass, const char* nameSpace = "ZelvaEngine")
    {
        MonoClass* klass = Manager().GetBuiltinMonoClass(managedClass, nameSpace, true);
        EXPECT_NE(klass, nullptr) << managedClass;
        if (klass == nullptr)
            return nullptr;
        // Each call makes a new managed object and ties it to the given native one. A missing
        // class is reported as a test failure and answered with null.
        return Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), object);
    }
    template <class T> T* MakeComponent(Zelva::GameObject& go)
    {
        audiotest::EnsureAudioClass<T>();
        T* component =
            static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset gives the new component its default values before it joins the object. It is not
        // added to the objects list, because DestroyWithComponents removes it with its game
        // object.
        component->Reset();
        go.AddComponentInternal(component);
        return component;
    }
    Zelva::GameObject& MakeObject()
    {
        Zelva::GameObject* go = gotest::NewSceneObject("audio api");
        gameObjects.push_back(go);
        return *go;
    }
    // Invokes a managed method (static when self is null); the class and message of the
    // exception it raised, or "" when it returned.
    std::string Invoke(MonoClass* klass, const char* method, MonoObject* self, std::vector<void*> arguments,
                       MonoObject** result = nullptr)
    {
        // The lookup goes by name and number of arguments only, so the vector must have exactly as
        // many entries as the managed method has parameters. Two overloads with equal counts could
        // not be told apart here.
        MonoMethod* found =
            gMonoFunctions.mono_class_get_method_from_name(klass, method, static_cast<int>(arguments.size()));
        EXPECT_NE(found, nullptr) << method;
        if (found == nullptr)
            return "<no method>";
        MonoException* exception = nullptr;
        // Mono takes value types by address and reference types as the object itself. Callers
        // therefore pass the address of an int or float but the array or string pointer directly.
        MonoObject* returned = gMonoFunctions.mono_runtime_invoke(found, self, arguments.data(), &exception);
        // Stored before the exception is looked at, so the caller's pointer is overwritten in
        // either case.
        if (result != nullptr)
            *result = returned;
        if (exception == nullptr)
            return "";
        // "<exception class>: <message>"
        ScriptingExceptionInfo info;
        Scripting::ExtractExceptionInfo(reinterpret_cast<MonoObject*>(exception), info);
        return info.message;
    }
    MonoArray* Floats(uint32_t count, float value)
    {
        MonoArray* array = scripting_array_new(Common().floatSingle, sizeof(float), count);
        for (uint32_t i = 0; i < count; ++i)
            *static_cast<float*>(scripting_array_element_ptr(array, i, sizeof(float))) = value;
        return array;
    }
    static bool Unboxed(MonoObject* boxed)
    {
        // A managed bool is one byte, hence the read through uint8_t. A null box counts as false,
        // so a call that returned nothing cannot pass for true.
        return boxed != nullptr && *static_cast<uint8_t*>(gMonoFunctions.mono_object_unbox(boxed)) != 0;
    }
    int CountLogged(const char* text) { return audiotest::CountLogged(text); }

    AudioManager* manager = nullptr;
    std::vector<Zelva::GameObject*> gameObjects;
    // Loose objects such as clips, mixers and snapshots, destroyed one by one in TearDown.
    // Components do not belong here, as they would be destroyed twice.
    std::vector<Object*> objects;
};

TEST_F(AudioScriptApiTest, OutputSampleRateWithoutASystemIsZeroAndComplainsOnlyWhenDisabled)
{
    typedef int32_t (*RateGetter)();
    // The native function is fetched by its bound name and called directly, so no managed code
    // runs between the test and the getter.
    const RateGetter rate = reinterpret_cast<RateGetter>(
        const_cast<void*>(BoundFunction("ZelvaEngine.AudioSettings::get_outputSampleRate")));
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate(), 44100);
    const char* disabled =
        "Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please "
        "check the audio project settings.";
    // This manager is never awakened and so has no system, while the fixture's own manager keeps
    // running.
    AudioManager* off = audiotest::NewAudioManager();
    StoreManagerInContext(ManagerContext::kAudioManager, off);
    EXPECT_EQ(rate(), 0); // not started: silently 0
    EXPECT_EQ(CountLogged(disabled), 0);
    off->SetDisableAudio(true);
    EXPECT_EQ(rate(), 0);
    EXPECT_EQ(rate(), 0);
    EXPECT_EQ(CountLogged(disabled), 2); // once per call
    // The fixture's manager goes back into the context before the temporary one is deleted.
    // TearDown and the following code would otherwise meet a deleted manager.
    StoreManagerInContext(ManagerContext::kAudioManager, manager);
    audiotest::DeleteAudioManager(off);
}

TEST_F(AudioScriptApiTest, DeprecatedSettersWarnAndResetWithTheNewValue)
{
    MonoClass* settings = EngineClass("AudioSettings");
    ASSERT_NE(settings, nullptr);
    int32_t mono = AudioKit::kSpeakerModeMono;
    // The setter returns without an exception: the deprecation is only logged, and the new mode
    // still ends up in the configuration.
    EXPECT_EQ(Invoke(settings, "set_speakerMode", nullptr, {&mono}), "");
    EXPECT_EQ(
        CountLogged("Setting AudioSettings.speakerMode is deprecated and has been replaced by audio project "
                    "settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API."),
        1);
    EXPECT_EQ(manager->GetConfiguration().speakerMode, AudioKit::kSpeakerModeMono);
    int32_t rate = 22050;
    EXPECT_EQ(Invoke(settings, "set_outputSampleRate", nullptr, {&rate}), "");
    EXPECT_EQ(CountLogged("Setting AudioSettings.outputSampleRate is deprecated"), 1);
    EXPECT_EQ(manager->GetConfiguration().sampleRate, 22050);
}

TEST_F(AudioScriptApiTest, ClipDataRefusesBadOffsetsAndEmptyArrays)
{
    MonoClass* clipClass = EngineClass("AudioClip");
    ASSERT_NE(clipClass, nullptr);
    MonoString* name = scripting_string_new("api clip");
    int32_t length = 100, channels = 1, frequency = 44100;
    // One byte wide to match the managed bool it is passed as.
    uint8_t stream = 0;
    MonoObject* clip = nullptr;
    ASSERT_EQ(Invoke(clipClass, "Create", nullptr, {name, &length, &channels, &frequency, &stream}, &clip),
              "");
    ASSERT_NE(clip, nullptr);
    AudioClip* native = ScriptingObjectOf<AudioClip>(clip);
    ASSERT_NE(native, nullptr);
    // Create made a native clip as well as the managed one; listing it here gets it destroyed in
    // TearDown.
    objects.push_back(native);
    EXPECT_EQ(native->GetSampleCount(), 100u);

    struct Case
    {
        const char* name;
        uint32_t floats;
        int32_t offset;
        const char* exception; // "" for none
    };
    // The clip has 100 samples, so valid offsets run from 0 to 99: 100 and -1 are refused and 99
    // is accepted. That accepted row writes 0.5 into sample 99, which the read at the end of the
    // test depends on.
    const Case cases[] = {
        {"an empty array", 0, 0, "ArgumentException: AudioClip.SetData failed; invalid data"},
        {"offset at the end", 10, 100, "ArgumentException: AudioClip.SetData failed; invalid offsetSamples"},
        {"negative offset", 10, -1, "ArgumentException: AudioClip.SetData failed; invalid offsetSamples"},
        {"the last sample", 1, 99, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32_t offset = c.offset;
        EXPECT_EQ(Invoke(clipClass, "SetData", clip, {Floats(c.floats, 0.5f), &offset}), c.exception);
    }

    // Reading from outside the clip answers false and leaves the array as it was.
    MonoArray* untouched = Floats(4, 7.0f);
    // One past the last sample. The call raises no exception here, unlike SetData with the same
    // offset; it answers false, and the 7 in the array shows nothing was written.
    int32_t outside = 100;
    MonoObject* read = nullptr;
    EXPECT_EQ(Invoke(clipClass, "GetData", clip, {untouched, &outside}, &read), "");
    EXPECT_FALSE(Unboxed(read));
    EXPECT_EQ(*static_cast<float*>(scripting_array_element_ptr(untouched, 0, sizeof(float))), 7.0f);
    int32_t last = 99;
    EXPECT_EQ(Invoke(clipClass, "GetData", clip, {untouched, &last}, &read), "");
    EXPECT_TRUE(Unboxed(read));
    // The array has 4 entries but only one sample is left from offset 99. The first entry must be
    // the 0.5 stored above.
    EXPECT_EQ(*static_cast<float*>(scripting_array_element_ptr(untouched, 0, sizeof(float))), 0.5f);
}

TEST_F(AudioScriptApiTest, LoadStatesMapToTheScriptValues)
{
    // Each row is the native state, then the script value. States 1 and 2 share the value 1, so 3
    // becomes 2 and 4 becomes 3; 5 and -1 lie outside the range and fall back to 0.
    const int expected[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 0}, {-1, 0}};
    for (const auto& row : expected)
        EXPECT_EQ(ScriptLoadState(row[0]), row[1]) << row[0];
}

TEST_F(AudioScriptApiTest, PitchRejectsNaNAndInfinityAndDelayedPlayStartsLater)
{
    Zelva::GameObject& go = MakeObject();
    AudioSource* source = MakeComponent<AudioSource>(go);
    source->SetPlayOnAwake(false);
    AudioClip* clip = static_cast<AudioClip*>(
        Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    // 44100 mono samples at 44100 Hz make a clip of one second.
    ASSERT_TRUE(clip->InitScriptClip("tone", 44100, 1, 44100, false));
    objects.push_back(clip);
    source->SetAudioClip(clip);
    go.Activate();
    MonoObject* wrapper = WrapperOf(source, "AudioSource");
    MonoClass* sourceClass = EngineClass("AudioSource");
    // A valid pitch is stored first, so that the checks below can see it survive each refused
    // value.
    float pitch = 1.5f;
    EXPECT_EQ(Invoke(sourceClass, "set_pitch", wrapper, {&pitch}), "");
    struct Case
    {
        const char* name;
        float value;
        const char* message;
    };
    const Case cases[] = {
        {"NaN", std::numeric_limits<float>::quiet_NaN(),
         "Attempt to set pitch to NaN value from script ignored!"},
        {"infinity", std::numeric_limits<float>::infinity(),
         "Attempt to set pitch to infinite value from script ignored!"},
        {"minus infinity", -std::numeric_limits<float>::infinity(),
         "Attempt to set pitch to infinite value from script ignored!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        monotest::LoggedEntries().clear();
        float value = c.value;
        // A refused value raises no exception. It leaves one message, and the pitch stays at 1.5.
        EXPECT_EQ(Invoke(sourceClass, "set_pitch", wrapper, {&value}), "");
        EXPECT_EQ(CountLogged(c.message), 1);
        EXPECT_EQ(source->GetPitch(), 1.5f);
    }

    // A delay of 44100 samples is one second ahead (a negative start time), with the warning.
    const char* deprecated =
        "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!";
    monotest::LoggedEntries().clear();
    uint64_t now = 0;
    EXPECT_EQ(Invoke(sourceClass, "Play", wrapper, {&now}), "");
    EXPECT_EQ(CountLogged(deprecated), 0);
    EXPECT_EQ(source->GetStartTime(), 0.0);
    // 44100 samples divided by the rate of 44100 give 1 second, kept as -1.0. A delay of 0, passed
    // just before, gives neither the warning nor an offset.
    uint64_t second = 44100;
    EXPECT_EQ(Invoke(sourceClass, "Play", wrapper, {&second}), "");
    EXPECT_EQ(CountLogged(deprecated), 1);
    EXPECT_EQ(source->GetStartTime(), -1.0);
    // PlayDelayed with a negative delay plays now.
    float early = -1.0f;
    // The start time was -1.0 from the previous call, so reading 0.0 shows that the negative delay
    // was replaced and not just ignored.
    EXPECT_EQ(Invoke(sourceClass, "PlayDelayed", wrapper, {&early}), "");
    EXPECT_EQ(source->GetStartTime(), 0.0);
}

TEST_F(AudioScriptApiTest, FilterAndZoneValuesAreWholeNumbersWhereTheComponentsKeepThem)
{
    Zelva::GameObject& go = MakeObject();
    MakeComponent<AudioSource>(go)->SetPlayOnAwake(false);
    AudioEchoFilter* echo = MakeComponent<AudioEchoFilter>(go);
    AudioChorusFilter* chorus = MakeComponent<AudioChorusFilter>(go);
    AudioReverbZone* zone = MakeComponent<AudioReverbZone>(go);
    go.Activate();
    struct Case
    {
        const char* name;
        Object* component;
        const char* managedClass;
        const char* property;
        float written;
        float read;
    };
    // The fractions are chosen to tell truncation from rounding: 499.7 would round to 500 and 0.9
    // to 1, but they read back as 499 and 0. Chorus feedback takes a write and still reads 0, and
    // the chorus delay of 40.5 is the contrast that keeps its fraction.
    const Case cases[] = {
        {"echo delay truncates", echo, "AudioEchoFilter", "delay", 499.7f, 499.0f},
        {"chorus feedback is gone", chorus, "AudioChorusFilter", "feedback", 1.0f, 0.0f},
        {"zone reflections delay truncates", zone, "AudioReverbZone", "reflectionsDelay", 0.9f, 0.0f},
        {"chorus delay is kept", chorus, "AudioChorusFilter", "delay", 40.5f, 40.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MonoObject* wrapper = WrapperOf(c.component, c.managedClass);
        MonoClass* klass = EngineClass(c.managedClass);
        float value = c.written;
        // The accessors of a managed property are methods named set_ and get_ plus the property,
        // so one table row serves both directions.
        EXPECT_EQ(Invoke(klass, (std::string("set_") + c.property).c_str(), wrapper, {&value}), "");
        MonoObject* boxed = nullptr;
        EXPECT_EQ(Invoke(klass, (std::string("get_") + c.property).c_str(), wrapper, {}, &boxed), "");
        ASSERT_NE(boxed, nullptr);
        EXPECT_EQ(*static_cast<float*>(gMonoFunctions.mono_object_unbox(boxed)), c.read);
    }
    // The native field itself holds 499, so the fraction is already lost when the value is stored,
    // not when it is read.
    EXPECT_EQ(echo->m_Delay, 499u);
}

TEST_F(AudioScriptApiTest, ListenerOutputNeedsAChannelOfTheOutput)
{
    MonoClass* listener = EngineClass("AudioListener");
    ASSERT_NE(listener, nullptr);
    int channels = 0;
    // Null is passed for the values not wanted; only the channel count is asked for.
    ASSERT_EQ(
        manager->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr),
        AudioKit::kResultOK);
    ASSERT_GT(channels, 0);
    // Channels count from 0. With a stereo output the count is 2, so channel 2 and channel -1 are
    // refused and channel 1 is the last one that works.
    int32_t outside = channels, last = channels - 1, negative = -1;
    EXPECT_EQ(Invoke(listener, "GetOutputData", nullptr, {Floats(256, 3.0f), &outside}),
              "ArgumentException: AudioListener.GetOutputDataHelper failed; invalid channel");
    EXPECT_EQ(Invoke(listener, "GetOutputData", nullptr, {Floats(256, 3.0f), &negative}),
              "ArgumentException: AudioListener.GetOutputDataHelper failed; invalid channel");
    // Filled with 3 beforehand, so a 0 afterwards proves that the call wrote to the array.
    MonoArray* filled = Floats(256, 3.0f);
    EXPECT_EQ(Invoke(listener, "GetOutputData", nullptr, {filled, &last}), "");
    // Nothing plays: the master's output is silence.
    EXPECT_EQ(*static_cast<float*>(scripting_array_element_ptr(filled, 0, sizeof(float))), 0.0f);
}

TEST_F(AudioScriptApiTest, OutputAndSpectrumRequestsPastTheKitsLimitsAreClampedOrRefusedWithOneMessage)
{
    // The kit keeps 16,384 samples and transforms powers of two from 64 to 8,192 through one of
    // six windows: a longer output array gets zeros before the newest 16,384 and a warning; a
    // spectrum of another length or window is refused with an error and the array cleared.
    Zelva::GameObject& go = MakeObject();
    AudioSource* source = MakeComponent<AudioSource>(go);
    source->SetPlayOnAwake(false);
    go.Activate();
    MonoObject* sourceWrapper = WrapperOf(source, "AudioSource");
    // The listener flag picks the static AudioListener method over the source's instance method,
    // and the spectrum flag picks GetSpectrumData over GetOutputData. The window is unused in the
    // output rows.
    struct Case
    {
        const char* name;
        bool listener;
        bool spectrum;
        uint32_t length;
        int32_t window;
        const char* message; // null: none
    };
    // Only a fragment of the message, without the array's length, so the same text serves the
    // refused lengths 32, 63, 8193 and 16384.
    const char* const kLength = "samples; a spectrum takes a power of two from 64 to 8192";
    // The rows sit on both sides of each limit. An output of 16385 is one too long, so exactly 1
    // leading zero is reported. For spectra, 64 and 8192 pass while 63 and 8193 fail; 16384 is a
    // power of two but above the maximum. Windows run from 0 to 5, so 6 and -1 are refused.
    const Case cases[] = {
        {"output of 0", true, false, 0, 0, nullptr},
        {"output of 1", true, false, 1, 0, nullptr},
        {"output of 16384", true, false, 16384, 0, nullptr},
        {"output of 16385", true, false, 16385, 0,
         "AudioListener.GetOutputData: the array holds 16385 samples and only the newest 16384 are kept; the "
         "first 1 are 0"},
        {"source output of 16385", false, false, 16385, 0,
         "AudioSource.GetOutputData: the array holds 16385 samples and only the newest 16384 are kept; the "
         "first "
         "1 are 0"},
        {"spectrum of 32", true, true, 32, 3, kLength},
        {"spectrum of 63", true, true, 63, 3, kLength},
        {"spectrum of 64", true, true, 64, 3, nullptr},
        {"spectrum of 8192", true, true, 8192, 5, nullptr},
        {"spectrum of 8193", true, true, 8193, 3, kLength},
        {"spectrum of 16384", true, true, 16384, 3, kLength},
        {"window 6", true, true, 256, 6,
         "AudioListener.GetSpectrumData: window 6 is not an FFTWindow (0 Rectangular, 1 Triangle, 2 Hamming, "
         "3 "
         "Hanning, 4 Blackman, 5 BlackmanHarris)"},
        {"window -1", true, true, 256, -1, "AudioListener.GetSpectrumData: window -1 is not an FFTWindow"},
        {"source spectrum of 63", false, true, 63, 0,
         "AudioSource.GetSpectrumData: the array holds 63 samples"},
        {"source window 9", false, true, 256, 9, "AudioSource.GetSpectrumData: window 9 is not an FFTWindow"},
        {"source spectrum of 1024", false, true, 1024, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        monotest::LoggedEntries().clear();
        // The 3 in every entry makes the zeros checked at the end evidence that the array was
        // really written or cleared.
        MonoArray* array = Floats(c.length, 3.0f);
        int32_t channel = 0, window = c.window;
        std::vector<void*> arguments = {array, &channel};
        // The added argument also matters to Invoke, which finds the method by its argument count:
        // three for a spectrum, two for an output.
        if (c.spectrum)
            arguments.push_back(&window);
        const char* method = c.spectrum ? "GetSpectrumData" : "GetOutputData";
        if (c.listener)
            EXPECT_EQ(Invoke(EngineClass("AudioListener"), method, nullptr, arguments), "");
        else
            EXPECT_EQ(Invoke(EngineClass("AudioSource"), method, sourceWrapper, arguments), "");
        if (c.message != nullptr)
            EXPECT_EQ(CountLogged(c.message), 1);
        // The total is checked besides the expected text, so an extra message fails a row, and so
        // does any message in a row that expects none.
        EXPECT_EQ(monotest::LoggedEntries().size(), c.message != nullptr ? 1u : 0u);
        // Nothing plays: every sample answered, refused or cleared is 0.
        for (uint32_t i = 0; i < c.length; ++i)
            ASSERT_EQ(*static_cast<float*>(scripting_array_element_ptr(array, i, sizeof(float))), 0.0f) << i;
    }
}

TEST_F(AudioScriptApiTest, SnapshotTransitionsCheckTheSnapshotsThenTheWeights)
{
    AudioMixer* mixer = static_cast<AudioMixer*>(
        Object::Produce(AudioMixer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    AudioMixer* other = static_cast<AudioMixer*>(
        Object::Produce(AudioMixer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    mixer->SetName("Main");
    other->SetName("Other");
    objects.push_back(mixer);
    objects.push_back(other);
    std::vector<AudioMixerSnapshot*> snapshots;
    // Snapshots 0 and 1 belong to Main and are both called Calm; snapshot 2 belongs to Other and
    // is called Foreign.
    for (AudioMixer* owner : {mixer, mixer, other})
    {
        AudioMixerSnapshot* snapshot = static_cast<AudioMixerSnapshot*>(
            Object::Produce(AudioMixerSnapshot::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        snapshot->SetName(owner == mixer ? "Calm" : "Foreign");
        snapshot->SetAudioMixer(owner);
        snapshots.push_back(snapshot);
        objects.push_back(snapshot);
    }
    MonoClass* snapshotClass = Manager().GetBuiltinMonoClass("AudioMixerSnapshot", "ZelvaEngine.Audio", true);
    MonoClass* mixerClass = Manager().GetBuiltinMonoClass("AudioMixer", "ZelvaEngine.Audio", true);
    ASSERT_TRUE(snapshotClass != nullptr && mixerClass != nullptr);
    MonoObject* mixerWrapper = WrapperOf(mixer, "AudioMixer", "ZelvaEngine.Audio");
    // Builds the managed array from native snapshots, with a new wrapper for each entry. A null
    // entry stays null in the array, which is what the second case needs.
    auto snapshotArray = [&](std::vector<Object*> entries)
    {
        MonoArray* array = scripting_array_new(snapshotClass, sizeof(MonoObject*), uint32_t(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i)
            scripting_array_set_object(array, uint32_t(i),
                                       entries[i] != nullptr
                                           ? WrapperOf(entries[i], "AudioMixerSnapshot", "ZelvaEngine.Audio")
                                           : nullptr);
        return array;
    };
    struct Case
    {
        const char* name;
        std::vector<Object*> snapshots;
        uint32_t weights;
        const char* exception;
    };
    // Each row breaks a single rule. The first has valid snapshots but 2 of them against 3
    // weights; the other two have matching counts, 2 and 2, then 1 and 1, so only the null or the
    // foreign snapshot can be what is refused.
    const Case cases[] = {
        {"two snapshots, three weights",
         {snapshots[0], snapshots[1]},
         3,
         "ArgumentException: Number of items in name and weight lists don't match!"},
        {"a null snapshot",
         {snapshots[0], nullptr},
         2,
         "ArgumentException: null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer 'Main'"},
        {"another mixer's snapshot",
         {snapshots[2]},
         1,
         "ArgumentException: Snapshot 'Foreign' passed to AudioMixer.TransitionToSnapshots is not a snapshot "
         "from AudioMixer 'Main'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float seconds = 0.5f;
        EXPECT_EQ(Invoke(mixerClass, "TransitionToSnapshots", mixerWrapper,
                         {snapshotArray(c.snapshots), Floats(c.weights, 0.5f), &seconds}),
                  c.exception);
    }
}
} // namespace
