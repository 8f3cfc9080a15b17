#pragma once
// A test driver for the audio manager: outputs the kit makes through the test factory, whose
// driver count, capabilities, control-panel speaker mode, refused speaker modes and rates and
// the results of their openings the test describes. Every output is a manual clock; a test may
// also call the opened output's mix itself, from a thread of its own.

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace audiotest
{
struct TestDriver
{
    int drivers = 1;            // of the auto-detected output (the no-sound output has 1)
    std::string noDriverReason; // what the auto-detected output says when it has no driver
    uint32_t caps = 0;
    int controlPanelSpeakerMode = AudioKit::kSpeakerMode7Point1;
    std::vector<int> refusedSpeakerModes;
    std::vector<int> refusedRates;
    std::vector<AudioKit::Result> openResults; // consumed in order; then success
    int outputsMade = 0;
    int opens = 0;
    std::vector<int> openedRates;
    // The last opened output's mix, for a test that mixes as a real-time output's thread would.
    AudioKit::Output::MixFunction mix = nullptr;
    void* mixContext = nullptr;
};

inline TestDriver& Driver()
{
    static TestDriver driver;
    return driver;
}

class TestOutput : public AudioKit::Output
{
public:
    explicit TestOutput(int type) : m_Type(type) {}
    int GetNumDrivers() override { return m_Type == AudioKit::kOutputNoSound ? 1 : Driver().drivers; }
    std::string GetDriverName(int) override { return "test driver"; }
    std::string NoDriverReason() override { return Driver().noDriverReason; }
    AudioKit::Result GetDriverCaps(int, uint32_t& caps, int& mode) override
    {
        caps = Driver().caps;
        mode = Driver().controlPanelSpeakerMode;
        return AudioKit::kResultOK;
    }
    bool AcceptsSpeakerMode(int, int mode) override
    {
        const std::vector<int>& refused = Driver().refusedSpeakerModes;
        return std::find(refused.begin(), refused.end(), mode) == refused.end();
    }
    bool AcceptsRate(int, int rate) override
    {
        const std::vector<int>& refused = Driver().refusedRates;
        return std::find(refused.begin(), refused.end(), rate) == refused.end();
    }
    AudioKit::Result Open(int, int rate, int, unsigned int, MixFunction mix, void* context) override
    {
        ++Driver().opens;
        Driver().mix = mix;
        Driver().mixContext = context;
        Driver().openedRates.push_back(rate);
        std::vector<AudioKit::Result>& results = Driver().openResults;
        if (results.empty())
            return AudioKit::kResultOK;
        const AudioKit::Result result = results.front();
        results.erase(results.begin());
        return result;
    }
    void Close() override {}
    bool IsManualClock() const override { return true; }

private:
    int m_Type;
};

inline AudioKit::Output* MakeTestOutput(int type)
{
    ++Driver().outputsMade;
    return new TestOutput(type);
}

// The class table with the audio manager's real factory, the test driver reset, the log
// recorder emptied.
inline void PrepareAudioManagerTest()
{
    monotest::EnsureScriptClasses();
    if (Object::RTTI* record = Object::ClassIDToRTTI(AudioManager::GetClassIDStatic()))
    {
        if (record->factory == nullptr)
        {
            record->factory = &AudioManager::PRODUCE;
            record->size = static_cast<int32_t>(sizeof(AudioManager));
        }
    }
    else
    {
        AudioManager::RegisterClass();
        Object::InitializeAllClasses();
    }
    Driver() = TestDriver();
    AudioKit::SetOutputFactory(&MakeTestOutput);
    monotest::LoggedEntries().clear();
}

inline AudioManager* NewAudioManager()
{
    AudioManager* manager = static_cast<AudioManager*>(
        Object::Produce(AudioManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    return manager;
}

inline void DeleteAudioManager(AudioManager* manager)
{
    if (manager != nullptr)
        Object::DestroyObjectLocked(manager);
}

inline std::vector<std::string> LoggedOfType(LogType type)
{
    std::vector<std::string> found;
    for (const monotest::LoggedEntry& entry : monotest::LoggedEntries())
        if (entry.type == type)
            found.push_back(entry.message);
    return found;
}

// Log entries whose text contains `text`.
inline int CountLogged(const char* text)
{
    int count = 0;
    for (const monotest::LoggedEntry& entry : monotest::LoggedEntries())
        count += entry.message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// Calls a static method of a test script's probe class (no argument, or one object) and
// expects it not to throw.
inline void CallProbe(MonoClass* probe, const char* name, MonoObject* argument = nullptr)
{
    MonoMethod* method =
        gMonoFunctions.mono_class_get_method_from_name(probe, name, argument != nullptr ? 1 : 0);
    ASSERT_NE(method, nullptr) << name;
    void* arguments[] = {argument};
    MonoException* exception = nullptr;
    gMonoFunctions.mono_runtime_invoke(method, nullptr, argument != nullptr ? arguments : nullptr,
                                       &exception);
    EXPECT_EQ(exception, nullptr) << name;
}

// A static int field of the probe class; -1 when there is none.
inline int32_t ProbeStaticInt(MonoClass* probe, const char* field)
{
    MonoClassField* found = gMonoFunctions.mono_class_get_field_from_name(probe, field);
    int32_t value = -1;
    if (found != nullptr)
        gMonoFunctions.mono_field_static_get_value(
            gMonoFunctions.mono_class_vtable(gMonoFunctions.mono_domain_get(), probe), found, &value);
    return value;
}
} // namespace audiotest
