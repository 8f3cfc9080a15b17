// Reads arbitrary bytes as a serialized animation clip (its curves, compressed rotations,
// muscle clip with its blob arrays and fixed-capacity arrays, binding constant and events),
// through the streamed reader in both byte orders and through the tolerant reader with the
// current layout, natively and byte-swapped. Whatever the data says, the clip's range and
// length are computed, every curve evaluates, the muscle clip's arrays are walked to their
// stored counts, its baked curves are sampled and the clip writes itself again (the sanitizer
// watches every access).
#include "Fuzz/engine/ObjectReadFuzzing.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
void Prepare()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Object::StaticInitialize();
    CreateLogOnceSet();
    RegisterAnimationClasses();
    Motion::RegisterClass();
    AnimationClip::RegisterClass();
    Object::InitializeAllClasses();
    AnimationClip::InitializeClass();
    ignoredlog::Install();
}

AnimationClip* NewClip()
{
    Prepare();
    return ProduceFuzzedObject<AnimationClip>();
}

void Touch(float value)
{
    volatile float sink = value;
    (void)sink;
}

template <class Values> void Walk(const Values* values, uint32_t count)
{
    for (uint32_t i = 0; i < count && values != nullptr; ++i)
        Touch(float(reinterpret_cast<const uint8_t*>(&values[i])[sizeof(Values) - 1]));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const TypeTree& tree = CurrentLayoutTree(&NewClip);
    AnimationClip* clip = NewClip();
    const uint8_t mode = data[0] & 3;
    ReadFuzzedObject(*clip, mode, data + 1, size - 1, tree, mode == 3);
    clip->AwakeFromLoad(kDidLoadFromDisk);
    const std::pair<float, float> range = clip->GetRange();
    Touch(range.first + range.second + clip->GetLength() + clip->GetApparentSpeed());
    Touch(clip->IsHumanMotion() ? 1.0f : 0.0f);
    for (const QuaternionCurve& c : clip->GetRotationCurves())
        Touch(c.curve.Evaluate(0.5f).w);
    for (const Vector3Curve& c : clip->GetPositionCurves())
        Touch(c.curve.Evaluate(0.5f).x);
    for (const FloatCurve& c : clip->GetFloatCurves())
        Touch(c.curve.Evaluate(0.5f));
    if (const ClipMuscleConstant* constant = clip->GetMuscleClip())
    {
        if (constant->m_IndexArray.size() > kClipMuscleIndexCapacity ||
            constant->m_DeltaPose.m_DoFArray.size() > kHumanDoFCapacity ||
            constant->m_DeltaPose.m_LeftHandPose.m_DoFArray.size() > kHandDoFCapacity)
            abort();
        Walk(constant->m_ValueArrayDelta.Get(), constant->m_ValueArrayDeltaSize);
        if (const Clip* baked = constant->m_Clip.Get())
        {
            Walk(baked->m_StreamedClip.data.Get(), baked->m_StreamedClip.dataSize);
            Walk(baked->m_DenseClip.m_SampleArray.Get(), baked->m_DenseClip.m_SampleArraySize);
            Walk(baked->m_ConstantClip.data.Get(), baked->m_ConstantClip.dataSize);
            if (const ValueArrayConstant* table = baked->m_Binding.Get())
                Walk(table->m_ValueArray.Get(), table->m_ValueArraySize);
            // The output holds one float per curve; stored counts beyond a million curves
            // would only make this buffer huge.
            if (uint64_t(baked->m_StreamedClip.curveCount) + baked->m_DenseClip.m_CurveCount +
                    baked->m_ConstantClip.dataSize <=
                1000000u)
            {
                std::vector<float> sampled(baked->GetCurveCount() + 1u);
                for (float t : {-1.0f, 0.0f, 0.5f, 1e30f})
                    SampleClipCurves(*baked, t, sampled.data());
            }
        }
    }
    ClipCurveStatistics statistics;
    clip->CollectCurveStatistics(statistics);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *clip, 0);
    clip->MainThreadCleanup();
    Object::DestroySingleObject(clip);
    return 0;
}
