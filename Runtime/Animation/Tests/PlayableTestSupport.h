#pragma once
// Set-up shared by the animation playable and state machine tests: animator clips made of
// one-curve baked clips (a dense ramp, a constant), an animated value table of floats with
// their default values, an AnimationSet whose clip entries bind curve 0 of each clip to a
// chosen float, the EvaluationInput over them, and outputs to evaluate into.

#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace playtest
{
// An animator clip over one baked curve.
struct TestClip
{
    AnimationClip* clip = nullptr;
    evaltest::ClipData data;
    ClipMuscleConstant* constant = nullptr;

    TestClip(const char* name, float length)
    {
        clip = animtest::NewClip(false, name);
        constant = clip->EnsureMuscleClip(4096);
        constant->m_StartTime = 0.0f;
        constant->m_StopTime = length;
    }
    ~TestClip() { animtest::DestroyClip(clip); }
    TestClip(const TestClip&) = delete;
    // The curve goes linearly from `from` to `to` over the clip's length.
    void Ramp(float from, float to)
    {
        data.dense = {from, to};
        data.Link(0, 2, 1, 1.0f / (constant->m_StopTime - constant->m_StartTime));
        constant->m_Clip.Set(&data.clip);
    }
    void Constant(float value)
    {
        data.constants = {value};
        data.Link(0, 0, 0, 0.0f);
        constant->m_Clip.Set(&data.clip);
    }
};

// Animated floats 0..n-1 (IDs 1000 + i) with their defaults, and clips bound into a set.
struct PlayableWorld
{
    HeapBlobAllocator allocator{kMemAnimation};
    std::unique_ptr<evaltest::ValueTable> table;
    ValueArray* defaults = nullptr;
    AnimationSet* set = nullptr;
    EvaluationInput input;

    explicit PlayableWorld(std::vector<float> defaultValues)
    {
        std::vector<ValueConstant> entries;
        for (uint32_t i = 0; i < defaultValues.size(); ++i)
        {
            ValueConstant value;
            value.m_ID = 1000 + i;
            value.m_Type = kValueFloat;
            value.m_Index = i;
            entries.push_back(value);
        }
        table = std::make_unique<evaltest::ValueTable>(entries);
        defaults = CreateValueArray(table->constant, allocator);
        for (uint32_t i = 0; i < defaultValues.size(); ++i)
            defaults->m_FloatValues.Get()[i] = defaultValues[i];
        input.m_ValueConstant = &table->constant;
        input.m_DefaultValues = defaults;
    }
    ~PlayableWorld()
    {
        DestroyAnimationSet(set, allocator);
        DestroyValueArray(defaults, allocator);
    }
    PlayableWorld(const PlayableWorld&) = delete;

    // Entry k of the set holds clips[k]; boundFloat[k] is the float its curve 0 drives (-1 none).
    void BindClips(const std::vector<TestClip*>& clips, const std::vector<int32_t>& boundFloat)
    {
        DestroyAnimationSet(set, allocator);
        set = CreateAnimationSet(uint32_t(clips.size()), 1, 0, allocator);
        const uint32_t floats = table->constant.m_ValueArraySize;
        for (size_t k = 0; k < clips.size(); ++k)
        {
            AnimationSetClip& entry = set->m_ClipConstant[k];
            entry.m_Clip = clips[k]->constant;
            entry.m_AnimationClip = clips[k]->clip;
            entry.m_TotalUsedOptimizedCurveCount = clips[k]->data.clip.GetCurveCount();
            auto* bindings = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * (floats + 1), 4));
            for (uint32_t i = 0; i < floats; ++i)
                bindings[i] = int32_t(i) == boundFloat[k] ? 0 : -1;
            entry.m_Bindings[kClipBindFloat] = bindings;
        }
        input.m_AnimationSet = set;
    }

    EvaluationOutput* NewOutput()
    {
        return CreateEvaluationOutput(table->constant, false, false, true, allocator);
    }
    void Free(EvaluationOutput* output) { DestroyEvaluationOutput(output, allocator); }

    // BeginEvaluation, the root's Evaluate, FinishEvaluation; answers float i.
    float EvaluateRoot(AnimationPlayable& root, EvaluationOutput& output, uint32_t i = 0,
                       float deltaTime = 0.1f)
    {
        PrepareGraph(&root, input);
        EvaluationParams params;
        params.m_DeltaTime = deltaTime;
        root.BindingPass(input, nullptr);
        BeginEvaluation(input, params, output);
        root.Evaluate(input, params, output);
        FinishEvaluation(input, params, output);
        return output.m_Values->m_FloatValues.Get()[i];
    }
};

// One frame of the director: a new update ID and the delta.
inline FrameData Frame(int32_t updateId, double last, double now)
{
    FrameData frame;
    frame.updateId = updateId;
    frame.lastTime = last;
    frame.time = now;
    return frame;
}
} // namespace playtest
