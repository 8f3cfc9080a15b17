// Both animator passes (prepare and evaluate, forced) over 1,000 generic Animators, each
// playing a controller of two states whose "Move" loops a 1 s clip of the local x from 0 to 2,
// against a plain loop that samples that clip per object and writes the local position, in
// the same run. Prints the ratio.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/engine/AnimationBenchmarkSupport.h"

#include <string>
#include <vector>

namespace
{
constexpr int kUpdateBenchAnimators = 1000;

template <class T> T* NewUpdateBenchObject()
{
    T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

AnimationClip* NewUpdateBenchClip(const char* name, bool moves)
{
    AnimationClip* clip = NewUpdateBenchObject<AnimationClip>();
    clip->SetName(name);
    clip->SetLegacy(false);
    ClipMuscleConstant* muscle = clip->EnsureMuscleClip(4096);
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = moves;
    Clip* curves = NewBlobRecord<Clip>(clip->GetClipAllocator());
    muscle->m_Clip.Set(curves);
    if (!moves)
        return clip;
    DenseClip& dense = curves->m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_CurveCount = 3;
    dense.m_SampleRate = 1.0f;
    AllocateBlobArray(dense.m_SampleArraySize, dense.m_SampleArray, 6, clip->GetClipAllocator());
    dense.m_SampleArray.Get()[3] = 2.0f;
    GenericBinding position;
    position.attribute = 1;
    position.classID = static_cast<uint16_t>(Transform::GetClassIDStatic());
    clip->GetBindingConstant().genericBindings.push_back(position);
    return clip;
}

// Idle -> Move when Speed > 0.5, at once; Move loops.
AnimatorController* NewUpdateBenchController(AnimationClip* idle, AnimationClip* move)
{
    AnimatorController* controller = NewUpdateBenchObject<AnimatorController>();
    ChainedBlockAllocator& allocator = controller->GetConstantAllocator();
    auto record = [&](auto& array, uint32_t index) -> auto&
    {
        return *NewBlobRecordIn(allocator, array, index);
    };
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    AllocateBlobArray(constant->m_LayerCount, constant->m_LayerArray, 1, allocator);
    record(constant->m_LayerArray, 0).m_DefaultWeight = 1.0f;
    AllocateBlobArray(constant->m_StateMachineCount, constant->m_StateMachineArray, 1, allocator);
    StateMachineConstant& machine = record(constant->m_StateMachineArray, 0);
    machine.m_MotionSetCount = 1;
    AllocateBlobArray(machine.m_StateConstantCount, machine.m_StateConstantArray, 2, allocator);
    for (uint32_t s = 0; s < 2; ++s)
    {
        StateConstant& state = record(machine.m_StateConstantArray, s);
        state.m_NameID = state.m_PathID = state.m_FullPathID = 100 + s;
        state.m_Loop = s == 1;
        AllocateBlobArray(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, 1, allocator);
        AllocateBlobArray(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, 1, allocator);
        BlendTreeConstant& tree = record(state.m_BlendTreeConstantArray, 0);
        AllocateBlobArray(tree.m_NodeCount, tree.m_NodeArray, 1, allocator);
        BlendTreeNodeConstant& node = record(tree.m_NodeArray, 0);
        node.m_ClipID = s;
        node.m_Duration = 1.0f;
        if (s != 0)
            continue;
        AllocateBlobArray(state.m_TransitionConstantCount, state.m_TransitionConstantArray, 1, allocator);
        TransitionConstant& transition = record(state.m_TransitionConstantArray, 0);
        transition.m_DestinationState = 1;
        transition.m_InterruptionSource = kInterruptionSourceNone;
        AllocateBlobArray(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray, 1, allocator);
        ConditionConstant& condition = record(transition.m_ConditionConstantArray, 0);
        condition.m_ConditionMode = kConditionModeGreater;
        condition.m_EventID = CRC32OfString("Speed");
        condition.m_EventThreshold = 0.5f;
    }
    AllocateBlobArray(machine.m_SelectorStateConstantCount, machine.m_SelectorStateConstantArray, 1, allocator);
    SelectorStateConstant& entry = record(machine.m_SelectorStateConstantArray, 0);
    entry.m_IsEntry = true;
    AllocateBlobArray(entry.m_TransitionConstantCount, entry.m_TransitionConstantArray, 1, allocator);
    record(entry.m_TransitionConstantArray, 0);
    ValueArrayConstant* values = NewBlobRecord<ValueArrayConstant>(allocator);
    AllocateBlobArray(values->m_ValueArraySize, values->m_ValueArray, 1, allocator);
    values->m_ValueArray.Get()[0] = ValueConstant{CRC32OfString("Speed"), 0, kParameterFloat, 0};
    constant->m_Values.Set(values);
    ValueArray* defaults = NewBlobRecord<ValueArray>(allocator);
    AllocateBlobArray(defaults->m_FloatCount, defaults->m_FloatValues, 1, allocator);
    constant->m_DefaultValues.Set(defaults);
    controller->SetController(constant, 0);
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>(idle));
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>(move));
    return controller;
}

struct UpdateBenchScene
{
    AnimationClip* idle = NewUpdateBenchClip("Idle", false);
    AnimationClip* move = NewUpdateBenchClip("Move", true);
    AnimatorController* controller = NewUpdateBenchController(idle, move);
    std::vector<Animator*> animators;
    std::vector<Transform*> transforms;
    std::vector<PlayerOutputEntry> entries;
    DirectorPlayerData data;
    HeapBlobAllocator allocator{kMemAnimation};
    ClipMemory* memory = nullptr;
    ClipOutput* output = nullptr;

    UpdateBenchScene()
    {
        for (int i = 0; i < kUpdateBenchAnimators; ++i)
        {
            Zelva::GameObject* go = NewUpdateBenchObject<Zelva::GameObject>();
            go->SetName(("Animated" + std::to_string(i)).c_str());
            Transform* transform = NewUpdateBenchObject<Transform>();
            go->AddComponentInternal(transform);
            Animator* animator = NewUpdateBenchObject<Animator>();
            go->AddComponentInternal(animator);
            go->Activate();
            animator->SetRuntimeAnimatorController(controller);
            animator->Rebind();
            animators.push_back(animator);
            transforms.push_back(transform);
        }
        for (Animator* animator : animators)
        {
            for (AnimationPlayable* node : animator->GetControllerPlayables())
                if (auto* playable = dynamic_cast<AnimatorControllerPlayable*>(node))
                    playable->SetFloat(CRC32OfString("Speed"), 1.0f);
            entries.push_back({&data, animator, 0, animator->GetRootPlayable(), 0, 0});
        }
        // A few frames before any timing: the first binds every graph and takes Idle to Move, and
        // alone could outlast a case's minimum time, leaving it one untypical iteration.
        for (int frame = 0; frame < 3; ++frame)
        {
            data.Advance(0.02f);
            Animator::UpdateAnimators(entries.data(), entries.size(), true, true, true);
        }
        const Clip& clip = *move->GetMuscleClip()->m_Clip.Get();
        memory = CreateClipMemory(clip, int32_t(GetClipCurveCount(clip)), allocator);
        output = CreateClipOutput(clip, allocator);
    }
};

UpdateBenchScene& Scene()
{
    static UpdateBenchScene* scene = new UpdateBenchScene();
    return *scene;
}

void BM_AnimatorPasses(benchmark::State& state)
{
    UpdateBenchScene& scene = Scene();
    // The clip loops every 50 steps, back to x 0: the check is on the farthest x of the run, not
    // the last one (an iteration count of a multiple of 50 ends at 0).
    float farthest = 0.0f;
    for (auto _ : state)
    {
        scene.data.Advance(0.02f);
        Animator::UpdateAnimators(scene.entries.data(), scene.entries.size(), true, true, true);
        const float x = scene.transforms.back()->GetLocalPosition().x;
        farthest = x > farthest ? x : farthest;
        benchmark::DoNotOptimize(x);
    }
    const bool moved = scene.animators.back()->IsBound() && farthest > 0.0f;
    if (!moved)
        state.SkipWithError("the animators did not move their objects");
    state.SetItemsProcessed(state.iterations() * kUpdateBenchAnimators);
}

void BM_SampleClipLoop(benchmark::State& state)
{
    UpdateBenchScene& scene = Scene();
    const Clip& clip = *scene.move->GetMuscleClip()->m_Clip.Get();
    float time = 0.0f;
    for (auto _ : state)
    {
        time += 0.02f;
        const float clipTime = time - float(int(time));
        for (Transform* transform : scene.transforms)
        {
            SampleClip(clip, clipTime, *scene.memory, *scene.output);
            transform->SetLocalPosition(Vector3f(scene.output->values[0], scene.output->values[1],
                                                 scene.output->values[2]));
        }
        benchmark::DoNotOptimize(scene.transforms.back()->GetLocalPosition());
    }
    state.SetItemsProcessed(state.iterations() * kUpdateBenchAnimators);
}

BENCHMARK(BM_AnimatorPasses)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleClipLoop)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    StartAnimationBenchmarkClasses();
    RegisterAnimatorClass();
    Zelva::GameObject::InitializeMessageIdentifiers();
    if (Object::ClassIDToRTTI(AnimatorController::GetClassIDStatic()) == nullptr)
        AnimatorController::RegisterClass();
    return RunAnimationRatioBenchmarks(argc, argv, "BM_AnimatorPasses", "BM_SampleClipLoop");
}
