#pragma once
// The 3D physics module's internal calls: the names of the managed classes Physics,
// RaycastHit, ContactPoint, PhysicMaterial, Rigidbody, the colliders, CharacterController,
// WheelCollider, the joints and ConstantForce, in the order the module registers them
// (RegisterModule_Physics's binding callback, PhysicsModule.h). Main thread only.

#include "Runtime/Mono/ScriptBindingTable.h"

const BindingTable& GetPhysicsBindingTable();
