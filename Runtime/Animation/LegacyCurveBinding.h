#pragma once
// Curve binding by name for the legacy Animation component and for sampling one clip onto an
// object directly: the distinct curve targets of a set of clips (path, class ID, attribute,
// script) are numbered in a key table in order of first insertion, every key is bound below a
// root transform, and bound values are written by kind (transform fields, type-tree fields,
// blend-shape weights, the active flag, material properties). What cannot be bound keeps kind
// 0 and is skipped; binding never logs. Main thread only.

#include "Runtime/Foundation/Containers/DenseHashMap.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class MonoScript;
class Object;
class Transform;
class TypeTree;

// What a curve animates. The hash covers path and attribute (ComputeLegacyCurveKeyHash).
struct LegacyCurveKey
{
    std::string path;
    int32_t classID = -1;
    std::string attribute;
    MonoScript* script = nullptr;
    uint32_t hash = 0;
};

// ELF hash (signed bytes) of path XOR that of attribute; 0 and 1 become 2, as they mark the
// empty and the deleted slot of the key table.
uint32_t ComputeLegacyCurveKeyHash(const char* path, const char* attribute);

struct LegacyCurveKeyHasher
{
    size_t operator()(const LegacyCurveKey& key) const { return key.hash; }
};
struct LegacyCurveKeyEqual
{
    bool operator()(const LegacyCurveKey& a, const LegacyCurveKey& b) const
    {
        return a.hash == b.hash && a.classID == b.classID && a.script == b.script && a.path == b.path &&
               a.attribute == b.attribute;
    }
};

// Key to curve index; the indices are 0, 1, 2 ... in order of first insertion.
class LegacyCurveKeyTable
{
public:
    typedef dense_hash_map<LegacyCurveKey, int, LegacyCurveKeyHasher, LegacyCurveKeyEqual> Map;

    LegacyCurveKeyTable();
    int GetKeyCount() const { return int(m_Map.size()); }
    const Map& GetMap() const { return m_Map; }
    Map& GetMap() { return m_Map; }

private:
    Map m_Map;
};

// Kinds of a bound curve (bits 0 to 3 of the kind word).
enum LegacyBoundKind
{
    kLegacyUnbound = 0,
    kLegacyLocalPosition = 1,
    kLegacyLocalRotation = 2,
    kLegacyLocalScale = 3,
    kLegacyFloatField = 5,
    kLegacyBoolField = 6,
    kLegacyBlendShape = 7,
    kLegacyGameObjectActive = 8,
    kLegacyMaterialReference = 9,
    kLegacySpriteReference = 10,
    kLegacyMaterialFloat = 11,
    kLegacyMaterialVectorComponent = 12,
    kLegacyTextureScaleOffset = 13
};

// Channel flags of BindLegacyCurveSet: the change bits of the written transforms.
enum LegacyChannelFlags
{
    kLegacyChannelPosition = 1,
    kLegacyChannelRotation = 2,
    kLegacyChannelScale = 8
};

// One per key, at the key's index. Kind 0 is unbound; its entry keeps its place.
struct LegacyBoundCurve
{
    int32_t targetInstanceID = 0;
    // The bound value, or (material kinds) the material slot number.
    void* location = nullptr;
    uint32_t kind = 0;
    // Left to the sampler (the legacy component keeps its state mask here).
    uint32_t stateMask = 0;
    Object* target = nullptr;

    int GetKind() const { return int(kind & 0xF); }
};

// The type trees generated for binding, one per class ID (script components excepted), kept
// for the process: created at start-up, every tree freed at clean-up.
class LegacyTypeTreeCache
{
public:
    LegacyTypeTreeCache() = default;
    ~LegacyTypeTreeCache();
    LegacyTypeTreeCache(const LegacyTypeTreeCache&) = delete;
    LegacyTypeTreeCache& operator=(const LegacyTypeTreeCache&) = delete;

    // The cached tree of the class, or null.
    const TypeTree* Find(int classID) const;
    // Takes ownership of the tree.
    void Add(int classID, TypeTree* tree);
    size_t GetCount() const { return m_Trees.size(); }

private:
    std::map<int, TypeTree*> m_Trees;
};

// The process-wide cache (null before start-up and after clean-up).
LegacyTypeTreeCache* GetLegacyTypeTreeCache();

// Makes room for one more key, inserts the key when absent and returns its index. A key
// whose hash is 0 gets it computed first.
int AddLegacyCurveKey(LegacyCurveKeyTable& table, const LegacyCurveKey& key);

// Binds an attribute of an object of a class: success, the location and the kind word. The
// cache may be null (trees are then generated for this binding alone).
bool BindLegacyAttribute(LegacyTypeTreeCache* cache, int classID, Object& object, const char* attribute,
                         void*& location, uint32_t& kind);

// Resolves the key's target below the root and binds it; the bound curve is zeroed on
// failure.
bool BindLegacyCurve(LegacyTypeTreeCache* cache, const LegacyCurveKey& key, Transform& root,
                     LegacyBoundCurve& bound);

// Binds every key of the table (bound[k] for the key of index k), marks the animated
// transforms, fills the transforms to notify after writing and the channel flags.
void BindLegacyCurveSet(LegacyTypeTreeCache* cache, const LegacyCurveKeyTable& table, Transform& root,
                        dynamic_array<LegacyBoundCurve>& bound, std::vector<Transform*>& notify,
                        int& channelFlags);

// Writes a value of a float-written kind (5 to 13); true when written.
bool SetLegacyBoundFloat(const LegacyBoundCurve& bound, float value);

// After a value was written: AwakeFromLoad with mode 16 to the target for kinds 5 and 6.
void NotifyLegacyWrite(const LegacyBoundCurve& bound);
