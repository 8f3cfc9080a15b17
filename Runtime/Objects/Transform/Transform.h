#pragma once
// The transform component: local position, rotation and scale relative to the parent, the
// parent link and the ordered children that make the scene a forest of trees, the change
// notification that tells components, children and scripts that a transform moved, the
// world-space queries and setters derived from the ancestor chain, and the cached
// local-to-world matrix with its transform type.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"

#include <cstdint>
#include <string>

// Kind of a scale, as flags: of one transform's own scale (internal type) or of the whole
// chain from the root (world type).
enum TransformType : uint8_t
{
    kNoScaleType = 0,
    kUniformScaleType = 1 << 0,
    kNonUniformScaleType = 1 << 1,
    kOddNegativeScaleType = 1 << 2
};

// Bits of the change mask handed to SendTransformChanged and to the handlers of
// "OnTransformChanged". Bits without a name (0x004, 0x010, 0x040) belong to their senders
// and pass through unchanged.
enum TransformChangeMask
{
    kPositionChanged = 0x001,
    kRotationChanged = 0x002,
    kScaleChanged = 0x008,
    kParentChanged = 0x020,
    kLoadedTransformChange = 0x040,
    kSiblingOrderChanged = 0x080,
    kChangedByAncestor = 0x100
};

class Transform : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(Transform, "Transform", Zelva::Component, 4, false, false)
public:
    // Direct children in sibling order. Each entry points at a live transform; loading
    // resolves the references at once instead of on each use.
    typedef dynamic_array<Transform*> TransformComList;
    typedef TransformComList::iterator iterator;

    enum SetParentOption
    {
        kKeepWorldValues = 1 << 0,
        kKeepLocalValues = 1 << 1,
        kNoParentingMessages = 1 << 3
    };

    // Sibling index that clamps to the last place.
    static constexpr int kLastSiblingIndex = 0x7FFFFFFF;
    // Longest chain the matrix cache fills in one pass; deeper chains take the slow route.
    static constexpr int kMaxCachedChain = 31;
    // Nested path look-ups beyond this give null.
    static constexpr int kMaxPathNesting = 2000;

    Transform(MemLabelId label, ObjectCreationMode mode);
    ~Transform() override;

    // Object and component overrides.
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    uint32_t CalculateSupportedMessages() override;
    void SupportedMessagesDidChange(uint32_t mask) override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    // After the component's field: "m_LocalRotation", "m_LocalPosition", "m_LocalScale",
    // then (not for a clone, whose hierarchy the cloning rebuilds) "m_Children" and
    // "m_Father". Every read ends by recomputing the internal transform type.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    enum
    {
        kLocalValueMetaFlags = 0x800,
        kChildrenMetaFlags = 0x10041,
        kFatherMetaFlags = 0x10001
    };

    // Hierarchy queries.
    Transform* GetParent() const { return m_Father; }
    int GetChildrenCount() const { return static_cast<int>(m_Children.size()); }
    // No bounds check: the caller keeps the index below the count.
    Transform& GetChild(int index) const { return *m_Children[static_cast<size_t>(index)]; }
    iterator begin() { return m_Children.begin(); }
    iterator end() { return m_Children.end(); }
    TransformComList& GetChildrenInternal() { return m_Children; }
    const TransformComList& GetChildrenInternal() const { return m_Children; }
    Transform*& GetParentPtrInternal() { return m_Father; }
    // Position of the child in the children, end() when absent.
    iterator Find(const Transform* child);
    Transform* FindPreviousSibling() const;
    // Index among the father's children; 0 for a root, the count when missing from the list.
    int GetOrder() const;
    Transform& GetRoot();
    bool GetChangedFlag() const { return m_HasChanged; }
    void SetChangedFlag(bool changed) { m_HasChanged = changed; }
    TransformType GetInternalTransformType() const
    {
        return static_cast<TransformType>(m_InternalTransformType);
    }
    uint8_t GetPendingChangeMaskInternal() const { return m_PendingChangeMask; }
    bool IsWorldMatrixCachedInternal() const { return m_IsWorldMatrixCached; }
    bool GetHasTransformChangedHandler() const { return m_HasTransformChangedHandler; }
    void SetHasTransformChangedHandlerInternal(bool value) { m_HasTransformChangedHandler = value; }

    // Hierarchy changes.
    bool SetParent(Transform* newParent, SetParentOption options = kKeepWorldValues);
    void RemoveFromParent(bool sendMessages);
    void ClearChild(Transform* child);
    void ClearChildrenParentPointer();
    void SetSiblingIndexInternal(int index, bool notify);
    void SetSiblingIndex(int index) { SetSiblingIndexInternal(index, true); }
    void SetAsFirstSibling() { SetSiblingIndexInternal(0, true); }
    void SetAsLastSibling() { SetSiblingIndexInternal(kLastSiblingIndex, true); }
    void MoveAfter(Transform* other);

    // Change notification.
    void SendTransformChanged(int mask);
    void SendTransformChangedToModifiedTransforms();
    void SendBeforeParentingChanged();
    void BroadcastMessageAny(const MessageIdentifier& message, MessageData& data);
    void SetCacheDirty();

    // Local values.
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void RecalculateTransformType();

    // Setters that record their change in the pending mask and notify nobody.
    void SetLocalPositionWithoutNotification(const Vector3f& position);
    void SetLocalRotationWithoutNotification(const Quaternionf& rotation);
    void SetLocalScaleWithoutNotification(const Vector3f& scale);
    void DirtyPositionMaskWithoutNotification() { m_PendingChangeMask |= kPositionChanged; }
    void SetLocalPositionOnCompareWithoutNotification(const Vector3f& position);
    void SetLocalRotationOnCompareWithoutNotification(const Quaternionf& rotation);
    void SetLocalScaleOnCompareWithoutNotification(const Vector3f& scale);
    void CopyTRSNoNotification(const Transform& source);

    // Local setters that notify.
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalRotationSafe(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void SetLocalEulerAngles(const Vector3f& degrees);
    Vector3f GetLocalEulerAngles() const;

    // World-space queries: they walk the ancestors every time and keep nothing.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    TransformType GetPositionAndRotationWithTransformType(Vector3f& position, Quaternionf& rotation) const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformVector(const Vector3f& vector) const;
    Vector3f InverseTransformVector(const Vector3f& vector) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    Vector3f TransformPointWithLocalOffset(const Vector3f& point, const Vector3f& offset) const;
    Matrix3x3f GetWorldRotationAndScale() const;
    Matrix3x3f GetWorldScale() const;
    Vector3f GetWorldScaleLossy() const;

    // World matrices. CalculateTransformMatrix fills and reads the cache.
    TransformType CalculateTransformMatrix(Matrix4x4f& out) const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    TransformType CalculateTransformMatrixDisableScale(Matrix4x4f& out) const;
    TransformType CalculateTransformMatrixScaleDelta(Matrix4x4f& out) const;
    void CalculateScaleOnlyMatrix(Matrix4x4f& matrix, Matrix4x4f& scaleOnly) const;

    // World setters.
    void SetPosition(const Vector3f& position);
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetPositionWithLocalOffset(const Vector3f& point, const Vector3f& offset);
    void SetRotation(const Quaternionf& rotation);
    void SetRotationSafe(const Quaternionf& rotation);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationSafe(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationSafeWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    void SetWorldRotationAndScale(const Matrix3x3f& worldRotationAndScale);
    void SetWorldRotationAndScaleWithoutNotification(const Matrix3x3f& worldRotationAndScale);
    void RotateAroundLocal(const Vector3f& localAxis, float radians);
    void RotateAroundLocalSafe(const Vector3f& localAxis, float radians);
    void RotateAround(const Vector3f& worldAxis, float radians);
    void RotateAroundSafe(const Vector3f& worldAxis, float radians);
    void MakeEditorValuesLookNice();

private:
    // The local matrix: translation * rotation * scale, or without the scale factor when
    // the own scale is (1, 1, 1).
    void GetLocalMatrix(Matrix4x4f& out) const;
    // World matrix of a chain too deep for one pass; cached on this transform only.
    TransformType CalculateTransformMatrixDeep() const;
    // Local rotation that puts the world rotation at q (no normalisation).
    Quaternionf WorldToLocalRotation(const Quaternionf& q) const;
    Vector3f WorldToLocalPosition(const Vector3f& p) const;

    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    bool m_HasTransformChangedHandler;
    mutable Matrix4x4f m_CachedWorldMatrix;
    mutable uint8_t m_CachedWorldType;
    mutable bool m_IsWorldMatrixCached;
    bool m_HasChanged;
    uint8_t m_PendingChangeMask;
    uint8_t m_InternalTransformType;
    TransformComList m_Children;
    Transform* m_Father;
};

// A RectTransform (class 224) keeps its rectangle across re-parenting: SetParent saves the
// rectangle and world position before the move and restores them after it through these
// two operations, which the RectTransform class installs when it registers. Without them a
// RectTransform is re-parented like a plain transform.
typedef void (*SaveRectForReparentFunction)(Transform& rectTransform, Rectf& rect, Vector3f& worldPosition);
typedef void (*RestoreRectAfterReparentFunction)(Transform& rectTransform, const Vector3f& savedWorldPosition,
                                                 const Rectf& savedRect);
void SetRectTransformReparentFunctions(SaveRectForReparentFunction save,
                                       RestoreRectAfterReparentFunction restore);

// Classifies a scale into kNoScaleType, kUniformScaleType, or kNonUniformScaleType with
// kOddNegativeScaleType when negative factors flip handedness.
TransformType CalculateTransformTypeOfScale(const Vector3f& scale);

// Number of ancestors.
int GetTransformDepth(const Transform& transform);
// True when the transform is the ancestor or lies below it.
bool IsChildOrSameTransform(const Transform& transform, const Transform& ancestor);

// Path look-ups over the names of the game objects.
Transform* FindRelativeTransformWithPath(Transform& transform, const char* path, bool activeOnly);
Transform* FindActiveTransformWithPath(const char* path);
// Names from below stopAt down to the transform, joined by "/"; empty for stopAt itself.
std::string CalculateTransformPath(const Transform& transform, const Transform* stopAt);
// First transform in depth-first pre-order, starting with the transform, with that name.
Transform* FindTransformByName(Transform& transform, const char* name);
