// Internal calls of ZelvaEngine.Time (the time manager's clocks and settings) and
// ZelvaEngine.Random (the scripts' generator and the shapes drawn from it). Without a time
// manager the getters answer 0 and the setters do nothing.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Random.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptBindings/MonoScriptBindings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"

#include <cmath>

namespace
{
// Time

template <typename T, typename Read> T Read0(Read read)
{
    // The manager is fetched anew on each call and not cached, so a getter is usable before the
    // manager exists and after it is gone. The cast turns the manager's own number type into the
    // one the script expects.
    TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<T>(read(*time)) : T(0);
}

// The Time getters share this shape: a lambda picks the value and Read0 supplies the null check
// and the conversion.
float Time_get_time()
{
    return Read0<float>([](TimeManager& t) { return t.GetCurTime(); });
}
float Time_get_timeSinceLevelLoad()
{
    return Read0<float>([](TimeManager& t) { return t.GetTimeSinceLevelLoad(); });
}
float Time_get_deltaTime()
{
    return Read0<float>([](TimeManager& t) { return t.GetDeltaTime(); });
}
float Time_get_fixedTime()
{
    return Read0<float>([](TimeManager& t) { return t.GetFixedTime(); });
}
float Time_get_unscaledTime()
{
    return Read0<float>([](TimeManager& t) { return t.GetUnscaledTime(); });
}
float Time_get_unscaledDeltaTime()
{
    return Read0<float>([](TimeManager& t) { return t.GetUnscaledDeltaTime(); });
}
float Time_get_fixedDeltaTime()
{
    return Read0<float>([](TimeManager& t) { return t.GetFixedDeltaTime(); });
}
// Clamped to [0.0001, 10]; the maximum delta time grows to at least the new step.
void Time_set_fixedDeltaTime(float value)
{
    // Setters cannot go through Read0, which returns a value, so each one tests the manager
    // itself.
    if (TimeManager* time = GetTimeManager())
        time->SetFixedDeltaTime(value);
}
float Time_get_maximumDeltaTime()
{
    return Read0<float>([](TimeManager& t) { return t.GetMaximumDeltaTime(); });
}
void Time_set_maximumDeltaTime(float value)
{
    if (TimeManager* time = GetTimeManager())
        time->SetMaximumDeltaTime(value);
}
float Time_get_smoothDeltaTime()
{
    return Read0<float>([](TimeManager& t) { return t.GetSmoothDeltaTime(); });
}
float Time_get_timeScale()
{
    return Read0<float>([](TimeManager& t) { return t.GetTimeScale(); });
}
// Outside [0, 100] the time manager logs the range error and keeps its scale.
void Time_set_timeScale(float value)
{
    if (TimeManager* time = GetTimeManager())
        time->SetTimeScale(value);
}
int32_t Time_get_frameCount()
{
    // Counters use int32_t as the result type, so they do not pass through float, which would lose
    // whole numbers above 16777216.
    return Read0<int32_t>([](TimeManager& t) { return t.GetFrameCount(); });
}
int32_t Time_get_renderedFrameCount()
{
    return Read0<int32_t>([](TimeManager& t) { return t.GetRenderFrameCount(); });
}
float Time_get_realtimeSinceStartup()
{
    return Read0<float>([](TimeManager& t) { return t.GetRealtime(); });
}
int32_t Time_get_captureFramerate()
{
    return Read0<int32_t>([](TimeManager& t) { return t.GetCaptureFramerate(); });
}
void Time_set_captureFramerate(int32_t value)
{
    if (TimeManager* time = GetTimeManager())
        time->SetCaptureFramerate(value);
}

// The names are the managed property accessors. Properties without a set_ entry here, such as
// deltaTime, have no native setter in this table.
#define TIME_BINDINGS(X)                                                                                     \
    X("ZelvaEngine.Time::get_time", Time_get_time)                                                           \
    X("ZelvaEngine.Time::get_timeSinceLevelLoad", Time_get_timeSinceLevelLoad)                               \
    X("ZelvaEngine.Time::get_deltaTime", Time_get_deltaTime)                                                 \
    X("ZelvaEngine.Time::get_fixedTime", Time_get_fixedTime)                                                 \
    X("ZelvaEngine.Time::get_unscaledTime", Time_get_unscaledTime)                                           \
    X("ZelvaEngine.Time::get_unscaledDeltaTime", Time_get_unscaledDeltaTime)                                 \
    X("ZelvaEngine.Time::get_fixedDeltaTime", Time_get_fixedDeltaTime)                                       \
    X("ZelvaEngine.Time::set_fixedDeltaTime", Time_set_fixedDeltaTime)                                       \
    X("ZelvaEngine.Time::get_maximumDeltaTime", Time_get_maximumDeltaTime)                                   \
    X("ZelvaEngine.Time::set_maximumDeltaTime", Time_set_maximumDeltaTime)                                   \
    X("ZelvaEngine.Time::get_smoothDeltaTime", Time_get_smoothDeltaTime)                                     \
    X("ZelvaEngine.Time::get_timeScale", Time_get_timeScale)                                                 \
    X("ZelvaEngine.Time::set_timeScale", Time_set_timeScale)                                                 \
    X("ZelvaEngine.Time::get_frameCount", Time_get_frameCount)                                               \
    X("ZelvaEngine.Time::get_renderedFrameCount", Time_get_renderedFrameCount)                               \
    X("ZelvaEngine.Time::get_realtimeSinceStartup", Time_get_realtimeSinceStartup)                           \
    X("ZelvaEngine.Time::get_captureFramerate", Time_get_captureFramerate)                                   \
    X("ZelvaEngine.Time::set_captureFramerate", Time_set_captureFramerate)

// Random: every draw advances the one scripting generator.

const float kTwoPi = 6.2831855f;

// One number from 0 to 1 from the shared generator. The number and order of draws in the functions
// below are part of their behaviour: after a fixed seed, one draw more or less shifts everything a
// script gets later.
float Draw()
{
    return GetScriptingRand().GetFloat();
}

int32_t Random_get_seed()
{
    // The cast keeps the bits, so a stored 4294967295 reads as -1 in a script.
    return static_cast<int32_t>(GetScriptingRand().x);
}
void Random_set_seed(int32_t seed)
{
    // The reverse of the getter's cast: a negative seed is accepted and -1 becomes 4294967295.
    GetScriptingRand().SetSeed(static_cast<uint32_t>(seed));
}
float Random_get_value()
{
    return Draw();
}
// Both bounds can come out: a draw of 0 gives max, 1 gives min.
float Random_Range(float min, float max)
{
    // One draw blends the bounds. With min 2, max 10 and a draw of 0.25 the result is 0.75 * 10 +
    // 0.25 * 2 = 8. The bounds may come in either order.
    const float t = Draw();
    return (1.0f - t) * max + t * min;
}
// The bound max itself never comes out (the remainder is taken unsigned).
int32_t Random_RandomRangeInt(int32_t min, int32_t max)
{
    // Equal bounds would make the remainder below divide by zero. This path takes no draw, so the
    // generator does not advance.
    if (min == max)
        return min;
    const uint32_t r = GetScriptingRand().Get();
    // Unsigned arithmetic keeps wide ranges from overflowing. For min -2 and max 3 the span is 5,
    // the remainder is 0 to 4 and the result -2 to 2. Even the full int32 range has a span that
    // fits, 4294967295.
    if (min < max)
        return static_cast<int32_t>(static_cast<uint32_t>(min) +
                                    r % (static_cast<uint32_t>(max) - static_cast<uint32_t>(min)));
    // Reversed bounds count down from min: for min 5 and max 2 the span is 3 and the results are
    // 5, 4 and 3, so max is again left out.
    return static_cast<int32_t>(static_cast<uint32_t>(min) -
                                r % (static_cast<uint32_t>(min) - static_cast<uint32_t>(max)));
}

// Picks a height z evenly between -1 and 1 and an angle around the z axis. Equal slices of height
// cover equal areas of a sphere, so the points are spread evenly without a retry loop.
Vector3f OnUnitSphere()
{
    // The draws are stored one by one because the order in which function arguments are evaluated
    // is not fixed in C++.
    const float t1 = Draw();
    const float t2 = Draw();
    const float z = 1.0f - 2.0f * t1;
    const float angle = (1.0f - t2) * kTwoPi;
    // The radius of the circle at height z. A draw of 0.25 gives z = 0.5 and r = sqrt(0.75), about
    // 0.866. As z stays within -1 and 1, the root's argument is not negative.
    const float r = std::sqrt(1.0f - z * z);
    return Vector3f(r * cosf(angle), r * sinf(angle), z);
}

void Random_INTERNAL_get_onUnitSphere(Vector3f* value)
{
    *value = OnUnitSphere();
}
void Random_INTERNAL_get_insideUnitSphere(Vector3f* value)
{
    // Direction first, then distance: three draws in all, in that order.
    const Vector3f point = OnUnitSphere();
    // Volume grows with the cube of the radius, so the cube root is needed for an even spread;
    // without it points would crowd at the centre. A draw of 0.125 gives a distance of 0.5.
    const float scale = powf(Draw(), 0.33333334f);
    *value = Vector3f(point.x * scale, point.y * scale, point.z * scale);
}
void Random_GetRandomUnitCircle(Vector2f* value)
{
    const float angle = (1.0f - Draw()) * kTwoPi;
    // Area grows with the square of the radius, hence the square root here where the ball needs
    // the cube root. A draw of 0.75 gives sqrt(0.25) = 0.5.
    const float scale = powf(1.0f - Draw(), 0.5f);
    *value = Vector2f(cosf(angle) * scale, sinf(angle) * scale);
}

// A quaternion and its negative describe the same rotation. Flipping all four signs when w is
// negative gives both the same form and leaves the length unchanged.
Quaternionf PositiveW(float x, float y, float z, float w)
{
    return w < 0.0f ? Quaternionf(-x, -y, -z, -w) : Quaternionf(x, y, z, w);
}

void Random_INTERNAL_get_rotation(Quaternionf* value)
{
    // Four draws, each moved to the range -1 to 1, give a point in a four-dimensional cube that is
    // then scaled to length 1. Starting from a cube favours its corners; rotationUniform is the
    // variant with an even spread.
    const float x = 1.0f - 2.0f * Draw();
    const float y = 1.0f - 2.0f * Draw();
    const float z = 1.0f - 2.0f * Draw();
    const float w = 1.0f - 2.0f * Draw();
    const float m = std::sqrt(x * x + y * y + z * z + w * w);
    // A point this close to the origin has no usable direction and dividing by its length could
    // blow up, so the identity rotation is returned.
    if (m < 0.00001f)
        *value = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    else
        *value = PositiveW(x / m, y / m, z / m, w / m);
}
// Builds a unit quaternion directly from three draws: one splits the length between two planes and
// the other two give an angle in each.
void Random_INTERNAL_get_rotationUniform(Quaternionf* value)
{
    const float u = Draw();
    const float a = Draw();
    const float b = Draw();
    const float angle1 = (1.0f - a) * kTwoPi;
    const float angle2 = (1.0f - b) * kTwoPi;
    const float s = 1.0f - u;
    // The squares of r1 and r2 add up to 1, so no normalization is needed. A draw u of 0.36 gives
    // s = 0.64, r1 = 0.6 and r2 = 0.8.
    const float r1 = std::sqrt(1.0f - s);
    const float r2 = std::sqrt(s);
    *value = PositiveW(r1 * sinf(angle1), r1 * cosf(angle1), r2 * sinf(angle2), r2 * cosf(angle2));
}

// Entries with INTERNAL_ in the name, and GetRandomUnitCircle, write their result through a
// pointer; the others return a plain number.
#define RANDOM_BINDINGS(X)                                                                                   \
    X("ZelvaEngine.Random::get_seed", Random_get_seed)                                                       \
    X("ZelvaEngine.Random::set_seed", Random_set_seed)                                                       \
    X("ZelvaEngine.Random::Range", Random_Range)                                                             \
    X("ZelvaEngine.Random::RandomRangeInt", Random_RandomRangeInt)                                           \
    X("ZelvaEngine.Random::get_value", Random_get_value)                                                     \
    X("ZelvaEngine.Random::INTERNAL_get_insideUnitSphere", Random_INTERNAL_get_insideUnitSphere)             \
    X("ZelvaEngine.Random::GetRandomUnitCircle", Random_GetRandomUnitCircle)                                 \
    X("ZelvaEngine.Random::INTERNAL_get_onUnitSphere", Random_INTERNAL_get_onUnitSphere)                     \
    X("ZelvaEngine.Random::INTERNAL_get_rotation", Random_INTERNAL_get_rotation)                             \
    X("ZelvaEngine.Random::INTERNAL_get_rotationUniform", Random_INTERNAL_get_rotationUniform)

// The macro lists above are expanded into tables here, after the functions they name have been
// defined.
ZELVA_DEFINE_BINDING_TABLE(kTimeBindings, TIME_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kRandomBindings, RANDOM_BINDINGS)
} // namespace

// Has to run before scripts can reach the Time and Random calls through the core tables. The
// tables are passed by address and live at namespace scope, so they outlast this call.
void AddTimeBindingTables()
{
    AddCoreBindingTable(kCoreTableTime, 0, &kTimeBindings);
    AddCoreBindingTable(kCoreTableRandom, 0, &kRandomBindings);
}
