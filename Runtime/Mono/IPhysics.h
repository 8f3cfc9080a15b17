#pragma once
// The 3D and 2D physics modules' services to the scripting bridge (GetIPhysics and
// GetIPhysics2D of the module interface slots, null while a module is absent): the managed
// collision object a collision message hands to scripts. The 3D interface is declared with
// its other services in the foundation's interfaces.

#include "Runtime/Foundation/Interfaces/IPhysics.h"

struct MessageData;
struct MonoObject;

class IPhysics2D
{
public:
    virtual ~IPhysics2D() = default;
    // The managed "Collision2D" of a 2D collision message's data, or null.
    virtual MonoObject* ConvertContactToMono(const MessageData& data) = 0;
};
