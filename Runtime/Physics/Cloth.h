#pragma once
// Cloth (class 183): turns the mesh of the SkinnedMeshRenderer on its game object into a kit
// cloth in the physics manager's cloth scene. Each mesh vertex is tied to a particle of the
// welded mesh; a coefficient per particle says how far it may leave its skinned place
// ("maxDistance", 0 pins it) and how far it may sink behind the skinned surface. Every frame
// the renderer hands its skinned vertices to the cloth (motion and separation constraints),
// the cloth scene steps, and the simulated positions and normals are written back into the
// renderer's vertex bytes. Main thread only.

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Serialization/PPtr.h"

#include <cfloat>
#include <cstdint>
#include <utility>
#include <vector>

namespace physx
{
class PxCloth;
}
class Mesh;
class SkinnedMeshRenderer;
class SphereCollider;
class CapsuleCollider;
class Transform;

// One particle's limits: 8 bytes, the managed ClothSkinningCoefficient's layout.
struct ClothConstrainCoefficients
{
    float maxDistance = FLT_MAX;
    float collisionSphereDistance = FLT_MAX;

    static const char* GetTypeString() { return "ClothConstrainCoefficients"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxDistance, "maxDistance");
        transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
    }
};
static_assert(sizeof(ClothConstrainCoefficients) == 8, "two floats");

typedef std::pair<PPtr<SphereCollider>, PPtr<SphereCollider>> ClothSpherePair;

class Cloth : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(Cloth, "Cloth", Behaviour, 183, false, true)
public:
    Cloth(MemLabelId label, ObjectCreationMode mode);
    ~Cloth() override;
    static void InitializeClass() {}
    static void CleanupClass() {}

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(Zelva::DeactivateOperation operation) override;
    void LateUpdate() override;
    void SetEnabled(bool enabled) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Settings: each setter clamps (with its error), stores and applies to the kit cloth.
    float GetBendingStiffness() const { return m_BendingStiffness; }
    void SetBendingStiffness(float value);
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    void SetStretchingStiffness(float value);
    float GetDamping() const { return m_Damping; }
    void SetDamping(float value);
    bool GetUseGravity() const { return m_UseGravity; }
    // A change wakes the cloth at its next late update (unless it is kept asleep).
    void SetUseGravity(bool value);
    // The cloth scene's gravity changed: wakes the cloth at its next late update, as a new
    // acceleration does (unless it is kept asleep).
    void GravityChanged() { m_Dirty = true; }
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    void SetExternalAcceleration(const Vector3f& value);
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }
    void SetRandomAcceleration(const Vector3f& value);
    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    void SetWorldVelocityScale(float value);
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    void SetWorldAccelerationScale(float value);
    float GetFriction() const { return m_Friction; }
    void SetFriction(float value);
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    void SetCollisionMassScale(float value);
    bool GetUseContinuousCollision() const { return m_UseContinuousCollision; }
    void SetUseContinuousCollision(bool value);
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles; }
    void SetUseVirtualParticles(bool value);
    uint32_t GetSolverFrequency() const { return m_SolverFrequency; }
    void SetSolverFrequency(uint32_t value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float value);
    bool GetUseTethers() const { return m_UseTethers; }

    // One coefficient per particle (empty before initialisation; sized to the particles
    // before the cloth first simulates, whichever order built it).
    const std::vector<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }
    // Copies GetCoefficients().size() elements; the caller guarantees that many.
    void SetCoefficients(const ClothConstrainCoefficients* coefficients);

    std::vector<PPtr<CapsuleCollider>>& GetCapsuleColliders() { return m_CapsuleColliders; }
    std::vector<ClothSpherePair>& GetSphereColliders() { return m_SphereColliders; }
    // Rebuilds the kit's collision spheres and capsules from the collider lists.
    void UpdateColliders();

    // Fades the simulation in (enabling a disabled component first) or out over the time;
    // faded out, the component disables itself.
    void SetEnabledFading(bool enabled, float interpolationTime);
    // The kit cloth jumps to the root bone's pose: the next frame sees no root motion.
    void ClearTransformMotion();

    // The renderer's skinned vertices for this frame (positions, normals or null, the byte
    // stride), then, with writeBack, the simulated results into the same bytes.
    void ProcessSkinnedVertices(uint8_t* positions, uint8_t* normals, int stride, bool writeBack);
    // Writes the simulated positions (faded with the skinned ones) and recomputed normals into
    // the renderer's bytes of the last frame; nothing without them or without a kit cloth.
    void WriteBack();
    // Forgets the renderer's bytes of the last hand-off: they belong to the renderer and are
    // only known to be alive within the frame that handed them over.
    void ClearWriteBackTargets();
    // Whether this frame's skinned vertices were handed over (write-back targets are set).
    bool HasWriteBackTargets() const { return m_TargetPositions != nullptr; }
    // Hands over the renderer's mesh in its bind pose (its vertices under the root bone's
    // scale, as the renderer skins a mesh without bones) from the cloth's own buffer, for a
    // frame whose renderer skins nothing: in batch mode no camera draws, so no renderer is
    // visible and none is skinned. The simulated vertices are then written to that buffer.
    void ProcessBindPose();

    const std::vector<Vector3f>& GetVertices() const { return m_Positions; }
    const std::vector<Vector3f>& GetNormals() const { return m_Normals; }
    physx::PxCloth* GetKitCloth() const { return m_KitCloth; }
    float GetFadeWeight() const { return m_FadeWeight; }
    const Vector3f& GetBoundsCenter() const { return m_BoundsCenter; }
    const Vector3f& GetBoundsExtents() const { return m_BoundsExtents; }

    // Welded particle count above which the 16-bit vertex map could not address a particle.
    enum
    {
        kMaxParticles = 65535
    };

private:
    void Initialize();
    void Release();
    void ReleaseKitCloth();
    void ApplyAllSettings();
    // One coefficient per kit particle, whichever order built the cloth.
    void SizeCoefficients();
    void ApplyStretching();
    void ApplyBending();
    void ApplyTethers();
    void ApplyVirtualParticles();
    void RecomputeNormals();
    void StoreBounds();
    void BuildCollisionSpheres();
    void ChangePauseCount(int delta);
    SkinnedMeshRenderer* GetRenderer() const;
    Transform* GetRootBone() const;

    // Serialized.
    float m_StretchingStiffness;
    float m_BendingStiffness;
    bool m_UseTethers;
    bool m_UseGravity;
    float m_Damping;
    Vector3f m_ExternalAcceleration;
    Vector3f m_RandomAcceleration;
    float m_WorldVelocityScale;
    float m_WorldAccelerationScale;
    float m_Friction;
    float m_CollisionMassScale;
    bool m_UseContinuousCollision;
    bool m_UseVirtualParticles;
    uint32_t m_SolverFrequency;
    float m_SleepThreshold;
    // Owned copies: a reader in place would otherwise leave them in the stream's memory,
    // which initialisation resizes.
    std::vector<ClothConstrainCoefficients> m_Coefficients;
    std::vector<PPtr<CapsuleCollider>> m_CapsuleColliders;
    std::vector<ClothSpherePair> m_SphereColliders;

    // Run-time state.
    physx::PxCloth* m_KitCloth = nullptr;
    int32_t m_MeshID = 0;
    uint32_t m_MappedVertexCount = 0;
    std::vector<Vector3f> m_Positions;
    std::vector<uint16_t> m_Triangles;
    std::vector<uint16_t> m_VertexMap;
    std::vector<Vector3f> m_Normals;
    struct Sphere
    {
        Vector3f centre;
        float radius;
    };
    std::vector<Sphere> m_Spheres;
    std::vector<uint32_t> m_Capsules;
    std::vector<SphereCollider*> m_UniqueSpheres;
    // The bind pose handed over by ProcessBindPose: position and normal per vertex.
    std::vector<Vector3f> m_BindPose;
    uint8_t* m_TargetPositions = nullptr;
    uint8_t* m_TargetNormals = nullptr;
    int m_TargetStride = 0;
    float m_FadeWeight = 0.0f;
    float m_FadeTarget = 1.0f;
    float m_FadeDuration = 0.1f;
    int m_PauseCount = 0;
    bool m_ForcedAsleep = false;
    bool m_Dirty = false;
    bool m_Reseed = true;
    bool m_Pinned = false;
    Vector3f m_PreviousRootPosition;
    Vector3f m_BoundsCenter;
    Vector3f m_BoundsExtents;
    BehaviourListNode m_LateUpdateNode;
};

// The cloth service of the module: the renderer's hand-off, and the cloth scene's read-back.
void ClothSkinning(Cloth& cloth, uint8_t* positions, uint8_t* normals, int stride, bool writeBack);
