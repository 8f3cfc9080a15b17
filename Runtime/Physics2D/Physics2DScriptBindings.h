#pragma once
// The 2D physics module's internal calls: 282 names of the managed classes Physics2D,
// Rigidbody2D, the colliders, joints, material, constant force and effectors, in the order
// the module registers them (RegisterModule_Physics2D's binding callback, Physics2DModule.h).
// Main thread only.

#include "Runtime/Mono/ScriptBindingTable.h"

const BindingTable& GetPhysics2DBindingTable();
