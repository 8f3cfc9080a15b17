/*
 * Turns the class, script and attribute data of a curve binding into a pointer or handler through
 * which later calls read and write a value. Binding picks a route by custom type first and class
 * ID second; plain fields are then found by binary search in a hash-sorted table, built from the
 * class's type tree at the first request and cached in the registry. The resulting kind steers the
 * Set and Get functions, so they need no further lookup. Hierarchy paths are hashed by the same
 * running CRC, with a slash in place of a dot.
 */
#include "Runtime/Animation/CurveBinding.h"

#include "Runtime/Animation/AvatarConstant.h"

#include "Runtime/FoundationHash/CRC32.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/TypeTree.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <new>

namespace
{
// Starting value of a CRC register. It also marks a name without a parent, which is how the
// hashing code knows to leave out the separator.
const uint32_t kFreshRegister = 0xFFFFFFFFu;
// Set in a node's byte offset when the field lives in the managed instance; the other 31 bits are
// the offset itself.
const uint32_t kManagedLocationBit = 0x80000000u;
const uint32_t kIgnoreForAnimationMetaFlag = 0x800000u;
const int kBindingGameObjectClassID = 1;
const int kBindingAnimatorClassID = 95;
const int kBindingBehaviourClassID = 114;
const int kBindingMonoScriptClassID = 115;
const int kManagedTypeClass = 0x12; // a reference to a class instance

// The binding functions read this pointer but do not create the registry. While it is null,
// bindings that need a table, a handler or the active-state hash give kBindingResultNone.
CurveBindingRegistry* s_Registry = nullptr;

AttributeTable* MakeTable(void* scriptClass, int classID, std::vector<AttributeTableEntry>& entries)
{
    // LookUp searches with lower_bound, so the entries must be in ascending hash order before they
    // are copied.
    std::sort(entries.begin(), entries.end(),
              [](const AttributeTableEntry& a, const AttributeTableEntry& b) { return a.hash < b.hash; });
    // Rounds the header up to a multiple of 16 so that the entries behind it start aligned; a
    // 24-byte header takes 32 bytes. Sharing one block means a single free releases both.
    const size_t header = (sizeof(AttributeTable) + 15) & ~size_t(15);
    void* memory = malloc_internal(header + entries.size() * sizeof(AttributeTableEntry), 16, kMemAnimation,
                                   kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    AttributeTable* table = static_cast<AttributeTable*>(memory);
    table->scriptClass = scriptClass;
    table->classID = classID;
    // A class without animatable fields still gets a table, with count 0, so it is not scanned
    // again.
    table->count = uint32_t(entries.size());
    table->entries = reinterpret_cast<AttributeTableEntry*>(static_cast<char*>(memory) + header);
    std::copy(entries.begin(), entries.end(), table->entries);
    return table;
}

// Walks a type tree depth-first and collects the nodes that can be animated. The hash is carried
// down unfinished, so a child continues from its parent's register instead of hashing the whole
// path again.
struct TableBuilder
{
    bool script;
    MonoClass* scriptClass;
    std::vector<AttributeTableEntry> entries;

    void Visit(const TypeTreeIterator& node, uint32_t parentRegister, bool topLevel)
    {
        uint32_t reg = parentRegister;
        // Nested names are joined with a dot: a child x of field m_Size is hashed as "m_Size.x", a
        // top-level name alone.
        if (parentRegister != kFreshRegister)
            reg = CRC32Accumulate(reg, ".", 1);
        const char* name = node.Name();
        reg = CRC32Accumulate(reg, name, std::strlen(name));
        // A node that yields no entry does not stop the walk; its children are still visited, with
        // its name in their path.
        Classify(node, reg, topLevel);
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            Visit(child, reg, false);
    }

    // Adds at most one entry: a float or bool at its recorded offset or, in script tables, a
    // top-level reference to a class the engine knows.
    void Classify(const TypeTreeIterator& node, uint32_t reg, bool topLevel)
    {
        const uint32_t flags = node.GetNode().m_MetaFlag;
        if (flags & kIgnoreForAnimationMetaFlag)
            return;
        const uint32_t hash = CRC32Finish(reg);
        const int32_t offset = node.GetByteOffset();
        const char* type = node.Type();
        int kind = kBoundKindNone;
        // Types are told apart by name. A UInt8 node counts as a bool only with meta flag 0x100;
        // other UInt8 nodes get no entry.
        if (std::strcmp(type, "float") == 0)
            kind = kBoundKindFloat;
        else if (std::strcmp(type, "bool") == 0 || (std::strcmp(type, "UInt8") == 0 && (flags & 0x100u)))
            kind = kBoundKindBool;
        if (kind != kBoundKindNone)
        {
            // Native tables take the object's own fields, script tables the managed ones.
            if (offset == -1 || ((uint32_t(offset) & kManagedLocationBit) != 0) != script)
                return;
            // An offset of -1 has every bit set and would pass for a managed location, hence its
            // separate test. The stored offset has the bit removed: 0x80000018 in a script table
            // becomes 0x18.
            entries.push_back(AttributeTableEntry{hash, uint32_t(offset) & ~kManagedLocationBit, kind, 0});
            return;
        }
        // A reference field's node carries no location of its own (the reference is read into
        // a local): its location is the managed field's offset.
        if (!script || !topLevel || scriptClass == nullptr ||
            gMonoFunctions.mono_class_get_field_from_name == nullptr)
            return;
        // The name is looked up in the script class itself, which is why nested nodes were turned
        // away above.
        MonoClassField* field = gMonoFunctions.mono_class_get_field_from_name(scriptClass, node.Name());
        if (field == nullptr)
            return;
        MonoType* fieldType = gMonoFunctions.mono_field_get_type(field);
        if (fieldType == nullptr || gMonoFunctions.mono_type_get_type(fieldType) != kManagedTypeClass)
            return;
        MonoClass* fieldClass = gMonoFunctions.mono_class_from_mono_type(fieldType);
        const int32_t classID =
            fieldClass != nullptr ? Scripting::GetClassIDOfScriptingClass(fieldClass) : -1;
        // LookUp returns this class ID as the binding result, where -1 already means failure.
        // Fields with ID 0 or the script component class (114) get no entry either.
        if (classID == 0 || classID == kBindingBehaviourClassID || classID == -1)
            return;
        // This offset counts from the start of the managed object, so LookUp can add it to the
        // instance pointer.
        entries.push_back(AttributeTableEntry{hash, uint32_t(gMonoFunctions.mono_field_get_offset(field)),
                                              kBoundKindObjectReference, classID});
    }
};

// Describes one object's layout and reduces it to a table. The object is just a sample: entries
// hold offsets, not addresses, so the table serves other instances of the class too. Passing a
// managed instance makes it a script table.
AttributeTable* BuildTable(Object& object, MonoClass* scriptClass, MonoObject* instance)
{
    TypeTree tree;
    const Object::RTTI* rtti = Object::ClassIDToRTTI(object.GetClassID());
    const size_t size = rtti != nullptr && rtti->size > 0 ? size_t(rtti->size) : 0;
    ProxyTransfer proxy(tree, 0, &object, size);
    // The instance has to be known to the proxy before the transfer below visits the fields.
    if (instance != nullptr)
        proxy.SetScriptingObject(instance, size_t(scripting_class_instance_size(scriptClass)));
    proxy.BeginTransfer("Base", object.GetClassName(), reinterpret_cast<char*>(&object), 0);
    object.VirtualRedirectTransfer(proxy);
    proxy.EndTransfer();
    TableBuilder builder{instance != nullptr, scriptClass, {}};
    if (!tree.GetNodes().empty())
    {
        // Starting at the root's children with a fresh register keeps the name "Base" out of the
        // hashes.
        const TypeTreeIterator root(&tree, 0);
        for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
            builder.Visit(child, kFreshRegister, true);
    }
    return MakeTable(scriptClass, object.GetClassID(), builder.entries);
}

// Fills bound from the entry with the binding's attribute hash. The offsets count from base: the
// component for a class table, the managed instance for a script table. A bool entry at 0x18 gives
// location base + 0x18 and result 100001.
int LookUp(const AttributeTable* table, const GenericBinding& binding, char* base, Object& target,
           BoundProperty& bound)
{
    if (table == nullptr)
    {
        bound.kind = kBoundKindNone;
        return kBindingResultNone;
    }
    const AttributeTableEntry* begin = table->entries;
    const AttributeTableEntry* end = begin + table->count;
    const AttributeTableEntry* found = std::lower_bound(
        begin, end, binding.attribute, [](const AttributeTableEntry& e, uint32_t h) { return e.hash < h; });
    // lower_bound stops at the first hash that is not smaller, which may belong to another field,
    // so equality is tested here.
    if (found == end || found->hash != binding.attribute)
    {
        bound.kind = kBoundKindNone;
        return kBindingResultNone;
    }
    bound.location = base + found->location;
    bound.kind = found->kind;
    bound.target = &target;
    if (!binding.isPPtrCurve && found->kind == kBoundKindBool)
        return kBindingResultBool;
    if (!binding.isPPtrCurve && found->kind == kBoundKindFloat)
        return kBindingResultFloat;
    if (binding.isPPtrCurve && found->kind == kBoundKindObjectReference)
        return found->referencedClassID;
    // The field exists but the curve is of the other sort, such as an object curve on a float
    // field. bound was already filled above, so it is wiped to keep callers from writing through
    // it.
    bound = BoundProperty();
    bound.location = nullptr;
    bound.kind = kBoundKindNone;
    bound.target = nullptr;
    return kBindingResultNone;
}

MonoBehaviour* FindScriptComponent(const GenericBinding& binding, Zelva::GameObject& gameObject)
{
    // An instance ID can lead to an object of another class, so the class ID is checked before the
    // cast. If no script is found, the query below runs with a null class.
    Object* scriptObject = PPtr<Object>::FromInstanceID(binding.script);
    MonoScript* script = scriptObject != nullptr && scriptObject->GetClassID() == kBindingMonoScriptClassID
                             ? static_cast<MonoScript*>(scriptObject)
                             : nullptr;
    MonoClass* scriptClass = script != nullptr ? script->GetClass() : nullptr;
    return static_cast<MonoBehaviour*>(
        QueryComponentOfScriptType(gameObject, kBindingBehaviourClassID, scriptClass));
}

int BindScript(const GenericBinding& binding, Zelva::GameObject& gameObject, BoundProperty& bound)
{
    MonoBehaviour* behaviour = FindScriptComponent(binding, gameObject);
    MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    if (instance == nullptr || s_Registry == nullptr)
    {
        bound.kind = kBoundKindNone;
        return kBindingResultNone;
    }
    // The table is chosen by the class of the component that was found. The resulting location
    // points into its managed instance and is usable only while that instance lives.
    const AttributeTable* table = s_Registry->GetScriptTable(*behaviour, behaviour->GetClass(), instance);
    return LookUp(table, binding, reinterpret_cast<char*>(instance), *behaviour, bound);
}

// Leaves the resolving to the handler registered for the custom type. It fills a local property,
// so the caller's bound stays untouched when handler or target is missing or the handler answers
// -1.
int BindCustom(const GenericBinding& binding, Zelva::GameObject& gameObject, BoundProperty& bound)
{
    IAnimationBinding* handler = s_Registry != nullptr ? s_Registry->GetHandler(binding.customType) : nullptr;
    Object* target = binding.classID == kBindingBehaviourClassID
                         ? static_cast<Object*>(FindScriptComponent(binding, gameObject))
                         : static_cast<Object*>(gameObject.QueryComponentImplementation(binding.classID));
    if (handler == nullptr || target == nullptr)
        return kBindingResultNone;
    BoundProperty local;
    local.kind = binding.customType;
    local.customType = binding.customType;
    local.binding = handler;
    local.target = target;
    const int result = handler->BindValue(*target, binding, local);
    if (result == kBindingResultNone)
        return result;
    // The handler may have changed these two. The Set and Get functions branch on kind and call
    // through binding, so both are put back.
    local.kind = binding.customType;
    local.binding = handler;
    bound = local;
    return result;
}

// Both values later index fixed arrays. With 25 and 321 slots, custom type 24 and class ID 320
// still pass.
bool OutsideRegistry(const GenericBinding& binding)
{
    return binding.customType >= kCustomBindingSlotCount || binding.classID >= kBindingClassIDSlotCount;
}
} // namespace

CurveBindingRegistry::CurveBindingRegistry() : m_IsActiveHash(CRC32OfString("m_IsActive"))
{
    // Plain arrays start with indeterminate pointers, and null is what marks an empty slot for
    // GetHandler and GetClassTable.
    std::fill(std::begin(m_Handlers), std::end(m_Handlers), nullptr);
    std::fill(std::begin(m_ClassTables), std::end(m_ClassTables), nullptr);
}

// Frees the tables the registry built. Handlers are not owned and are left alone.
CurveBindingRegistry::~CurveBindingRegistry()
{
    for (AttributeTable*& table : m_ClassTables)
    {
        free_alloc_internal(table, kMemAnimation);
        table = nullptr;
    }
    DiscardScriptTables();
}

// Handlers are kept by custom type alone; the class ID is not used. Registering null empties the
// slot, after which bindings of that type fail.
void CurveBindingRegistry::RegisterCustomBindingHandler(int, int customType, IAnimationBinding* handler)
{
    if (customType < 0 || customType >= kCustomBindingSlotCount)
        return;
    m_Handlers[customType] = handler;
}

IAnimationBinding* CurveBindingRegistry::GetHandler(int customType) const
{
    return customType >= 0 && customType < kCustomBindingSlotCount ? m_Handlers[customType] : nullptr;
}

const AttributeTable* CurveBindingRegistry::GetClassTable(Object& component)
{
    // This is the component's own class ID, not the binding's, so it needs its own range check.
    const int classID = component.GetClassID();
    if (classID < 0 || classID >= kBindingClassIDSlotCount)
        return nullptr;
    // A build that ran out of memory leaves the slot null and is tried again at the next request.
    if (m_ClassTables[classID] == nullptr)
        m_ClassTables[classID] = BuildTable(component, nullptr, nullptr);
    return m_ClassTables[classID];
}

const AttributeTable* CurveBindingRegistry::GetScriptTable(Object& behaviour, void* scriptClass,
                                                           void* instance)
{
    // Tables are matched by class pointer alone, so tables of unloaded classes must be discarded
    // before a new class can reuse the address.
    for (AttributeTable* table : m_ScriptTables)
        if (table->scriptClass == scriptClass)
            return table;
    AttributeTable* table =
        BuildTable(behaviour, static_cast<MonoClass*>(scriptClass), static_cast<MonoObject*>(instance));
    if (table != nullptr)
        m_ScriptTables.push_back(table);
    return table;
}

// LookUp copies what it needs out of a table, so no bound property points into the blocks freed
// here.
void CurveBindingRegistry::DiscardScriptTables()
{
    for (AttributeTable* table : m_ScriptTables)
        free_alloc_internal(table, kMemAnimation);
    m_ScriptTables.clear();
}

CurveBindingRegistry* GetCurveBindingRegistry()
{
    return s_Registry;
}

void CreateCurveBindingRegistry()
{
    if (s_Registry == nullptr)
        s_Registry = new (kMemAnimation, false, 16, __FILE__, __LINE__) CurveBindingRegistry();
}

void DestroyCurveBindingRegistry()
{
    delete_internal(s_Registry, kMemAnimation);
    // Clearing the pointer lets the registry be created again later.
    s_Registry = nullptr;
}

int BindFloatCurve(const GenericBinding& binding, Transform& target, BoundProperty& bound)
{
    if (OutsideRegistry(binding))
        return kBindingResultNone;
    Zelva::GameObject* gameObject = target.GetGameObjectPtr();
    if (gameObject == nullptr)
        return kBindingResultNone;
    // A custom type takes precedence over the class ID: class 95 with custom type 8 goes to
    // handler 8, not to the Animator branch below.
    if (binding.customType != 0)
        return BindCustom(binding, *gameObject, bound);
    if (binding.classID == kBindingGameObjectClassID)
    {
        // The fresh register finishes to 0, so path 0 is the root itself. Its own active state
        // cannot be bound, only that of objects below it.
        if (s_Registry == nullptr || binding.attribute != s_Registry->GetIsActiveHash() || binding.path == 0)
            return kBindingResultNone;
        bound = BoundProperty();
        bound.location = nullptr;
        bound.kind = kBoundKindActive;
        bound.target = gameObject;
        return kBindingResultBool;
    }
    // Nothing is resolved for the Animator class: bound stays as the caller passed it.
    if (binding.classID == kBindingAnimatorClassID)
        return kBindingResultFloat;
    if (binding.classID == kBindingBehaviourClassID)
        return BindScript(binding, *gameObject, bound);
    Zelva::Component* component = gameObject->QueryComponentImplementation(binding.classID);
    if (component == nullptr || s_Registry == nullptr)
        return kBindingResultNone;
    return LookUp(s_Registry->GetClassTable(*component), binding, reinterpret_cast<char*>(component),
                  *component, bound);
}

// Object curves reach custom handlers and script fields only. Class tables would not help, since
// Classify creates reference entries for scripts alone.
int BindObjectReferenceCurve(const GenericBinding& binding, Transform& target, BoundProperty& bound)
{
    if (OutsideRegistry(binding))
        return kBindingResultNone;
    Zelva::GameObject* gameObject = target.GetGameObjectPtr();
    if (gameObject == nullptr)
        return kBindingResultNone;
    if (binding.customType != 0)
        return BindCustom(binding, *gameObject, bound);
    if (binding.classID == kBindingBehaviourClassID)
        return BindScript(binding, *gameObject, bound);
    return kBindingResultNone;
}

bool SetBoundFloat(const BoundProperty& bound, float value)
{
    // Values within 0.001 of zero count as false, so 0.0005 is off while 0.5 and -1 are on.
    const bool flag = value > 0.001f || value < -0.001f;
    switch (bound.kind)
    {
    case kBoundKindFloat:
    {
        float& field = *static_cast<float*>(bound.location);
        const bool changed = field != value;
        field = value;
        return changed;
    }
    case kBoundKindBool:
    {
        uint8_t& field = *static_cast<uint8_t*>(bound.location);
        const uint8_t stored = flag ? 1 : 0;
        // The byte is compared as stored, so a field holding 2 that is set to true becomes 1 and
        // counts as changed.
        const bool changed = field != stored;
        field = stored;
        return changed;
    }
    case kBoundKindActive:
        // Active state and custom bindings return false even if the call had an effect; the result
        // speaks for plain fields only.
        static_cast<Zelva::GameObject*>(bound.target)->SetSelfActive(flag);
        return false;
    case kBoundKindNone:
    case kBoundKindObjectReference:
        return false;
    default:
        if (bound.binding != nullptr)
            bound.binding->SetBoundFloatValue(bound, value);
        return false;
    }
}

float GetBoundFloat(const BoundProperty& bound)
{
    switch (bound.kind)
    {
    case kBoundKindFloat:
        return *static_cast<const float*>(bound.location);
    case kBoundKindBool:
        // A bool reads back as exactly 1 or 0, so a field set with 0.3 returns 1.
        return *static_cast<const uint8_t*>(bound.location) != 0 ? 1.0f : 0.0f;
    case kBoundKindActive:
        return static_cast<Zelva::GameObject*>(bound.target)->IsSelfActive() ? 1.0f : 0.0f;
    case kBoundKindNone:
    case kBoundKindObjectReference:
        return 0.0f;
    default:
        return bound.binding != nullptr ? bound.binding->GetBoundFloatValue(bound) : 0.0f;
    }
}

bool SetBoundObjectReference(const BoundProperty& bound, int32_t instanceID)
{
    if (bound.kind == kBoundKindObjectReference)
    {
        // An ID that resolves to no object stores a null reference rather than keeping the old
        // one.
        Object* object = PPtr<Object>::FromInstanceID(instanceID);
        MonoObject* wrapper = object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
        MonoObject** field = static_cast<MonoObject**>(bound.location);
        const bool changed = *field != wrapper;
        // The garbage collector must learn of a reference written from native code, so its write
        // barrier does the store when the runtime provides it.
        if (gMonoFunctions.mono_gc_wbarrier_generic_store != nullptr)
            gMonoFunctions.mono_gc_wbarrier_generic_store(field, wrapper);
        else
            *field = wrapper;
        return changed;
    }
    // Reference values go to a handler only for kinds from 20 up, and the change is not reported.
    if (bound.kind >= 20 && bound.binding != nullptr)
        bound.binding->SetBoundReferenceValue(bound, instanceID);
    return false;
}

int32_t GetBoundObjectReference(const BoundProperty& bound)
{
    if (bound.kind == kBoundKindObjectReference)
    {
        MonoObject* wrapper = *static_cast<MonoObject* const*>(bound.location);
        return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0;
    }
    if (bound.kind >= 20 && bound.binding != nullptr)
        return bound.binding->GetBoundReferenceValue(bound);
    return 0;
}

int BindingValueCount(uint32_t attribute)
{
    return attribute == kTransformChannelRotation                                            ? 4
           : (attribute == kTransformChannelPosition || attribute == kTransformChannelScale) ? 3
                                                                                             : 1;
}

bool IsMuscleBinding(const GenericBinding& binding)
{
    return binding.classID == kBindingAnimatorClassID && binding.customType == 8;
}

bool IsTransformClass(int classID)
{
    return classID == 4 || classID == 224;
}

// Transform bindings are compared by attribute and path alone, so two that differ just in script
// or custom type rank as equal. Other bindings are grouped by class, curve sort, custom type, path
// and script, with the attribute last.
bool GenericBindingLess(const GenericBinding& a, const GenericBinding& b)
{
    if (a.classID == 4 && b.classID == 4)
    {
        if (a.attribute != b.attribute)
            return a.attribute < b.attribute;
        return a.path < b.path;
    }
    // Mapping class 4 to -1 puts it ahead of the other classes, including 1. Class 224 keeps its
    // number and sorts among the rest.
    const int classA = a.classID == 4 ? -1 : int(a.classID);
    const int classB = b.classID == 4 ? -1 : int(b.classID);
    if (classA != classB)
        return classA < classB;
    if (a.isPPtrCurve != b.isPPtrCurve)
        return a.isPPtrCurve < b.isPPtrCurve;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script != b.script)
        return a.script < b.script;
    return a.attribute < b.attribute;
}

// Returns the register unfinished so that several children can be extended from the same parent.
// Below the root, "Hips" is hashed alone and its child as "Hips/Spine".
uint32_t AppendPathHashRegister(uint32_t parentRegister, const char* name)
{
    uint32_t reg = parentRegister;
    if (parentRegister != kFreshRegister)
        reg = CRC32Accumulate(reg, "/", 1);
    return CRC32Accumulate(reg, name, std::strlen(name));
}

namespace
{
// Where a path hash is looked up: the avatar skeleton's node IDs, or the name ID array that
// the flattened hierarchy uses. Null arrays find nothing.
struct SkeletonLookup
{
    const uint32_t* ids = nullptr;
    uint32_t count = 0;
    int32_t Find(uint32_t path) const
    {
        // A linear scan, run once for each transform in the table.
        for (uint32_t i = 0; ids != nullptr && i < count; ++i)
            if (ids[i] == path)
                return int32_t(i);
        return -1;
    }
};

void AppendPathEntries(Transform& transform, uint32_t reg, const SkeletonLookup& lookup,
                       std::vector<HierarchyPathEntry>& table)
{
    // For the root this gives path 0, and its own name enters no hash. The raw register is kept
    // for the children.
    const uint32_t path = CRC32Finish(reg);
    table.push_back(HierarchyPathEntry{path, &transform, lookup.Find(path)});
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        AppendPathEntries(child, AppendPathHashRegister(reg, child.GetName()), lookup, table);
    }
}
} // namespace

// Existing entries in the table are kept. The entries hold plain Transform pointers, so the table
// must be rebuilt once the hierarchy changes.
void BuildHierarchyPathTable(Transform& root, const AvatarConstant* avatar, bool searchSkeletonNodes,
                             std::vector<HierarchyPathEntry>& table)
{
    SkeletonLookup lookup;
    if (avatar != nullptr && searchSkeletonNodes)
    {
        // An avatar without a skeleton leaves the lookup empty, which gives index -1 throughout;
        // the name ID array is not tried instead.
        if (const Skeleton* skeleton = avatar->m_AvatarSkeleton.Get())
        {
            lookup.ids = skeleton->m_ID.Get();
            lookup.count = skeleton->m_Count;
        }
    }
    else if (avatar != nullptr)
    {
        lookup.ids = avatar->m_SkeletonNameIDArray.Get();
        lookup.count = avatar->m_SkeletonNameIDCount;
    }
    AppendPathEntries(root, kFreshRegister, lookup, table);
}
