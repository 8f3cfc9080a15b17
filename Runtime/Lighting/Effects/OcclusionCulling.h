#pragma once
// The occlusion-culling module: the occlusion module interface over the occlusion kit,
// installed at start-up, with the scene settings class and the renderer scene's source of
// occlusion data.

#include "Platform/OcclusionKit/OcclusionKit.h"

class IUmbra;

// The module's one interface object (also what tests drive directly).
IUmbra* CreateOcclusionCulling();
void DestroyOcclusionCulling(IUmbra* umbra);

// The module's initialise and clean-up steps: the interface object installed as the occlusion
// module interface, and the renderer scene's source of the current scene's occlusion data.
void InstallOcclusionCulling();
void RemoveOcclusionCulling();

// Bit `gate` of portal states (true: open).
bool IsPortalOpen(const struct UmbraSceneBuffer* portalStates, int gate);

// The kit's view of a handle the engine holds.
const OcclusionKit::Tome* ToKitTome(const struct UmbraOcclusionData* data);
const OcclusionKit::Visibility* ToKitVisibility(const struct UmbraQueryBuffer* buffer);

extern "C" void RegisterModule_Umbra();
