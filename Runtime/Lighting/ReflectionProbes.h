#pragma once
// The reflection-probe manager. This build has no reflection probes of its own: the manager
// keeps only the default reflection the render settings give it (a cube map by instance ID
// and its intensity), which the render loops bind for objects outside every probe.

#include <cstdint>

class ReflectionProbes
{
public:
    // Stores the scene's default reflection (0: none) and counts the change.
    void SetDefaultReflection(int32_t cubemapInstanceID, float intensity);
    int32_t GetDefaultReflectionID() const { return m_DefaultReflectionID; }
    float GetDefaultReflectionIntensity() const { return m_DefaultReflectionIntensity; }
    // How often the default reflection was set (each set rebuilds the default probe data).
    int GetDefaultReflectionUpdateCount() const { return m_UpdateCount; }

private:
    int32_t m_DefaultReflectionID = 0;
    float m_DefaultReflectionIntensity = 1.0f;
    int m_UpdateCount = 0;
};

// The single instance, or null while the render settings class is not initialised.
ReflectionProbes* GetReflectionProbes();
void CreateReflectionProbes();
void DestroyReflectionProbes();
