// A managed handler of the configuration-changed notification that rebuilds the audio
// system again from inside it: the recursion stops after two levels with the error, and the
// configuration the script asked for (300 real voices) arrives clamped.

#include "Runtime/Audio/AudioBindings.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/Tests/AudioManagerTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class AudioConfigurationScriptTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        monotest::ScriptingFixture::SetUp();
        RegisterAudioBindings();
        audiotest::PrepareAudioManagerTest();
        manager = audiotest::NewAudioManager();
        StoreManagerInContext(ManagerContext::kAudioManager, manager);
        probe = ScriptClass("AudioConfigurationProbe");
        ASSERT_NE(probe, nullptr);
    }
    void TearDown() override
    {
        Call("Remove");
        StoreManagerInContext(ManagerContext::kAudioManager, nullptr);
        audiotest::DeleteAudioManager(manager);
        AudioKit::SetOutputFactory(nullptr);
    }
    MonoObject* Call(const char* name)
    {
        MonoMethod* method = gMonoFunctions.mono_class_get_method_from_name(probe, name, 0);
        EXPECT_NE(method, nullptr) << name;
        if (method == nullptr)
            return nullptr;
        MonoException* exception = nullptr;
        MonoObject* result = gMonoFunctions.mono_runtime_invoke(method, nullptr, nullptr, &exception);
        EXPECT_EQ(exception, nullptr) << name;
        return result;
    }
    int32_t StaticInt(const char* field)
    {
        MonoClassField* found = gMonoFunctions.mono_class_get_field_from_name(probe, field);
        EXPECT_NE(found, nullptr) << field;
        int32_t value = -1;
        if (found != nullptr)
            gMonoFunctions.mono_field_static_get_value(
                gMonoFunctions.mono_class_vtable(gMonoFunctions.mono_domain_get(), probe), found, &value);
        return value;
    }
    AudioManager* manager = nullptr;
    MonoClass* probe = nullptr;
};

TEST_F(AudioConfigurationScriptTest, ARebuildingHandlerStopsPastDepthTwo)
{
    manager->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    Call("InstallRebuildingHandler");
    monotest::LoggedEntries().clear();

    AudioConfiguration configuration = manager->GetConfiguration();
    configuration.numRealVoices = 64;
    EXPECT_TRUE(manager->SetConfiguration(configuration));

    // Depth 1 and 2 reach the handler; the third notification is refused with the error.
    EXPECT_EQ(StaticInt("calls"), 2);
    EXPECT_EQ(StaticInt("resetsAnswered"), 2);
    const std::vector<std::string> errors = audiotest::LoggedOfType(LogType_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "It appears that OnAudioConfigurationChanged is being called recursively and therefore the "
              "calls have been aborted after two recursions. Use the deviceWasChanged argument to only "
              "call AudioSettings.SetConfiguration in response to device changes.");
    // The script's 300 real voices arrived clamped, and the managed getter sees them.
    EXPECT_EQ(manager->GetConfiguration().numRealVoices, 255);
    MonoObject* boxed = Call("RealVoices");
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(gMonoFunctions.mono_object_unbox(boxed)), 255);

    // A later change starts from depth 0 again.
    Call("InstallRebuildingHandler");
    monotest::LoggedEntries().clear();
    EXPECT_TRUE(manager->SetConfiguration(manager->GetConfiguration()));
    EXPECT_EQ(StaticInt("calls"), 2);
}
} // namespace
