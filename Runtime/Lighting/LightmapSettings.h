#pragma once
// LightmapSettings (class 157): the scene's lightmap manager in manager-context slot 23.
// This build bakes and streams no lightmaps: the manager holds no fields yet (its realtime-GI
// scene mapping and lightmap array are to come); it exists so that scenes naming it load and
// the slot accessor finds it.

#include "Runtime/Objects/GameManagers/GameManager.h"

class LightmapSettings : public LevelGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(LightmapSettings, "LightmapSettings", LevelGameManager, 157, false, true)
public:
    LightmapSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
};
