#pragma once
// The halo and lens-flare entry tables the lights keep their entries in. This build draws
// neither halos nor flares: the managers only hand out handles and keep the last values each
// entry was given, so that lights can create, move and release their entries and the
// drawing code can be added behind the same calls.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>
#include <map>

struct HaloEntry
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    ColorRGBA32 color = ColorRGBA32(0, 0, 0, 0);
    float size = 0.0f;
    uint32_t layerMask = 0;
};

class HaloManager
{
public:
    // A new entry; handles start at 1 and are never 0.
    int AddHalo();
    // Stores the values of a live entry; an unknown handle is ignored.
    void UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size, uint32_t layerMask);
    void DeleteHalo(int handle);
    // The entry of a handle, or null.
    const HaloEntry* FindHalo(int handle) const;
    int GetHaloCount() const { return static_cast<int>(m_Halos.size()); }

private:
    std::map<int, HaloEntry> m_Halos;
    int m_NextHandle = 1;
};

struct FlareEntry
{
    int32_t flareInstanceID = 0;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    bool directional = false;
    float brightness = 0.0f;
    ColorRGBAf color = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    float fadeSpeed = 0.0f;
    uint32_t ignoreLayers = 0;
};

class FlareManager
{
public:
    // A new entry; handles start at 0 (-1 means "none" to the callers).
    int AddFlare();
    void UpdateFlare(int handle, int32_t flareInstanceID, const Vector3f& position, bool directional,
                     float brightness, const ColorRGBAf& color, float fadeSpeed, uint32_t ignoreLayers);
    void DeleteFlare(int handle);
    const FlareEntry* FindFlare(int handle) const;
    int GetFlareCount() const { return static_cast<int>(m_Flares.size()); }

private:
    std::map<int, FlareEntry> m_Flares;
    int m_NextHandle = 0;
};

// The process-wide managers (created on first use).
HaloManager& GetHaloManager();
FlareManager& GetFlareManager();
