#pragma once
// The occlusion-culling module: the occlusion module interface over the occlusion kit,
// installed at start-up, with the scene settings class and the renderer scene's source of
// occlusion data. The module's registration, start and clean-up: OcclusionCullingModule.h.

#include "Platform/OcclusionKit/OcclusionKit.h"

class IUmbra;

// The module's one interface object (also what tests drive directly).
IUmbra* CreateOcclusionCulling();
void DestroyOcclusionCulling(IUmbra* umbra);

// Bit `gate` of portal states (true: open).
bool IsPortalOpen(const struct UmbraSceneBuffer* portalStates, int gate);

// The kit's view of a handle the engine holds.
const OcclusionKit::Tome* ToKitTome(const struct UmbraOcclusionData* data);
const OcclusionKit::Visibility* ToKitVisibility(const struct UmbraQueryBuffer* buffer);
