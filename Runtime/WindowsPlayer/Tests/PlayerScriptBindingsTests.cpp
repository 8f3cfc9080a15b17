#include "Platform/Win32/Registry.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/WindowsPlayer/PlayerPause.h"
#include "Runtime/WindowsPlayer/PlayerPrefs.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
std::map<std::string, const void*> gRegistered;
std::vector<std::string> gOrder;
void RecordInternalCall(const char* name, const void* method)
{
    gRegistered[name] = method;
    gOrder.push_back(name);
}
bool Names(std::string& company, std::string& product)
{
    company = "Binding Co";
    product = "Binding Game";
    return true;
}

TEST(PlayerScriptBindings, EveryInternalCallIsRegisteredAndReachesItsService)
{
    EXPECT_EQ(RegisterPlayerScriptBindings(), 0); // no runtime: nothing to register with

    auto saved = gMonoFunctions.mono_add_internal_call;
    gMonoFunctions.mono_add_internal_call = &RecordInternalCall;
    const int count = RegisterPlayerScriptBindings();
    gMonoFunctions.mono_add_internal_call = saved;

    EXPECT_EQ(count, int(GetPlayerScriptBindingNames().size()));
    EXPECT_EQ(gOrder, GetPlayerScriptBindingNames());
    for (const char* name :
         {"ZelvaEngine.Application::HasARGV", "ZelvaEngine.Application::GetValueForARGV",
          "ZelvaEngine.Application::OpenURL", "ZelvaEngine.Application::set_runInBackground",
          "ZelvaEngine.Application::set_targetFrameRate", "ZelvaEngine.Application::get_loadedLevelName",
          "ZelvaEngine.Object::DontDestroyOnLoad", "ZelvaEngine.PlayerPrefs::TrySetInt",
          "ZelvaEngine.PlayerPrefs::TrySetFloat", "ZelvaEngine.PlayerPrefs::TrySetSetString",
          "ZelvaEngine.PlayerPrefs::GetInt", "ZelvaEngine.PlayerPrefs::GetFloat",
          "ZelvaEngine.PlayerPrefs::GetString", "ZelvaEngine.PlayerPrefs::HasKey",
          "ZelvaEngine.PlayerPrefs::DeleteKey", "ZelvaEngine.PlayerPrefs::DeleteAll",
          "ZelvaEngine.PlayerPrefs::Save", "ZelvaEngine.SystemInfo::get_systemMemorySize",
          "ZelvaEngine.Application::get_systemLanguage"})
    {
        ASSERT_TRUE(gRegistered.count(name)) << name;
        EXPECT_NE(gRegistered[name], nullptr) << name;
    }

    // The calls reach the services (a null managed string is the empty key).
    typedef void (*SetInt32)(int32_t);
    reinterpret_cast<SetInt32>(gRegistered["ZelvaEngine.Application::set_targetFrameRate"])(37);
    EXPECT_EQ(GetTargetFrameRate(), 37);
    SetTargetFrameRate(-1);

    char pattern[] = "/tmp/zelva-bindings-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    registry::SetStoreFolder(pattern);
    SetPlayerPrefsNamesFunction(&Names);
    typedef uint8_t (*TrySetInt)(void*, int32_t);
    typedef int32_t (*GetInt)(void*, int32_t);
    typedef uint8_t (*HasKey)(void*);
    EXPECT_EQ(reinterpret_cast<TrySetInt>(gRegistered["ZelvaEngine.PlayerPrefs::TrySetInt"])(nullptr, 12), 1);
    EXPECT_EQ(reinterpret_cast<GetInt>(gRegistered["ZelvaEngine.PlayerPrefs::GetInt"])(nullptr, 0), 12);
    EXPECT_EQ(PlayerPrefs::GetInt("", 0), 12);
    EXPECT_EQ(reinterpret_cast<HasKey>(gRegistered["ZelvaEngine.PlayerPrefs::HasKey"])(nullptr), 1);
    typedef void (*DeleteAll)();
    reinterpret_cast<DeleteAll>(gRegistered["ZelvaEngine.PlayerPrefs::DeleteAll"])();
    EXPECT_FALSE(PlayerPrefs::HasKey(""));
    SetPlayerPrefsNamesFunction(nullptr);
    registry::SetStoreFolder(std::string());
    std::system((std::string("rm -rf '") + pattern + "'").c_str());
}
} // namespace
