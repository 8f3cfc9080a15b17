// The module's initialise and clean-up: the interface, the manager, the state and the two
// frame hooks; the interface's console operations.

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/Foundation/Interfaces/IIMGUI.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

namespace
{
TEST(IMGUIModuleTest, InitialiseInstallsTheInterfaceStateAndHooksAndCleanUpRemovesThem)
{
    DestroyGUIState();
    InitializeIMGUIModule(ModuleManager::Get());
    IIMGUI* gui = GetIIMGUI();
    ASSERT_NE(gui, nullptr);
    EXPECT_NE(GetGUIManager(), nullptr);
    ASSERT_NE(GetGUIStatePtr(), nullptr);
    EXPECT_EQ(GetGUIStatePtr()->m_EternalState, GetGUIEternalState());
    EXPECT_EQ(gPlayerLoopCallbacks[kPlayerLoopIMGUIRepaint], &IMGUIRepaintHook);
    EXPECT_EQ(gPlayerLoopCallbacks[kPlayerLoopIMGUIInput], &IMGUIInputHook);
    gui->SetDeveloperConsoleVisible(true);
    EXPECT_FALSE(gui->IsDeveloperConsoleVisible());
    // The hooks run without behaviours.
    IMGUIInputHook();
    IMGUIRepaintHook();

    CleanupIMGUIModule();
    EXPECT_EQ(GetIIMGUI(), nullptr);
    EXPECT_EQ(GetGUIManager(), nullptr);
    EXPECT_EQ(GetGUIStatePtr(), nullptr);
    EXPECT_EQ(GetGUIEternalState(), nullptr);
    // A hook after the clean-up does nothing.
    IMGUIRepaintHook();
    ClearPlayerLoopSlot(kPlayerLoopIMGUIRepaint, &IMGUIRepaintHook);
    ClearPlayerLoopSlot(kPlayerLoopIMGUIInput, &IMGUIInputHook);
    GetGUIManagedCalls() = GUIManagedCalls();
    GetGUIClientCalls() = GUIClientCalls();
}
} // namespace
