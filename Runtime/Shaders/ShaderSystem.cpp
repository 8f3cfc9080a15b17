#include "Runtime/Shaders/ShaderSystem.h"

#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabGrabPass.h"
#include "Runtime/Shaders/ShaderLabObjects.h"

#include <cmath>
#include <vector>

namespace
{
bool s_Initialized = false;
Object* s_ErrorShader = nullptr;
bool s_ErrorShaderLooked = false;
GlobalShaderTimeValues s_Time = {};
std::vector<Object*> s_GrabPassTextures;

const ClassIDType kShaderClassID = 48;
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
    s_ErrorShader = nullptr;
    s_ErrorShaderLooked = false;
    if (s_Initialized)
    {
        CleanupBuiltinParamNames();
        CleanupShaderKeywords();
        CleanupShaderTags();
    }
    s_Initialized = false;
}

Object* LoadErrorShader()
{
    if (s_ErrorShaderLooked)
        return s_ErrorShader;
    s_ErrorShaderLooked = true;
    // Without a shader class nothing of class 48 can exist, in the built-in file or elsewhere.
    if (Object::ClassIDToRTTI(kShaderClassID) == nullptr)
        return nullptr;
    s_ErrorShader = GetBuiltinResourceManager().GetResource(kShaderClassID, "Internal-ErrorShader.shader");
    return s_ErrorShader;
}

void SetGlobalShaderTime(float timeSeconds)
{
    float time = timeSeconds;
    float delta = 0.0f;
    float smoothDelta = 0.0f;
    if (timeSeconds == -1.0f)
    {
        TimeManager* manager = GetTimeManager();
        time = manager != nullptr ? static_cast<float>(manager->GetCurTime()) : 0.0f;
        delta = manager != nullptr ? manager->GetDeltaTime() : 0.0f;
        smoothDelta = manager != nullptr ? manager->GetSmoothDeltaTime() : 0.0f;
    }
    s_Time.time[0] = time / 20.0f;
    s_Time.time[1] = time;
    s_Time.time[2] = time * 2.0f;
    s_Time.time[3] = time * 3.0f;
    const float scales[4] = {8.0f, 4.0f, 2.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        s_Time.sinTime[i] = std::sin(time / scales[i]);
        s_Time.cosTime[i] = std::cos(time / scales[i]);
    }
    s_Time.deltaTime[0] = delta;
    s_Time.deltaTime[1] = delta > 0.0f ? 1.0f / delta : 0.0f;
    s_Time.deltaTime[2] = smoothDelta;
    s_Time.deltaTime[3] = smoothDelta > 0.0f ? 1.0f / smoothDelta : 0.0f;
}

const GlobalShaderTimeValues& GetGlobalShaderTimeValues()
{
    return s_Time;
}

void ClearGrabPassTextures()
{
    s_GrabPassTextures.clear();
}

void AddGrabPassTexture(Object* texture)
{
    if (texture != nullptr)
        s_GrabPassTextures.push_back(texture);
}

int GetGrabPassTextureCount()
{
    return static_cast<int>(s_GrabPassTextures.size());
}

namespace Shader
{
// No shader pass is ever queued for removal without shader objects in this build.
void ProcessPendingShaderPassRemovals() {}
} // namespace Shader
