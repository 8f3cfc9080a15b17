#include "Runtime/Objects/Modules/ModuleManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Two modules are linked into this test program; the other eighteen are absent, so their
// registration functions resolve to null and Load skips them.
namespace
{
std::vector<std::string> g_Events;
int g_AudioRegistrations = 0;

void AudioSetup()
{
    g_Events.push_back("audio setup");
}
void AudioClasses(ClassRegistrationContext&)
{
    g_Events.push_back("audio classes");
}
void AudioICalls()
{
    g_Events.push_back("audio icalls");
}
void AudioCleanup()
{
    g_Events.push_back("audio cleanup");
}
void VRSetup()
{
    g_Events.push_back("vr setup");
}
void Nothing() {}
void NothingClasses(ClassRegistrationContext&) {}
} // namespace

extern "C" void RegisterModule_Audio()
{
    ++g_AudioRegistrations;
    g_Events.push_back("register audio");
    ModuleManager& manager = ModuleManager::Get();
    manager.AddSetupCallback(&AudioSetup);
    manager.AddRegisterClassesCallback(&AudioClasses);
    manager.AddRegisterICallsCallback(&AudioICalls);
    manager.AddCleanupAllModulesCallback(&AudioCleanup);
}

extern "C" void RegisterModule_VR()
{
    g_Events.push_back("register vr");
    ModuleManager& manager = ModuleManager::Get();
    manager.AddSetupCallback(&VRSetup);
    manager.AddRegisterClassesCallback(&NothingClasses);
    manager.AddRegisterICallsCallback(&Nothing);
    manager.AddCleanupAllModulesCallback(&Nothing);
}

// The process-wide manager is created once; this single test walks its life in order, in a
// process of its own (its name says so).
TEST(ModuleManager, InvokeLoadsModulesOnceInRegistrationOrderInItsOwnProcess)
{
    ModuleManager& manager = ModuleManager::Get();
    EXPECT_EQ(&manager, &ModuleManager::Get());
    EXPECT_FALSE(manager.IsLoaded());
    EXPECT_EQ(0u, manager.GetSetupCallbacks().GetNumRegistered());

    // Invoking before any explicit Load loads the modules first (Audio comes before VR).
    manager.InvokeSetup();
    EXPECT_TRUE(manager.IsLoaded());
    EXPECT_EQ((std::vector<std::string>{"register audio", "register vr", "audio setup", "vr setup"}),
              g_Events);

    // Loading again registers nothing more.
    manager.Load();
    manager.Load();
    EXPECT_EQ(1, g_AudioRegistrations);
    EXPECT_EQ(2u, manager.GetSetupCallbacks().GetNumRegistered());
    EXPECT_EQ(2u, manager.GetRegisterClassesCallbacks().GetNumRegistered());
    EXPECT_EQ(2u, manager.GetRegisterICallsCallbacks().GetNumRegistered());
    EXPECT_EQ(2u, manager.GetCleanupCallbacks().GetNumRegistered());
    EXPECT_EQ(0u, manager.GetInitCallbacks().GetNumRegistered());

    g_Events.clear();
    ClassRegistrationContext context;
    manager.InvokeRegisterClasses(context);
    manager.InvokeRegisterICalls();
    manager.InvokeCleanupAllModules();
    EXPECT_EQ((std::vector<std::string>{"audio classes", "audio icalls", "audio cleanup"}), g_Events);
}
