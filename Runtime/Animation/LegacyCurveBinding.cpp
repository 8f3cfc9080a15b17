/*
 * Turns curve targets given as text into memory locations and kind words, and writes sampled
 * values through them. BindLegacyCurveSet binds each key through BindLegacyCurve, which finds the
 * object below the root and hands it to BindLegacyAttribute; that knows special names for a few
 * classes and otherwise searches a type tree. SetLegacyBoundFloat unpacks the kind word again, so
 * both sides must agree on its layout: the kind in bits 0 to 3, a blend-shape channel or property
 * index from bit 4, a material component from bit 28. Bound locations are raw pointers and hold
 * only while the target object lives.
 */
#include "Runtime/Animation/LegacyCurveBinding.h"

#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Strings/ConstantString.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
const int kLBGameObjectClassID = 1;
const int kLBTransformClassID = 4;
const int kLBMaterialClassID = 21;
const int kLBRendererClassID = 25;
const int kLBScriptClassID = 114;
const int kLBSkinnedMeshRendererClassID = 137;
// Set in a field's byte offset when the field lies in the managed instance instead of the native
// object.
const uint32_t kLBManagedLocationBit = 0x80000000u;
const uint32_t kLBBoolMetaFlag = 0x100u;
const AwakeFromLoadMode kLBAnimationWriteAwakeMode = AwakeFromLoadMode(16);

LegacyTypeTreeCache* s_LBTypeTreeCache = nullptr;

void CreateTypeTreeCacheLB(void*)
{
    if (s_LBTypeTreeCache == nullptr)
        s_LBTypeTreeCache = new (kMemAnimation, false, 16, __FILE__, __LINE__) LegacyTypeTreeCache();
}

void DestroyTypeTreeCacheLB(void*)
{
    if (s_LBTypeTreeCache != nullptr)
        delete_internal(s_LBTypeTreeCache, kMemAnimation);
    s_LBTypeTreeCache = nullptr;
}

// The static object's constructor only registers the two callbacks; the cache itself exists once
// the start-up callback has run.
struct RegisterTypeTreeCacheLB
{
    RegisterTypeTreeCacheLB()
    {
        StartupCallbackRegistry::Register(&CreateTypeTreeCacheLB, &DestroyTypeTreeCacheLB, 0);
    }
} s_LBRegisterTypeTreeCache;

bool StartsWithLB(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A script component's tree covers its managed fields (their locations carry the top bit).
TypeTree* GenerateTypeTreeLB(Object& object)
{
    TypeTree* tree = new (kMemAnimation, false, 16, __FILE__, __LINE__) TypeTree();
    MonoBehaviour* behaviour =
        object.GetClassID() == kLBScriptClassID ? static_cast<MonoBehaviour*>(&object) : nullptr;
    MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    // Without a managed instance there are no managed fields to describe, so a script component is
    // treated like any other object. The caller owns the returned tree on both paths.
    if (instance == nullptr)
    {
        BuildTypeTreeForObject(object, *tree, 0);
        return tree;
    }
    const Object::RTTI* rtti = Object::ClassIDToRTTI(object.GetClassID());
    const size_t size = rtti != nullptr && rtti->size > 0 ? size_t(rtti->size) : 0;
    ProxyTransfer proxy(*tree, 0, &object, size);
    proxy.SetScriptingObject(instance, size_t(scripting_class_instance_size(behaviour->GetClass())));
    proxy.BeginTransfer("Base", object.GetClassName(), reinterpret_cast<char*>(&object), 0);
    object.VirtualRedirectTransfer(proxy);
    proxy.EndTransfer();
    return tree;
}

// Material slot, property and component of an attribute on a renderer's materials.
bool BindMaterialAttributeLB(const char* attribute, void*& location, uint32_t& kind)
{
    location = nullptr;
    kind = 0;
    const char* property = attribute;
    unsigned long slot = 0;
    if (attribute[0] == '[')
    {
        const char* dot = std::strchr(attribute, '.');
        if (dot == nullptr)
            return false;
        // The slot number ends at the first character that is not a digit; one past 32 bits
        // cannot name a slot.
        char* end = nullptr;
        // strtoul sets errno on overflow but never clears it, so an old ERANGE would reject a
        // valid slot. The second test below matters where unsigned long is wider than 32 bits.
        errno = 0;
        slot = std::strtoul(attribute + 1, &end, 10);
        if (errno == ERANGE || slot > 0xFFFFFFFFul)
            return false;
        property = dot + 1;
    }
    const char* nameEnd = std::strchr(property, '.');
    const std::string name = nameEnd != nullptr ? std::string(property, nameEnd) : std::string(property);
    ShaderLab::FastPropertyName id;
    id.Init(name.c_str());
    // The index is cut to 24 bits so that it ends at bit 27 and leaves bits 28 to 31 to the
    // component.
    const uint32_t nameBits = (uint32_t(id.index) & 0xFFFFFFu) << 4;
    if (nameEnd == nullptr)
    {
        // No dot after the property means a plain float. The slot number travels inside the
        // pointer, so location must not be dereferenced for material kinds.
        kind = kLegacyMaterialFloat | nameBits;
        location = reinterpret_cast<void*>(uintptr_t(slot));
        return true;
    }
    const char last = attribute[std::strlen(attribute) - 1];
    int type = kLegacyMaterialVectorComponent;
    int component = 0;
    // The first letter after the dot selects the case. A name that ends in the dot yields the
    // terminator here and fails through the default.
    switch (nameEnd[1])
    {
    case 'a':
    case 'w':
        component = 3;
        break;
    case 'b':
    case 'z':
        component = 2;
        break;
    case 'g':
    case 'y':
        component = 1;
        break;
    case 'x':
        component = 0;
        break;
    case 'r':
        // "r" alone names red; "rg" and the like name nothing.
        if (nameEnd[2] != '\0')
            return false;
        component = 0;
        break;
    // Indices 0 and 1 are the scale, 2 and 3 the offset; the last character picks x, and anything
    // else counts as y. "_MainTex.offset.y" gives 3, "_MainTex.scale.x" gives 0.
    case 'o':
        type = kLegacyTextureScaleOffset;
        component = last == 'x' ? 2 : 3;
        break;
    case 's':
        type = kLegacyTextureScaleOffset;
        component = last == 'x' ? 0 : 1;
        break;
    default:
        return false;
    }
    kind = uint32_t(type) | nameBits | (uint32_t(component) << 28);
    location = reinterpret_cast<void*>(uintptr_t(slot));
    return true;
}

// Looks the attribute up in a type tree and adds the field's byte offset to the object's base
// address. The tree describes the class and can be reused, while the location belongs to this one
// object. Script components bypass the cache because they all share one class ID although their
// fields differ from script to script.
bool BindTypeTreeAttributeLB(LegacyTypeTreeCache* cache, int classID, Object& object, const char* attribute,
                             void*& location, uint32_t& kind)
{
    location = nullptr;
    kind = 0;
    const TypeTree* tree = cache != nullptr && classID != kLBScriptClassID ? cache->Find(classID) : nullptr;
    TypeTree* generated = nullptr;
    if (tree == nullptr)
    {
        generated = GenerateTypeTreeLB(object);
        tree = generated;
    }
    bool bound = false;
    TypeTreeIterator field = FindByPath(tree->Root(), attribute);
    // Only exactly -1 means no location. Managed offsets have the top bit set and are negative as
    // well, so a test for less than zero would lose them.
    const int32_t offset = field.IsNull() ? -1 : field.GetByteOffset();
    if (offset != -1)
    {
        const char* type = field.Type();
        const uint32_t flags = field.GetNode().m_MetaFlag;
        uint32_t found = 0;
        // Only these field types can be bound; with any other type found stays 0 and the attribute
        // counts as unbound. A UInt8 passes as a bool only when its meta flag says so.
        if (std::strcmp(type, "float") == 0)
            found = kLegacyFloatField;
        else if (std::strcmp(type, "bool") == 0 ||
                 (std::strcmp(type, "UInt8") == 0 && (flags & kLBBoolMetaFlag)))
            found = kLegacyBoolField;
        else if (std::strcmp(type, "PPtr<Material>") == 0)
            found = kLegacyMaterialReference;
        else if (std::strcmp(type, "PPtr<Sprite>") == 0)
            found = kLegacySpriteReference;
        char* base = reinterpret_cast<char*>(&object);
        // For example, offset 0x80000018 means byte 0x18 of the managed instance. If there is no
        // instance, base becomes null and nothing is bound.
        if ((uint32_t(offset) & kLBManagedLocationBit) != 0)
        {
            MonoBehaviour* behaviour =
                classID == kLBScriptClassID ? static_cast<MonoBehaviour*>(&object) : nullptr;
            base = behaviour != nullptr ? reinterpret_cast<char*>(behaviour->GetInstance()) : nullptr;
        }
        if (found != 0 && base != nullptr)
        {
            kind = found;
            location = base + (uint32_t(offset) & ~kLBManagedLocationBit);
            bound = true;
        }
    }
    // This comes last because field and type still read from the tree. The location points into
    // the object, so it outlives a deleted tree. Once Add is called the tree belongs to the cache.
    if (generated != nullptr)
    {
        if (cache != nullptr && classID != kLBScriptClassID)
            cache->Add(classID, generated);
        else
            delete_internal(generated, kMemAnimation);
    }
    return bound;
}

// Resets the whole hierarchy, since a mark left by an earlier binding would put a transform that
// is no longer animated on the notify list.
void ClearAnimatedMarksLB(Transform& transform)
{
    transform.SetTemporaryFlags(0);
    for (Transform* child : transform.GetChildrenInternal())
        if (child != nullptr)
            ClearAnimatedMarksLB(*child);
}

// Descends only until the first marked transform on each branch. If A and its child B are both
// marked, A alone is listed.
void CollectMarkedTransformsLB(Transform& transform, std::vector<Transform*>& notify)
{
    for (Transform* child : transform.GetChildrenInternal())
    {
        if (child == nullptr)
            continue;
        if (child->GetTemporaryFlags() != 0)
            notify.push_back(child);
        else
            CollectMarkedTransformsLB(*child, notify);
    }
}
} // namespace

LegacyTypeTreeCache::~LegacyTypeTreeCache()
{
    for (auto& [classID, tree] : m_Trees)
        delete_internal(tree, kMemAnimation);
    m_Trees.clear();
}

const TypeTree* LegacyTypeTreeCache::Find(int classID) const
{
    auto it = m_Trees.find(classID);
    return it != m_Trees.end() ? it->second : nullptr;
}

void LegacyTypeTreeCache::Add(int classID, TypeTree* tree)
{
    auto [it, inserted] = m_Trees.emplace(classID, tree);
    // The tree already cached wins, so pointers handed out by Find stay valid. The tree passed in
    // may be gone after this call and must not be used again by the caller.
    if (!inserted)
        delete_internal(tree, kMemAnimation);
}

LegacyTypeTreeCache* GetLegacyTypeTreeCache()
{
    return s_LBTypeTreeCache;
}

uint32_t ComputeLegacyCurveKeyHash(const char* path, const char* attribute)
{
    // XOR gives 0 when both texts hash alike, and the same value when path and attribute are
    // swapped. Such collisions are harmless, as the key comparison also checks the texts.
    const uint32_t hash = CommonStringHash(path) ^ CommonStringHash(attribute);
    return hash < 2 ? 2 : hash;
}

LegacyCurveKeyTable::LegacyCurveKeyTable() : m_Map(kMemAnimation)
{
    LegacyCurveKey empty;
    // A dense hash map needs its empty key before any other use. The default key has hash 0 and
    // the deleted key hash 1, values that ComputeLegacyCurveKeyHash never returns, so a real key
    // cannot match either.
    m_Map.set_empty_key(empty);
    LegacyCurveKey deleted;
    deleted.hash = 1;
    m_Map.set_deleted_key(deleted);
    m_Map.resize(1024);
}

int AddLegacyCurveKey(LegacyCurveKeyTable& table, const LegacyCurveKey& key)
{
    LegacyCurveKeyTable::Map& map = table.GetMap();
    map.resize(map.size() + 1);
    // A hash other than 0 is taken as it is. It has to come from ComputeLegacyCurveKeyHash, or the
    // same target could be entered twice under different hashes.
    if (key.hash == 0)
    {
        LegacyCurveKey hashed = key;
        hashed.hash = ComputeLegacyCurveKeyHash(key.path.c_str(), key.attribute.c_str());
        // The size is read before the insertion, so a new key gets the next free index, while a
        // known key returns its stored one: adding A, B, A yields 0, 1, 0. The indices stay free
        // of gaps only as long as no key is erased, and BindLegacyCurveSet relies on that.
        return map.insert(std::make_pair(hashed, int(map.size()))).first->second;
    }
    return map.insert(std::make_pair(key, int(map.size()))).first->second;
}

bool BindLegacyAttribute(LegacyTypeTreeCache* cache, int classID, Object& object, const char* attribute,
                         void*& location, uint32_t& kind)
{
    location = nullptr;
    kind = 0;
    if (attribute == nullptr)
        return false;
    // Only the three whole-value names match here; other attributes of a Transform go on to the
    // type tree. The locations point straight at the transform's own fields, so a write through
    // them passes no setter. That is why BindLegacyCurveSet collects the transforms to notify.
    if (classID == kLBTransformClassID)
    {
        Transform& transform = static_cast<Transform&>(object);
        if (std::strcmp(attribute, "m_LocalPosition") == 0)
        {
            location = const_cast<Vector3f*>(&transform.GetLocalPosition());
            kind = kLegacyLocalPosition;
            return true;
        }
        if (std::strcmp(attribute, "m_LocalRotation") == 0)
        {
            location = const_cast<Quaternionf*>(&transform.GetLocalRotation());
            kind = kLegacyLocalRotation;
            return true;
        }
        if (std::strcmp(attribute, "m_LocalScale") == 0)
        {
            location = const_cast<Vector3f*>(&transform.GetLocalScale());
            kind = kLegacyLocalScale;
            return true;
        }
    }
    else if (classID == kLBGameObjectClassID)
    {
        if (std::strcmp(attribute, "m_IsActive") == 0)
        {
            // The flag is written through SetSelfActive on the target, so location is no address
            // of a value here.
            location = &object;
            kind = kLegacyGameObjectActive;
            return true;
        }
    }
    else if (classID == kLBSkinnedMeshRendererClassID)
    {
        static const char kPrefix[] = "blendShape.";
        if (StartsWithLB(attribute, kPrefix))
        {
            Mesh* mesh = static_cast<SkinnedMeshRenderer&>(object).GetMesh();
            // sizeof counts the terminator, so the channel name starts 11 characters in. A missing
            // mesh or an unknown channel falls through to the type tree.
            const int channel =
                mesh != nullptr ? mesh->GetBlendShapeData().FindChannelIndex(attribute + sizeof(kPrefix) - 1)
                                : -1;
            if (channel >= 0)
            {
                location = &object;
                // Channel 5 gives 0x57: the kind 7 in the low four bits and the channel above
                // them.
                kind = kLegacyBlendShape | (uint32_t(channel) << 4);
                return true;
            }
        }
    }
    else if (classID == kLBMaterialClassID)
        return BindMaterialAttributeLB(attribute, location, kind);
    return BindTypeTreeAttributeLB(cache, classID, object, attribute, location, kind);
}

bool BindLegacyCurve(LegacyTypeTreeCache* cache, const LegacyCurveKey& key, Transform& root,
                     LegacyBoundCurve& bound)
{
    bound = LegacyBoundCurve();
    Transform* transform =
        key.path.empty() ? &root : FindRelativeTransformWithPath(root, key.path.c_str(), false);
    if (transform == nullptr)
        return false;
    Zelva::GameObject* gameObject = transform->GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    Object* target = nullptr;
    if (key.classID == kLBGameObjectClassID)
        target = gameObject;
    else
    {
        // A material curve is bound to the renderer that uses the material. SetLegacyBoundFloat
        // depends on this when it casts the target to Renderer.
        const int searched = key.classID == kLBMaterialClassID ? kLBRendererClassID : key.classID;
        void* scriptClass = key.script != nullptr ? key.script->GetClass() : nullptr;
        target = QueryComponentOfScriptType(*gameObject, searched, scriptClass);
    }
    if (target == nullptr)
        return false;
    void* location = nullptr;
    uint32_t kind = 0;
    if (!BindLegacyAttribute(cache, key.classID, *target, key.attribute.c_str(), location, kind))
        return false;
    bound.targetInstanceID = target->GetInstanceID();
    bound.location = location;
    bound.kind = kind;
    bound.target = target;
    return true;
}

void BindLegacyCurveSet(LegacyTypeTreeCache* cache, const LegacyCurveKeyTable& table, Transform& root,
                        dynamic_array<LegacyBoundCurve>& bound, std::vector<Transform*>& notify,
                        int& channelFlags)
{
    // The new entries hold garbage until the loop resets them. Each one is reached because the
    // table's indices run from 0 to the key count minus 1.
    bound.resize_uninitialized(size_t(table.GetKeyCount()));
    notify.clear();
    channelFlags = 0;
    ClearAnimatedMarksLB(root);
    for (const auto& [key, index] : table.GetMap())
    {
        LegacyBoundCurve& entry = bound[size_t(index)];
        entry = LegacyBoundCurve();
        if (!BindLegacyCurve(cache, key, root, entry))
            continue;
        const int kind = entry.GetKind();
        if (kind < kLegacyLocalPosition || kind > kLegacyLocalScale)
            continue;
        // Kinds 1 to 3 arise only for keys with the Transform class ID, which is what makes this
        // cast valid.
        static_cast<Transform*>(entry.target)->SetTemporaryFlags(1);
        const char* attribute = key.attribute.c_str();
        if ((channelFlags & kLegacyChannelRotation) == 0 && StartsWithLB(attribute, "m_LocalRotation"))
            channelFlags |= kLegacyChannelRotation;
        if ((channelFlags & kLegacyChannelPosition) == 0 && StartsWithLB(attribute, "m_LocalPosition"))
            channelFlags |= kLegacyChannelPosition;
        if ((channelFlags & kLegacyChannelScale) == 0 && StartsWithLB(attribute, "m_LocalScale"))
            channelFlags |= kLegacyChannelScale;
    }
    // A marked root stands for the whole hierarchy and is then the only entry.
    if (root.GetTemporaryFlags() != 0)
        notify.push_back(&root);
    else
        CollectMarkedTransformsLB(root, notify);
}

bool SetLegacyBoundFloat(const LegacyBoundCurve& bound, float value)
{
    // Switches have a small dead zone around zero: 0.0005 is off, while 0.5 and -1 are on.
    const bool on = value > 0.001f || value < -0.001f;
    switch (bound.GetKind())
    {
    case kLegacyFloatField:
        *static_cast<float*>(bound.location) = value;
        return true;
    case kLegacyBoolField:
        *static_cast<uint8_t*>(bound.location) = on ? 1 : 0;
        return true;
    case kLegacyBlendShape:
        static_cast<SkinnedMeshRenderer*>(bound.target)->SetBlendShapeWeight(bound.kind >> 4, value);
        return true;
    case kLegacyGameObjectActive:
        static_cast<Zelva::GameObject*>(bound.target)->SetSelfActive(on);
        return true;
    case kLegacyMaterialFloat:
    case kLegacyMaterialVectorComponent:
    case kLegacyTextureScaleOffset:
    {
        Renderer* renderer = static_cast<Renderer*>(bound.target);
        const uintptr_t slot = reinterpret_cast<uintptr_t>(bound.location);
        // Checked on each write, because the renderer's material count may have changed since the
        // binding.
        if (renderer == nullptr || slot >= uintptr_t(renderer->GetMaterialCount()))
            return false;
        Zelva::Material* material = renderer->GetAndAssignInstantiatedMaterial(int(slot), false);
        if (material == nullptr)
            return false;
        ShaderLab::FastPropertyName name;
        // Rebuilds the property from the bits packed by BindMaterialAttributeLB, so no name lookup
        // is needed per write.
        name.index = int((bound.kind >> 4) & 0xFFFFFFu);
        const int component = int(bound.kind >> 28);
        if (bound.GetKind() == kLegacyMaterialFloat)
            material->SetFloat(name, value);
        else if (bound.GetKind() == kLegacyMaterialVectorComponent)
            material->SetColorIndexed(name, component, value);
        else
            material->SetTextureScaleAndOffsetIndexed(name, component, value);
        return true;
    }
    // Unbound curves, whole transform values and object references end up here, as a single float
    // cannot express them.
    default:
        return false;
    }
}

void NotifyLegacyWrite(const LegacyBoundCurve& bound)
{
    const int kind = bound.GetKind();
    // These two kinds are stored directly into the object's memory, so the object has to be told
    // afterwards. Blend shapes, the active flag and material properties go through setters
    // instead, and transforms are covered by the notify list.
    if ((kind == kLegacyFloatField || kind == kLegacyBoolField) && bound.target != nullptr)
        bound.target->AwakeFromLoad(kLBAnimationWriteAwakeMode);
}
