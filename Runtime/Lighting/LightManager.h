#pragma once
// The process-wide list of lights: every Light that is enabled on an active game object is
// linked into it, at the tail, in the order the lights were enabled. The list is intrusive
// (each light embeds one node) and circular around the manager's head node. It is created
// when the render settings class is initialised and destroyed at its clean-up; while it is
// absent, lights register nowhere. A render reads the lights through GetRenderRecords, never
// the components.

#include "Runtime/Lighting/LightRenderData.h"

#include <cstdint>
#include <vector>

class Light;

// The link a light embeds; a null previous pointer means "not in a list".
struct LightListNode
{
    LightListNode* previous = nullptr;
    LightListNode* next = nullptr;
    Light* light = nullptr;

    bool IsLinked() const { return previous != nullptr; }
};

class LightManager
{
public:
    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Appends the light at the tail, unlinking it first when it is linked (here or anywhere).
    void AddLight(Light& light);
    // Unlinks the light when it is linked; nothing otherwise.
    void RemoveLight(Light& light);

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    int GetLightCount() const;
    // Every listed light, in list order.
    std::vector<Light*> GetAllLights() const;
    // The lights of that type whose culling mask has bit `layer` set, in list order.
    std::vector<Light*> GetLights(int type, int layer) const;

    // Every listed light's record, in list order. The same list is answered again while no
    // light was added, removed or changed; a list handed out before stays as it was.
    LightRenderRecords GetRenderRecords();

private:
    LightListNode m_Head;
    LightRenderRecords m_Records;
    // Raised by every add and removal: the kept records are made anew at the next call.
    bool m_RecordsStale = true;
    // The change count of the lights' records the kept list was made at.
    uint64_t m_RecordsGeneration = 0;
};

// Counts a change of a light's record (its description, derived state or transform), so
// that the next GetRenderRecords makes its list anew. Called by the light.
void NoteLightRenderDataChanged();

// The single instance, or null while the render settings class is not initialised.
LightManager* GetLightManager();
// Creates the instance with an empty list (nothing when it exists) / destroys it, unlinking
// every light still listed.
void CreateLightManager();
void DestroyLightManager();
