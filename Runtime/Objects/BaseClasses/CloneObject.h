#pragma once
// Deep copies of engine objects for instantiation. A game object or a component is cloned
// with its whole game object, all components and the whole transform subtree; any other
// object alone. Each copy's data travels through the streamed binary back ends (so every
// class that can be saved can be cloned), and every reference inside the copies that names
// one of the copied sources is redirected to its copy; references to anything else stay.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"

#include <cstdint>
#include <utility>
#include <vector>

class Transform;
namespace Zelva
{
class GameObject;
}

// (source instance ID, clone instance ID) pairs; sorted by source ID once production ends.
typedef std::pair<int32_t, int32_t> CloneRemapPair;
typedef std::vector<CloneRemapPair> CloneRemapTable;

enum
{
    kCloneRemapTableReserve = 64
};

// Maps an ID through a sorted table: a source ID becomes its clone's ID, any other ID
// (objects outside the cloned set, and 0) is returned unchanged.
class CloneRemapFunctor : public GenerateIDFunctor
{
public:
    explicit CloneRemapFunctor(const CloneRemapTable& table) : m_Table(table) {}
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags metaFlags) override;

private:
    const CloneRemapTable& m_Table;
};

// The clone's ID of a source ID in a sorted table; 0 when absent.
int32_t FindCloneInstanceID(const CloneRemapTable& table, int32_t sourceInstanceID);

// The clone, named after the source with "(Clone)" appended, awakened; null for a null
// source.
Object* CloneObjectWithSuffix(Object* source);
// The clone with its root placed at the world position and rotation, then awakened.
Object* InstantiateObject(Object* source, const Vector3f& position, const Quaternionf& rotation);
// The clone, named and placed but not awakened: the caller awakes the table's clones later
// (AwakeAndActivateClonedObjects).
Object* CloneObjectPositioned(Object* source, const Vector3f& position, const Quaternionf& rotation,
                              CloneRemapTable& table);
// Produces the clones, copies every source's data into its clone and remaps the references;
// answers the clone of the source. Nothing is named or awakened.
Object* CloneObjectImpl(Object* source, CloneRemapTable& table);

// Production under the object-creation lock; the table lists, depth first, each game object
// followed by its components, before the subtrees of its children.
void CollectAndProduceClones(Object& source, CloneRemapTable& table);
// The clone of the game object with its components and, when transform is given, its
// subtree; answers the clone's transform (null without one).
Transform* ProduceGameObjectHierarchyClone(Zelva::GameObject& gameObject, Transform* transform,
                                           CloneRemapTable& table);
// A new object of the source's class (the caller holds the creation lock); null when the
// class has no factory.
Object* ProduceClone(Object& source);
// Clears every clone's hide flags and awakes all of them as created from code.
void AwakeAndActivateClonedObjects(const CloneRemapTable& table);

// The object itself for a game object, a component's game object, else null.
Zelva::GameObject* GetGameObjectOfObject(Object* object);
