#include "Platform/PhysicsKit/PxCloth.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <queue>
#include <utility>

namespace physx
{
namespace
{
// The most places a swept contact tests along one particle's path in one iteration.
const int kMaxSweptSamples = 64;

PxVec3 ClothAdd(const PxVec3& a, const PxVec3& b)
{
    return PxVec3(a.x + b.x, a.y + b.y, a.z + b.z);
}
PxVec3 ClothSub(const PxVec3& a, const PxVec3& b)
{
    return PxVec3(a.x - b.x, a.y - b.y, a.z - b.z);
}
PxVec3 ClothScale(const PxVec3& a, float s)
{
    return PxVec3(a.x * s, a.y * s, a.z * s);
}
float ClothDot(const PxVec3& a, const PxVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float ClothLength(const PxVec3& a)
{
    return std::sqrt(ClothDot(a, a));
}
PxQuat ClothConjugate(const PxQuat& q)
{
    return PxQuat(-q.x, -q.y, -q.z, q.w);
}
PxVec3 ClothRotate(const PxQuat& q, const PxVec3& v)
{
    // v + 2w (u x v) + 2 u x (u x v), u the vector part.
    const PxVec3 u(q.x, q.y, q.z);
    const PxVec3 t(2.0f * (u.y * v.z - u.z * v.y), 2.0f * (u.z * v.x - u.x * v.z),
                   2.0f * (u.x * v.y - u.y * v.x));
    const PxVec3 c(u.y * t.z - u.z * t.y, u.z * t.x - u.x * t.z, u.x * t.y - u.y * t.x);
    return ClothAdd(ClothAdd(v, ClothScale(t, q.w)), c);
}
PxVec3 ClothToWorld(const PxTransform& pose, const PxVec3& local)
{
    return ClothAdd(ClothRotate(pose.q, local), pose.p);
}
PxVec3 ClothToLocal(const PxTransform& pose, const PxVec3& world)
{
    return ClothRotate(ClothConjugate(pose.q), ClothSub(world, pose.p));
}
bool ClothFinite(const PxVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool ClothFinite(const PxTransform& t)
{
    return ClothFinite(t.p) && std::isfinite(t.q.x) && std::isfinite(t.q.y) && std::isfinite(t.q.z) &&
           std::isfinite(t.q.w);
}

void ClothReport(int code, const char* message)
{
    if (PxPhysics* physics = PxGetPhysics())
    {
        PxFoundation& foundation = physics->getFoundation();
        if ((foundation.getErrorLevel() & code) != 0)
            foundation.getErrorCallback().reportError(code, message, __FILE__, 0);
    }
}

// What damping d does over one iteration of h seconds, on one axis. The velocity decays as
// under a drag of rate lambda = -f0 ln(1 - d), f0 = kDampingReferenceFrequency: it keeps
// (1 - d)^(h f0) of itself, so d is the share it loses in 1 / f0 seconds at any solver
// frequency. The iteration's acceleration a moves a particle by a * gain under the same drag
// (gain = h * (1 - keep) / lambda, h * h without drag): the exact step of dv/dt = a - lambda v,
// so a free fall reaches the same speed in the same time however finely it is cut.
struct ClothDrag
{
    float keep; // the share of the velocity kept
    float gain; // times the acceleration: the displacement it adds
};
ClothDrag ClothDragOver(float damping, float h)
{
    if (!(damping > 0.0f))
        return {1.0f, h * h};
    if (damping >= 1.0f)
        return {0.0f, 0.0f}; // full damping: nothing moves a particle but the constraints
    const double x = -double(kDampingReferenceFrequency) * std::log1p(-double(damping)) * double(h);
    const double share = x > 1e-12 ? -std::expm1(-x) / x : 1.0; // (1 - keep) / (lambda h)
    return {float(std::exp(-x)), float(double(h) * double(h) * share)};
}

// Moves a and b (weights wa, wb) towards distance `rest` by the stiffness.
void ClothSolveDistance(PxClothParticle& a, PxClothParticle& b, float rest, float stiffness,
                        float stretchLimit, float compressionLimit)
{
    const float wa = a.invWeight, wb = b.invWeight;
    if (wa + wb <= 0.0f)
        return;
    const PxVec3 d = ClothSub(b.pos, a.pos);
    const float length = ClothLength(d);
    if (length <= 1e-9f)
        return;
    float target = rest;
    if (length > rest * stretchLimit)
        target = rest * stretchLimit;
    else if (length < rest * compressionLimit)
        target = rest * compressionLimit;
    else if (stretchLimit > 1.0f || compressionLimit < 1.0f)
        return; // within the slack band
    const float error = (length - target) / length * stiffness / (wa + wb);
    a.pos = ClothAdd(a.pos, ClothScale(d, error * wa));
    b.pos = ClothSub(b.pos, ClothScale(d, error * wb));
}

// Pulls p into the motion constraint's sphere (a radius of 0 or less: onto its centre).
void ClothHoldInside(PxVec3& p, const PxClothParticleMotionConstraint& constraint)
{
    const float radius = std::max(0.0f, constraint.radius);
    const PxVec3 d = ClothSub(p, constraint.pos);
    const float length = ClothLength(d);
    if (length > radius)
        p = length > 1e-9f ? ClothAdd(constraint.pos, ClothScale(d, radius / length)) : constraint.pos;
}

// Pushes p out of the sphere (centre, radius); true when it was inside.
bool ClothPushOutOfSphere(PxVec3& p, const PxVec3& centre, float radius, PxVec3& normal)
{
    const PxVec3 d = ClothSub(p, centre);
    const float squared = ClothDot(d, d);
    if (squared >= radius * radius)
        return false;
    const float length = std::sqrt(squared);
    normal = length > 1e-9f ? ClothScale(d, 1.0f / length) : PxVec3(0.0f, 1.0f, 0.0f);
    p = ClothAdd(centre, ClothScale(normal, radius));
    return true;
}
} // namespace

// Fabric

void PxClothFabric::release()
{
    if (--m_References <= 0)
        delete this;
}

PxU32 PxClothFabric::getNbPhases() const
{
    bool seen[PxClothFabricPhaseType::eCOUNT] = {};
    PxU32 count = 0;
    for (const Constraint& c : m_Constraints)
        if (!seen[c.phase])
        {
            seen[c.phase] = true;
            ++count;
        }
    return count;
}

PxU32 PxClothFabric::getNbConstraints(PxClothFabricPhaseType::Enum phase) const
{
    PxU32 count = 0;
    for (const Constraint& c : m_Constraints)
        count += c.phase == phase ? 1u : 0u;
    return count;
}

PxU32 PxClothFabric::getNbTethers() const
{
    PxU32 count = 0;
    for (const Tether& t : m_Tethers)
        count += t.anchor != 0xFFFFFFFFu ? 1u : 0u;
    return count;
}

namespace
{
// The points and their inverse masses (1 when the description has none); false, reported, for a point that is
// not finite.
bool ReadClothPoints(const PxClothMeshDesc& desc, std::vector<PxVec3>& points, std::vector<float>& weights)
{
    const PxU32 n = desc.points.count;
    for (PxU32 i = 0; i < n; ++i)
    {
        std::memcpy(&points[i], static_cast<const char*>(desc.points.data) + size_t(i) * desc.points.stride,
                    sizeof(PxVec3));
        if (desc.invMasses.data != nullptr)
            std::memcpy(&weights[i],
                        static_cast<const char*>(desc.invMasses.data) + size_t(i) * desc.invMasses.stride,
                        sizeof(float));
        if (!ClothFinite(points[i]))
        {
            ClothReport(PxErrorCode::eINVALID_PARAMETER, "PxClothFabricCreate: a point is not finite");
            return false;
        }
    }
    return true;
}

// Three indices per triangle; false, reported, for an index past the points.
bool ReadClothTriangles(const PxClothMeshDesc& desc, bool sixteen, std::vector<PxU32>& triangles)
{
    const PxU32 n = desc.points.count;
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
    {
        const char* at = static_cast<const char*>(desc.triangles.data) + size_t(t) * desc.triangles.stride;
        for (int k = 0; k < 3; ++k)
        {
            PxU32 index = 0;
            if (sixteen)
            {
                PxU16 value;
                std::memcpy(&value, at + k * 2, 2);
                index = value;
            }
            else
                std::memcpy(&index, at + k * 4, 4);
            if (index >= n)
            {
                ClothReport(PxErrorCode::eINVALID_PARAMETER,
                            "PxClothFabricCreate: a triangle index is past the points");
                return false;
            }
            triangles[size_t(t) * 3 + k] = index;
        }
    }
    return true;
}

// A stretch constraint per edge (vertical when it leans towards gravity by 45 degrees or more), a bending one
// between the far corners of each pair of triangles on an edge, and each particle's edges with their lengths.
std::vector<PxClothFabric::Constraint>
BuildClothConstraints(const std::vector<PxVec3>& points, const std::vector<PxU32>& triangles,
                      const PxVec3& down, std::vector<std::vector<std::pair<PxU32, float>>>& neighbours)
{
    std::vector<PxClothFabric::Constraint> constraints;
    // Each edge once, with the far corners of the triangles that share it.
    std::map<std::pair<PxU32, PxU32>, std::vector<PxU32>> edges;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k)
        {
            const PxU32 a = triangles[t + k], b = triangles[t + (k + 1) % 3], c = triangles[t + (k + 2) % 3];
            if (a == b)
                continue;
            edges[std::make_pair(std::min(a, b), std::max(a, b))].push_back(c);
        }
    for (const auto& [key, corners] : edges)
    {
        const PxVec3 d = ClothSub(points[key.second], points[key.first]);
        const float rest = ClothLength(d);
        const bool vertical = rest > 0.0f && std::fabs(ClothDot(d, down)) >= rest * 0.70710678f;
        constraints.push_back(
            {key.first, key.second, rest,
             vertical ? PxClothFabricPhaseType::eVERTICAL : PxClothFabricPhaseType::eHORIZONTAL});
        neighbours[key.first].push_back({key.second, rest});
        neighbours[key.second].push_back({key.first, rest});
    }
    std::map<std::pair<PxU32, PxU32>, bool> bends;
    for (const auto& entry : edges)
    {
        const std::vector<PxU32>& corners = entry.second;
        for (size_t i = 0; i < corners.size(); ++i)
            for (size_t j = i + 1; j < corners.size(); ++j)
            {
                const PxU32 a = std::min(corners[i], corners[j]), b = std::max(corners[i], corners[j]);
                if (a == b || edges.count(std::make_pair(a, b)) != 0 ||
                    !bends.emplace(std::make_pair(a, b), true).second)
                    continue;
                constraints.push_back(
                    {a, b, ClothLength(ClothSub(points[b], points[a])), PxClothFabricPhaseType::eBENDING});
            }
    }
    return constraints;
}

// Tethers: the nearest pinned particle, along the edges (geodesic) or straight.
std::vector<PxClothFabric::Tether>
FindClothTethers(const std::vector<PxVec3>& points, const std::vector<float>& weights,
                 const std::vector<std::vector<std::pair<PxU32, float>>>& neighbours, bool useGeodesicTether)
{
    const PxU32 n = PxU32(points.size());
    std::vector<PxClothFabric::Tether> tethers;
    tethers.assign(n, PxClothFabric::Tether{0xFFFFFFFFu, 0.0f});
    std::vector<PxU32> pinned;
    for (PxU32 i = 0; i < n; ++i)
        if (weights[i] <= 0.0f)
            pinned.push_back(i);
    if (!pinned.empty())
    {
        if (useGeodesicTether)
        {
            std::vector<float> distance(n, FLT_MAX);
            typedef std::pair<float, PxU32> Entry;
            std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
            for (PxU32 p : pinned)
            {
                distance[p] = 0.0f;
                tethers[p] = {p, 0.0f};
                open.push({0.0f, p});
            }
            while (!open.empty())
            {
                const auto [d, i] = open.top();
                open.pop();
                if (d > distance[i])
                    continue;
                for (const auto& [j, length] : neighbours[i])
                    if (d + length < distance[j])
                    {
                        distance[j] = d + length;
                        tethers[j] = {tethers[i].anchor, distance[j]};
                        open.push({distance[j], j});
                    }
            }
        }
        else
        {
            for (PxU32 i = 0; i < n; ++i)
            {
                float best = FLT_MAX;
                for (PxU32 p : pinned)
                {
                    const float d = ClothLength(ClothSub(points[i], points[p]));
                    if (d < best)
                    {
                        best = d;
                        tethers[i] = {p, d};
                    }
                }
            }
        }
    }
    return tethers;
}
} // namespace

PxClothFabric* PxClothFabricCreate(PxPhysics&, const PxClothMeshDesc& desc, const PxVec3& gravityDir,
                                   bool useGeodesicTether)
{
    const bool sixteen = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
    const PxU32 indexSize = sixteen ? 2u : 4u;
    if (desc.points.count == 0 || desc.points.data == nullptr || desc.points.stride < sizeof(PxVec3) ||
        desc.triangles.count == 0 || desc.triangles.data == nullptr ||
        desc.triangles.stride < 3 * indexSize ||
        (desc.invMasses.data != nullptr && desc.invMasses.stride < sizeof(float)))
    {
        ClothReport(PxErrorCode::eINVALID_PARAMETER,
                    "PxClothFabricCreate: the mesh description is not valid");
        return nullptr;
    }
    const PxU32 n = desc.points.count;
    std::vector<PxVec3> points(n);
    std::vector<float> weights(n, 1.0f);
    if (!ReadClothPoints(desc, points, weights))
        return nullptr;
    std::vector<PxU32> triangles(size_t(desc.triangles.count) * 3);
    if (!ReadClothTriangles(desc, sixteen, triangles))
        return nullptr;

    PxClothFabric* fabric = new PxClothFabric();
    fabric->m_NbParticles = n;
    fabric->m_Triangles = triangles;
    const float gravityLength = ClothLength(gravityDir);
    const PxVec3 down =
        gravityLength > 1e-6f ? ClothScale(gravityDir, 1.0f / gravityLength) : PxVec3(0.0f, -1.0f, 0.0f);
    std::vector<std::vector<std::pair<PxU32, float>>> neighbours(n);
    fabric->m_Constraints = BuildClothConstraints(points, triangles, down, neighbours);
    fabric->m_Tethers = FindClothTethers(points, weights, neighbours, useGeodesicTether);
    return fabric;
}

// Cloth

PxCloth* PxPhysics::createCloth(const PxTransform& globalPose, PxClothFabric& fabric,
                                const PxClothParticle* particles, PxU32 clothFlags)
{
    if (particles == nullptr || fabric.getNbParticles() == 0 || !ClothFinite(globalPose))
    {
        ClothReport(PxErrorCode::eINVALID_PARAMETER,
                    "PxPhysics::createCloth: no particles or an invalid pose");
        return nullptr;
    }
    PxCloth* cloth = new PxCloth();
    cloth->m_Fabric = &fabric;
    ++fabric.m_References;
    cloth->m_Particles.assign(particles, particles + fabric.getNbParticles());
    cloth->m_Simulated = cloth->m_Particles;
    cloth->m_Previous = cloth->m_Particles;
    cloth->m_Pose = globalPose;
    cloth->m_TargetPose = globalPose;
    cloth->m_ClothFlags = clothFlags;
    cloth->m_LockData.owner = cloth;
    return cloth;
}

void PxCloth::release()
{
    if (m_Scene != nullptr)
        m_Scene->removeActor(*this);
    m_Fabric->release();
    delete this;
}

void PxClothParticleData::unlock()
{
    if (owner != nullptr)
        owner->m_Locked = false;
}

PxClothParticleData* PxCloth::lockParticleData()
{
    if (m_Locked)
    {
        ClothReport(PxErrorCode::eINVALID_OPERATION,
                    "PxCloth::lockParticleData: the particles are already locked");
        return nullptr;
    }
    m_Locked = true;
    m_LockData.particles = m_Particles.data();
    m_LockData.previousParticles = m_Previous.data();
    return &m_LockData;
}

void PxCloth::setParticles(const PxClothParticle* current, const PxClothParticle* previous)
{
    if (current == nullptr)
        return;
    m_Particles.assign(current, current + m_Particles.size());
    m_Simulated = m_Particles;
    const PxClothParticle* before = previous != nullptr ? previous : current;
    m_Previous.assign(before, before + m_Particles.size());
    m_Ahead = 0.0; // the particles given are the cloth now
}

void PxCloth::setGlobalPose(const PxTransform& pose)
{
    if (!ClothFinite(pose))
        return ClothReport(PxErrorCode::eINVALID_PARAMETER, "PxCloth::setGlobalPose: the pose is not valid");
    m_Pose = pose;
    m_TargetPose = pose;
    m_HasTarget = false;
}

void PxCloth::setTargetPose(const PxTransform& pose)
{
    if (!ClothFinite(pose))
        return ClothReport(PxErrorCode::eINVALID_PARAMETER, "PxCloth::setTargetPose: the pose is not valid");
    m_TargetPose = pose;
    m_HasTarget = true;
}

void PxCloth::clearInterpolation()
{
    m_Pose = m_TargetPose;
    m_HasTarget = false;
}

void PxCloth::setMotionConstraints(const PxClothParticleMotionConstraint* constraints)
{
    if (constraints == nullptr)
        m_Motion.clear();
    else
        m_Motion.assign(constraints, constraints + m_Particles.size());
}

void PxCloth::setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints)
{
    if (constraints == nullptr)
        m_Separation.clear();
    else
        m_Separation.assign(constraints, constraints + m_Particles.size());
}

void PxCloth::setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count)
{
    if (count > 32 || (count > 0 && spheres == nullptr))
        return ClothReport(PxErrorCode::eINVALID_PARAMETER,
                           "PxCloth::setCollisionSpheres: at most 32 spheres");
    m_Spheres.assign(spheres, spheres + count);
    m_Capsules.clear();
}

void PxCloth::addCollisionCapsule(PxU32 first, PxU32 second)
{
    if (first >= m_Spheres.size() || second >= m_Spheres.size())
        return ClothReport(PxErrorCode::eINVALID_PARAMETER, "PxCloth::addCollisionCapsule: no such sphere");
    m_Capsules.push_back(first);
    m_Capsules.push_back(second);
}

void PxCloth::setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config)
{
    if (type <= PxClothFabricPhaseType::eINVALID || type >= PxClothFabricPhaseType::eCOUNT)
        return ClothReport(PxErrorCode::eINVALID_PARAMETER, "PxCloth::setStretchConfig: no such phase type");
    m_Stretch[type] = config;
}

PxClothStretchConfig PxCloth::getStretchConfig(PxClothFabricPhaseType::Enum type) const
{
    return type > PxClothFabricPhaseType::eINVALID && type < PxClothFabricPhaseType::eCOUNT
               ? m_Stretch[type]
               : PxClothStretchConfig();
}

void PxCloth::setDampingCoefficient(const PxVec3& damping)
{
    auto clamp = [](float v) { return std::isfinite(v) ? std::min(1.0f, std::max(0.0f, v)) : 0.0f; };
    m_Damping = PxVec3(clamp(damping.x), clamp(damping.y), clamp(damping.z));
}

void PxCloth::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    m_ActorFlags = value ? (m_ActorFlags | flag) : (m_ActorFlags & ~PxU32(flag));
}

void PxCloth::setInertiaScale(float scale)
{
    if (std::isfinite(scale))
        m_InertiaScale = scale;
}
void PxCloth::setFrictionCoefficient(float friction)
{
    if (std::isfinite(friction))
        m_Friction = std::min(1.0f, std::max(0.0f, friction));
}
void PxCloth::setCollisionMassScale(float scale)
{
    if (std::isfinite(scale) && scale >= 0.0f)
        m_CollisionMassScale = scale;
}
void PxCloth::setClothFlag(PxClothFlag::Enum flag, bool value)
{
    m_ClothFlags = value ? (m_ClothFlags | flag) : (m_ClothFlags & ~PxU32(flag));
}

void PxCloth::setVirtualParticles(PxU32 count, const PxU32* indices, PxU32 weightCount, const PxVec3* weights)
{
    m_VirtualIndices.clear();
    m_VirtualWeights.clear();
    if (count == 0)
        return;
    if (indices == nullptr || weights == nullptr || weightCount == 0)
        return ClothReport(PxErrorCode::eINVALID_PARAMETER,
                           "PxCloth::setVirtualParticles: no indices or weights");
    for (PxU32 i = 0; i < count; ++i)
        if (indices[4 * i] >= m_Particles.size() || indices[4 * i + 1] >= m_Particles.size() ||
            indices[4 * i + 2] >= m_Particles.size() || indices[4 * i + 3] >= weightCount)
            return ClothReport(PxErrorCode::eINVALID_PARAMETER,
                               "PxCloth::setVirtualParticles: an index is past its array");
    m_VirtualIndices.assign(indices, indices + size_t(count) * 4);
    m_VirtualWeights.assign(weights, weights + weightCount);
}

void PxCloth::setSolverFrequency(float frequency)
{
    if (std::isfinite(frequency) && frequency >= 1.0f)
        m_SolverFrequency = frequency;
}
void PxCloth::setSleepLinearVelocity(float threshold)
{
    if (std::isfinite(threshold) && threshold >= 0.0f)
        m_SleepVelocity = threshold;
}
void PxCloth::setExternalAcceleration(const PxVec3& acceleration)
{
    if (!ClothFinite(acceleration))
        return;
    // Another push (a gust, a random one) is no longer the rest the cloth fell asleep in.
    if (acceleration.x != m_ExternalAcceleration.x || acceleration.y != m_ExternalAcceleration.y ||
        acceleration.z != m_ExternalAcceleration.z)
        wakeUp();
    m_ExternalAcceleration = acceleration;
}

void PxCloth::wakeUp()
{
    m_Sleeping = false;
    m_SlowTime = 0.0;
}
void PxCloth::putToSleep()
{
    m_Sleeping = true;
    // A sleeping cloth keeps the place it shows: no velocity is left when it wakes.
    m_Simulated = m_Particles;
    m_Previous = m_Particles;
    m_Ahead = 0.0;
    m_SlowTime = 0.0;
}

PxBounds3 PxCloth::getWorldBounds(float inflation) const
{
    PxBounds3 box;
    box.minimum = PxVec3(FLT_MAX, FLT_MAX, FLT_MAX);
    box.maximum = PxVec3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const PxClothParticle& p : m_Particles)
    {
        const PxVec3 w = ClothToWorld(m_Pose, p.pos);
        box.minimum =
            PxVec3(std::min(box.minimum.x, w.x), std::min(box.minimum.y, w.y), std::min(box.minimum.z, w.z));
        box.maximum =
            PxVec3(std::max(box.maximum.x, w.x), std::max(box.maximum.y, w.y), std::max(box.maximum.z, w.z));
    }
    if (m_Particles.empty())
        return PxBounds3{m_Pose.p, m_Pose.p};
    const PxVec3 centre = ClothScale(ClothAdd(box.minimum, box.maximum), 0.5f);
    const PxVec3 half = ClothScale(ClothSub(box.maximum, box.minimum), 0.5f * inflation);
    return PxBounds3{ClothSub(centre, half), ClothAdd(centre, half)};
}

void PxCloth::SolveCollisions(PxClothParticle* p, const PxClothParticle* before, float h)
{
    if (m_Spheres.empty())
        return;
    bool capsuleSphere[32] = {};
    for (size_t c = 0; c + 1 < m_Capsules.size(); c += 2)
        capsuleSphere[m_Capsules[c]] = capsuleSphere[m_Capsules[c + 1]] = true;
    float smallest = m_Spheres[0].radius;
    for (const PxClothCollisionSphere& sphere : m_Spheres)
        smallest = std::min(smallest, sphere.radius);
    const bool swept = (m_ClothFlags & PxClothFlag::eSWEPT_CONTACT) != 0 && smallest > 0.0f;
    auto pushOut = [&](PxVec3& position, PxVec3& normal) -> bool
    {
        bool touched = false;
        for (size_t c = 0; c + 1 < m_Capsules.size(); c += 2)
        {
            const PxClothCollisionSphere& a = m_Spheres[m_Capsules[c]];
            const PxClothCollisionSphere& b = m_Spheres[m_Capsules[c + 1]];
            const PxVec3 axis = ClothSub(b.pos, a.pos);
            const float squared = ClothDot(axis, axis);
            float t = squared > 1e-12f ? ClothDot(ClothSub(position, a.pos), axis) / squared : 0.0f;
            t = std::min(1.0f, std::max(0.0f, t));
            const PxVec3 centre = ClothAdd(a.pos, ClothScale(axis, t));
            const float radius = a.radius + (b.radius - a.radius) * t;
            touched |= ClothPushOutOfSphere(position, centre, radius, normal);
        }
        for (size_t s = 0; s < m_Spheres.size(); ++s)
            if (!capsuleSphere[s])
                touched |= ClothPushOutOfSphere(position, m_Spheres[s].pos, m_Spheres[s].radius, normal);
        return touched;
    };
    auto collide = [&](PxVec3& position, const PxVec3& previous) -> bool
    {
        PxVec3 normal;
        if (swept)
        {
            // Swept contact: the path from the previous place is walked in steps of half the
            // smallest radius, and the first place inside a collider is where the particle
            // meets it, so a fast particle cannot pass through a thin one within a step.
            const PxVec3 path = ClothSub(position, previous);
            const int samples =
                std::min(kMaxSweptSamples, int(std::ceil(ClothLength(path) / (0.5f * smallest))));
            for (int k = 1; k < samples; ++k)
            {
                PxVec3 probe = ClothAdd(previous, ClothScale(path, float(k) / float(samples)));
                PxVec3 ignored;
                const PxVec3 at = probe;
                if (pushOut(probe, ignored))
                {
                    position = at;
                    break;
                }
            }
        }
        const bool touched = pushOut(position, normal);
        if (touched && m_Friction > 0.0f)
        {
            // Friction takes away part of the movement along the surface.
            const PxVec3 moved = ClothSub(position, previous);
            const PxVec3 tangential = ClothSub(moved, ClothScale(normal, ClothDot(moved, normal)));
            position = ClothSub(position, ClothScale(tangential, m_Friction));
        }
        return touched;
    };
    for (size_t i = 0; i < m_Particles.size(); ++i)
        if (p[i].invWeight > 0.0f)
        {
            const PxVec3 start = p[i].pos;
            if (collide(p[i].pos, before[i].pos) && m_CollisionMassScale > 0.0f && h > 0.0f)
            {
                // The collision's velocity change makes the particle heavier for the next
                // iteration's constraints, so its neighbours do not drag it back in.
                const float change = ClothLength(ClothSub(p[i].pos, start)) / h;
                m_CollisionWeight[i] = 1.0f / (1.0f + m_CollisionMassScale * change);
            }
        }
    for (size_t v = 0; v + 3 < m_VirtualIndices.size(); v += 4)
    {
        const PxU32 a = m_VirtualIndices[v], b = m_VirtualIndices[v + 1], c = m_VirtualIndices[v + 2];
        const PxVec3& w = m_VirtualWeights[m_VirtualIndices[v + 3]];
        const PxVec3 centre = ClothAdd(ClothAdd(ClothScale(p[a].pos, w.x), ClothScale(p[b].pos, w.y)),
                                       ClothScale(p[c].pos, w.z));
        PxVec3 moved = centre;
        if (!collide(moved, centre))
            continue;
        const PxVec3 push = ClothSub(moved, centre);
        // The three corners share the push by their weights (a pinned corner takes none).
        const float total =
            w.x * w.x * p[a].invWeight + w.y * w.y * p[b].invWeight + w.z * w.z * p[c].invWeight;
        if (total <= 0.0f)
            continue;
        p[a].pos = ClothAdd(p[a].pos, ClothScale(push, w.x * p[a].invWeight / total));
        p[b].pos = ClothAdd(p[b].pos, ClothScale(push, w.y * p[b].invWeight / total));
        p[c].pos = ClothAdd(p[c].pos, ClothScale(push, w.z * p[c].invWeight / total));
    }
}

void PxCloth::step(float dt, const PxVec3& gravity)
{
    if (m_Locked || !(dt > 0.0f) || !std::isfinite(dt) || m_Particles.empty())
        return;
    const PxTransform start = m_Pose;
    const PxTransform end = m_HasTarget ? m_TargetPose : m_Pose;
    m_HasTarget = false;
    if (m_Sleeping)
    {
        m_Pose = end;
        return;
    }
    // The frame's motion: with inertia scale s a particle keeps s of its world place.
    if (m_InertiaScale != 0.0f)
        for (size_t i = 0; i < m_Simulated.size(); ++i)
        {
            const PxVec3 stay = ClothToLocal(end, ClothToWorld(start, m_Simulated[i].pos));
            const PxVec3 stayBefore = ClothToLocal(end, ClothToWorld(start, m_Previous[i].pos));
            if (m_Simulated[i].invWeight > 0.0f)
            {
                m_Simulated[i].pos = ClothAdd(m_Simulated[i].pos,
                                              ClothScale(ClothSub(stay, m_Simulated[i].pos), m_InertiaScale));
                m_Previous[i].pos = ClothAdd(
                    m_Previous[i].pos, ClothScale(ClothSub(stayBefore, m_Previous[i].pos), m_InertiaScale));
            }
        }
    m_Pose = end;

    // Iterations of one length, 1 / the solver frequency (at most kMaxSolverIterationRate a
    // second), run until the newest is at or past the end of the frame, at most 1000 a step (a
    // longer frame drops the rest of its time). Frames of any length then step the same motion:
    // a frame that ends between two iterations shows the particles in between (see
    // ShowSimulated), and no iteration is cut short to end on time, which would change how far
    // the solve gets from one iteration to the next and pump the cloth when frames alternate.
    const float rate = std::min(m_SolverFrequency, kMaxSolverIterationRate);
    const float h = 1.0f / rate;
    double ahead = m_Ahead - double(dt);
    int iterations = 0;
    for (; ahead < 0.0 && iterations < 1000; ++iterations)
        ahead += double(h);
    m_Ahead = std::max(0.0, ahead);
    PxVec3 acceleration = m_ExternalAcceleration;
    if ((m_ActorFlags & PxActorFlag::eDISABLE_GRAVITY) == 0)
        acceleration = ClothAdd(acceleration, ClothRotate(ClothConjugate(m_Pose.q), gravity));
    const ClothDrag drag[3] = {ClothDragOver(m_Damping.x, h), ClothDragOver(m_Damping.y, h),
                               ClothDragOver(m_Damping.z, h)};
    const PxVec3 dv(acceleration.x * drag[0].gain, acceleration.y * drag[1].gain,
                    acceleration.z * drag[2].gain);
    // A particle's displacement over the last iteration is its velocity times that iteration's
    // length: the first iteration after one of another length carries it scaled by h / h_last,
    // and its drag and acceleration act over the time between the middles of the two,
    // (h_last + h) / 2, so that the fall and the speed do not depend on how frames are cut.
    // Between iterations of one length this is the step above, bit for bit.
    const float last = m_LastIterationTime > 0.0f ? m_LastIterationTime : h;
    const float between = 0.5f * (last + h);
    const float carry = h / last, share = h / between;
    const ClothDrag dragBetween[3] = {ClothDragOver(m_Damping.x, between),
                                      ClothDragOver(m_Damping.y, between),
                                      ClothDragOver(m_Damping.z, between)};
    const PxVec3 keepFirst(dragBetween[0].keep * carry, dragBetween[1].keep * carry,
                           dragBetween[2].keep * carry);
    const PxVec3 dvFirst(acceleration.x * (dragBetween[0].gain * share),
                         acceleration.y * (dragBetween[1].gain * share),
                         acceleration.z * (dragBetween[2].gain * share));
    const std::vector<PxClothFabric::Constraint>& constraints = m_Fabric->getConstraints();
    const std::vector<PxClothFabric::Tether>& tethers = m_Fabric->getTethers();
    std::vector<PxClothParticle> before(m_Simulated.size());
    // What the last iteration's collisions left, kept from the last step.
    if (m_CollisionWeight.size() != m_Simulated.size())
        m_CollisionWeight.assign(m_Simulated.size(), 1.0f);
    float fastest = 0.0f;
    for (int it = 0; it < iterations; ++it)
    {
        before = m_Simulated;
        const PxVec3 keep = it == 0 ? keepFirst : PxVec3(drag[0].keep, drag[1].keep, drag[2].keep);
        const PxVec3& gained = it == 0 ? dvFirst : dv;
        for (size_t i = 0; i < m_Simulated.size(); ++i)
        {
            PxClothParticle& p = m_Simulated[i];
            if (p.invWeight <= 0.0f)
                continue;
            const PxVec3 v = ClothSub(p.pos, m_Previous[i].pos);
            const PxVec3 damped(v.x * keep.x, v.y * keep.y, v.z * keep.z);
            p.pos = ClothAdd(ClothAdd(p.pos, damped), gained);
        }
        // Particles that collided in the last iteration weigh more by the collision mass
        // scale while the constraints solve.
        std::vector<float> weights;
        if (m_CollisionMassScale > 0.0f)
        {
            weights.resize(m_Simulated.size());
            for (size_t i = 0; i < m_Simulated.size(); ++i)
            {
                weights[i] = m_Simulated[i].invWeight;
                m_Simulated[i].invWeight *= m_CollisionWeight[i];
            }
        }
        for (const PxClothFabric::Constraint& c : constraints)
        {
            const PxClothStretchConfig& config = m_Stretch[c.phase];
            const float stiffness =
                std::min(1.0f, std::max(0.0f, config.stiffness * config.stiffnessMultiplier));
            if (stiffness <= 0.0f)
                continue;
            ClothSolveDistance(m_Simulated[c.first], m_Simulated[c.second], c.restLength, stiffness,
                               std::max(1.0f, config.stretchLimit), std::min(1.0f, config.compressionLimit));
        }
        if (m_Tether.stiffness > 0.0f)
            for (size_t i = 0; i < tethers.size() && i < m_Simulated.size(); ++i)
            {
                const PxClothFabric::Tether& t = tethers[i];
                if (t.anchor == 0xFFFFFFFFu || t.anchor == i || m_Simulated[i].invWeight <= 0.0f)
                    continue;
                const PxVec3 d = ClothSub(m_Simulated[i].pos, m_Simulated[t.anchor].pos);
                const float length = ClothLength(d);
                const float limit = t.length * m_Tether.stretchLimit;
                if (length > limit && length > 1e-9f)
                    m_Simulated[i].pos =
                        ClothSub(m_Simulated[i].pos, ClothScale(d, (length - limit) / length *
                                                                       std::min(1.0f, m_Tether.stiffness)));
            }
        if (!weights.empty())
            for (size_t i = 0; i < m_Simulated.size(); ++i)
                m_Simulated[i].invWeight = weights[i];
        m_CollisionWeight.assign(m_Simulated.size(), 1.0f);
        for (size_t i = 0; i < m_Motion.size(); ++i)
            ClothHoldInside(m_Simulated[i].pos, m_Motion[i]);
        for (size_t i = 0; i < m_Separation.size(); ++i)
        {
            PxVec3 normal;
            if (m_Simulated[i].invWeight > 0.0f)
                ClothPushOutOfSphere(m_Simulated[i].pos, m_Separation[i].pos, m_Separation[i].radius, normal);
        }
        SolveCollisions(m_Simulated.data(), before.data(), h);
        for (size_t i = 0; i < m_Simulated.size(); ++i)
        {
            if (!ClothFinite(m_Simulated[i].pos))
                m_Simulated[i].pos = before[i].pos; // a blown-up solve keeps the last good place
            fastest = std::max(fastest, ClothLength(ClothSub(m_Simulated[i].pos, before[i].pos)) / h);
        }
        m_Previous = before;
        m_LastIterationTime = h;
        // Asleep once every particle has moved slower than the sleep velocity for a span of
        // time, however the time was cut into iterations and steps.
        if (fastest < m_SleepVelocity)
            m_SlowTime += double(h);
        else
            m_SlowTime = 0.0;
        fastest = 0.0f;
    }
    ShowSimulated();
    if (m_SlowTime >= double(kClothSleepAfterSlowSeconds))
        putToSleep();
}

void PxCloth::ShowSimulated()
{
    // The frame ends m_Ahead before the newest iteration: its particles are that far back on the
    // way from the iteration before.
    const float back =
        float(std::min(1.0, m_Ahead * double(std::min(m_SolverFrequency, kMaxSolverIterationRate))));
    for (size_t i = 0; i < m_Particles.size(); ++i)
    {
        m_Particles[i] = m_Simulated[i];
        if (back > 0.0f)
            m_Particles[i].pos = ClothAdd(m_Simulated[i].pos,
                                          ClothScale(ClothSub(m_Previous[i].pos, m_Simulated[i].pos), back));
    }
    // The frame's motion constraints hold what it shows too: a pinned particle is where its
    // constraint puts it this frame, not where it was at the last iteration.
    if (back > 0.0f)
        for (size_t i = 0; i < m_Motion.size(); ++i)
            ClothHoldInside(m_Particles[i].pos, m_Motion[i]);
}
} // namespace physx
