/*
 * Starts and stops the shader runtime's registries, and computes the time and colour-space vectors
 * that shaders read from the graphics device's built-in table. One flag guards the registries, so
 * start-up runs once until a clean-up resets it. A time update fills a static block first and
 * copies it to the device only if there is one. The grab-pass list holds plain pointers that are
 * counted and forgotten, not released here.
 */
#include "Runtime/Shaders/ShaderSystem.h"

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabGrabPass.h"
#include "Runtime/Shaders/ShaderLabObjects.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
bool s_Initialized = false;
GlobalShaderTimeValues s_Time = {};
std::vector<Object*> s_GrabPassTextures;

// Slots of the built-in vector table the time and colour-space constants go to.
const int kShaderTimeSlot = 70;
const int kShaderSinTimeSlot = 71;
const int kShaderCosTimeSlot = 72;
const int kShaderPiTimeSlot = 73;
const int kShaderDeltaTimeSlot = 74;
const int kShaderColorSpaceGreySlot = 84;
const int kShaderColorSpaceDoubleSlot = 85;
const int kShaderColorSpaceLuminanceSlot = 86;
const int kShaderLightGammaConstsSlot = 87;
const int kShaderDielectricSpecSlot = 98;
const float kShaderTimePi = 3.1415927f;

// The lower bound keeps the reciprocals taken later finite: a delta of 0 becomes 0.005, whose
// inverse is 200. A stall of 1 second becomes 0.2, whose inverse is 5.
float ClampShaderDeltaTime(float delta)
{
    return std::min(std::max(delta, 0.005f), 0.2f);
}
} // namespace

void InitializeShaderSystem()
{
    if (s_Initialized)
        return;
    InitializeBuiltinParamNames();
    // The keyword and tag registries: indices stay stable from here to the clean-up.
    InitializeShaderKeywords();
    InitializeShaderTags();
    s_Initialized = true;
}

bool IsShaderSystemInitialized()
{
    return s_Initialized;
}

void CleanupShaderSystemGraphics()
{
    s_GrabPassTextures.clear();
    ShaderLab::ForgetGrabPassTextures();
    Shader::UnloadErrorShaderLab();
    // The registries are torn down only if they were built, while the steps above run on every
    // call.
    if (s_Initialized)
    {
        CleanupBuiltinParamNames();
        CleanupShaderKeywords();
        CleanupShaderTags();
    }
    // With the flag down, a later InitializeShaderSystem builds the registries again.
    s_Initialized = false;
}

Object* LoadErrorShader()
{
    return Shader::LoadErrorShader();
}

void SetBuiltinShaderTimeAndColorParams(float timeOverride)
{
    TimeManager* manager = GetTimeManager();
    float time = manager != nullptr ? static_cast<float>(manager->GetTimeSinceLevelLoad()) : 0.0f;
    // Zero counts as an override and pins the time to 0; a negative value keeps the level time.
    if (timeOverride >= 0.0f)
        time = timeOverride;
    SetBuiltinShaderTimeAndColorParams(time, manager != nullptr ? manager->GetDeltaTime() : 0.0f,
                                       manager != nullptr ? manager->GetSmoothDeltaTime() : 0.0f);
}

void SetBuiltinShaderTimeAndColorParams(float time, float deltaTime, float smoothDeltaTime)
{
    const float delta = ClampShaderDeltaTime(deltaTime);
    const float smoothDelta = ClampShaderDeltaTime(smoothDeltaTime);

    s_Time.time[0] = time * 0.05f;
    s_Time.time[1] = time;
    s_Time.time[2] = time * 2.0f;
    s_Time.time[3] = time * 3.0f;
    // Divisors for the sine and cosine arguments: at time 4 they are 0.5, 1, 2 and 4.
    const float scales[4] = {8.0f, 4.0f, 2.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        s_Time.sinTime[i] = std::sin(time / scales[i]);
        s_Time.cosTime[i] = std::cos(time / scales[i]);
        // Wraps one to four times the time into a period of pi: time 2 gives 2, 0.858, 2.858 and
        // 1.717. fmod keeps the sign, so a negative time gives results that are not positive.
        s_Time.piTime[i] = std::fmod(time * float(i + 1), kShaderTimePi);
    }
    s_Time.deltaTime[0] = delta;
    s_Time.deltaTime[1] = 1.0f / delta;
    s_Time.deltaTime[2] = smoothDelta;
    s_Time.deltaTime[3] = 1.0f / smoothDelta;

    // s_Time is complete here, so GetGlobalShaderTimeValues is up to date even without a device.
    if (!IsGfxDevice())
        return;
    BuiltinShaderParamValues& table = GetGfxDevice().GetBuiltinParamValues();
    auto store = [&table](int slot, const float* v)
    { table.SetVectorParam(slot, Vector4f(v[0], v[1], v[2], v[3])); };
    store(kShaderTimeSlot, s_Time.time);
    store(kShaderSinTimeSlot, s_Time.sinTime);
    store(kShaderCosTimeSlot, s_Time.cosTime);
    store(kShaderPiTimeSlot, s_Time.piTime);
    store(kShaderDeltaTimeSlot, s_Time.deltaTime);

    // Two separate tests: a colour space that is neither 0 nor 1 takes the non-linear values
    // below, but its light constants stay unconverted.
    const bool linear = GetActiveColorSpace() == 1;
    const bool gamma = GetActiveColorSpace() == 0;
    const float grey = linear ? GammaToLinearSpace(0.5f) : 0.5f;
    table.SetVectorParam(kShaderColorSpaceGreySlot, Vector4f(grey, grey, grey, 0.5f));
    const float twice = linear ? GammaToLinearSpace(2.0f) : 2.0f;
    table.SetVectorParam(kShaderColorSpaceDoubleSlot, Vector4f(twice, twice, twice, 2.0f));
    // Starts from a linear 0.04, about 0.22 on the usual sRGB curve. In linear space the second
    // conversion brings it back to about 0.04, so the fourth component is about 0.96 there and
    // 0.78 otherwise.
    float dielectric = LinearToGammaSpace(0.04f);
    if (linear)
        dielectric = GammaToLinearSpace(dielectric);
    table.SetVectorParam(kShaderDielectricSpecSlot,
                         Vector4f(dielectric, dielectric, dielectric, 1.0f - dielectric));
    if (linear)
    {
        // The fourth component differs as well: 1 in linear space, 0 otherwise.
        const ColorRGBAf luminance = GammaToLinearSpace(ColorRGBAf(0.22f, 0.707f, 0.071f, 1.0f));
        table.SetVectorParam(kShaderColorSpaceLuminanceSlot,
                             Vector4f(luminance.r, luminance.g, luminance.b, 1.0f));
    }
    else
        table.SetVectorParam(kShaderColorSpaceLuminanceSlot, Vector4f(0.22f, 0.707f, 0.071f, 0.0f));
    float lightConsts[4] = {0.7853982f, 0.15915494f, 8.0f, 0.7978845f};
    if (gamma)
        for (float& value : lightConsts)
            value = GammaToLinearSpace(value);
    store(kShaderLightGammaConstsSlot, lightConsts);
}

void SetGlobalShaderTime(float timeSeconds)
{
    SetBuiltinShaderTimeAndColorParams(timeSeconds == -1.0f ? -1.0f : timeSeconds);
}

// The reference is to the live block, which the next update overwrites, so copy it to keep a
// frame's values. Before the first update it is all zeros.
const GlobalShaderTimeValues& GetGlobalShaderTimeValues()
{
    return s_Time;
}

void ClearGrabPassTextures()
{
    s_GrabPassTextures.clear();
    // The grab passes' own records name textures the pool has destroyed by now.
    ShaderLab::ForgetGrabPassTextures();
}

// Null is ignored and leaves the count alone; a texture added twice counts twice.
void AddGrabPassTexture(Object* texture)
{
    if (texture != nullptr)
        s_GrabPassTextures.push_back(texture);
}

int GetGrabPassTextureCount()
{
    return static_cast<int>(s_GrabPassTextures.size());
}
