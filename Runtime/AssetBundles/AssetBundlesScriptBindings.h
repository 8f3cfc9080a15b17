#pragma once
// The asset bundles' script API binding tables: AssetBundleCreateRequest and AssetBundle (core
// table 5), AssetBundleManifest (core table 6), added through AddAssetBundleBindingTables; the
// player calls it before the runtime loads.

#include "Runtime/Mono/ScriptBindingTable.h"

const BindingTable& GetAssetBundleBindingTable();
const BindingTable& GetAssetBundleManifestBindingTable();
void AddAssetBundleBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
