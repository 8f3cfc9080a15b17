#pragma once
// The real-time global illumination module's interface (GetIEnlighten of the module
// interface slots, null while the module is absent), in its slot order.

#include "Runtime/Foundation/Math/Color.h"

#include <cstdint>
#include <string>

class IEnlighten
{
public:
    virtual ~IEnlighten() = default;
    // Writes the colour into the renderer's (by instance ID) part of its system's emission and
    // queues the system's input upload; false when the renderer is in no system or the write
    // fails.
    virtual bool SetEmissive(int32_t rendererInstanceID, const ColorRGBAf& colour) = 0;
    // Queues the renderer's system for a material update; false when it is in no system.
    virtual bool UpdateMaterialsForRenderer(int32_t rendererInstanceID) = 0;
    // Loads the GI data of a folder (empty: unloads what is loaded).
    virtual void LoadGIData(const std::string& folder) = 0;
    // Loads the GI data beside the scene ("<scene folder>/GI/<scene name>").
    virtual void LoadGIDataForScene(int sceneHandle) = 0;
    // Queues every registered system for a material update.
    virtual void UpdateAllMaterials() = 0;
};
