#pragma once
// The legacy networking's script API binding table: NetworkPlayer, NetworkViewID, Ping,
// NetworkView, Network, BitStream, MasterServer and NetworkMessageInfo (core table 48), added
// through AddNetworkBindingTables; the player calls it before the runtime loads.

#include "Runtime/Mono/ScriptBindingTable.h"

const BindingTable& GetNetworkBindingTable();
void AddNetworkBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
