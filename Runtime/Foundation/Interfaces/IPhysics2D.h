#pragma once
// The 2D physics module's services to the scripting bridge and the cameras: the managed
// collision object a 2D collision message hands to scripts, and the first 2D collider under a
// ray. The 3D module's interface is IPhysics.h beside this one.
//
// The slot (GetIPhysics2D, SetIPhysics2D): null until the 2D physics module installs its
// implementation (as a rule from its setup callback) and null again after its clean-up. Callers
// check for null and fall back; no accessor logs. Setters run on the main thread; getters take
// no lock.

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

IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* value);
