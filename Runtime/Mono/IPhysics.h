#pragma once
// The 3D and 2D physics modules' services to the scripting bridge (GetIPhysics and
// GetIPhysics2D of the module interface slots, null while a module is absent): the managed
// collision object a collision message hands to scripts. The 3D interface is declared with
// its other services in the foundation's interfaces.

#include "Runtime/Foundation/Interfaces/IPhysics.h"

struct MessageData;
struct MonoObject;
struct RaycastHit2D;
class Vector3f;
namespace Zelva
{
class GameObject;
}

class IPhysics2D
{
public:
    virtual ~IPhysics2D() = default;
    // The managed "Collision2D" of a 2D collision message's data, or null.
    virtual MonoObject* ConvertContactToMono(const MessageData& data) = 0;
    // The first 2D collider a 3D ray meets (the camera's search for the object under the
    // mouse); false when none was stored. Nothing without a 2D module that answers.
    virtual bool GetRayIntersectionFirst(const Vector3f& /*origin*/, const Vector3f& /*direction*/,
                                         float /*distance*/, int /*layerMask*/, RaycastHit2D& /*hit*/) const
    {
        return false;
    }
    // The game object that receives a hit's messages, or null.
    virtual Zelva::GameObject* GetHitGameObject(const RaycastHit2D& /*hit*/) const { return nullptr; }
};
