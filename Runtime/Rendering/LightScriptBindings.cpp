// Internal calls of ZelvaEngine.Light: type, colour, intensity and shadow settings with the
// light's own limits, cookie and flare, the light's command buffers at its four events, and
// the active lights of a type on a layer.

#include "Runtime/Rendering/RenderingScriptBindings.h"

#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Lighting/LightingScriptBindings.h"
#include "Runtime/Mono/ScriptApiCommon.h"

#include <cstdint>
#include <vector>

namespace
{
Light& SelfLight(MonoObject* self)
{
    return ScriptingSelf<Light>(self);
}

int32_t Light_get_type(MonoObject* self)
{
    return SelfLight(self).GetType();
}
void Light_set_type(MonoObject* self, int32_t type)
{
    SelfLight(self).SetType(static_cast<LightType>(type));
}
void Light_INTERNAL_get_color(MonoObject* self, ColorRGBAf* out)
{
    *out = SelfLight(self).GetColor();
}
void Light_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* color)
{
    SelfLight(self).SetColor(*color);
}
float Light_get_intensity(MonoObject* self)
{
    return SelfLight(self).GetIntensity();
}
void Light_set_intensity(MonoObject* self, float intensity)
{
    SelfLight(self).SetIntensity(intensity);
}
float Light_get_bounceIntensity(MonoObject* self)
{
    return SelfLight(self).GetBounceIntensity();
}
void Light_set_bounceIntensity(MonoObject* self, float value)
{
    SelfLight(self).SetBounceIntensity(value);
}
int32_t Light_get_shadows(MonoObject* self)
{
    return SelfLight(self).GetShadows();
}
void Light_set_shadows(MonoObject* self, int32_t type)
{
    SelfLight(self).SetShadows(type);
}
float Light_get_shadowStrength(MonoObject* self)
{
    return SelfLight(self).GetShadowSettings().m_Strength;
}
void Light_set_shadowStrength(MonoObject* self, float value)
{
    SelfLight(self).SetShadowStrength(value);
}
float Light_get_shadowBias(MonoObject* self)
{
    return SelfLight(self).GetShadowSettings().m_Bias;
}
void Light_set_shadowBias(MonoObject* self, float value)
{
    SelfLight(self).SetShadowBias(value);
}
float Light_get_shadowNormalBias(MonoObject* self)
{
    return SelfLight(self).GetShadowSettings().m_NormalBias;
}
void Light_set_shadowNormalBias(MonoObject* self, float value)
{
    SelfLight(self).SetShadowNormalBias(value);
}
// Soft-shadow settings the renderer does not have: constant answers, ignored stores.
float Light_get_shadowSoftness()
{
    return 4.0f;
}
float Light_get_shadowSoftnessFade()
{
    return 1.0f;
}
float Light_get_range(MonoObject* self)
{
    return SelfLight(self).GetRange();
}
void Light_set_range(MonoObject* self, float range)
{
    SelfLight(self).SetRange(range > 0.0f ? range : 0.0f);
}
float Light_get_spotAngle(MonoObject* self)
{
    return SelfLight(self).GetSpotAngle();
}
void Light_set_spotAngle(MonoObject* self, float angle)
{
    SelfLight(self).SetSpotAngle(angle);
}
float Light_get_cookieSize(MonoObject* self)
{
    return SelfLight(self).GetCookieSize();
}
void Light_set_cookieSize(MonoObject* self, float size)
{
    SelfLight(self).SetCookieSize(size);
}
MonoObject* Light_get_cookie(MonoObject* self)
{
    return ScriptWrapperOfInstanceID(SelfLight(self).GetCookie().GetInstanceID());
}
void Light_set_cookie(MonoObject* self, MonoObject* cookie)
{
    SelfLight(self).SetCookie(ScriptingObjectOf<Texture>(cookie));
}
MonoObject* Light_get_flare(MonoObject* self)
{
    return ScriptWrapperOfInstanceID(SelfLight(self).GetFlare().GetInstanceID());
}
void Light_set_flare(MonoObject* self, MonoObject* flare)
{
    SelfLight(self).SetFlare(ScriptingObjectOf<Object>(flare));
}
int32_t Light_get_renderMode(MonoObject* self)
{
    return SelfLight(self).GetRenderMode();
}
// The mode is checked before self.
void Light_set_renderMode(MonoObject* self, int32_t mode)
{
    if (static_cast<uint32_t>(mode) > 2)
        Scripting::RaiseArgumentException("Invalid value for renderMode");
    SelfLight(self).SetRenderMode(mode);
}
ManagedBool Light_get_alreadyLightmapped(MonoObject* self)
{
    return SelfLight(self).GetActuallyLightmapped() ? 1 : 0;
}
void Light_set_alreadyLightmapped(MonoObject* self, ManagedBool value)
{
    SelfLight(self).SetActuallyLightmapped(value != 0);
}
int32_t Light_get_cullingMask(MonoObject* self)
{
    return static_cast<int32_t>(SelfLight(self).GetCullingMask());
}
void Light_set_cullingMask(MonoObject* self, int32_t mask)
{
    SelfLight(self).SetCullingMask(static_cast<uint32_t>(mask));
}

void Light_AddCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    Light& light = SelfLight(self);
    RenderingCommandBuffer* native = GetScriptCommandBuffer(buffer);
    GetLightRenderEvents(light.GetInstanceID()).AddCommandBuffer(event, native);
}
void Light_RemoveCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    Light& light = SelfLight(self);
    if (RenderingCommandBuffer* native = GetScriptCommandBuffer(buffer))
        GetLightRenderEvents(light.GetInstanceID()).RemoveCommandBuffer(event, native);
}
void Light_RemoveCommandBuffers(MonoObject* self, int32_t event)
{
    GetLightRenderEvents(SelfLight(self).GetInstanceID()).RemoveCommandBuffers(event);
}
void Light_RemoveAllCommandBuffers(MonoObject* self)
{
    GetLightRenderEvents(SelfLight(self).GetInstanceID()).RemoveAllCommandBuffers();
}
// New managed buffers sharing the native ones; each holds its own reference.
MonoArray* Light_GetCommandBuffers(MonoObject* self, int32_t event)
{
    int count = 0;
    RenderingCommandBuffer* const* buffers =
        GetLightRenderEvents(SelfLight(self).GetInstanceID()).GetCommandBuffers(event, count);
    const CommonScriptingClasses* common = GetScriptApiCommonClasses();
    MonoClass* bufferClass = common != nullptr ? common->commandBuffer : nullptr;
    MonoArray* array = scripting_array_new(bufferClass, sizeof(MonoObject*), static_cast<uint32_t>(count));
    for (int i = 0; array != nullptr && bufferClass != nullptr && i < count; ++i)
    {
        MonoObject* wrapper = scripting_object_new(bufferClass);
        buffers[i]->AddRef();
        SetNativePointerOfManaged(wrapper, buffers[i]);
        scripting_array_set_object(array, static_cast<uint32_t>(i), wrapper);
    }
    return array;
}
int32_t Light_get_commandBufferCount(MonoObject* self)
{
    return GetLightRenderEvents(SelfLight(self).GetInstanceID()).GetCommandBufferCount();
}
MonoArray* Light_GetLights(int32_t type, int32_t layer)
{
    LightManager* manager = GetLightManager();
    const std::vector<Light*> lights =
        manager != nullptr ? manager->GetLights(type, layer & 31) : std::vector<Light*>();
    MonoArray* array = scripting_array_new(scripting_class_for_class_id(Light::GetClassIDStatic()),
                                           sizeof(MonoObject*), static_cast<uint32_t>(lights.size()));
    for (size_t i = 0; array != nullptr && i < lights.size(); ++i)
        scripting_array_set_object(array, static_cast<uint32_t>(i),
                                   Scripting::ScriptingWrapperFor(lights[i]));
    return array;
}

#define LIGHT(name) "ZelvaEngine.Light::" name
#define LIGHT_BINDINGS(X)                                                                                    \
    X(LIGHT("get_type"), Light_get_type)                                                                     \
    X(LIGHT("set_type"), Light_set_type)                                                                     \
    X(LIGHT("INTERNAL_get_color"), Light_INTERNAL_get_color)                                                 \
    X(LIGHT("INTERNAL_set_color"), Light_INTERNAL_set_color)                                                 \
    X(LIGHT("get_intensity"), Light_get_intensity)                                                           \
    X(LIGHT("set_intensity"), Light_set_intensity)                                                           \
    X(LIGHT("get_bounceIntensity"), Light_get_bounceIntensity)                                               \
    X(LIGHT("set_bounceIntensity"), Light_set_bounceIntensity)                                               \
    X(LIGHT("get_shadows"), Light_get_shadows)                                                               \
    X(LIGHT("set_shadows"), Light_set_shadows)                                                               \
    X(LIGHT("get_shadowStrength"), Light_get_shadowStrength)                                                 \
    X(LIGHT("set_shadowStrength"), Light_set_shadowStrength)                                                 \
    X(LIGHT("get_shadowBias"), Light_get_shadowBias)                                                         \
    X(LIGHT("set_shadowBias"), Light_set_shadowBias)                                                         \
    X(LIGHT("get_shadowNormalBias"), Light_get_shadowNormalBias)                                             \
    X(LIGHT("set_shadowNormalBias"), Light_set_shadowNormalBias)                                             \
    X(LIGHT("get_shadowSoftness"), Light_get_shadowSoftness)                                                 \
    X(LIGHT("set_shadowSoftness"), ScriptingConstant::Nothing)                                               \
    X(LIGHT("get_shadowSoftnessFade"), Light_get_shadowSoftnessFade)                                         \
    X(LIGHT("set_shadowSoftnessFade"), ScriptingConstant::Nothing)                                           \
    X(LIGHT("get_range"), Light_get_range)                                                                   \
    X(LIGHT("set_range"), Light_set_range)                                                                   \
    X(LIGHT("get_spotAngle"), Light_get_spotAngle)                                                           \
    X(LIGHT("set_spotAngle"), Light_set_spotAngle)                                                           \
    X(LIGHT("get_cookieSize"), Light_get_cookieSize)                                                         \
    X(LIGHT("set_cookieSize"), Light_set_cookieSize)                                                         \
    X(LIGHT("get_cookie"), Light_get_cookie)                                                                 \
    X(LIGHT("set_cookie"), Light_set_cookie)                                                                 \
    X(LIGHT("get_flare"), Light_get_flare)                                                                   \
    X(LIGHT("set_flare"), Light_set_flare)                                                                   \
    X(LIGHT("get_renderMode"), Light_get_renderMode)                                                         \
    X(LIGHT("set_renderMode"), Light_set_renderMode)                                                         \
    X(LIGHT("get_alreadyLightmapped"), Light_get_alreadyLightmapped)                                         \
    X(LIGHT("set_alreadyLightmapped"), Light_set_alreadyLightmapped)                                         \
    X(LIGHT("get_cullingMask"), Light_get_cullingMask)                                                       \
    X(LIGHT("set_cullingMask"), Light_set_cullingMask)                                                       \
    X(LIGHT("AddCommandBuffer"), Light_AddCommandBuffer)                                                     \
    X(LIGHT("RemoveCommandBuffer"), Light_RemoveCommandBuffer)                                               \
    X(LIGHT("RemoveCommandBuffers"), Light_RemoveCommandBuffers)                                             \
    X(LIGHT("RemoveAllCommandBuffers"), Light_RemoveAllCommandBuffers)                                       \
    X(LIGHT("GetCommandBuffers"), Light_GetCommandBuffers)                                                   \
    X(LIGHT("get_commandBufferCount"), Light_get_commandBufferCount)                                         \
    X(LIGHT("get_pixelLightCount"), QualitySettings_get_pixelLightCount)                                     \
    X(LIGHT("set_pixelLightCount"), QualitySettings_set_pixelLightCount)                                     \
    X(LIGHT("GetLights"), Light_GetLights)

ZELVA_DEFINE_BINDING_TABLE(kLightBindings, LIGHT_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetLightBindingTable, kLightBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddLightBindingTables, {kCoreTableLight, 0, &GetLightBindingTable})
