#pragma once
// The 3D physics module's record of one collision between two bodies, as it hands it to
// scripts with a collision message (parameter type 100004). The physics module queues one
// per contact pair and delivers it to each side in turn, setting `flipped` to the side
// being told (0 for side 0, 1 for side 1).

#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>
#include <vector>

class Object;

struct ContactPoint
{
    Object* thisCollider = nullptr;
    Object* otherCollider = nullptr;
    Vector3f point;
    Vector3f normal;
};

struct Collision
{
    enum
    {
        kMaxContacts = 16
    };
    // Pair events: 0x4 touch found, 0x8 touch persists, 0x10 touch lost.
    uint32_t events = 0;
    uint8_t flipped = 0;
    // Side 0 and side 1: the rigid body owning the actor (or null) and the collider.
    Object* rigidbody[2] = {nullptr, nullptr};
    Object* collider[2] = {nullptr, nullptr};
    Vector3f impulse;
    // Velocity of side 0's actor minus that of side 1's.
    Vector3f relativeVelocity;
    std::vector<ContactPoint> contacts;
};
