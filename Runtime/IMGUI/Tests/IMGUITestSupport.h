#pragma once
// Shared set-up of the immediate-mode GUI tests: a fresh GUIState and eternal state per test
// (the eternal counter starts at 1 again), managed calls and client calls emptied (so nothing
// reaches a runtime), and a fake text module whose layouts measure 8 x 19 pixels per
// character on one line (wrapping at the requested width in whole characters).

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"

#include <gtest/gtest.h>

namespace imguitest
{
class GUIFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        GetGUIManagedCalls() = GUIManagedCalls();
        GetGUIClientCalls() = GUIClientCalls();
        DestroyGUIState();
        CreateGUIState();
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        DestroyGUIState();
        GetGUIManagedCalls() = GUIManagedCalls();
        GetGUIClientCalls() = GUIClientCalls();
    }
    GUIState& State() { return GetGUIState(); }
    InputEvent& Event() { return *GetGUIState().m_CurrentEvent; }
    // The current event becomes one of this type at this mouse position.
    void SetEvent(int type, float x = 0.0f, float y = 0.0f, char16_t character = 0, int modifiers = 0)
    {
        InputEvent event;
        event.type = type;
        event.mousePosition[0] = x;
        event.mousePosition[1] = y;
        event.character = character;
        event.modifiers = modifiers;
        State().SetEvent(event);
    }
    int CountLogged(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : logcapture::Lines())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
};
} // namespace imguitest
