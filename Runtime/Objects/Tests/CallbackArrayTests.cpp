/*
 * Checks the fixed-size callback arrays, from registration and removal to the order of calls, and
 * the process-wide record that holds such arrays. The callbacks append numbers to one shared list,
 * so a test empties it before an Invoke and compares it afterwards.
 */
#include "Runtime/Objects/Modules/CallbackArray.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<int> g_Calls;

// Each N is a separate function with its own number, so Unregister can tell them apart and the
// list shows which ones ran.
template <int N> void Record()
{
    g_Calls.push_back(N);
}

// RegistersAnother takes no arguments, so it finds its array through this pointer, which must be
// set before Invoke.
CallbackArray* g_Reentrant = nullptr;
void RegistersAnother()
{
    g_Calls.push_back(100);
    g_Reentrant->Register(&Record<101>);
}

void RecordSum(int a, int b)
{
    g_Calls.push_back(a + b);
}

// Declared with the plugin calling convention so that it matches what PluginCallbackArray1 stores.
void ZELVA_PLUGIN_CALLCONV RecordEvent(int eventType)
{
    g_Calls.push_back(eventType);
}
} // namespace

TEST(CallbackArray, ThirtyThirdRegistrationLogsOnceAndIsDropped)
{
    logcapture::ScopedCapture capture;
    CallbackArray array;
    // 32 slots of a repeated function: registering one function twice takes two slots.
    for (int i = 0; i < kMaxCallback; ++i)
        array.Register(&Record<1>);
    EXPECT_TRUE(capture.Lines(LogType_Error).empty());
    // All slots are taken: the call logs one error, and the 32 ones seen by Invoke show that this
    // function got no slot.
    array.Register(&Record<2>);
    ASSERT_EQ(1u, capture.Lines(LogType_Error).size());
    EXPECT_NE(std::string::npos,
              capture.Lines(LogType_Error)[0].find("Callback registration failed. Increase kMaxCallback."));
    EXPECT_EQ(32u, array.GetNumRegistered());

    g_Calls.clear();
    array.Invoke();
    EXPECT_EQ(std::vector<int>(32, 1), g_Calls);
}

TEST(CallbackArray, UnregisterRemovesFirstMatchAndKeepsOrder)
{
    CallbackArray array;
    EXPECT_FALSE(array.AnyRegistered());
    array.Register(&Record<1>);
    array.Register(&Record<2>);
    array.Register(&Record<3>);
    array.Register(&Record<2>);
    // From 1, 2, 3, 2 the first 2 goes and the rest close up to 1, 3, 2.
    array.Unregister(&Record<2>);
    array.Unregister(&Record<9>); // absent: nothing happens
    EXPECT_EQ(3u, array.GetNumRegistered());
    g_Calls.clear();
    array.Invoke();
    EXPECT_EQ((std::vector<int>{1, 3, 2}), g_Calls);
    array.Unregister(&Record<1>);
    array.Unregister(&Record<3>);
    array.Unregister(&Record<2>);
    EXPECT_FALSE(array.AnyRegistered());
    g_Calls.clear();
    array.Invoke();
    EXPECT_TRUE(g_Calls.empty());
}

TEST(CallbackArray, CallbackRegisteredDuringInvokeRunsInTheSameWalk)
{
    CallbackArray array;
    g_Reentrant = &array;
    array.Register(&Record<1>);
    array.Register(&RegistersAnother);
    g_Calls.clear();
    // The walk starts with two callbacks and the second adds a third, so Invoke has to notice the
    // count growing while it runs.
    array.Invoke();
    EXPECT_EQ((std::vector<int>{1, 100, 101}), g_Calls);
    // The array is local to this test, so the pointer must not outlast it.
    g_Reentrant = nullptr;
}

TEST(CallbackArray, ArgumentFormsAndCopies)
{
    CallbackArray2<int, int> two;
    two.Register(&RecordSum);
    two.Register(&RecordSum);
    CallbackArray2<int, int> copy = two;
    g_Calls.clear();
    copy.Invoke(3, 4);
    // One 3 + 4 for each registration, so the copy took over both entries.
    EXPECT_EQ((std::vector<int>{7, 7}), g_Calls);

    PluginCallbackArray1<int> plugin;
    plugin.Register(&RecordEvent);
    g_Calls.clear();
    plugin.Invoke(5);
    EXPECT_EQ(std::vector<int>{5}, g_Calls);
}

TEST(GlobalCallbacks, OneProcessWideRecordStartsEmpty)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    EXPECT_EQ(&callbacks, &GlobalCallbacks::Get());
    EXPECT_FALSE(callbacks.didLoadScene.AnyRegistered());
    EXPECT_FALSE(callbacks.pluginDeviceEvent.AnyRegistered());
    for (const GlobalCallbacks::RendererCulledCallbacks& array : callbacks.rendererCulled)
        EXPECT_FALSE(array.AnyRegistered());
    callbacks.beforeCleanupEngine.Register(&Record<12>);
    g_Calls.clear();
    GlobalCallbacks::Get().beforeCleanupEngine.Invoke();
    EXPECT_EQ(std::vector<int>{12}, g_Calls);
    // The record lives on after this test, so the callback has to be taken out again.
    callbacks.beforeCleanupEngine.Unregister(&Record<12>);
    EXPECT_FALSE(callbacks.beforeCleanupEngine.AnyRegistered());
}
