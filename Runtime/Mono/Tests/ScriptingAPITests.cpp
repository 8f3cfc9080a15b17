/*
 * Tests the scripting handle and wrapper functions against a replaceable table of runtime
 * functions. With no table installed the handle calls give empty results; with the recording table
 * installed, the frees and wrapper writes that get through leave numbers in s_Calls, in call
 * order. Both tests that swap the table keep the pointer the setter returns and install it again
 * at the end. The last test needs no runtime and checks how a long stack trace is shortened.
 */
#include "Runtime/Mono/ScriptingAPI.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<int> s_Calls;
ScriptingGCHandle s_LastHandle = 0;

// The entries are positional, so their order has to follow the members of
// ScriptingRuntimeFunctions. Distinct results tell the calls apart: 7 for a normal handle, 8 for a
// weak one. All recorders share one list, where a pointer is reduced to -1 for null and 1
// otherwise.
const ScriptingRuntimeFunctions kRecordingRuntime = {
    [](MonoObject*) { return s_LastHandle = 7; },
    [](MonoObject*) { return s_LastHandle = 8; },
    [](ScriptingGCHandle h) { s_Calls.push_back(static_cast<int>(h)); },
    [](ScriptingGCHandle h) { return h == 7 ? reinterpret_cast<MonoObject*>(0x1000) : nullptr; },
    [](MonoObject*, void* p) { s_Calls.push_back(p == nullptr ? -1 : 1); },
    [](MonoObject*, int32_t id) { s_Calls.push_back(id); },
};

// The address of a static gives a non-null pointer that stays the same between calls. It is no
// real managed object, which works because the recording functions never dereference it.
MonoObject* Wrapper()
{
    static int storage;
    return reinterpret_cast<MonoObject*>(&storage);
}
} // namespace

TEST(ScriptingAPI, WithoutRuntimeThereAreNoHandles)
{
    const ScriptingRuntimeFunctions* previous = SetScriptingRuntimeFunctions(nullptr);
    EXPECT_EQ(scripting_gchandle_new(Wrapper()), 0u);
    EXPECT_EQ(scripting_gchandle_weak_new(Wrapper()), 0u);
    EXPECT_EQ(scripting_gchandle_get_target(7), nullptr);
    scripting_gchandle_free(7);
    Scripting::SetCachedPtrOnScriptingWrapper(Wrapper(), nullptr);
    Scripting::SetInstanceIDOnScriptingWrapper(Wrapper(), 0);
    // EXPECT checks carry on after a failure, so this restore is reached even when one of them
    // fails.
    SetScriptingRuntimeFunctions(previous);
}

TEST(ScriptingAPI, CallsReachTheInstalledRuntime)
{
    s_Calls.clear();
    const ScriptingRuntimeFunctions* previous = SetScriptingRuntimeFunctions(&kRecordingRuntime);
    EXPECT_EQ(scripting_gchandle_new(Wrapper()), 7u);
    EXPECT_EQ(scripting_gchandle_weak_new(Wrapper()), 8u);
    EXPECT_EQ(scripting_gchandle_new(nullptr), 0u); // no object, no handle
    EXPECT_EQ(scripting_gchandle_get_target(7), reinterpret_cast<MonoObject*>(0x1000));
    EXPECT_EQ(scripting_gchandle_get_target(8), nullptr);
    EXPECT_EQ(scripting_gchandle_get_target(0), nullptr);
    scripting_gchandle_free(7);
    scripting_gchandle_free(0); // handle 0 is no handle
    Scripting::SetCachedPtrOnScriptingWrapper(Wrapper(), nullptr);
    Scripting::SetInstanceIDOnScriptingWrapper(Wrapper(), -12);
    Scripting::SetInstanceIDOnScriptingWrapper(nullptr, -14);
    // The 7 is the freed handle, -1 the null cached pointer and -12 the instance ID. Freeing
    // handle 0 and setting -14 on a null wrapper add nothing, so both are stopped before the table
    // is called.
    EXPECT_EQ(s_Calls, (std::vector<int>{7, -1, -12}));
    EXPECT_EQ(SetScriptingRuntimeFunctions(previous), &kRecordingRuntime);
}

TEST(ScriptingAPI, ALoggedStackTraceKeepsItsFirstFramesAndCountsTheRest)
{
    // Builds numbered frames, so a result that kept the wrong ones would differ in text. With
    // lastBreak false only the final frame loses its line break.
    const auto frames = [](int count, bool lastBreak = true)
    {
        std::string trace;
        for (int i = 0; i < count; ++i)
            trace += "Game:Recurse () (at Game.cs:" + std::to_string(i) + ")" +
                     (i + 1 < count || lastBreak ? "\n" : "");
        return trace;
    };
    // The count in the note is the total less the kept frames: 1062 - 64 = 998. A single dropped
    // frame takes the singular wording.
    const struct
    {
        const char* name;
        std::string trace;
        size_t maxFrames;
        std::string expected;
    } cases[] = {
        {"empty", "", 64, ""},
        {"as many frames as kept", frames(64), 64, frames(64)},
        {"one more", frames(65), 64, frames(64) + "... 1 more frame\n"},
        {"a runaway recursion", frames(1062), 64, frames(64) + "... 998 more frames\n"},
        // The last frame without its line break still counts as a frame.
        {"no break after the last frame", frames(3, false), 2, frames(2) + "... 1 more frame\n"},
        {"fewer frames, no break at the end", frames(3, false), 64, frames(3, false)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Scripting::CapStackTraceFrames(c.trace, c.maxFrames), c.expected);
    }
    EXPECT_EQ(Scripting::kLoggedStackTraceFrames, 64u);
}
