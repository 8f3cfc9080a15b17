#pragma once
// The unused-asset collection: a mark-and-sweep over every engine object. Roots are the
// scene's components, the game managers, objects with hide flag 32 and, with the managed heap
// included, every engine object the script heap still reaches; what no root reaches is
// destroyed. Main thread only, while the loading thread waits (the unload operation of the
// preload manager runs it).

#include <cstdint>

class Object;

// The scripting runtime's part of the collection. Unset hooks: the managed heap adds no
// roots and script components get only the generic reference visit.
struct UnusedAssetsScriptingHooks
{
    typedef void (*RegisterFunction)(const int32_t* instanceIDs, int count, void* userData);
    // Starts a managed liveness calculation that reports the engine objects it finds (by
    // instance ID, at most maxCount) to the register function; null when there is none.
    void* (*beginLiveness)(int maxCount, RegisterFunction registerObjects, void* userData) = nullptr;
    // Reports what the managed static fields reach.
    void (*markFromStatics)(void* liveness) = nullptr;
    // Reports what a script component's managed object reaches (its serialized references
    // are visited by the collection).
    void (*markBehaviour)(Object& behaviour, void* liveness) = nullptr;
    void (*endLiveness)(void* liveness) = nullptr;
    // Tells a script component's managed object that it is about to be unloaded.
    void (*willUnloadBehaviour)(Object& behaviour) = nullptr;
};
void SetUnusedAssetsScriptingHooks(const UnusedAssetsScriptingHooks& hooks);
const UnusedAssetsScriptingHooks& GetUnusedAssetsScriptingHooks();

// What the last collection did (the figures it printed).
struct UnusedAssetsReport
{
    int objectsAtStart = 0;
    int objectsNow = 0;
    int unloaded = 0;
    bool objectsLoadedDuringMarking = false;
    double totalMs = 0.0;
    double findLiveObjectsMs = 0.0;
    double createObjectMappingMs = 0.0;
    double markObjectsMs = 0.0;
    double deleteObjectsMs = 0.0;
};

// The whole collection; prints its two console lines.
UnusedAssetsReport UnloadUnusedAssetsImmediate(bool includeManagedHeap);
