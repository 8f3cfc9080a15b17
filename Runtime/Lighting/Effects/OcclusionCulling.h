#pragma once
// The occlusion-culling module: the occlusion module interface over the occlusion kit,
// installed at start-up, with the scene settings class and the renderer scene's source of
// occlusion data.

#include "Platform/OcclusionKit/OcclusionKit.h"

class IUmbra;

// The module's one interface object (also what tests drive directly).
IUmbra* CreateOcclusionCulling();
void DestroyOcclusionCulling(IUmbra* umbra);

// The kit's view of a handle the engine holds.
const OcclusionKit::Tome* ToKitTome(const struct UmbraOcclusionData* data);
const OcclusionKit::Visibility* ToKitVisibility(const struct UmbraQueryBuffer* buffer);

extern "C" void RegisterModule_Umbra();
