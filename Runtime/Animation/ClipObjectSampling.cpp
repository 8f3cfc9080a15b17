/*
 * Poses an object at one time of a clip, trying its Animator first and otherwise writing values
 * straight into the bound members. The fallback handles rotation, position, scale and then float
 * curves. Each curve with keys is bound by path and attribute from the root transform, evaluated
 * at the wrapped time and written, and its target is then told of the change. A curve that does
 * not bind is passed over and the later ones still run. Bindings are made afresh on each call.
 */
#include "Runtime/Animation/ClipObjectSampling.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorClipSampling.h"
#include "Runtime/Animation/LegacyCurveBinding.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr int kSampledTransformClassID = 4;

bool BindOnRoot(Transform& root, const std::string& path, int classID, const char* attribute,
                MonoScript* script, LegacyBoundCurve& bound)
{
    LegacyCurveKey key;
    key.path = path;
    key.classID = classID;
    key.attribute = attribute;
    key.script = script;
    key.hash = ComputeLegacyCurveKeyHash(path.c_str(), attribute);
    return BindLegacyCurve(GetLegacyTypeTreeCache(), key, root, bound);
}

// The value was stored through a raw pointer, which the target cannot notice, so its awake step is
// run by hand after the write.
void AfterTransformWrite(const LegacyBoundCurve& bound)
{
    if (bound.target != nullptr)
        bound.target->AwakeFromLoad(kDefaultAwakeFromLoad);
}
} // namespace

bool SampleAnimationOnGameObject(Zelva::GameObject& gameObject, AnimationClip& clip, float time, int wrapMode)
{
    Transform* root = gameObject.QueryComponentTransform();
    if (root == nullptr)
        return false;
    const std::pair<float, float> range = clip.GetRange();
    const float t = AnimationState::WrapTime(time, range.first, range.second, wrapMode);
    // An animator poses its object itself when it can.
    if (Animator* animator = gameObject.QueryComponent<Animator>())
        if (SampleClipOnAnimator(*animator, clip, t))
            return true;
    // Each curve with keys overwrites this, so the last one decides: a rotation that was written
    // followed by a float curve that does not bind returns false.
    bool result = false;
    for (const QuaternionCurve& curve : clip.GetRotationCurves())
    {
        if (curve.curve.GetKeyCount() == 0)
            continue;
        LegacyBoundCurve bound;
        result = BindOnRoot(*root, curve.path, kSampledTransformClassID, "m_LocalRotation", nullptr, bound);
        if (!result)
            continue;
        Quaternionf q = curve.curve.EvaluateClamp(t);
        // Interpolated quaternion components need not have unit length. Normalising restores it,
        // and a length near 0 becomes the identity because dividing by it would give unusable
        // values.
        const float length = Magnitude(q);
        q = length < 0.00001f ? Quaternionf::identity() : q / length;
        *static_cast<Quaternionf*>(bound.location) = q;
        AfterTransformWrite(bound);
    }
    // Pass 0 writes positions and pass 1 scales. Only a scale write also recalculates the
    // transform type, and it does so before the awake step.
    for (int pass = 0; pass < 2; ++pass)
        for (const Vector3Curve& curve : pass == 0 ? clip.GetPositionCurves() : clip.GetScaleCurves())
        {
            if (curve.curve.GetKeyCount() == 0)
                continue;
            LegacyBoundCurve bound;
            result = BindOnRoot(*root, curve.path, kSampledTransformClassID,
                                pass == 0 ? "m_LocalPosition" : "m_LocalScale", nullptr, bound);
            if (!result)
                continue;
            *static_cast<Vector3f*>(bound.location) = curve.curve.EvaluateClamp(t);
            if (pass == 1)
                static_cast<Transform*>(bound.target)->RecalculateTransformType();
            AfterTransformWrite(bound);
        }
    for (const FloatCurve& curve : clip.GetFloatCurves())
    {
        if (curve.curve.GetKeyCount() == 0)
            continue;
        LegacyBoundCurve bound;
        result = BindOnRoot(*root, curve.path, curve.classID, curve.attribute.c_str(),
                            static_cast<MonoScript*>(curve.script), bound);
        if (!result)
            continue;
        // The write itself can fail after a successful bind; the notification is sent only when it
        // went through.
        result = SetLegacyBoundFloat(bound, curve.curve.EvaluateClamp(t));
        if (result)
            NotifyLegacyWrite(bound);
    }
    return result;
}
