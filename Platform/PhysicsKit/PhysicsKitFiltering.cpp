/*
 * Decides which pairs of shapes may touch and what friction and bounce their contacts get. Filter
 * runs the scene's shader once per pair and caches the answer; ShapePairAllowed turns that answer
 * into yes or no, and NearCallback applies it to pairs of single shapes before Bullet tests them.
 * A cached answer holds while both shapes keep their filterGeneration, which resetFiltering
 * raises. ContactAdded then combines the two materials into each contact point. A material lives
 * until it is both released and no longer referenced by a shape.
 */
#include "Platform/PhysicsKit/PhysicsKitInternal.h"

// Materials and filtering: materials and how a pair combines theirs, and which pairs of
// shapes meet, are reported or are kept apart.

namespace physx
{
namespace
{
// Builds the word the filter shader sees for a shape: the low bit is 1 for a dynamic actor and 0
// otherwise, with the trigger and kinematic flags added on top. The shape must be attached, as its
// actor is read unchecked.
PxU32 Attributes(const PxShapeImpl& shape)
{
    PxU32 attributes = shape.actor->isRigidDynamic() ? 1u : 0u;
    if (shape.IsTrigger())
        attributes |= PxFilterObjectFlag::eTRIGGER;
    if (shape.actor->isRigidDynamic() && shape.actor->impl()->Kinematic())
        attributes |= PxFilterObjectFlag::eKINEMATIC;
    return attributes;
}

} // namespace

// Answers true whenever the filter has no say: a shape without a PxShapeImpl, a shape outside a
// scene, or shapes of two different scenes. Shapes of one actor never meet, and that is settled
// before the shader is asked.
bool ShapePairAllowed(const btCollisionShape* s0, const btCollisionShape* s1)
{
    auto* a = static_cast<PxShapeImpl*>(s0->getUserPointer());
    auto* b = static_cast<PxShapeImpl*>(s1->getUserPointer());
    if (a == nullptr || b == nullptr)
        return true;
    PxSceneImpl* scene = SceneOf(a);
    if (scene == nullptr || scene != SceneOf(b))
        return true;
    // Two triggers meet like any other pair: the filter shader decides (two static actors
    // never reach here).
    if (a->actor == b->actor)
        return false;
    // Kill and suppress have the same effect here: either bit refuses the pair.
    return (scene->Filter(*a, *b).filterFlags & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) == 0;
}

// The narrow phase side of the filter for a body whose single shape is its collision shape,
// against another single shape: a compound runs the filter shader per child pair, these pairs
// run it here, in every step they are tested. A pair the filter refuses loses its manifold.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    // Bullet tests no pair of two sleeping objects.
    if (!o0->isActive() && !o1->isActive())
        return;
    const btCollisionShape* s0 = o0->getCollisionShape();
    const btCollisionShape* s1 = o1->getCollisionShape();
    // needsCollision comes last, so Bullet's cheaper refusals are left to the default callback and
    // the shader runs only for pairs that would really be tested.
    if (s0->getUserPointer() != nullptr && s1->getUserPointer() != nullptr && !s0->isCompound() &&
        !s1->isCompound() && dispatcher.needsCollision(o0, o1))
    {
        auto* r0 = static_cast<const ObjectRecord*>(o0->getUserPointer());
        auto* r1 = static_cast<const ObjectRecord*>(o1->getUserPointer());
        // Two triggers' objects were filtered when their pair was made.
        const bool followers = r0 != nullptr && r1 != nullptr && r0->shape != nullptr && r1->shape != nullptr;
        if (!followers && !ShapePairAllowed(s0, s1))
        {
            if (pair.m_algorithm != nullptr)
            {
                // The algorithm sits in memory owned by the dispatcher, so it is destroyed by hand
                // and handed back there rather than deleted. The pointer must then be cleared:
                // Bullet creates a new algorithm only when it finds null, and would otherwise use
                // or free the old one again.
                pair.m_algorithm->~btCollisionAlgorithm();
                dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
                pair.m_algorithm = nullptr;
            }
            return;
        }
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

namespace
{
// For 0.2 and 0.8: minimum gives 0.2, multiply 0.16, maximum 0.8, and any other mode the average,
// 0.5.
float CombineMaterialValues(float a, float b, int mode)
{
    switch (mode)
    {
    case PxCombineMode::eMIN:
        return std::min(a, b);
    case PxCombineMode::eMULTIPLY:
        return a * b;
    case PxCombineMode::eMAX:
        return std::max(a, b);
    default:
        return 0.5f * (a + b);
    }
}
} // namespace

// Materials combine by the higher of their modes; contacts slower than the bounce threshold along the
// normal do not bounce.
bool ContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int,
                  const btCollisionObjectWrapper* w1, int, int)
{
    auto* a = static_cast<PxShapeImpl*>(w0->getCollisionShape()->getUserPointer());
    auto* b = static_cast<PxShapeImpl*>(w1->getCollisionShape()->getUserPointer());
    // Without two materials the point keeps the friction and restitution it arrived with.
    if (a == nullptr || b == nullptr || a->material == nullptr || b->material == nullptr)
        return false;
    const PxMaterial& ma = *a->material;
    const PxMaterial& mb = *b->material;
    // Bullet keeps one friction per contact: the combined dynamic friction.
    float friction =
        CombineMaterialValues(ma.getDynamicFriction(), mb.getDynamicFriction(),
                              std::max(ma.getFrictionCombineMode(), mb.getFrictionCombineMode()));
    // One material with the flag is enough, whatever the combine mode gave.
    if ((ma.getFlags() | mb.getFlags()) & PxMaterialFlag::eDISABLE_FRICTION)
        friction = 0.0f;
    point.m_combinedFriction = friction;
    point.m_combinedRestitution =
        CombineMaterialValues(ma.getRestitution(), mb.getRestitution(),
                              std::max(ma.getRestitutionCombineMode(), mb.getRestitutionCombineMode()));
    PxSceneImpl* scene = SceneOf(a);
    const btRigidBody* body0 = btRigidBody::upcast(w0->getCollisionObject());
    const btRigidBody* body1 = btRigidBody::upcast(w1->getCollisionObject());
    // An object that is not a rigid body counts as standing still. The velocity is taken at the
    // contact point, so spin contributes as well as linear motion.
    btVector3 v0(0, 0, 0), v1(0, 0, 0);
    if (body0 != nullptr)
        v0 = body0->getVelocityInLocalPoint(point.m_positionWorldOnA - body0->getCenterOfMassPosition());
    if (body1 != nullptr)
        v1 = body1->getVelocityInLocalPoint(point.m_positionWorldOnB - body1->getCenterOfMassPosition());
    // Only motion along the normal counts, in either direction; sliding does not. With a threshold
    // of 2, a speed of 1.5 loses its bounce and exactly 2 keeps it.
    const float speed = std::fabs((v0 - v1).dot(point.m_normalWorldOnB));
    if (scene != nullptr && speed < scene->bounceThreshold)
        point.m_combinedRestitution = 0.0f;
    return true;
}

// Materials

void PxMaterial::setStaticFriction(float value)
{
    // A refused value is reported and the previous one stays. Friction has no upper limit, so
    // values above 1 are accepted.
    if (!Finite(value) || value < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setStaticFriction: invalid value");
    m_StaticFriction = value;
}
void PxMaterial::setDynamicFriction(float value)
{
    if (!Finite(value) || value < 0.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setDynamicFriction: invalid value");
    m_DynamicFriction = value;
}
void PxMaterial::setRestitution(float value)
{
    // Both ends of the range, 0 and 1, are accepted.
    if (!Finite(value) || value < 0.0f || value > 1.0f)
        return ReportError(PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setRestitution: invalid value");
    m_Restitution = value;
}
void PxMaterial::setFlag(PxMaterialFlag::Enum flag, bool value)
{
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~PxU32(flag));
}
// Takes the material off the physics object's list at once, but deletes it only if no shape holds
// it; otherwise the last removeShapeReference does. Clearing m_Physics keeps the list from being
// searched again.
void PxMaterial::release()
{
    if (m_Physics != nullptr)
    {
        auto& list = m_Physics->m_Materials;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_Physics = nullptr;
    }
    m_Released = true;
    if (m_ShapeReferences == 0)
        delete this;
}
// May delete the material, so the caller must not touch it afterwards. Released with two shapes
// holding it, it survives the first call (2 to 1) and goes with the second (1 to 0). An unreleased
// material stays at zero references, ready for new shapes.
void PxMaterial::removeShapeReference()
{
    if (--m_ShapeReferences == 0 && m_Released)
        delete this;
}

// Scenes

const PxSceneImpl::FilterResult& PxSceneImpl::Filter(PxShapeImpl& a, PxShapeImpl& b)
{
    // Ordering by serial gives a pair one cache entry whichever way it is passed: serials 7 and 3
    // both ways use the key (3, 7). The shader therefore sees the lower serial first.
    PxShapeImpl* first = a.serial < b.serial ? &a : &b;
    PxShapeImpl* second = first == &a ? &b : &a;
    auto key = std::make_pair(first->serial, second->serial);
    auto found = filterCache.find(key);
    if (found != filterCache.end() && found->second.generation0 == first->filterGeneration &&
        found->second.generation1 == second->filterGeneration)
        return found->second;
    FilterResult result{first->filterGeneration, second->filterGeneration, 0, 0};
    // Without a shader filterFlags stays 0, so the pair is allowed and solved as an ordinary
    // contact.
    if (filterShader != nullptr)
        result.filterFlags = filterShader(Attributes(*first), first->simulation, Attributes(*second),
                                          second->simulation, result.pairFlags, nullptr, 0);
    else
        result.pairFlags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    // Overwrites an outdated entry in place. The caller gets a reference to the cache entry, not a
    // copy, so a later refiltering of the same pair changes what it reads.
    return filterCache[key] = result;
}

// Makes the actor's pairs go through the filter again. Two steps are needed: cleaning a proxy's
// pairs drops their collision algorithms while keeping the pairs, and raising each shape's
// generation stops Filter from returning its cached answer.
void PxScene::resetFiltering(PxRigidActor& actor)
{
    PxActorImpl& a = *actor.impl();
    if (a.scene != this)
        return;
    LogCall("resetFiltering", &actor);
    btOverlappingPairCache* cache = m_Impl->broadphase->getOverlappingPairCache();
    if (btBroadphaseProxy* proxy = a.body->getBroadphaseHandle())
        cache->cleanProxyFromPairs(proxy, m_Impl->dispatcher);
    ++s_FilterChanges;
    for (PxShape* shape : a.shapes)
    {
        ++shape->impl()->filterGeneration;
        // A follower is a collision object with its own proxy, so cleaning the body's pairs does
        // not reach its pairs.
        if (shape->impl()->follower != nullptr)
            if (btBroadphaseProxy* proxy = shape->impl()->follower->getBroadphaseHandle())
                cache->cleanProxyFromPairs(proxy, m_Impl->dispatcher);
    }
}

// Refuses no pair and ignores the filter data. A pair with a trigger reports touches found and
// lost but is not solved; any other pair is solved and reports only the start of a touch.
PxU32 PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData,
                                      PxFilterObjectAttributes attributes1, PxFilterData, PxU32& pairFlags,
                                      const void*, PxU32)
{
    if (PxFilterObjectIsTrigger(attributes0) || PxFilterObjectIsTrigger(attributes1))
    {
        pairFlags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
        return PxFilterFlag::eDEFAULT;
    }
    pairFlags =
        PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT | PxPairFlag::eNOTIFY_TOUCH_FOUND;
    return PxFilterFlag::eDEFAULT;
}

PxMaterial* PxPhysics::createMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    // Shapes name their material with a 16-bit index.
    if (m_Materials.size() >= 65535)
        return nullptr;
    PxMaterial* material = new PxMaterial();
    material->m_Physics = this;
    // Going through the setters applies their checks: an invalid argument is reported and leaves
    // the member's initial value, and the material is still created.
    material->setStaticFriction(staticFriction);
    material->setDynamicFriction(dynamicFriction);
    material->setRestitution(restitution);
    m_Materials.push_back(material);
    return material;
}

// Copies a page of the list and returns how many were written. With 5 materials, a start of 4 and
// room for 2, it writes 1; a start past the end writes none. No reference is added for the caller.
PxU32 PxPhysics::getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (size_t i = startIndex; i < m_Materials.size() && written < bufferSize; ++i)
        buffer[written++] = m_Materials[i];
    return written;
}
} // namespace physx
