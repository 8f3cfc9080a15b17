// The sampling step of the legacy Animation component: the bound-property cache, the order of
// the states, the layer weights and the blending of the evaluated curves into the bound
// properties, then the additive states and the transform notification.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
const int kSMTransformClassID = 4;
// The tests against this threshold are strict, so a state with a weight of exactly 0.0001 is left
// out. AnimationState::PrepareFinalSample relies on this value: it sets a weight just above it so
// that a stopped state still takes part.
const float kSMMinimumWeight = 0.0001f;
const int kSMAnimatePhysicsChangeBit = 0x10;

// A stored hash of 0 means not computed yet. The result is written back into the clip's curve,
// which is why the curve is taken by non-const reference here and in FloatKeySM.
template <class Curve> uint32_t CachedHashSM(Curve& curve, const char* attribute)
{
    if (curve.hash == 0)
        curve.hash = ComputeLegacyCurveKeyHash(curve.path.c_str(), attribute);
    return curve.hash;
}

LegacyCurveKey TransformKeySM(const std::string& path, const char* attribute, uint32_t hash)
{
    LegacyCurveKey key;
    key.path = path;
    key.classID = kSMTransformClassID;
    key.attribute = attribute;
    key.hash = hash;
    return key;
}

LegacyCurveKey FloatKeySM(FloatCurve& curve)
{
    LegacyCurveKey key;
    key.path = curve.path;
    key.classID = curve.classID;
    key.attribute = curve.attribute;
    key.script = curve.script;
    key.hash = CachedHashSM(curve, curve.attribute.c_str());
    return key;
}

// Calls fn(key, curve pointer) for every rotation, position, scale and float curve of a clip.
template <class Fn> void ForEachClipCurveSM(AnimationClip& clip, Fn&& fn)
{
    for (QuaternionCurve& curve : clip.GetRotationCurves())
        fn(TransformKeySM(curve.path, "m_LocalRotation", CachedHashSM(curve, "m_LocalRotation")),
           static_cast<const void*>(&curve.curve));
    for (Vector3Curve& curve : clip.GetPositionCurves())
        fn(TransformKeySM(curve.path, "m_LocalPosition", CachedHashSM(curve, "m_LocalPosition")),
           static_cast<const void*>(&curve.curve));
    for (Vector3Curve& curve : clip.GetScaleCurves())
        fn(TransformKeySM(curve.path, "m_LocalScale", CachedHashSM(curve, "m_LocalScale")),
           static_cast<const void*>(&curve.curve));
    for (FloatCurve& curve : clip.GetFloatCurves())
        fn(FloatKeySM(curve), static_cast<const void*>(&curve.curve));
}

// BlendAdditive treats each kind in this range other than rotation as a Vector3f. A new kind
// numbered between position and scale would therefore be read and written as one.
bool IsTransformKindSM(int kind)
{
    return kind >= kLegacyLocalPosition && kind <= kLegacyLocalScale;
}

// Layer-priority weights: a higher layer takes as much of a property as its summed weight,
// lower layers share what remains, and the weights of the contributing states sum to 1.
// contributes[i] says whether state i takes part.
void CalculateLayerWeights(AnimationState* const* states, size_t count, const bool* contributes,
                           float* weights)
{
    // Worked example: contributing states of weight 0.25 on layer 1 and 1.0 on layer 0 give the
    // sums 0.25 and 1.0. The first scale is 1 and leaves 0.75, so the second is 0.75. The final
    // weights are 0.25 and 0.75.
    std::vector<float> groupSums;
    std::vector<int> groupOf(count, -1);
    for (size_t i = 0; i < count; ++i)
    {
        // A state that does not contribute keeps this zero, and BlendBoundCurve skips zero
        // weights.
        weights[i] = 0.0f;
        if (!contributes[i])
            continue;
        // A new group starts where the layer differs from the state just before, whether that
        // state contributes or not.
        if (groupSums.empty() || (i > 0 && states[i]->GetLayer() != states[i - 1]->GetLayer()))
            groupSums.push_back(0.0f);
        groupSums.back() += states[i]->GetWeight();
        groupOf[i] = int(groupSums.size()) - 1;
    }
    std::vector<float> scales(groupSums.size());
    float remaining = 1.0f;
    for (size_t g = 0; g < groupSums.size(); ++g)
    {
        // Only a sum above 1 is scaled down: two states of weight 1 in one group get half each of
        // what remains and leave 0 for the groups after them. A sum below 1 is not scaled up here,
        // because its shortfall goes to the lower layers.
        scales[g] = remaining / std::max(groupSums[g], 1.0f);
        remaining = std::max(remaining - groupSums[g] * remaining, 0.0f);
    }
    float total = 0.0f;
    for (size_t i = 0; i < count; ++i)
        if (groupOf[i] >= 0)
        {
            weights[i] = states[i]->GetWeight() * scales[size_t(groupOf[i])];
            total += weights[i];
        }
    // Normalizing hands out whatever no layer claimed: a lone state of weight 0.3 ends up with 1.
    // With a total of 0 the weights stay 0 and the property is not written.
    if (total > 0.0f)
        for (size_t i = 0; i < count; ++i)
            weights[i] /= total;
}

// Null means that the state does not animate the property, be it for want of a table, a slot or a
// curve. The pointer is untyped, so the caller must cast it according to the kind of the bound
// curve at the same index.
const void* CurveOfSM(const AnimationState& state, size_t index)
{
    return state.GetCurves() != nullptr && index < state.GetCurveCount() ? state.GetCurves()[index] : nullptr;
}
} // namespace

void Animation::ValidateBoundCurves()
{
    // The stored pointer is only compared, never dereferenced, since its object may be gone. One
    // stale target discards the whole cache, and the loop has to return at once because the vector
    // it walks has just been emptied.
    for (const LegacyBoundCurve& bound : m_BoundCurves)
        if (Object::IDToPointer(bound.targetInstanceID) != bound.target)
        {
            m_BoundCurves.clear_dealloc();
            m_DirtyFlags |= kRebuildBindings;
            return;
        }
}

void Animation::RebuildStateBindings()
{
    // Binding takes two passes over the clips. The first collects the keys of all states into one
    // table, the second gives every state an array with a slot per key. The key count must be
    // final before the arrays are allocated, so the passes cannot be merged.
    LegacyCurveKeyTable table;
    Zelva::GameObject* go = GetGameObjectPtr();
    Transform* root = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (root == nullptr)
    {
        // Without a root transform there is nothing to bind to, so the bound curves, the affected
        // transforms and the states' tables are dropped together and no index into the old set
        // survives.
        m_BoundCurves.clear_dealloc();
        m_AffectedTransforms.clear();
        for (AnimationState* state : m_States)
            state->FreeCurves();
    }
    else
    {
        for (AnimationState* state : m_States)
            if (AnimationClip* clip = state->GetClip())
                ForEachClipCurveSM(*clip, [&](const LegacyCurveKey& key, const void*)
                                   { AddLegacyCurveKey(table, key); });
        BindLegacyCurveSet(GetLegacyTypeTreeCache(), table, *root, m_BoundCurves, m_AffectedTransforms,
                           m_TransformChangeMask);
        for (AnimationState* state : m_States)
        {
            // A state without a clip gets an array too. Its slots stay null, so it contributes to
            // no property.
            state->AllocateCurves(size_t(table.GetKeyCount()));
            AnimationClip* clip = state->GetClip();
            if (clip == nullptr)
                continue;
            ForEachClipCurveSM(*clip,
                               [&](const LegacyCurveKey& key, const void* curve)
                               {
                                   auto it = table.GetMap().find(key);
                                   if (it == table.GetMap().end())
                                       return;
                                   // A key's number in the table is also its index in
                                   // m_BoundCurves and in each state's array. All the blending
                                   // functions depend on this shared index.
                                   const size_t index = size_t(it->second);
                                   const LegacyBoundCurve& bound = m_BoundCurves[index];
                                   // Mixing transforms restrict only position, rotation and scale;
                                   // float curves are bound regardless. The kind test must come
                                   // first because the cast to Transform is valid only for those
                                   // kinds. A rejected curve leaves its slot null.
                                   if (IsTransformKindSM(bound.GetKind()) &&
                                       !state->ShouldMixTransform(*static_cast<Transform*>(bound.target)))
                                       return;
                                   state->GetCurves()[index] = curve;
                               });
        }
    }
    m_DirtyFlags &= ~kRebuildBindings;
    // The state masks describe the old bindings. A count of 0 makes SampleInternal see a changed
    // set as soon as any state is active, and so compute the masks again.
    m_ActiveStateCount = 0;
}

void Animation::SortStates()
{
    // CalculateLayerWeights needs the states of a layer side by side and higher layers first.
    // Within a layer names run in descending order, and the stable sort keeps states of equal
    // layer and name in their previous order.
    std::stable_sort(m_States.begin(), m_States.end(),
                     [](const AnimationState* a, const AnimationState* b)
                     {
                         if (a->GetLayer() != b->GetLayer())
                             return a->GetLayer() > b->GetLayer();
                         return a->GetName() > b->GetName();
                     });
}

// Bit i stands for m_ActiveStates[i], so the masks hold only for the present content and order of
// that array. A property animated by active states 0 and 2 gets the mask 5. The shift requires the
// number of active states to stay within 32 bits.
void Animation::ComputeStateMasks()
{
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        uint32_t mask = 0;
        for (int i = 0; i < m_ActiveStateCount; ++i)
            if (CurveOfSM(*m_ActiveStates[i], k) != nullptr)
                mask |= 1u << i;
        m_BoundCurves[k].stateMask = mask;
    }
}

// Writes the weighted sum of the states' curves at their wrapped times into one property. If no
// state has both a curve and a usable weight, the property keeps its value. The weights are
// expected to sum to 1 already, which makes the sum an average.
void Animation::BlendBoundCurve(size_t index, AnimationState* const* states, const float* weights,
                                size_t count, bool requireWeight, Object*& lastNotified)
{
    LegacyBoundCurve& bound = m_BoundCurves[index];
    const int kind = bound.GetKind();
    bool any = false;
    if (kind == kLegacyLocalRotation)
    {
        Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
        for (size_t i = 0; i < count; ++i)
        {
            const void* curve = CurveOfSM(*states[i], index);
            if (curve == nullptr || (requireWeight && !(weights[i] > kSMMinimumWeight)) || weights[i] == 0.0f)
                continue;
            const Quaternionf q =
                static_cast<const AnimationCurveQuat*>(curve)->EvaluateClamp(states[i]->GetWrappedTime());
            // A quaternion and its negative are the same rotation. Flipping the ones that point
            // away from the running sum keeps two nearly equal rotations from cancelling out. The
            // first has a dot product of 0 with the empty sum and goes in unflipped.
            sum += Dot(sum, q) < 0.0f ? q * -weights[i] : q * weights[i];
            any = true;
        }
        if (!any)
            return;
        // A weighted sum of unit quaternions is generally shorter than 1 and has to be normalized.
        // Opposing rotations can bring it close to 0, where the division would blow up, so
        // identity is written instead.
        const float length = Magnitude(sum);
        *static_cast<Quaternionf*>(bound.location) =
            length < 0.00001f ? Quaternionf::identity() : sum / length;
        return;
    }
    if (kind == kLegacyLocalPosition || kind == kLegacyLocalScale)
    {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        for (size_t i = 0; i < count; ++i)
        {
            const void* curve = CurveOfSM(*states[i], index);
            if (curve == nullptr || (requireWeight && !(weights[i] > kSMMinimumWeight)) || weights[i] == 0.0f)
                continue;
            sum += static_cast<const AnimationCurveVec3*>(curve)->EvaluateClamp(states[i]->GetWrappedTime()) *
                   weights[i];
            any = true;
        }
        if (!any)
            return;
        *static_cast<Vector3f*>(bound.location) = sum;
        if (kind == kLegacyLocalScale)
            static_cast<Transform*>(bound.target)->RecalculateTransformType();
        return;
    }
    float sum = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const void* curve = CurveOfSM(*states[i], index);
        if (curve == nullptr || (requireWeight && !(weights[i] > kSMMinimumWeight)) || weights[i] == 0.0f)
            continue;
        sum += static_cast<const AnimationCurve*>(curve)->EvaluateClamp(states[i]->GetWrappedTime()) *
               weights[i];
        any = true;
    }
    if (!any)
        return;
    SetLegacyBoundFloat(bound, sum);
    // The notification of an object is held back until a field of another object is written, so a
    // run of fields on one object causes a single AwakeFromLoad. The last object is still pending
    // on return, and BlendFast and BlendSlow notify it after their loops.
    if ((kind == kLegacyFloatField || kind == kLegacyBoolField) && bound.target != lastNotified)
    {
        if (lastNotified != nullptr)
            lastNotified->AwakeFromLoad(kDefaultAwakeFromLoad);
        lastNotified = bound.target;
    }
}

void Animation::BlendFast()
{
    float weights[kMaxActiveStates] = {};
    bool contributes[kMaxActiveStates] = {};
    uint32_t previousMask = 0;
    Object* lastNotified = nullptr;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        const LegacyBoundCurve& bound = m_BoundCurves[k];
        if (bound.GetKind() == kLegacyUnbound || bound.stateMask == 0)
            continue;
        // The layer weights depend only on which active states take part, so neighbouring
        // properties with equal masks share one calculation. Starting from 0 is correct because
        // properties with a mask of 0 have been skipped above.
        if (bound.stateMask != previousMask)
        {
            for (int i = 0; i < m_ActiveStateCount; ++i)
                contributes[i] = (bound.stateMask & (1u << i)) != 0;
            CalculateLayerWeights(m_ActiveStates, size_t(m_ActiveStateCount), contributes, weights);
            previousMask = bound.stateMask;
        }
        BlendBoundCurve(k, m_ActiveStates, weights, size_t(m_ActiveStateCount), false, lastNotified);
    }
    if (lastNotified != nullptr)
        lastNotified->AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Handles more states than m_ActiveStates can hold. It works on m_States directly, without masks,
// and so tests every state and recalculates the weights for each property.
void Animation::BlendSlow()
{
    const size_t count = m_States.size();
    std::vector<float> weights(count);
    // CalculateLayerWeights takes a pointer to bool, which a std::vector<bool> cannot supply
    // because it packs its elements.
    std::unique_ptr<bool[]> contributes(new bool[count]);
    Object* lastNotified = nullptr;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        if (m_BoundCurves[k].GetKind() == kLegacyUnbound)
            continue;
        for (size_t i = 0; i < count; ++i)
        {
            const AnimationState& state = *m_States[i];
            contributes[i] = state.GetClip() != nullptr && state.GetEnabled() &&
                             state.GetWeight() > kSMMinimumWeight && CurveOfSM(state, k) != nullptr &&
                             state.GetBlendMode() == 0;
        }
        CalculateLayerWeights(m_States.data(), count, contributes.get(), weights.data());
        BlendBoundCurve(k, m_States.data(), weights.data(), count, true, lastNotified);
    }
    if (lastNotified != nullptr)
        lastNotified->AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Runs after the normal blend and builds on the values now in the properties. Layers play no part:
// each state adds its difference from its curve's first key, scaled by its own weight. Rotations
// are multiplied on in the order of m_States, which affects the result.
void Animation::BlendAdditive()
{
    std::vector<AnimationState*> additive;
    for (AnimationState* state : m_States)
        if (state->GetBlendMode() == 1 && state->GetClip() != nullptr && state->GetEnabled() &&
            state->GetWeight() > kSMMinimumWeight)
            additive.push_back(state);
    if (additive.empty())
        return;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        LegacyBoundCurve& bound = m_BoundCurves[k];
        const int kind = bound.GetKind();
        if (!IsTransformKindSM(kind))
            continue;
        bool applied = false;
        if (kind == kLegacyLocalRotation)
        {
            Quaternionf value = *static_cast<Quaternionf*>(bound.location);
            for (AnimationState* state : additive)
            {
                const AnimationCurveQuat* curve =
                    static_cast<const AnimationCurveQuat*>(CurveOfSM(*state, k));
                if (curve == nullptr || curve->GetKeyCount() == 0)
                    continue;
                const float a = std::min(std::max(state->GetWeight(), 0.0f), 1.0f);
                // This is the rotation from the first key to the current one. A clip that stands
                // at its first key yields identity and changes nothing.
                Quaternionf d =
                    Inverse(curve->GetKey(0).value) * curve->EvaluateClamp(state->GetWrappedTime());
                // With w made non-negative, the blend from identity takes the shorter way round.
                if (d.w < 0.0f)
                    d = d * -1.0f;
                const Quaternionf identity = Quaternionf::identity();
                value = value * NormalizeSafe(identity + (d - identity) * a);
                applied = true;
            }
            if (applied)
            {
                const float length = Magnitude(value);
                *static_cast<Quaternionf*>(bound.location) =
                    length < 0.00001f ? Quaternionf::identity() : value / length;
            }
            continue;
        }
        Vector3f value = *static_cast<Vector3f*>(bound.location);
        for (AnimationState* state : additive)
        {
            const AnimationCurveVec3* curve = static_cast<const AnimationCurveVec3*>(CurveOfSM(*state, k));
            if (curve == nullptr || curve->GetKeyCount() == 0)
                continue;
            const float a = std::min(std::max(state->GetWeight(), 0.0f), 1.0f);
            // With a first key of 1, a current value of 3 and a weight of 0.5, this adds 1. The
            // weight is clamped to 1, so a larger one cannot exaggerate the difference.
            value += (curve->EvaluateClamp(state->GetWrappedTime()) - curve->GetKey(0).value) * a;
            applied = true;
        }
        if (!applied)
            continue;
        *static_cast<Vector3f*>(bound.location) = value;
        if (kind == kLegacyLocalScale)
            static_cast<Transform*>(bound.target)->RecalculateTransformType();
    }
}

void Animation::SampleInternal()
{
    // Validation must come before the flag is tested, because it requests the rebuild that
    // replaces stale targets before anything is written through them.
    ValidateBoundCurves();
    if (m_DirtyFlags & kRebuildBindings)
        RebuildStateBindings();
    if (m_DirtyFlags & kResortStates)
    {
        SortStates();
        m_DirtyFlags &= ~kResortStates;
        m_ActiveStateCount = 0;
    }
    if (m_BoundCurves.empty())
        return;

    AnimationState* candidates[kMaxActiveStates];
    int count = 0;
    bool fits = true;
    for (AnimationState* state : m_States)
    {
        if (state->GetClip() == nullptr || !state->GetEnabled() || !(state->GetWeight() > kSMMinimumWeight) ||
            state->GetBlendMode() != 0)
            continue;
        // The limit is tested only when a further state qualifies, so exactly kMaxActiveStates
        // states still take the fast path.
        if (count == kMaxActiveStates)
        {
            fits = false;
            break;
        }
        candidates[count++] = state;
    }
    if (!fits)
    {
        // The slow path leaves m_ActiveStates untouched. Resetting the count forces new masks when
        // a later sample returns to the fast path.
        m_ActiveStateCount = 0;
        BlendSlow();
    }
    else
    {
        // The masks depend on which states are active and in what order, not on their weights, so
        // a running fade does not cause them to be computed again.
        if (count != m_ActiveStateCount || !std::equal(candidates, candidates + count, m_ActiveStates))
        {
            std::copy(candidates, candidates + count, m_ActiveStates);
            m_ActiveStateCount = count;
            ComputeStateMasks();
        }
        if (m_ActiveStateCount != 0)
            BlendFast();
    }
    BlendAdditive();
    // The transforms are notified only after both blending steps, so listeners see the finished
    // pose and not an intermediate one.
    const int mask = m_TransformChangeMask | (m_AnimatePhysics ? kSMAnimatePhysicsChangeBit : 0);
    for (Transform* transform : m_AffectedTransforms)
        transform->SendTransformChanged(mask);
}
