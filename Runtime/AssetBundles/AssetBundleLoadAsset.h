#pragma once
// Taking assets out of a loaded bundle (main thread): an asset is usable once the objects it
// references are in memory, so every load gathers the asset's preload run from the bundle,
// widens it through the bundle's dependencies with the registry (script objects first, then
// file by file) and reads those objects before the asset. The background form hands the list
// to an AssetLoadOperation run by the preload manager. The type tests of the script API,
// which need the managed wrappers, live with its bindings and call these steps.

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>
#include <string>

class AssetBundle;
class AssetLoadOperation;
class Object;
struct AssetInfo;

// Fills `list` with what a load must read. Empty path and not `all`: the main asset's run
// (nothing when the main asset has no run; only its ID when it is in memory), returning the
// main asset's instance ID. Otherwise the runs of the path's entries (every entry for an empty
// path with `all`) whose assets are not in memory, only the first entry unless `all`; returns 0.
int32_t CollectPreloadInstanceIDs(const std::string& path, AssetBundle& bundle, bool all,
                                  dynamic_array<int32_t>& list);
// Reads the info's preload run (widened through the bundle's dependencies; only the scripts
// with scriptsOnly) into memory, in the registry's order.
void PreloadAssetInfo(const AssetInfo& info, AssetBundle& bundle, bool scriptsOnly);
// The entry's asset, read when it is not in memory; null for none.
Object* ResolveAssetInfo(const AssetInfo& info);
// Reads the main asset's set; its instance ID, or 0 when it has no run.
int32_t LoadMainAssetObjects(AssetBundle& bundle);
// Scripts of the main asset first, then its set; null when the main asset has no run.
Object* GetMainAsset(AssetBundle& bundle);
// The background load of a path's asset (with its sub-assets: every entry of the path, or of
// the bundle for an empty path): queued on the preload manager, or done at once when nothing
// needs reading. One reference, the caller's.
AssetLoadOperation* LoadAssetAsync(AssetBundle& bundle, const std::string& path, bool withSubAssets);
