#pragma once
// A test driver for the audio manager: outputs the kit makes through the test factory, whose
// driver count, capabilities, control-panel speaker mode, refused speaker modes and rates and
// the results of their openings the test describes. Every output is a manual clock.

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace audiotest
{
struct TestDriver
{
    int drivers = 1; // of the auto-detected output (the no-sound output has 1)
    uint32_t caps = 0;
    int controlPanelSpeakerMode = AudioKit::kSpeakerMode7Point1;
    std::vector<int> refusedSpeakerModes;
    std::vector<int> refusedRates;
    std::vector<AudioKit::Result> openResults; // consumed in order; then success
    int outputsMade = 0;
    int opens = 0;
    std::vector<int> openedRates;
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
    AudioKit::Result Open(int, int rate, int, unsigned int, MixFunction, void*) override
    {
        ++Driver().opens;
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
} // namespace audiotest
