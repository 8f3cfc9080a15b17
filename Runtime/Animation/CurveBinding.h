#pragma once
// Curve binding: how a GenericBinding (path hash, class ID, attribute, script, custom type)
// resolves to a bound property of a hierarchy and how bound values are read and written.
// The registry keeps, per engine class and per script class, a sorted table of every
// animatable field found in the class's type tree, and the custom binding handlers other
// modules register through IAnimation. Binding never logs: what cannot be bound gives -1 and
// a bound kind of 0, which callers skip. Main thread only; no lock.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Interfaces/IAnimation.h"

#include <cstdint>
#include <vector>

class Transform;
typedef AnimationBoundCurve BoundProperty;

enum
{
    kBindingResultNone = -1,
    kBindingResultBool = 100001,
    kBindingResultFloat = 100002,
    kBoundKindNone = 0,
    kBoundKindFloat = 5,
    kBoundKindBool = 6,
    kBoundKindActive = 7,
    kBoundKindObjectReference = 9,
    kCustomBindingSlotCount = 25,
    kBindingClassIDSlotCount = 321,
    kTransformChannelPosition = 1,
    kTransformChannelRotation = 2,
    kTransformChannelScale = 3
};

// One animatable field of a class: attribute hash, byte offset (inside the native object or,
// for script tables, the managed instance), kind and, for object references, the class ID of
// the referenced type.
struct AttributeTableEntry
{
    uint32_t hash;
    uint32_t location;
    int32_t kind;
    int32_t referencedClassID;
};

// Header and entries in one block (16-byte aligned, kMemAnimation), sorted by hash.
struct AttributeTable
{
    void* scriptClass; // MonoClass* of a script table, null for engine classes
    int32_t classID;
    uint32_t count;
    AttributeTableEntry* entries;
};

class CurveBindingRegistry
{
public:
    CurveBindingRegistry();
    ~CurveBindingRegistry();
    CurveBindingRegistry(const CurveBindingRegistry&) = delete;
    CurveBindingRegistry& operator=(const CurveBindingRegistry&) = delete;

    // A later registration of the same custom type replaces the earlier one; types of 25 or
    // more are refused.
    void RegisterCustomBindingHandler(int classID, int customType, IAnimationBinding* handler);
    IAnimationBinding* GetHandler(int customType) const;

    // The table of an engine class, built from the object on first use.
    const AttributeTable* GetClassTable(Object& component);
    // The table of a script class, built from the script component and its instance.
    const AttributeTable* GetScriptTable(Object& behaviour, void* scriptClass, void* instance);
    // Frees every script table (managed layouts may have changed after a reload).
    void DiscardScriptTables();
    size_t GetScriptTableCount() const { return m_ScriptTables.size(); }
    uint32_t GetIsActiveHash() const { return m_IsActiveHash; }

private:
    IAnimationBinding* m_Handlers[kCustomBindingSlotCount];
    AttributeTable* m_ClassTables[kBindingClassIDSlotCount];
    std::vector<AttributeTable*> m_ScriptTables;
    uint32_t m_IsActiveHash;
};

// The process-wide registry: null before the animation module initialised or after its
// clean-up. Create/Destroy are the module's.
CurveBindingRegistry* GetCurveBindingRegistry();
void CreateCurveBindingRegistry();
void DestroyCurveBindingRegistry();

// The binding result (-1, 100001, 100002 or a referenced class ID); `bound` is filled on
// success. The transform is the one the binding's path resolved to. A custom type of 25 or
// more, or a class ID above 320, gives -1.
int BindFloatCurve(const GenericBinding& binding, Transform& target, BoundProperty& bound);
int BindObjectReferenceCurve(const GenericBinding& binding, Transform& target, BoundProperty& bound);

// True when a plain field's stored value changed.
bool SetBoundFloat(const BoundProperty& bound, float value);
float GetBoundFloat(const BoundProperty& bound);
// True when a script field's stored reference changed.
bool SetBoundObjectReference(const BoundProperty& bound, int32_t instanceID);
int32_t GetBoundObjectReference(const BoundProperty& bound);

// 3 for the position and scale channels, 4 for rotation, 1 for any other attribute.
int BindingValueCount(uint32_t attribute);
// Class 95 with custom type 8.
bool IsMuscleBinding(const GenericBinding& binding);
// Transform (4) and RectTransform (224).
bool IsTransformClass(int classID);
// The order of every sorted set of bindings: transform bindings first, by attribute then path.
bool GenericBindingLess(const GenericBinding& a, const GenericBinding& b);

// The CRC register of a child below a parent register: '/' first unless the parent is the
// root (register 0xFFFFFFFF), then the child's name. The path hash is its complement.
uint32_t AppendPathHashRegister(uint32_t parentRegister, const char* name);

struct AvatarConstant;
struct HierarchyPathEntry
{
    uint32_t path;
    Transform* transform;
    int32_t skeletonIndex;
};
// Appends one entry per transform of the hierarchy below (and including) root, depth-first
// pre-order. Each entry's skeleton index is the first node whose ID is its path hash: among
// the avatar skeleton's node IDs when searchSkeletonNodes is set, else in the avatar's
// m_SkeletonNameIDArray (the flattened hierarchy); -1 without an avatar or a match.
void BuildHierarchyPathTable(Transform& root, const AvatarConstant* avatar, bool searchSkeletonNodes,
                             std::vector<HierarchyPathEntry>& table);
