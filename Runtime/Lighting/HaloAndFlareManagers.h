#pragma once
// The halo and lens-flare tables that lights and the halo and flare components keep their
// entries in. The drawing, the flares' visibility test and the halo manager's place among
// the render manager's render-queue callbacks belong to the lighting effects library
// (Runtime/LightingEffects), which sits above the cameras; the members it defines are marked.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>
#include <map>
#include <vector>

class Camera;
struct CullResults;
namespace ShaderLab
{
class ShaderPassContext;
}
namespace Zelva
{
class Material;
}

struct HaloEntry
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    ColorRGBA32 color = ColorRGBA32(0, 0, 0, 255);
    float size = 1.0f;
    int handle = 0;
    uint32_t layerMask = 1;
};

// The halos in insertion order. Handles rise with insertion (the last entry's + 1, 1 for an
// empty table) and are never 0.
class HaloManager
{
public:
    int AddHalo();
    // Overwrites the first entry holding the handle; an unknown handle changes nothing.
    void UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size, uint32_t layerMask);
    // Removes the first entry holding the handle, keeping the order of the others.
    void DeleteHalo(int handle);
    // The entry of a handle, or null.
    const HaloEntry* FindHalo(int handle) const;
    int GetHaloCount() const { return static_cast<int>(m_Halos.size()); }
    const std::vector<HaloEntry>& GetHalos() const { return m_Halos; }

    // Defined by the lighting effects library: draws the halos the render manager's current
    // camera sees, as its render-queue callback at queue 3000.
    void RenderHalos(const CullResults& cullResults, ShaderLab::ShaderPassContext& context);

private:
    std::vector<HaloEntry> m_Halos;
};

// The process-wide halo manager: null before CreateHaloManager and after DestroyHaloManager.
// The effects library's InitializeHaloManager / CleanupHaloManager create and destroy it
// together with its render-queue callback; lights and halos skip their entry while it is null.
HaloManager* GetHaloManager();
void CreateHaloManager();
void DestroyHaloManager();

struct FlareEntry
{
    ColorRGBAf color = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    // World position; for a directional flare the world direction of the source's forward axis.
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    int32_t flareInstanceID = 0;
    uint32_t ignoreLayers = 0xFFFFFFFFu;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    bool directional = false;
    bool used = true;
};

// The flare slots (never removed, only freed and reused, so the slot a component holds stays
// valid), one fade table per registered camera (a value in 0..1 per slot) and the flare
// material. Everything runs on the main thread.
class FlareManager
{
public:
    FlareManager();
    ~FlareManager();
    FlareManager(const FlareManager&) = delete;
    FlareManager& operator=(const FlareManager&) = delete;

    // The first free slot (its fade 0 in every camera), else a new one.
    int AddFlare();
    void UpdateFlare(int handle, int32_t flareInstanceID, const Vector3f& position, bool directional,
                     float brightness, const ColorRGBAf& color, float fadeSpeed, uint32_t ignoreLayers);
    // Frees the slot; its values stay until it is reused.
    void DeleteFlare(int handle);
    // The slot while it is in use, else null.
    const FlareEntry* FindFlare(int handle) const;
    // The number of slots in use.
    int GetFlareCount() const;
    int GetSlotCount() const { return static_cast<int>(m_Flares.size()); }

    // A fresh all-zero fade table for the camera.
    void AddCamera(const Camera& camera);
    void RemoveCamera(const Camera& camera);
    // The camera's fade table, or null.
    std::vector<float>* GetFadeTable(const Camera& camera);

    Zelva::Material* GetMaterial() const { return m_Material; }

    // Defined by the lighting effects library: the visibility and fade step and the drawing,
    // both for the render manager's current camera.
    void Update();
    void RenderFlares();

private:
    std::vector<FlareEntry> m_Flares;
    std::map<const Camera*, std::vector<float>> m_Cameras;
    Zelva::Material* m_Material = nullptr;
};

// Created on first call; freed by the start-up list's clean-up.
FlareManager& GetFlareManager();
// The manager when it exists (releasing a slot never creates it, so nothing is made again
// during shutdown), else null.
FlareManager* GetFlareManagerIfExists();
