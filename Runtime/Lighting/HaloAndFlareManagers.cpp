#include "Runtime/Lighting/HaloAndFlareManagers.h"

int HaloManager::AddHalo()
{
    const int handle = m_NextHandle++;
    m_Halos[handle] = HaloEntry();
    return handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size,
                             uint32_t layerMask)
{
    auto found = m_Halos.find(handle);
    if (found == m_Halos.end())
        return;
    found->second.position = position;
    found->second.color = color;
    found->second.size = size;
    found->second.layerMask = layerMask;
}

void HaloManager::DeleteHalo(int handle)
{
    m_Halos.erase(handle);
}

const HaloEntry* HaloManager::FindHalo(int handle) const
{
    auto found = m_Halos.find(handle);
    return found != m_Halos.end() ? &found->second : nullptr;
}

int FlareManager::AddFlare()
{
    const int handle = m_NextHandle++;
    m_Flares[handle] = FlareEntry();
    return handle;
}

void FlareManager::UpdateFlare(int handle, int32_t flareInstanceID, const Vector3f& position,
                               bool directional, float brightness, const ColorRGBAf& color, float fadeSpeed,
                               uint32_t ignoreLayers)
{
    auto found = m_Flares.find(handle);
    if (found == m_Flares.end())
        return;
    FlareEntry& entry = found->second;
    entry.flareInstanceID = flareInstanceID;
    entry.position = position;
    entry.directional = directional;
    entry.brightness = brightness;
    entry.color = color;
    entry.fadeSpeed = fadeSpeed;
    entry.ignoreLayers = ignoreLayers;
}

void FlareManager::DeleteFlare(int handle)
{
    m_Flares.erase(handle);
}

const FlareEntry* FlareManager::FindFlare(int handle) const
{
    auto found = m_Flares.find(handle);
    return found != m_Flares.end() ? &found->second : nullptr;
}

HaloManager& GetHaloManager()
{
    static HaloManager* s_Halos = new HaloManager();
    return *s_Halos;
}

FlareManager& GetFlareManager()
{
    static FlareManager* s_Flares = new FlareManager();
    return *s_Flares;
}
