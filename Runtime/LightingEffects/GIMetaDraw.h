#pragma once
// Drawing of a GI system's renderers with their materials' "META" passes, and the instance-ID
// look-ups the GI code uses to turn stored IDs back into loaded objects.

class MeshRenderer;
class Light;
class Object;

// The loaded object with that instance ID when its class is exactly the one asked for; null
// otherwise (nothing is loaded from files). This build has no terrain module, so the
// terrain look-up always gives null.
MeshRenderer* FindMeshRendererByInstanceID(int instanceID);
Object* FindTerrainByInstanceID(int instanceID);
Light* FindLightByInstanceID(int instanceID);

// Installs the meta-pass draw list for the GI meta pass (called at the player's start-up).
void InstallGIMetaDraw();
