/*
 * Merges the curve bindings of several clips into one shared layout, and gives each clip tables
 * that lead from that layout to its own curve values. MergeClips does the work in a fixed order:
 * it collects the distinct bindings in a map, puts animated ones before constant ones, numbers
 * them, allocates the counted sizes, then fills the clip tables, value table, parameter map and
 * layer masks. Later steps read what earlier ones wrote, so the order matters. The result points
 * into the clips' own data, so the clips must outlive it.
 */
#include "Runtime/Animation/ClipBindingSet.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/CurveBinding.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// The kind selects the table in which a binding is numbered. kKindIgnored has no table, so no clip
// is bound to such a binding, though its values still count in the clip's numbering.
enum MergeKind : int32_t
{
    kKindFloat = 1,
    kKindObjectReference = 3,
    kKindPosition = 6,
    kKindRotation = 7,
    kKindScale = 8,
    kKindIgnored = 10
};

// Moves only forward during merging: from unseen to constant or animated, and from constant to
// animated, where it stays.
enum Constancy
{
    kUnseen,
    kConstant,
    kAnimated
};

// What the clips together say about one binding. ordinal is its position in the table of its kind,
// -1 without one; constants is meaningful only while constancy is kConstant, and then only its
// first valueCount words.
struct MergeEntry
{
    Constancy constancy = kUnseen;
    int32_t kind = kKindIgnored;
    int32_t ordinal = -1;
    int valueCount = 1;
    float constants[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

typedef std::map<GenericBinding, MergeEntry, bool (*)(const GenericBinding&, const GenericBinding&)> MergeMap;

bool IsSetTransformBinding(const GenericBinding& binding)
{
    return binding.classID == 4;
}

int ValueCountOf(const GenericBinding& binding)
{
    return IsSetTransformBinding(binding) ? BindingValueCount(binding.attribute) : 1;
}

const Clip* RuntimeClipOf(const AnimationClip& clip)
{
    const ClipMuscleConstant* muscle = clip.GetMuscleClip();
    return muscle != nullptr ? muscle->m_Clip.Get() : nullptr;
}

// Where the clip's curve value m lies: in the constant part (its words copied out) or not.
bool ReadConstantWords(const Clip* clip, uint32_t m, int count, float* words)
{
    if (clip == nullptr)
        return false;
    // Curve values are numbered streamed first, then dense, then constant. With 10 streamed and 5
    // dense curves, value 17 is word 2 of the constant data, and reading 3 words there needs a
    // dataSize of at least 5.
    const uint64_t varying = uint64_t(clip->m_StreamedClip.curveCount) + clip->m_DenseClip.m_CurveCount;
    if (m < varying)
        return false;
    const uint64_t first = m - varying;
    const float* data = clip->m_ConstantClip.data.Get();
    // A constant part shorter than its bindings claim cannot be compared: treat it as animated.
    if (data == nullptr || first + uint64_t(count) > clip->m_ConstantClip.dataSize)
        return false;
    std::memcpy(words, data + first, sizeof(float) * size_t(count));
    return true;
}

// Folds one clip into the map, with m as the index of the binding's first curve value. A clip that
// lacks a binding leaves its entry alone, so a value constant in one clip and absent from the
// others stays constant.
void MergeClip(const AnimationClip& clip, MergeMap& map)
{
    const Clip* runtime = RuntimeClipOf(clip);
    uint32_t m = 0;
    for (const GenericBinding& binding :
         const_cast<AnimationClip&>(clip).GetBindingConstant().genericBindings)
    {
        const int g = ValueCountOf(binding);
        MergeEntry& entry = map.try_emplace(binding).first->second;
        if (entry.constancy == kUnseen)
            entry.valueCount = g;
        float words[4];
        // Bindings other than transforms count as animated without a look at their data. The
        // branches below run only after ReadConstantWords has filled words.
        if (!IsSetTransformBinding(binding) || !ReadConstantWords(runtime, m, g, words))
            entry.constancy = kAnimated;
        else if (entry.constancy == kUnseen)
        {
            entry.constancy = kConstant;
            std::memcpy(entry.constants, words, sizeof(float) * size_t(g));
        }
        // Constants compare bit for bit: -0 and 0 differ, as do two NaN payloads.
        else if (entry.constancy == kConstant &&
                 std::memcmp(entry.constants, words, sizeof(float) * size_t(g)) != 0)
            entry.constancy = kAnimated;
        m += uint32_t(g);
    }
}

// A transform channel other than position, rotation or scale is ignored here, yet MergeClips still
// lists it among the transform bindings.
int32_t KindOf(const GenericBinding& binding)
{
    if (IsSetTransformBinding(binding))
    {
        switch (binding.attribute)
        {
        case kTransformChannelPosition:
            return kKindPosition;
        case kTransformChannelRotation:
            return kKindRotation;
        case kTransformChannelScale:
            return kKindScale;
        default:
            return kKindIgnored;
        }
    }
    if (binding.isPPtrCurve != 0)
        return kKindObjectReference;
    if (IsMuscleBinding(binding))
        return kKindIgnored;
    return kKindFloat;
}

int TableOfKind(int32_t kind)
{
    switch (kind)
    {
    case kKindPosition:
        return kClipBindingPositions;
    case kKindRotation:
        return kClipBindingRotations;
    case kKindScale:
        return kClipBindingScales;
    case kKindFloat:
        return kClipBindingFloats;
    case kKindObjectReference:
        return kClipBindingObjectReferences;
    default:
        return -1;
    }
}

// The memory is not initialised. A count of 0 gives null without being a failure, and ok is only
// ever cleared, so a caller can make several arrays and test it once.
template <class T> T* NewArray(uint32_t count, BlobAllocator& allocator, bool& ok)
{
    if (count == 0)
        return nullptr;
    T* data = static_cast<T*>(allocator.Allocate(size_t(count) * sizeof(T), alignof(T) < 4 ? 4 : alignof(T)));
    if (data == nullptr)
        ok = false;
    return data;
}

// Writes one clip's record. Each table is indexed by merged ordinal and holds the clip's own curve
// value index, or -1 where the clip lacks the binding. Ordinals and table sizes must be final
// before the call. On false, arrays already made stay in the entry.
bool FillClipTables(const AnimationClip& clip, const MergeMap& map, const uint32_t (&tableSizes)[5],
                    AnimationSetClip& entry, BlobAllocator& allocator)
{
    entry.m_Clip = clip.GetMuscleClip();
    // The state machine makes its clip playables from the clip itself.
    entry.m_AnimationClip = const_cast<AnimationClip*>(&clip);
    bool ok = true;
    for (int t = 0; t < 5; ++t)
    {
        entry.m_Bindings[t] = NewArray<int32_t>(tableSizes[t], allocator, ok);
        if (entry.m_Bindings[t] != nullptr)
            std::fill(entry.m_Bindings[t], entry.m_Bindings[t] + tableSizes[t], -1);
    }
    if (!ok)
        return false;
    AnimationClip& editable = const_cast<AnimationClip&>(clip);
    const std::vector<PPtr<Object>>& mapping = editable.GetBindingConstant().pptrCurveMapping;
    // Points into the clip's vector, so that mapping must not change while the entry is in use.
    entry.m_PPtrCurveMapping = mapping.empty() ? nullptr : mapping.data();
    entry.m_PPtrCurveMappingCount = uint32_t(mapping.size());

    // m repeats the numbering of MergeClip. needed ends up past the last animated binding, leaving
    // out trailing constants: bindings of 3, 4 and 3 values with only the second animated give 7.
    uint32_t m = 0;
    uint32_t needed = 0;
    bool reported = false;
    for (const GenericBinding& binding : editable.GetBindingConstant().genericBindings)
    {
        const MergeEntry& merged = map.find(binding)->second;
        const int table = TableOfKind(merged.kind);
        if (table >= 0 && merged.ordinal >= 0 && uint32_t(merged.ordinal) < tableSizes[table])
        {
            // m only grows, so once it passes the limit all later bindings of the clip stay at -1
            // too.
            if (m > uint32_t(kMaxClipBindingCurveIndex))
            {
                if (!reported)
                    ErrorString(("The clip '" + std::string(clip.GetName()) +
                                 "' has more curve values than an animator can bind (" + std::to_string(m) +
                                 " and more); the bindings past " +
                                 std::to_string(kMaxClipBindingCurveIndex) + " are left unbound")
                                    .c_str());
                reported = true;
            }
            else
                entry.m_Bindings[table][merged.ordinal] = int32_t(m);
        }
        m += uint32_t(ValueCountOf(binding));
        if (merged.constancy == kAnimated)
            needed = m;
    }
    // Values named by the index array must be covered as well, even constant ones. An index of -1
    // becomes 0 here and changes nothing.
    if (entry.m_Clip != nullptr)
        for (size_t i = 0;
             i < std::min(entry.m_Clip->m_IndexArray.size(), entry.m_Clip->m_IndexArray.capacity()); ++i)
            needed =
                uint32_t(std::max<int64_t>(needed, int64_t(entry.m_Clip->m_IndexArray[uint32_t(i)]) + 1));
    entry.m_TotalUsedOptimizedCurveCount = needed;
    return true;
}

void SetMaskByte(ValueArrayMask& mask, uint32_t type, uint32_t index)
{
    auto set = [&](uint32_t count, OffsetPtr<uint8_t>& bytes)
    {
        if (index < count && !bytes.IsNull())
            bytes.Get()[index] = 1;
    };
    switch (type)
    {
    case kValueFloat:
        set(mask.m_FloatCount, mask.m_FloatValues);
        break;
    case kValueInt:
        set(mask.m_IntCount, mask.m_IntValues);
        break;
    case kValuePosition:
        set(mask.m_PositionCount, mask.m_PositionValues);
        break;
    case kValueQuaternion:
        set(mask.m_QuaternionCount, mask.m_QuaternionValues);
        break;
    case kValueScale:
        set(mask.m_ScaleCount, mask.m_ScaleValues);
        break;
    default:
        break;
    }
}

// Floats always; every other value when the skeleton mask is empty or gives its ID (any ID
// for the root, 0) a weight above 0.
ValueArrayMask* CreateLayerMask(const ValueArrayConstant& values, const LayerConstant* layer,
                                BlobAllocator& allocator)
{
    ValueArrayMask* mask = CreateValueArrayMask(values, allocator);
    if (mask == nullptr)
        return nullptr;
    ClearMask(*mask);
    const SkeletonMask* skeleton = layer != nullptr ? layer->m_SkeletonMask.Get() : nullptr;
    const bool empty = skeleton == nullptr || skeleton->m_DataCount == 0 || skeleton->m_Data.IsNull();
    for (uint32_t i = 0; i < values.m_ValueArraySize; ++i)
    {
        const ValueConstant& value = values.m_ValueArray.Get()[i];
        bool on = value.m_Type == kValueFloat || empty;
        // skeleton can be null only when empty is true; on is then already set, and the condition
        // stops before reading it.
        for (uint32_t k = 0; !on && k < skeleton->m_DataCount; ++k)
        {
            const SkeletonMaskElement& element = skeleton->m_Data.Get()[k];
            on = element.m_Weight > 0.0f && (value.m_ID == 0 || element.m_PathHash == value.m_ID);
        }
        if (on)
            SetMaskByte(*mask, value.m_Type, value.m_Index);
    }
    return mask;
}

// Builds the whole set, or returns null after releasing what was made when the allocator fails.
// Null clips add no bindings but keep their place, so an index means the same clip in clips and
// m_ClipConstant. Without a controller there is one layer and no parameters, and no layer masks
// are built.
ClipBindingSet* MergeClips(const ControllerConstant* controller, AnimationClip* const* clips,
                           uint32_t clipCount, BlobAllocator& allocator)
{
    MergeMap map(&GenericBindingLess);
    for (uint32_t c = 0; c < clipCount; ++c)
        if (clips[c] != nullptr)
            MergeClip(*clips[c], map);

    // Animated entries first, then the constant ones, each in map order.
    std::vector<std::pair<const GenericBinding*, MergeEntry*>> order;
    order.reserve(map.size());
    // Only transform bindings can be constant, so the second pass adds nothing but transforms, and
    // the animated ones form a prefix of m_TransformBindings.
    for (int pass = 0; pass < 2; ++pass)
        for (auto& [binding, entry] : map)
            if ((entry.constancy == kConstant) == (pass == 1))
                order.emplace_back(&binding, &entry);

    // This loop only counts and numbers. The filling loop below repeats its tests over the same
    // order, so it writes exactly the counted elements.
    uint32_t transformCount = 0, floatCount = 0, referenceCount = 0, constantWords = 0;
    uint32_t tableSizes[5] = {0, 0, 0, 0, 0};
    for (auto& [binding, entry] : order)
    {
        entry->kind = KindOf(*binding);
        const int table = TableOfKind(entry->kind);
        // Numbering follows order, so the ordinal of a float or object reference is also its index
        // in m_FloatBindings or m_ObjectReferenceBindings.
        if (table >= 0)
            entry->ordinal = int32_t(tableSizes[table]++);
        if (IsSetTransformBinding(*binding))
        {
            ++transformCount;
            if (entry->constancy == kConstant)
                constantWords += uint32_t(entry->valueCount);
        }
        else if (entry->kind == kKindObjectReference)
            ++referenceCount;
        else if (entry->kind == kKindFloat)
            ++floatCount;
    }

    const uint32_t layerCount = controller != nullptr ? controller->m_LayerCount : 1;
    const ValueArrayConstant* controllerValues = controller != nullptr ? controller->m_Values.Get() : nullptr;
    const uint32_t parameterCount = controllerValues != nullptr ? controllerValues->m_ValueArraySize : 0;

    ClipBindingSet* set = NewBlobRecord<ClipBindingSet>(allocator);
    if (set == nullptr)
        return nullptr;
    bool ok = true;
    set->m_TransformBindings = NewArray<ClipTransformBinding>(transformCount, allocator, ok);
    set->m_FloatBindings = NewArray<GenericBinding>(floatCount, allocator, ok);
    set->m_ObjectReferenceBindings = NewArray<GenericBinding>(referenceCount, allocator, ok);
    set->m_ConstantValues = NewArray<float>(constantWords, allocator, ok);
    set->m_AnimationSet = CreateAnimationSet(clipCount, layerCount, parameterCount, allocator);
    ValueArrayConstant* values =
        ok && set->m_AnimationSet != nullptr
            ? CreateValueArrayConstant(0, floatCount + referenceCount + transformCount, allocator)
            : nullptr;
    if (!ok || values == nullptr)
    {
        DestroyValueArrayConstant(values, allocator);
        DestroyClipBindingSet(set, allocator);
        return nullptr;
    }
    AnimationSet& animationSet = *set->m_AnimationSet;
    // Until here the value table had to be destroyed separately; from now on DestroyClipBindingSet
    // releases it with the set.
    animationSet.m_OwnedRecord = values;

    for (auto& [binding, entry] : order)
    {
        if (IsSetTransformBinding(*binding))
        {
            set->m_TransformBindings[set->m_TransformBindingCount++] = {binding->path, binding->attribute};
            // Two animated transforms followed by constant ones of 3 and 4 values give an animated
            // count of 2 and 7 constant words, packed in binding order.
            if (entry->constancy == kAnimated)
                set->m_AnimatedTransformBindingCount = set->m_TransformBindingCount;
            else
                for (int w = 0; w < entry->valueCount; ++w)
                    set->m_ConstantValues[set->m_ConstantValueCount++] = entry->constants[w];
        }
        else if (entry->kind == kKindObjectReference)
            set->m_ObjectReferenceBindings[set->m_ObjectReferenceBindingCount++] = *binding;
        else if (entry->kind == kKindFloat)
            set->m_FloatBindings[set->m_FloatBindingCount++] = *binding;
    }

    for (uint32_t c = 0; c < clipCount; ++c)
        if (clips[c] != nullptr &&
            !FillClipTables(*clips[c], map, tableSizes, animationSet.m_ClipConstant[c], allocator))
        {
            DestroyClipBindingSet(set, allocator);
            return nullptr;
        }
    // The flag is set once any clip has an entry other than -1 among the first 7 of its muscle
    // index array. This reads the m_Clip pointers stored by FillClipTables.
    for (uint32_t c = 0; c < clipCount; ++c)
    {
        const ClipMuscleConstant* muscle = animationSet.m_ClipConstant[c].m_Clip;
        for (size_t i = 0; muscle != nullptr && i < 7 && i < muscle->m_IndexArray.capacity(); ++i)
            animationSet.m_Flag = animationSet.m_Flag || muscle->m_IndexArray[uint32_t(i)] != -1;
    }

    // The value table: floats, object references, transforms.
    ValueConstant* entries = values->m_ValueArray.Get();
    // v runs over the whole table while m_Index restarts for each value type: 2 floats, 1 object
    // reference and 1 position get m_Index 0, 1, 0 and 0.
    uint32_t v = 0;
    for (uint32_t i = 0; i < set->m_FloatBindingCount; ++i)
        entries[v++] = ValueConstant{set->m_FloatBindings[i].attribute, 0, kValueFloat, i};
    for (uint32_t i = 0; i < set->m_ObjectReferenceBindingCount; ++i)
        entries[v++] = ValueConstant{set->m_ObjectReferenceBindings[i].attribute, 0, kValueInt, i};
    // Counted per channel in binding order, so m_Index equals the ordinal given above and also
    // selects the slot in the clip tables.
    uint32_t channelOrdinals[3] = {0, 0, 0};
    for (uint32_t i = 0; i < set->m_TransformBindingCount; ++i)
    {
        const ClipTransformBinding& binding = set->m_TransformBindings[i];
        // The ID is the path, which CreateLayerMask compares with the skeleton mask's path hashes.
        // A channel outside the three keeps type 0 and index 0 but still takes up an entry.
        ValueConstant entry{binding.m_Path, 0, 0, 0};
        if (binding.m_Channel >= kTransformChannelPosition && binding.m_Channel <= kTransformChannelScale)
        {
            static const uint32_t kTypes[3] = {kValuePosition, kValueQuaternion, kValueScale};
            entry.m_Type = kTypes[binding.m_Channel - 1];
            entry.m_Index = channelOrdinals[binding.m_Channel - 1]++;
        }
        entries[v++] = entry;
    }

    if (controllerValues != nullptr)
        for (uint32_t i = 0; i < set->m_FloatBindingCount; ++i)
        {
            const GenericBinding& binding = set->m_FloatBindings[i];
            if (binding.classID != 95)
                continue;
            // Maps a controller parameter to the float binding whose attribute equals its ID.
            // Bindings without such a parameter are skipped, and if several match, the last one
            // wins.
            const int32_t parameter = FindValueIndex(controllerValues, binding.attribute);
            if (parameter >= 0)
                animationSet.m_ParameterMap[parameter] = int32_t(i);
        }

    // Hashed once, on the first call. The lookup needs the value table filled, and the type test
    // rejects a value of another type that has the same ID.
    static const uint32_t kGravityWeightID = CRC32OfString("GravityWeight");
    const int32_t gravity = FindValueIndex(values, kGravityWeightID);
    animationSet.m_First =
        gravity >= 0 && entries[gravity].m_Type == kValueFloat ? int32_t(entries[gravity].m_Index) : -1;
    animationSet.m_Second = 4;

    if (controller != nullptr)
        for (uint32_t l = 0; l < layerCount; ++l)
        {
            // A null layer is passed on, and CreateLayerMask treats it as having an empty skeleton
            // mask.
            const LayerConstant* layer =
                controller->m_LayerArray.IsNull() ? nullptr : controller->m_LayerArray.Get()[l].Get();
            animationSet.m_LayerMasks[l] = CreateLayerMask(*values, layer, allocator);
            if (animationSet.m_LayerMasks[l] == nullptr)
            {
                DestroyClipBindingSet(set, allocator);
                return nullptr;
            }
        }
    return set;
}
} // namespace

ClipBindingSet* CreateClipBindingSet(AnimationClip* const* clips, uint32_t clipCount,
                                     BlobAllocator& allocator)
{
    return MergeClips(nullptr, clips, clipCount, allocator);
}

ClipBindingSet* CreateControllerClipBindingSet(const ControllerConstant* controller,
                                               AnimationClip* const* clips, uint32_t clipCount,
                                               BlobAllocator& allocator)
{
    if (controller == nullptr)
        return nullptr;
    return MergeClips(controller, clips, clipCount, allocator);
}

ClipBindingSet* CreateControllerClipBindingSetFromIDs(const ControllerConstant* controller,
                                                      const int32_t* clipInstanceIDs, uint32_t clipCount,
                                                      BlobAllocator& allocator)
{
    // An ID of 0 leaves null at its index, so positions in the ID list remain valid clip indices.
    std::vector<AnimationClip*> clips(clipCount, nullptr);
    for (uint32_t c = 0; c < clipCount; ++c)
    {
        if (clipInstanceIDs[c] == 0)
            continue;
        Object* object = Object::IDToPointer(clipInstanceIDs[c]);
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(clipInstanceIDs[c]);
        clips[c] = dynamic_zelva_object_cast<AnimationClip>(object);
    }
    return CreateControllerClipBindingSet(controller, clips.data(), clipCount, allocator);
}

// Also accepts a partly built set, since MergeClips calls it on its failure paths when some arrays
// may be null.
void DestroyClipBindingSet(ClipBindingSet* set, BlobAllocator& allocator)
{
    if (set == nullptr)
        return;
    if (set->m_AnimationSet != nullptr)
    {
        // The value table is two blocks; the animation set would free only its record.
        DestroyValueArrayConstant(static_cast<ValueArrayConstant*>(set->m_AnimationSet->m_OwnedRecord),
                                  allocator);
        // Cleared so that DestroyAnimationSet does not free the record a second time.
        set->m_AnimationSet->m_OwnedRecord = nullptr;
        DestroyAnimationSet(set->m_AnimationSet, allocator);
    }
    ReleaseBlob(set->m_TransformBindings, allocator);
    ReleaseBlob(set->m_FloatBindings, allocator);
    ReleaseBlob(set->m_ObjectReferenceBindings, allocator);
    ReleaseBlob(set->m_ConstantValues, allocator);
    allocator.Free(set);
}
