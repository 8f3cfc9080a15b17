#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Mono/MainThreadCallGuard.h"
#include "Runtime/Mono/MonoFunctions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
std::map<std::string, const void*>& Registered()
{
    static std::map<std::string, const void*> registered;
    return registered;
}

void RecordInternalCall(const char* name, const void* method)
{
    Registered()[name] = method;
}

struct Wide
{
    double a, b, c;
    int d;
};

// Arguments in every class of register and on the stack, and a result through a hidden pointer.
Wide Mixed(int a, double x, int b, float y, int c, double z, int d, int e, int f, int g, double w, double v,
           double u, double t, double s, double r, double q)
{
    return {x + y + z + w, v + u + t + s + r + q, double(a + b + c + d + e + f + g), a * 1000 + g};
}

float Scaled(float value, int times)
{
    return value * float(times);
}

const char* Echo(const char* text)
{
    return text;
}

// Registers each function through the checking entry, with a recorder in the runtime's place.
class MainThreadCallGuardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A loaded runtime has the check installed over its own entry: the check is taken away
        // for the test and installed over that entry again after it.
        m_WasGuarded = RemoveMainThreadCallGuardForTests();
        m_SavedAdd = gMonoFunctions.mono_add_internal_call;
        m_SavedMain = Thread::mainThreadId;
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        gMonoFunctions.mono_add_internal_call = &RecordInternalCall;
        InstallMainThreadCallGuard();
        InstallMainThreadCallGuard(); // a second install keeps one check
        Registered().clear();
    }
    void TearDown() override
    {
        RemoveMainThreadCallGuardForTests();
        gMonoFunctions.mono_add_internal_call = m_SavedAdd;
        if (m_WasGuarded)
            InstallMainThreadCallGuard();
        Thread::mainThreadId = m_SavedMain;
    }
    template <class F> F Register(const char* name, F function)
    {
        gMonoFunctions.mono_add_internal_call(name, reinterpret_cast<const void*>(function));
        return reinterpret_cast<F>(const_cast<void*>(Registered().at(name)));
    }

private:
    void (*m_SavedAdd)(const char*, const void*) = nullptr;
    bool m_WasGuarded = false;
    Thread::ThreadID m_SavedMain = 0;
};

TEST_F(MainThreadCallGuardTest, ACheckedCallPassesEveryArgumentAndResultThrough)
{
    auto mixed = Register("ZelvaEngine.GameObject::Mixed", &Mixed);
    auto scaled = Register("ZelvaEngine.Transform::Scaled", &Scaled);
    auto echo = Register("ZelvaEngine.Object::Echo", &Echo);
    // Checked calls go through a stub of their own, not to the function itself.
    EXPECT_NE(reinterpret_cast<const void*>(mixed), reinterpret_cast<const void*>(&Mixed));
    EXPECT_NE(reinterpret_cast<const void*>(scaled), reinterpret_cast<const void*>(&Scaled));

    const Wide got = mixed(1, 0.5, 2, 0.25f, 3, 0.125, 4, 5, 6, 7, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0);
    EXPECT_EQ(got.a, 1.875);
    EXPECT_EQ(got.b, 27.0);
    EXPECT_EQ(got.c, 28.0);
    EXPECT_EQ(got.d, 1007);
    EXPECT_EQ(scaled(1.5f, 3), 4.5f);
    const char* text = "kept";
    EXPECT_EQ(echo(text), text);

    // An engine thread passes as the main thread does.
    struct Result
    {
        decltype(scaled) call;
        float value;
    } result{scaled, 0.0f};
    Thread worker;
    worker.Run(
        [](void* data) -> void*
        {
            Result* r = static_cast<Result*>(data);
            r->value = r->call(2.0f, 4);
            return nullptr;
        },
        &result);
    worker.WaitForExit();
    EXPECT_EQ(result.value, 8.0f);
}

TEST_F(MainThreadCallGuardTest, OnlyCallsThatTouchNoEngineStateStayUnchecked)
{
    const struct
    {
        const char* name;
        bool anyThread;
    } cases[] = {
        {"ZelvaEngine.Mathf::PerlinNoise", true},
        {"ZelvaEngine.Quaternion::INTERNAL_CALL_AngleAxis", true},
        {"ZelvaEngine.Matrix4x4::INTERNAL_CALL_TRS", true},
        {"ZelvaEngine.Debug::Internal_Log", true},
        {"ZelvaEngine.ZelvaLogWriter::WriteStringToZelvaLog", true},
        {"ZelvaEngine.Time::get_realtimeSinceStartup", true},
        // An engine class's finalizer gives back its own record.
        {"ZelvaEngine.AnimationCurve::Cleanup", true},
        {"ZelvaEngine.GameObject::Internal_CreateGameObject", false},
        {"ZelvaEngine.Object::Destroy", false},
        {"ZelvaEngine.Time::get_time", false},
        {"ZelvaEngine.Debug::INTERNAL_CALL_DrawLine", false},
        {"ZelvaEngine.Random::get_value", false},
        // A name that only begins like an unchecked class is checked.
        {"ZelvaEngine.MathfExtra::Anything", false},
        // A class of several dots, and the class alone with nothing after it.
        {"ZelvaEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_Evaluate", true},
        {"ZelvaEngine.ColorUtility::", true},
        // A listed class's name without its "::", or with another class in front of it.
        {"ZelvaEngine.Mathf", false},
        {"Game.ZelvaEngine.Mathf::Sin", false},
        {"ZelvaEngine.Physics::ZelvaEngine.Mathf::Sin", false},
        // Single calls match whole: a longer or a shorter name of the same start is checked.
        {"ZelvaEngine.Debug::Internal_LogExtra", false},
        {"ZelvaEngine.Debug::Internal_Lo", false},
        {"ZelvaEngine.Gradient::Cleanup", true},
        {"", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsInternalCallAllowedOnAnyThread(c.name), c.anyThread);
        const void* registered = reinterpret_cast<const void*>(Register(c.name, &Scaled));
        EXPECT_EQ(registered == reinterpret_cast<const void*>(&Scaled), c.anyThread);
    }
}
} // namespace
