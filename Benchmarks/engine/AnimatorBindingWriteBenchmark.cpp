// An animator's transform writes: WriteTransformBindings and WriteRootTransform of a generic
// binding constant with 300 transform bindings (position, rotation and scale of 99 bones and
// the root's three channels) against the same values written through the Transform setters,
// in the same run. Prints the ratio.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimatorBindingConstants.h"
#include "Runtime/Animation/AvatarEvaluation.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/engine/AnimationBenchmarkSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int kWriteBenchBones = 99;

template <class T> T* NewWriteBenchObject()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

Zelva::GameObject* NewWriteBenchNode(const std::string& name, Transform* father)
{
    Zelva::GameObject* go = NewWriteBenchObject<Zelva::GameObject>();
    go->Reset();
    go->SetName(name.c_str());
    Transform* transform = NewWriteBenchObject<Transform>();
    transform->Reset();
    go->AddComponentInternal(transform);
    if (father != nullptr)
        transform->SetParent(father, Transform::kKeepLocalValues);
    return go;
}

struct WriteBenchScene
{
    HeapBlobAllocator allocator{kMemAnimation};
    Zelva::GameObject* root = nullptr;
    std::vector<Transform*> targets; // per binding, in the constant's order
    AnimationClip* clip = nullptr;
    AvatarConstant* avatar = nullptr;
    ClipBindingSet* set = nullptr;
    GenericBindingConstant* constant = nullptr;

    WriteBenchScene()
    {
        root = NewWriteBenchNode("Root", nullptr);
        std::vector<GenericBinding> bindings;
        auto bind = [&](uint32_t path, uint32_t channel)
        {
            GenericBinding binding;
            binding.path = path;
            binding.attribute = channel;
            binding.classID = 4;
            bindings.push_back(binding);
        };
        for (uint32_t channel = 1; channel <= 3; ++channel)
            bind(0, channel);
        for (int b = 0; b < kWriteBenchBones; ++b)
        {
            const std::string name = "Bone" + std::to_string(b);
            NewWriteBenchNode(name, root->QueryComponentTransform());
            for (uint32_t channel = 1; channel <= 3; ++channel)
                bind(CRC32OfString(name.c_str()), channel);
        }
        clip = NewWriteBenchObject<AnimationClip>();
        clip->SetName("Write");
        clip->GetBindingConstant().genericBindings = bindings;
        // Every value animated: all of them in the dense part.
        Clip* runtime = NewBlobRecord<Clip>(clip->GetClipAllocator());
        runtime->m_DenseClip.m_CurveCount = uint32_t(kWriteBenchBones + 1) * 10u;
        clip->EnsureMuscleClip(0)->m_Clip.Set(runtime);
        set = CreateClipBindingSet(&clip, 1, allocator);
        avatar = CreateEmptyAvatarConstant(allocator);
        constant = CreateGenericBindingConstant(*set, *root->QueryComponentTransform(), *avatar, nullptr,
                                                false, allocator);
        for (uint32_t i = 0; i < constant->m_TransformBindingCount; ++i)
            targets.push_back(constant->m_TransformBindings[i].m_Transform);
    }

    void Fill(float time)
    {
        ValueArray& values = *constant->m_Output->m_Values;
        for (uint32_t i = 0; i < values.m_PositionCount; ++i)
            values.m_PositionValues.Get()[i] = float4(std::sin(time + float(i)), float(i), 0.0f, 0.0f);
        for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
            values.m_QuaternionValues.Get()[i] =
                float4(0.0f, std::sin(time * 0.5f), 0.0f, std::cos(time * 0.5f));
        for (uint32_t i = 0; i < values.m_ScaleCount; ++i)
            values.m_ScaleValues.Get()[i] = float4(1.0f + 0.1f * std::sin(time), 1.0f, 1.0f, 1.0f);
    }
};

WriteBenchScene& Scene()
{
    static WriteBenchScene* scene = new WriteBenchScene();
    return *scene;
}

void BM_WriteTransformBindings(benchmark::State& state)
{
    WriteBenchScene& scene = Scene();
    Transform& root = *scene.root->QueryComponentTransform();
    float time = 0.0f;
    for (auto _ : state)
    {
        time += 1.0f / 60.0f;
        scene.Fill(time);
        WriteTransformBindings(*scene.constant, *scene.constant->m_Output->m_Values, root);
        WriteRootTransform(*scene.constant, *scene.constant->m_Output->m_Values, root, false);
        benchmark::DoNotOptimize(scene.targets.back()->GetLocalPosition());
    }
    if (scene.constant->m_TransformBindingCount != uint32_t(3 * (kWriteBenchBones + 1)))
        state.SkipWithError("the transforms did not bind");
    state.SetItemsProcessed(state.iterations() * int64_t(scene.constant->m_TransformBindingCount));
}

void BM_TransformSetters(benchmark::State& state)
{
    WriteBenchScene& scene = Scene();
    float time = 0.0f;
    for (auto _ : state)
    {
        time += 1.0f / 60.0f;
        scene.Fill(time);
        const ValueArray& values = *scene.constant->m_Output->m_Values;
        uint32_t ordinals[3] = {0, 0, 0};
        for (uint32_t i = 0; i < scene.constant->m_TransformBindingCount; ++i)
        {
            const uint32_t channel = scene.constant->m_TransformBindings[i].m_Channel;
            Transform& target = *scene.targets[i];
            const uint32_t slot = ordinals[channel - 1]++;
            if (channel == 1)
            {
                const float4& p = values.m_PositionValues.Get()[slot];
                target.SetLocalPosition(Vector3f(p.x, p.y, p.z));
            }
            else if (channel == 2)
            {
                const float4& q = values.m_QuaternionValues.Get()[slot];
                target.SetLocalRotation(NormalizeSafe(Quaternionf(q.x, q.y, q.z, q.w)));
            }
            else
            {
                const float4& s = values.m_ScaleValues.Get()[slot];
                target.SetLocalScale(Vector3f(s.x, s.y, s.z));
            }
        }
        benchmark::DoNotOptimize(scene.targets.back()->GetLocalPosition());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(scene.constant->m_TransformBindingCount));
}

BENCHMARK(BM_WriteTransformBindings)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransformSetters)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    StartAnimationBenchmarkClasses();
    return RunAnimationRatioBenchmarks(argc, argv, "BM_WriteTransformBindings", "BM_TransformSetters");
}
