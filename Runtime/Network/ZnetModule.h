#pragma once
// The transport module's registration: RegisterModule_ZNET adds the script bindings of
// "ZelvaEngine.Networking" to the module manager (and empty set-up, class and clean-up
// callbacks); the module clean-up shuts a transport down that a script left running.
// Main thread only.

struct BindingTable;

extern "C" void RegisterModule_ZNET();
// The 82 internal calls, by full managed name.
const BindingTable& GetZnetBindingTable();
void RegisterZnetBindings();
