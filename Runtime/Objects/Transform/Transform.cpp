// Transform hierarchy: parenting, sibling order, change notification, path look-ups and the
// consistency repair after loading. World-space values and the matrix cache live in
// TransformWorld.cpp.

#include "Runtime/Objects/Transform/Transform.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Two scale factors count as equal when they differ by at most this much.
constexpr float kScaleTypeEpsilon = 0.0001f;

// The difference is absolute, not relative to the size of the factors. A NaN factor equals
// nothing, so a scale that holds one is classed as non-uniform.
inline bool ScaleFactorsEqual(float a, float b)
{
    return std::fabs(a - b) <= kScaleTypeEpsilon;
}

// Index of the first entry equal to the transform, or the count when absent.
size_t IndexOf(const Transform::TransformComList& list, const Transform* t)
{
    // Compares pointers only and walks the list from the front, so each look-up costs time in
    // proportion to the number of siblings.
    size_t i = 0;
    while (i < list.size() && list[i] != t)
        ++i;
    return i;
}

// Removes the first entry equal to the transform; false when there is none.
bool EraseFirst(Transform::TransformComList& list, const Transform* t)
{
    const size_t i = IndexOf(list, t);
    if (i == list.size())
        return false;
    // The entries behind the gap move down by one, so the order of the remaining siblings is kept.
    list.erase(list.begin() + i);
    return true;
}

// Inserts at index (at most the size); the array doubles its capacity when full.
void InsertAt(Transform::TransformComList& list, size_t index, Transform* t)
{
    // Appends first, then rotates the new entry into place: for [a, b, c] and index 1 the list
    // becomes [a, b, c, t] and then [a, t, b, c]. With index equal to the old size the rotation
    // moves nothing.
    list.push_back(t);
    std::rotate(list.begin() + index, list.end() - 1, list.end());
}

// Sends a message that carries no value. A null game object is accepted, so callers can pass
// GetGameObjectPtr() unchecked.
void SendEmptyMessage(Zelva::GameObject* gameObject, const MessageIdentifier& message)
{
    if (gameObject == nullptr)
        return;
    MessageData data;
    gameObject->SendMessageAny(message, data);
}

constexpr ClassIDType kRectTransformClassID = 224;
// Both stay null until SetRectTransformReparentFunctions() is called; SetParent() uses them only
// as a pair, so with either one null the rect is neither saved nor restored.
SaveRectForReparentFunction s_SaveRectForReparent = nullptr;
RestoreRectAfterReparentFunction s_RestoreRectAfterReparent = nullptr;

// Depth of the nested path look-ups now running (main thread only).
int s_PathNesting = 0;

// Counts one level for as long as it lives. The destructor undoes the count on each of the many
// return paths of FindRelativeTransformWithPath(), which would otherwise creep up to the limit and
// make later look-ups fail.
struct PathNestingScope
{
    PathNestingScope() { ++s_PathNesting; }
    ~PathNestingScope() { --s_PathNesting; }
};

// Name of the transform's game object, empty without one.
const char* TransformName(const Transform& t)
{
    const Zelva::GameObject* gameObject = t.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "";
}
} // namespace

void SetRectTransformReparentFunctions(SaveRectForReparentFunction save,
                                       RestoreRectAfterReparentFunction restore)
{
    s_SaveRectForReparent = save;
    s_RestoreRectAfterReparent = restore;
}

// Classifies a scale by equality of its factors and by sign. (1, 1, 1) gives no scale, (2, 2, 2)
// uniform, (1, 2, 1) non-uniform. An odd number of negative factors mirrors the object and adds
// the odd-negative bit: (-1, 1, 1) has it, while (-1, -1, 2) has the product 2 and does not.
TransformType CalculateTransformTypeOfScale(const Vector3f& s)
{
    if (ScaleFactorsEqual(s.x, s.y) && ScaleFactorsEqual(s.y, s.z))
    {
        if (ScaleFactorsEqual(s.x, 1.0f))
            return kNoScaleType;
        // Three equal negative factors, such as (-2, -2, -2), also mirror, so they are reported as
        // non-uniform with the odd-negative bit and never as uniform.
        if (s.x < 0.0f)
            return static_cast<TransformType>(kNonUniformScaleType | kOddNegativeScaleType);
        return kUniformScaleType;
    }
    if (s.x * s.y * s.z < 0.0f)
        return static_cast<TransformType>(kNonUniformScaleType | kOddNegativeScaleType);
    return kNonUniformScaleType;
}

// The pending mask starts with position, rotation and scale set, so the first
// SendTransformChanged() reports all three whatever mask it is given.
Transform::Transform(MemLabelId label, ObjectCreationMode mode)
    : Zelva::Component(label, mode), m_LocalRotation(Quaternionf::identity()),
      m_LocalPosition(Vector3f::zero), m_LocalScale(Vector3f::one), m_HasTransformChangedHandler(false),
      m_CachedWorldType(0), m_IsWorldMatrixCached(false), m_HasChanged(true),
      m_PendingChangeMask(kPositionChanged | kRotationChanged | kScaleChanged), m_InternalTransformType(0),
      m_Children(label), m_Father(nullptr)
{
}

Transform::~Transform() = default;

template <class TransferFunction> void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kLocalValueMetaFlags);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kLocalValueMetaFlags);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kLocalValueMetaFlags);
    // Skipped for unload dependency tracking, so that pass sees neither the children nor the
    // father as references of this transform.
    if ((transfer.GetFlags() & kPerformUnloadDependencyTracking) == 0)
    {
        // The children travel as direct-pointer references; readers (and a remapping pass
        // that writes back) hand the resolved pointers back to the list.
        dynamic_array<ImmediatePtr<Transform>> children(kMemTempAlloc);
        children.resize_initialized(m_Children.size());
        for (size_t i = 0; i < m_Children.size(); ++i)
            children[i] = m_Children[i];
        transfer.Transfer(children, "m_Children", kChildrenMetaFlags);
        if (transfer.IsReadingPPtr())
        {
            // The list takes the size that was read, null entries included; CheckConsistency()
            // removes those later.
            m_Children.resize_initialized(children.size());
            for (size_t i = 0; i < children.size(); ++i)
                m_Children[i] = children[i];
        }
        ImmediatePtr<Transform> father(m_Father);
        transfer.Transfer(father, "m_Father", kFatherMetaFlags);
        m_Father = father;
    }
    // The scale type is not transferred itself, so it has to be derived again from the scale just
    // read.
    if (transfer.IsReading())
        RecalculateTransformType();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Transform)

void Transform::RecalculateTransformType()
{
    m_InternalTransformType = CalculateTransformTypeOfScale(m_LocalScale);
}

// ---- Object overrides ----

void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    RecalculateTransformType();
    m_IsWorldMatrixCached = false;
    m_HasChanged = true;
    // Without a game object nothing is sent, and the children are not told either, because
    // SendTransformChanged() is what walks down to them.
    if (GetGameObjectPtr() != nullptr)
        SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

void Transform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The other load modes end after the base class part: no cache is dropped and no change is
    // announced.
    if (mode != kDefaultAwakeFromLoad)
        return;
    SetCacheDirty();
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i] != nullptr)
            m_Children[i]->SetCacheDirty();
    RecalculateTransformType();
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged | kLoadedTransformChange);
}

void Transform::CheckConsistency()
{
    Super::CheckConsistency();

    float* values[] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                       &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x,
                       &m_LocalScale.y,    &m_LocalScale.z};
    // NaN and infinity would spread through each world value computed from this transform and its
    // descendants, so a bad component becomes 0 while the good ones stay.
    for (float* v : values)
        if (!std::isfinite(*v))
            *v = 0.0f;
    // Runs after the loop because zeroing a component changes the length of the quaternion.
    m_LocalRotation = NormalizeSafe(m_LocalRotation);

    // The two directions of the link are repaired differently. A father that does not list this
    // transform gets it appended; in the loop below, a listed child that names another father is
    // dropped from the list. The child's own father pointer therefore decides.
    if (m_Father != nullptr && IndexOf(m_Father->m_Children, this) == m_Father->m_Children.size())
        m_Father->m_Children.push_back(this);

    // The index advances only past an entry that is kept, since erasing moves the next entry into
    // position i.
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            m_Children.erase(m_Children.begin() + i);
            ErrorStringObject("CheckConsistency: Transform child can't be loaded", GetInstanceID());
            continue;
        }
        if (child->m_Father != this)
        {
            m_Children.erase(m_Children.begin() + i);
            ErrorStringObject("CheckConsistency: Transform child has another parent", child->GetInstanceID());
            continue;
        }
        bool removed = false;
        // Later copies of a child that is kept are removed and the first one stays, which
        // preserves its sibling position: [a, b, a] becomes [a, b]. The error is reported once per
        // child, however many copies there were.
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
            else
            {
                ++j;
            }
        }
        if (removed)
            ErrorStringObject("CheckConsistency: Transform child is linked multiple times to parent; removed "
                              "extraneous links from parent",
                              child->GetInstanceID());
        ++i;
    }
}

// Reports the transform-changed bit only if something on the game object handles that message.
// SupportedMessagesDidChange() turns the bit into a flag, which spares SendTransformChanged() a
// message nobody receives.
uint32_t Transform::CalculateSupportedMessages()
{
    Zelva::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->WillHandleMessage(kTransformChanged) ? kTransformChangedMask
                                                                                     : 0;
}

void Transform::SupportedMessagesDidChange(uint32_t mask)
{
    m_HasTransformChangedHandler = (mask & kTransformChangedMask) != 0;
}

// ---- Queries ----

Transform::iterator Transform::Find(const Transform* child)
{
    // An absent child gives the end iterator, so compare with the end before dereferencing.
    return m_Children.begin() + IndexOf(m_Children, child);
}

Transform* Transform::FindPreviousSibling() const
{
    if (m_Father == nullptr || m_Father->m_Children.size() < 2)
        return nullptr;
    const size_t i = IndexOf(m_Father->m_Children, this);
    // The second test covers a father that does not list this transform, where IndexOf() returns
    // the count.
    if (i == 0 || i == m_Father->m_Children.size())
        return nullptr;
    return m_Father->m_Children[i - 1];
}

int Transform::GetOrder() const
{
    // A root has order 0, the same value as a first child, so the result alone does not tell them
    // apart.
    if (m_Father == nullptr)
        return 0;
    return static_cast<int>(IndexOf(m_Father->m_Children, this));
}

Transform& Transform::GetRoot()
{
    // Ends only because the father links form no cycle, a rule that SetParent() upholds by
    // refusing a parent from the transform's own subtree.
    Transform* t = this;
    while (t->m_Father != nullptr)
        t = t->m_Father;
    return *t;
}

// Counts the ancestors: 0 for a root, 1 for its direct child.
int GetTransformDepth(const Transform& transform)
{
    int depth = 0;
    for (const Transform* t = transform.GetParent(); t != nullptr; t = t->GetParent())
        ++depth;
    return depth;
}

// Climbs from the transform towards the root, so the cost depends on its depth and not on the size
// of the ancestor's subtree. A transform counts as its own ancestor here.
bool IsChildOrSameTransform(const Transform& transform, const Transform& ancestor)
{
    for (const Transform* t = &transform; t != nullptr; t = t->GetParent())
        if (t == &ancestor)
            return true;
    return false;
}

// ---- Parenting ----

bool Transform::SetParent(Transform* newParent, SetParentOption options)
{
    // All refusals come before the first message and the first change, so a call that returns
    // false leaves the hierarchy as it was. Asking for the current parent succeeds without any
    // message.
    Transform* oldFather = m_Father;
    if (newParent == oldFather)
        return true;

    Zelva::GameObject* gameObject = GetGameObjectPtr();
    Zelva::GameObject* newParentObject = newParent != nullptr ? newParent->GetGameObjectPtr() : nullptr;
    Zelva::GameObject* oldFatherObject = oldFather != nullptr ? oldFather->GetGameObjectPtr() : nullptr;
    if ((gameObject != nullptr && gameObject->IsDestroying()) ||
        (newParentObject != nullptr && newParentObject->IsDestroying()))
        return false;
    if ((oldFatherObject != nullptr && oldFatherObject->IsActivating()) ||
        (newParentObject != nullptr && newParentObject->IsActivating()))
    {
        ErrorStringObject("Cannot change GameObject hierarchy while activating or deactivating the parent.",
                          GetInstanceID());
        return false;
    }
    // A parent that is this transform or lies below it would close a loop, and the walks up to the
    // root and the recursions over the children would then never end.
    if (newParent != nullptr && IsChildOrSameTransform(*newParent, *this))
        return false;

    const bool sendMessages = (options & kNoParentingMessages) == 0;
    const bool keepWorld = (options & kKeepWorldValues) != 0;
    // Sent while the old links still stand, so handlers can still look at the old parent.
    if (sendMessages)
        SendBeforeParentingChanged();

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    // World values depend on the father chain, so they are read before the links change and
    // written back under the new father.
    if (keepWorld)
    {
        GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = GetWorldRotationAndScale();
    }

    const bool isRect = GetClassID() == kRectTransformClassID && s_SaveRectForReparent != nullptr &&
                        s_RestoreRectAfterReparent != nullptr;
    Rectf savedRect;
    Vector3f savedRectPosition;
    if (isRect)
        s_SaveRectForReparent(*this, savedRect, savedRectPosition);

    // The old list, the new list and m_Father change together with no message in between; a
    // handler that ran halfway would see a child whose father does not list it.
    if (oldFather != nullptr)
        EraseFirst(oldFather->m_Children, this);
    if (newParent != nullptr)
        newParent->m_Children.push_back(this);
    m_Father = newParent;

    if (sendMessages)
    {
        if (keepWorld)
        {
            // The values are put back before anything is sent, so a handler of the parent change
            // already sees the kept world placement. The rect is restored after them and before
            // the message as well.
            SetPositionAndRotationSafeWithoutNotification(worldPosition, worldRotation);
            SetWorldRotationAndScaleWithoutNotification(worldRotationAndScale);
            if (isRect)
                s_RestoreRectAfterReparent(*this, savedRectPosition, savedRect);
            SendTransformChanged(kParentChanged);
        }
        else
        {
            SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged | kParentChanged);
        }
        // The old parent is told before the new one, and both only after the transform and its
        // descendants have been notified. A parent without a game object is passed over by
        // SendEmptyMessage().
        if (oldFather != nullptr)
            SendEmptyMessage(oldFather->GetGameObjectPtr(), kTransformChildrenChanged);
        if (newParent != nullptr)
            SendEmptyMessage(newParent->GetGameObjectPtr(), kTransformChildrenChanged);
    }

    // With kNoParentingMessages this is the only step here that marks the cached world matrices of
    // the subtree as outdated, as SendTransformChanged() has not run.
    SetCacheDirty();
    return true;
}

void Transform::RemoveFromParent(bool sendMessages)
{
    Transform* father = m_Father;
    if (father == nullptr)
        return;
    // Without a game object the transform is unlinked silently, just as when the caller asks for
    // no messages.
    const bool notify = sendMessages && GetGameObjectPtr() != nullptr;
    if (notify)
        SendBeforeParentingChanged();

    TransformComList& siblings = father->m_Children;
    // Taking the last entry needs neither a search nor a shift, so removing children from the back
    // stays cheap however many there are.
    if (!siblings.empty() && siblings.back() == this)
        siblings.pop_back();
    else
        EraseFirst(siblings, this);

    if (notify)
    {
        SendTransformChanged(kParentChanged);
        SendEmptyMessage(father->GetGameObjectPtr(), kTransformChildrenChanged);
    }
}

// Edits only this transform's list: the child's father pointer is left alone, and an unlisted
// child changes nothing.
void Transform::ClearChild(Transform* child)
{
    EraseFirst(m_Children, child);
}

// Only children that still name this transform as their father are cleared, so one that already
// belongs elsewhere keeps its link. The child list itself is not changed.
void Transform::ClearChildrenParentPointer()
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i] != nullptr && m_Children[i]->m_Father == this)
            m_Children[i]->m_Father = nullptr;
}

// ---- Sibling order ----

void Transform::SetSiblingIndexInternal(int index, bool notify)
{
    // A root has no sibling list here, so its index cannot be set and no message goes out.
    if (m_Father == nullptr)
        return;
    TransformComList& siblings = m_Father->m_Children;
    // Indices compare as unsigned numbers: a negative index lands past the end.
    size_t wanted = static_cast<uint32_t>(index);
    if (wanted < siblings.size() && siblings[wanted] == this)
        return;
    // Out-of-range indices mean the last place. With four siblings, -1 turns into 4294967295 and
    // is cut to 3.
    const size_t last = siblings.empty() ? 0 : siblings.size() - 1;
    if (wanted > last)
        wanted = last;
    // The index counts positions after the move: in [a, b, c, d], moving a to 2 gives [b, c, d]
    // and then [b, c, a, d]. The list is one shorter after the removal, hence the second bound on
    // the insert position.
    EraseFirst(siblings, this);
    InsertAt(siblings, std::min(wanted, siblings.size()), this);
    if (notify)
        SendTransformChanged(kSiblingOrderChanged);
}

void Transform::MoveAfter(Transform* other)
{
    // No predecessor means the first place among the siblings.
    if (other == nullptr)
    {
        SetSiblingIndexInternal(0, true);
        return;
    }
    if (IsChildOrSameTransform(*other, *this))
        return;
    if (m_Father == nullptr || m_Father->m_Children.size() < 2)
        return;
    TransformComList& siblings = m_Father->m_Children;
    EraseFirst(siblings, this);
    // Looked up after the removal, because that shifts the later entries: moving a behind c in [a,
    // b, c, d] finds c at 1 in [b, c, d] and inserts at 2, giving [b, c, a, d]. If other is not a
    // sibling, the transform goes to the end.
    const size_t at = IndexOf(siblings, other);
    InsertAt(siblings, at == siblings.size() ? siblings.size() : at + 1, this);
    SendTransformChanged(kSiblingOrderChanged);
}

// ---- Change notification ----

void Transform::SendTransformChanged(int mask)
{
    // Bits gathered by the setters without notification are merged in, so one call announces them
    // together with the mask passed in.
    int changed = mask | m_PendingChangeMask;
    // Children also get the position bit, because rotating or scaling an ancestor moves them in
    // the world. A pure rotation thus reaches a child as rotation, position and
    // changed-by-ancestor. The mask is built before the next step may clear the ancestor bit, so
    // deeper levels still receive it.
    const int childMask = changed | kChangedByAncestor | kPositionChanged;
    // A transform with pending changes of its own was not changed by its ancestor alone, so its
    // handlers do not get the ancestor bit.
    if (m_PendingChangeMask != 0)
        changed &= ~kChangedByAncestor;
    // Cleared before any message goes out, so a bit that a handler sets through a setter survives
    // for the next send.
    m_PendingChangeMask = 0;
    m_IsWorldMatrixCached = false;
    m_HasChanged = true;

    Zelva::GameObject* gameObject = GetGameObjectPtr();
    // A parent change gets through even when nobody handles the transform-changed message, because
    // the game object has to be told as well.
    if (gameObject != nullptr && (m_HasTransformChangedHandler || (changed & kParentChanged) != 0))
    {
        if (m_HasTransformChangedHandler)
        {
            MessageData data;
            data.SetInt(changed);
            gameObject->SendMessageAny(kTransformChanged, data);
        }
        if ((changed & (kParentChanged | kSiblingOrderChanged)) != 0)
        {
            gameObject->TransformParentHasChanged();
            SendEmptyMessage(gameObject, kTransformParentChanged);
        }
    }

    // By index: a handler may change the hierarchy while the loop runs.
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i])
            child->SendTransformChanged(childMask);
}

// Announces the changes collected by the setters without notification. At the first transform with
// pending bits on a branch, SendTransformChanged() covers the whole subtree and picks up the
// pending bits of the descendants, so going further down here would notify them twice. Unchanged
// transforms are only passed through.
void Transform::SendTransformChangedToModifiedTransforms()
{
    if (m_PendingChangeMask != 0)
    {
        SendTransformChanged(m_PendingChangeMask);
        return;
    }
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i])
            child->SendTransformChangedToModifiedTransforms();
}

// Tells the whole subtree, parent before children, since each descendant gets a new chain of
// ancestors too.
void Transform::SendBeforeParentingChanged()
{
    SendEmptyMessage(GetGameObjectPtr(), kBeforeTransformParentChanged);
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i])
            child->SendBeforeParentingChanged();
}

// Delivers to this object first and then depth-first to the descendants, handing the same data
// object to each. A transform without a game object is skipped, but its children are still
// reached.
void Transform::BroadcastMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (Zelva::GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessageAny(message, data);
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i])
            child->BroadcastMessageAny(message, data);
}

// Covers the whole subtree, because a descendant's world matrix is built from those of its
// ancestors. It sends no message and leaves the pending change bits alone.
void Transform::SetCacheDirty()
{
    m_IsWorldMatrixCached = false;
    m_HasChanged = true;
    // Entries of children that failed to load stay null until the consistency check.
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i])
            child->SetCacheDirty();
}

// ---- Setters without notification ----

void Transform::SetLocalPositionWithoutNotification(const Vector3f& position)
{
    // This and the next two setters only store the value and note what changed. A
    // SendTransformChanged() has to follow, directly or through
    // SendTransformChangedToModifiedTransforms(); it drops the cached world matrix and informs
    // handlers and children. Several setters can share one send.
    m_LocalPosition = position;
    m_PendingChangeMask |= kPositionChanged;
}

void Transform::SetLocalRotationWithoutNotification(const Quaternionf& rotation)
{
    m_LocalRotation = rotation;
    m_PendingChangeMask |= kRotationChanged;
}

void Transform::SetLocalScaleWithoutNotification(const Vector3f& scale)
{
    m_LocalScale = scale;
    // Keeps the stored type in step with the scale; whoever writes m_LocalScale directly has to do
    // the same.
    RecalculateTransformType();
    m_PendingChangeMask |= kScaleChanged;
}

void Transform::SetLocalPositionOnCompareWithoutNotification(const Vector3f& position)
{
    // Squared length against squared epsilon saves a square root. A value within the tolerance is
    // not stored and sets no pending bit, so an unchanged position causes no later notification.
    if (SqrMagnitude(position - m_LocalPosition) <= Vector3f::epsilon * Vector3f::epsilon)
        return;
    SetLocalPositionWithoutNotification(position);
}

void Transform::SetLocalRotationOnCompareWithoutNotification(const Quaternionf& rotation)
{
    // q and -q are the same rotation.
    constexpr float kLimit = Vector3f::epsilon * Vector3f::epsilon;
    if (SqrMagnitude(rotation - m_LocalRotation) <= kLimit ||
        SqrMagnitude(rotation + m_LocalRotation) <= kLimit)
        return;
    SetLocalRotationWithoutNotification(rotation);
}

void Transform::SetLocalScaleOnCompareWithoutNotification(const Vector3f& scale)
{
    if (SqrMagnitude(scale - m_LocalScale) <= Vector3f::epsilon * Vector3f::epsilon)
        return;
    SetLocalScaleWithoutNotification(scale);
}

void Transform::CopyTRSNoNotification(const Transform& source)
{
    m_LocalRotation = source.m_LocalRotation;
    m_LocalPosition = source.m_LocalPosition;
    m_LocalScale = source.m_LocalScale;
    // The type is copied with the scale it was computed from, so it needs no recalculation. No
    // pending bit is set, so SendTransformChangedToModifiedTransforms() does not notice this copy.
    m_InternalTransformType = source.m_InternalTransformType;
}

// ---- Path look-ups ----

Transform* FindRelativeTransformWithPath(Transform& transform, const char* path, bool activeOnly)
{
    // Each path step taken by recursion uses one level, so the limit also bounds the length of a
    // path: beyond it the look-up reports nothing found instead of exhausting the stack.
    if (s_PathNesting >= Transform::kMaxPathNesting)
        return nullptr;
    PathNestingScope scope;

    // An empty rest names the transform itself, so a trailing slash is harmless: "Arm/" finds the
    // same child as "Arm".
    if (path == nullptr || path[0] == '\0')
        return &transform;
    if (path[0] == '/')
        return FindActiveTransformWithPath(path);
    // Two dots mean the parent only as a whole step; a child named "..x" is still looked up by
    // name. With "../Leg" the search goes on at the parent with "Leg", three characters further,
    // and at a root it fails.
    if (path[0] == '.' && path[1] == '.' && (path[2] == '/' || path[2] == '\0'))
    {
        Transform* parent = transform.GetParent();
        if (parent == nullptr)
            return nullptr;
        if (path[2] == '\0')
            return parent;
        return FindRelativeTransformWithPath(*parent, path + 3, false);
    }

    const char* slash = std::strchr(path, '/');
    // Length of the first step: 3 for "Arm/Hand", which leaves "Hand" for the recursion.
    const size_t length = slash != nullptr ? static_cast<size_t>(slash - path) : std::strlen(path);
    const Transform::TransformComList& children = transform.GetChildrenInternal();
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (children[i] == nullptr)
            continue;
        Transform& child = *children[i];
        if (activeOnly && (child.GetGameObjectPtr() == nullptr || !child.GetGameObjectPtr()->IsActive()))
            continue;
        const char* name = TransformName(child);
        // The step is not null-terminated at the slash, hence the bounded compare. The length test
        // is needed too, or the step "Arm" would also match a child named "Armor".
        if (std::strlen(name) != length || std::strncmp(name, path, length) != 0)
            continue;
        if (slash == nullptr)
            return &child;
        // A child that matches but lacks the rest of the path does not end the search; a later
        // sibling of the same name may have it.
        if (Transform* found = FindRelativeTransformWithPath(child, slash + 1, false))
            return found;
    }
    return nullptr;
}

Transform* FindActiveTransformWithPath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const bool rootOnly = path[0] == '/';
    // The leading slash is dropped after it has been noted, and from then on only transforms
    // without a parent are accepted as the start. A lone "/" leaves nothing to look for and gives
    // null.
    if (rootOnly)
        ++path;
    if (path[0] == '\0')
        return nullptr;

    const Zelva::GameObject::ActiveGameObjectLists* lists = Zelva::GameObject::GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    // Tagged list first, then untagged; each from its back, where the earliest activated is.
    const Zelva::GameObject::ActiveNode* roots[] = {&lists->tagged, &lists->untagged};
    for (const Zelva::GameObject::ActiveNode* root : roots)
    {
        // The list is circular with root as its marker node, so the walk ends on coming back to
        // it; an empty list that points to itself ends at once.
        for (const Zelva::GameObject::ActiveNode* node = root->prev; node != nullptr && node != root;
             node = node->prev)
        {
            Zelva::GameObject* gameObject = node->owner;
            if (gameObject == nullptr)
                continue;
            const char* name = gameObject->GetName();
            const size_t length = std::strlen(name);
            if (std::strncmp(name, path, length) != 0)
                continue;
            Transform* transform = gameObject->QueryComponentTransform();
            if (transform == nullptr || (rootOnly && transform->GetParent() != nullptr))
                continue;
            const char* rest = path + length;
            if (rest[0] == '/')
                ++rest;
            Transform* found =
                rest[0] == '\0' ? transform : FindRelativeTransformWithPath(*transform, rest, true);
            // If the rest of the path is missing below this object, the next candidate is tried,
            // so several active objects can share a name.
            if (found != nullptr)
                return found;
        }
    }
    return nullptr;
}

// Names are collected from the transform upwards and joined in reverse. For C below B below A they
// are {C, B, A} and give "A/B/C"; with stopAt at A the result is "B/C", as stopAt itself is left
// out. If stopAt is the transform itself the path is empty, and if it is no ancestor the path
// starts at the root.
std::string CalculateTransformPath(const Transform& transform, const Transform* stopAt)
{
    std::vector<const char*> names;
    for (const Transform* t = &transform; t != nullptr && t != stopAt; t = t->GetParent())
        names.push_back(TransformName(*t));
    std::string path;
    for (size_t i = names.size(); i-- > 0;)
    {
        path += names[i];
        if (i != 0)
            path += '/';
    }
    return path;
}

// Depth-first search that tests the transform before its children, so of several matches the first
// in sibling order wins, even over a shallower one in a later branch. The name must not be null,
// because strcmp() reads it.
Transform* FindTransformByName(Transform& transform, const char* name)
{
    if (std::strcmp(TransformName(transform), name) == 0)
        return &transform;
    const Transform::TransformComList& children = transform.GetChildrenInternal();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] != nullptr)
            if (Transform* found = FindTransformByName(*children[i], name))
                return found;
    return nullptr;
}

namespace
{
void RegisterTransformClass()
{
    Transform::RegisterClass();
}

struct TransformClassHooks
{
    // Runs during static initialisation through the object below and only hands over the callback;
    // Transform::RegisterClass() runs when that callback is invoked.
    TransformClassHooks()
    {
        RegisterInitializeClassCallback(Transform::GetClassIDStatic(), &RegisterTransformClass, nullptr,
                                        nullptr, nullptr);
    }
} s_TransformClassHooks;
} // namespace
