// One legacy Animation component's UpdateAnimation with 4 playing states (equal weights on one
// layer) over 100 transforms, each clip keying the local position and rotation of every
// transform, against evaluating the same curves, blending them with the same weights and
// writing the transforms directly, in the same run. Prints the ratio.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/LegacyAnimationModule.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/engine/AnimationBenchmarkSupport.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The two benchmarks share one lazily built scene: a root with 100 child transforms and a legacy
// animation component playing four clips. One benchmark lets the component sample, blend and write
// the pose; the other walks the same clips by bone index, blends by hand and writes the same
// transforms. Each advances its own clock by 1/60 second an iteration, so neither depends on the
// pose the other left behind. The engine classes have to be registered before the first benchmark
// call, because that call builds the scene.
constexpr int kLegacyBenchBones = 100;
constexpr int kLegacyBenchClips = 4;
constexpr int kLegacyBenchKeys = 10;

// The class ID comes from T itself, which is what makes the unchecked static_cast match the object
// produced.
template <class T> T* NewLegacyBenchObject()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// A null father leaves the node at the top of a hierarchy. The name matters for the bones, since
// the clips' curve paths refer to it.
Zelva::GameObject* NewLegacyBenchNode(const std::string& name, Transform* father)
{
    Zelva::GameObject* go = NewLegacyBenchObject<Zelva::GameObject>();
    go->Reset();
    go->SetName(name.c_str());
    Transform* transform = NewLegacyBenchObject<Transform>();
    transform->Reset();
    go->AddComponentInternal(transform);
    if (father != nullptr)
        transform->SetParent(father, Transform::kKeepLocalValues);
    return go;
}

AnimationClip* NewLegacyBenchClip(int index)
{
    AnimationClip* clip = NewLegacyBenchObject<AnimationClip>();
    clip->SetName(("Clip" + std::to_string(index)).c_str());
    clip->SetLegacy(true);
    clip->SetWrapMode(2);
    for (int b = 0; b < kLegacyBenchBones; ++b)
    {
        Vector3Curve position;
        QuaternionCurve rotation;
        // The path has to equal the child's name below the root, such as "Bone7", or the curve has
        // no transform to drive.
        position.path = rotation.path = "Bone" + std::to_string(b);
        for (int k = 0; k < kLegacyBenchKeys; ++k)
        {
            // Dividing by the key count less one puts key 0 at 0 and key 9 at exactly 1, so each
            // clip spans one second.
            const float time = float(k) / float(kLegacyBenchKeys - 1);
            // Bone and clip shift the phase so that the curves differ: bone 50 of clip 1 at time
            // 0.5 gets 1.0 + 0.5 + 1 = 2.5 radians.
            const float angle = time * 2.0f + float(b) * 0.01f + float(index);
            position.curve.AddKey(
                KeyframeTpl<Vector3f>(time, Vector3f(std::sin(angle), float(b), std::cos(angle))));
            // The half angle in sine and cosine gives a unit quaternion turning about the Y axis.
            rotation.curve.AddKey(KeyframeTpl<Quaternionf>(
                time, Quaternionf(0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f))));
        }
        // Both lists grow in bone order, and the direct benchmark relies on this when it indexes
        // them by bone.
        clip->GetPositionCurves().push_back(position);
        clip->GetRotationCurves().push_back(rotation);
    }
    // The curves went in through the lists the getters return, so the clip is told of the change
    // once, after the last one.
    clip->ClipWasModified();
    return clip;
}

struct LegacyBenchScene
{
    Zelva::GameObject* root = nullptr;
    std::vector<Transform*> bones;
    std::vector<AnimationClip*> clips;
    Animation* animation = nullptr;

    LegacyBenchScene()
    {
        root = NewLegacyBenchNode("Root", nullptr);
        for (int b = 0; b < kLegacyBenchBones; ++b)
            bones.push_back(NewLegacyBenchNode("Bone" + std::to_string(b), root->QueryComponentTransform())
                                ->QueryComponentTransform());
        Animation::Clips references;
        for (int c = 0; c < kLegacyBenchClips; ++c)
        {
            clips.push_back(NewLegacyBenchClip(c));
            references.push_back(PPtr<AnimationClip>(clips.back()));
        }
        animation = NewLegacyBenchObject<Animation>();
        root->AddComponentInternal(animation);
        animation->SetClips(references);
        // Four states of weight 1 correspond to the share of 1/4 that each clip has in the direct
        // loop.
        for (AnimationClip* clip : clips)
            animation->Blend(clip->GetName(), 1.0f, 0.0f);
    }
};

LegacyBenchScene& Scene()
{
    // The scene is built on first use and held by pointer, so no destructor runs for it at program
    // exit.
    static LegacyBenchScene* scene = new LegacyBenchScene();
    return *scene;
}

void BM_LegacyAnimationUpdate(benchmark::State& state)
{
    LegacyBenchScene& scene = Scene();
    double time = 0.0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        scene.animation->UpdateAnimation(time);
        benchmark::DoNotOptimize(scene.bones.back()->GetLocalPosition());
    }
    // Four clips drive the same targets, so the expected count is 100 positions plus 100
    // rotations, 200 and not 800. A mismatch reports an error instead of a timing of work that was
    // not done.
    if (scene.animation->GetBoundCurves().size() != size_t(2 * kLegacyBenchBones))
        state.SkipWithError("the curves did not bind");
    state.SetItemsProcessed(state.iterations() * kLegacyBenchBones);
}

void BM_DirectCurveEvaluation(benchmark::State& state)
{
    LegacyBenchScene& scene = Scene();
    double time = 0.0;
    const float weight = 1.0f / float(kLegacyBenchClips);
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        // Keeps only the fraction of a second, so 2.25 becomes 0.25 and the time stays within the
        // keys.
        const float t = float(time - std::floor(time));
        for (int b = 0; b < kLegacyBenchBones; ++b)
        {
            Vector3f position(0.0f, 0.0f, 0.0f);
            // Starts from zero, not identity, so that only the samples contribute. The first dot
            // product is then 0 and the first sample keeps its sign.
            Quaternionf rotation(0.0f, 0.0f, 0.0f, 0.0f);
            for (AnimationClip* clip : scene.clips)
            {
                position += clip->GetPositionCurves()[size_t(b)].curve.EvaluateClamp(t) * weight;
                const Quaternionf q = clip->GetRotationCurves()[size_t(b)].curve.EvaluateClamp(t);
                // q and -q are the same rotation, so a sample facing away from the sum is negated;
                // otherwise the two would partly cancel.
                rotation += Dot(rotation, q) < 0.0f ? q * -weight : q * weight;
            }
            // A weighted sum of unit quaternions is generally shorter than one, so it is
            // normalized before it is written.
            scene.bones[size_t(b)]->SetLocalPositionAndRotation(position, NormalizeSafe(rotation));
        }
        benchmark::DoNotOptimize(scene.bones.back()->GetLocalPosition());
    }
    state.SetItemsProcessed(state.iterations() * kLegacyBenchBones);
}

BENCHMARK(BM_LegacyAnimationUpdate)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectCurveEvaluation)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    StartAnimationBenchmarkClasses();
    RegisterAnimationComponentClass();
    return RunAnimationRatioBenchmarks(argc, argv, "BM_LegacyAnimationUpdate", "BM_DirectCurveEvaluation");
}
