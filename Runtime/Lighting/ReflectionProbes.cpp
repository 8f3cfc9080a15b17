#include "Runtime/Lighting/ReflectionProbes.h"

namespace
{
ReflectionProbes* s_ReflectionProbes = nullptr;
}

void ReflectionProbes::SetDefaultReflection(int32_t cubemapInstanceID, float intensity)
{
    m_DefaultReflectionID = cubemapInstanceID;
    m_DefaultReflectionIntensity = intensity;
    ++m_UpdateCount;
}

ReflectionProbes* GetReflectionProbes()
{
    return s_ReflectionProbes;
}

void CreateReflectionProbes()
{
    if (s_ReflectionProbes == nullptr)
        s_ReflectionProbes = new ReflectionProbes();
}

void DestroyReflectionProbes()
{
    delete s_ReflectionProbes;
    s_ReflectionProbes = nullptr;
}
