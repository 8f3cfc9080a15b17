// One frame (both animator passes, forced) of 1,000 generic characters of 30 bones whose
// looping 1 s clip turns every bone, with their transform hierarchies optimised away (one
// bone exposed) against the same characters keeping their bone transforms, in the same run.
// Prints the ratio of the optimised frame to the frame with transforms.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/CurveBinding.h"
#include "Runtime/Animation/TransformHierarchyOptimization.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/engine/AnimationBenchmarkSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int kOptimizedBenchCharacters = 1000;
// The clip's curves, the bone chains and the exposed path are all sized by this count, so they
// stay in step when it changes.
constexpr int kOptimizedBenchBones = 30;

// The result of Produce is used without a test, so T's class must be registered first. That is why
// main registers the classes before anything asks for the scene.
template <class T> T* NewOptimizedBenchObject()
{
    T* object =
        static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

// "Bone0", "Bone0/Bone1", ...: the path of bone i below the character.
std::string OptimizedBenchBonePath(int bone)
{
    // Bone 2 gives "Bone0/Bone1/Bone2". The names and nesting must match what
    // NewOptimizedBenchCharacter builds, since the clip binds by a hash of this path.
    std::string path;
    for (int i = 0; i <= bone; ++i)
        path += (i == 0 ? "Bone" : "/Bone") + std::to_string(i);
    return path;
}

// Every bone's local rotation from identity to a tenth of a turn about z over the second.
AnimationClip* NewOptimizedBenchClip()
{
    AnimationClip* clip = NewOptimizedBenchObject<AnimationClip>();
    clip->SetName("Sway");
    clip->SetLegacy(false);
    clip->SetSampleRate(1.0f);
    // The muscle constant carries the timing, and the curves hang off it as a record from the same
    // clip allocator.
    ClipMuscleConstant* muscle = clip->EnsureMuscleClip(1 << 16);
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    Clip* curves = NewBlobRecord<Clip>(clip->GetClipAllocator());
    muscle->m_Clip.Set(curves);
    DenseClip& dense = curves->m_DenseClip;
    // Four curves a bone, one for each quaternion component: 120 curves for 30 bones.
    const uint32_t count = 4 * kOptimizedBenchBones;
    // Two frames at one sample a second span exactly the clip's one second, its first and last
    // pose.
    dense.m_FrameCount = 2;
    dense.m_CurveCount = count;
    dense.m_SampleRate = 1.0f;
    AllocateBlobArray(dense.m_SampleArraySize, dense.m_SampleArray, 2 * count, clip->GetClipAllocator());
    // A tenth of a turn is 0.2 pi, and a quaternion takes half the angle, so 0.1 pi. The last pose
    // has z = 0.309 and w = 0.951.
    const float half = 0.1f * 3.14159265f;
    for (int b = 0; b < kOptimizedBenchBones; ++b)
    {
        // The samples lie frame by frame: all 120 values of the first pose, then the 120 of the
        // last. Bone 2 has floats 8 to 11 for the start and 128 to 131 for the stop. Only the
        // components that are not zero are written, so the code relies on the array starting out
        // zeroed.
        float* start = dense.m_SampleArray.Get() + 4 * b;
        float* stop = start + count;
        start[3] = 1.0f;
        stop[2] = std::sin(half);
        stop[3] = std::cos(half);
        // Bindings are pushed in bone order because the curves carry no names of their own: the
        // binding at place b goes with the four curves from 4 * b.
        GenericBinding rotation;
        rotation.path = CRC32OfString(OptimizedBenchBonePath(b).c_str());
        rotation.attribute = kTransformChannelRotation;
        rotation.classID = static_cast<uint16_t>(Transform::GetClassIDStatic());
        clip->GetBindingConstant().genericBindings.push_back(rotation);
    }
    return clip;
}

// One looping state that plays the clip.
AnimatorController* NewOptimizedBenchController(AnimationClip* clip)
{
    AnimatorController* controller = NewOptimizedBenchObject<AnimatorController>();
    ChainedBlockAllocator& allocator = controller->GetConstantAllocator();
    // Makes the record for one slot of an array and returns it by reference, to be filled in
    // place. The array must already have been allocated to hold that slot.
    auto record = [&](auto& array, uint32_t index) -> auto&
    {
        return *NewBlobRecordIn(allocator, array, index);
    };
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    AllocateBlobArray(constant->m_LayerCount, constant->m_LayerArray, 1, allocator);
    // The single layer needs full weight for its pose to count.
    record(constant->m_LayerArray, 0).m_DefaultWeight = 1.0f;
    AllocateBlobArray(constant->m_StateMachineCount, constant->m_StateMachineArray, 1, allocator);
    StateMachineConstant& machine = record(constant->m_StateMachineArray, 0);
    machine.m_MotionSetCount = 1;
    AllocateBlobArray(machine.m_StateConstantCount, machine.m_StateConstantArray, 1, allocator);
    StateConstant& state = record(machine.m_StateConstantArray, 0);
    state.m_NameID = state.m_PathID = state.m_FullPathID = 100;
    state.m_Loop = true;
    state.m_Speed = 1.0f;
    AllocateBlobArray(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, 1, allocator);
    AllocateBlobArray(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, 1, allocator);
    // A tree of one node, so the state plays a clip directly with nothing to blend.
    BlendTreeConstant& tree = record(state.m_BlendTreeConstantArray, 0);
    AllocateBlobArray(tree.m_NodeCount, tree.m_NodeArray, 1, allocator);
    BlendTreeNodeConstant& node = record(tree.m_NodeArray, 0);
    // Refers to the first entry of the controller's clip list, which is the clip pushed at the end
    // of this function.
    node.m_ClipID = 0;
    node.m_Duration = 1.0f;
    AllocateBlobArray(machine.m_SelectorStateConstantCount, machine.m_SelectorStateConstantArray, 1,
                      allocator);
    // The machine's way in: an entry selector with one transition left at its record's initial
    // values, as there is just one state to reach.
    SelectorStateConstant& entry = record(machine.m_SelectorStateConstantArray, 0);
    entry.m_IsEntry = true;
    AllocateBlobArray(entry.m_TransitionConstantCount, entry.m_TransitionConstantArray, 1, allocator);
    record(entry.m_TransitionConstantArray, 0);
    // Empty value records, since this controller has no parameters.
    constant->m_Values.Set(NewBlobRecord<ValueArrayConstant>(allocator));
    constant->m_DefaultValues.Set(NewBlobRecord<ValueArray>(allocator));
    controller->SetController(constant, 0);
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    return controller;
}

// A character: its root, then a chain of bones each 0.1 above the last.
Zelva::GameObject* NewOptimizedBenchCharacter(int index)
{
    // Makes one object with a transform. Without a parent it is a character's root and keeps its
    // reset position; with one it sits 0.1 above the parent.
    auto make = [](const std::string& name, Transform* parent)
    {
        Zelva::GameObject* go = NewOptimizedBenchObject<Zelva::GameObject>();
        go->SetName(name.c_str());
        Transform* transform = NewOptimizedBenchObject<Transform>();
        go->AddComponentInternal(transform);
        if (parent != nullptr)
        {
            transform->SetParent(parent, Transform::kKeepLocalValues);
            transform->SetLocalPosition(Vector3f(0.0f, 0.1f, 0.0f));
        }
        return go;
    };
    Zelva::GameObject* root = make("Character" + std::to_string(index), nullptr);
    Transform* parent = root->QueryComponentTransform();
    // The parent moves on to each new bone, so the bones form a chain and not a fan. In the
    // unturned pose the last one is 3 units above the root.
    for (int b = 0; b < kOptimizedBenchBones; ++b)
        parent = make("Bone" + std::to_string(b), parent)->QueryComponentTransform();
    return root;
}

// The characters of one form, bound and a few frames in.
struct OptimizedBenchCrowd
{
    std::vector<Animator*> animators;
    // Empty while the crowd is warming up, which is how Frame chooses its path. Each entry points
    // at this crowd's data member, so a crowd must not be copied or moved once these are filled.
    std::vector<PlayerOutputEntry> entries;
    DirectorPlayerData data;
    Transform* watched = nullptr; // the last bone of the last character (the exposed one when optimised)

    OptimizedBenchCrowd(Avatar& avatar, AnimatorController& controller, bool optimise)
    {
        const std::string exposed = OptimizedBenchBonePath(kOptimizedBenchBones - 1);
        const char* exposedPaths[1] = {exposed.c_str()};
        for (int i = 0; i < kOptimizedBenchCharacters; ++i)
        {
            Zelva::GameObject* root = NewOptimizedBenchCharacter(i);
            Animator* animator = NewOptimizedBenchObject<Animator>();
            root->AddComponentInternal(animator);
            root->Activate();
            animator->SetAvatar(&avatar);
            animator->SetRuntimeAnimatorController(&controller);
            // Done once the animator has its avatar and controller. The last bone is the only one
            // asked to stay as a transform.
            if (optimise)
                OptimizeTransformHierarchy(*root, exposedPaths, 1);
            animators.push_back(animator);
            // An exposed bone is looked up by its bare name directly under the root, as the bones
            // between are gone. With transforms kept, the full path is needed. If the lookup finds
            // nothing, RunCrowdFrames reports the null.
            if (i + 1 == kOptimizedBenchCharacters)
                watched = FindRelativeTransformWithPath(
                    *root->QueryComponentTransform(),
                    optimise ? ("Bone" + std::to_string(kOptimizedBenchBones - 1)).c_str() : exposed.c_str(),
                    false);
        }
        // These frames update each animator by itself, as there are no entries yet. The root
        // playables are read only afterwards, and the extra frame below runs the batched path once
        // before any timing.
        for (int frame = 0; frame < 3; ++frame)
            Frame();
        for (Animator* animator : animators)
            entries.push_back({&data, animator, 0, animator->GetRootPlayable(), 0, 0});
        Frame();
    }
    void Frame()
    {
        // At 0.02 s a frame, the looping clip comes round every 50 frames.
        data.Advance(0.02f);
        if (entries.empty())
            for (Animator* animator : animators)
                animator->UpdateAnimator(0.02f);
        else
            Animator::UpdateAnimators(entries.data(), entries.size(), true, true, true);
    }
};

struct OptimizedBenchScene
{
    AnimationClip* clip = NewOptimizedBenchClip();
    // Initialised after the clip, which is declared first and passed in here. Swapping the two
    // members would hand over a pointer not yet set.
    AnimatorController* controller = NewOptimizedBenchController(clip);
    Avatar* avatar = nullptr;
    OptimizedBenchCrowd* withTransforms = nullptr;
    OptimizedBenchCrowd* optimised = nullptr;

    OptimizedBenchScene()
    {
        // Serves only as the skeleton for the avatar. Bone paths start below the root, so the
        // differing root names do not matter and one avatar fits every character of both crowds.
        Zelva::GameObject* model = NewOptimizedBenchCharacter(-1);
        avatar = NewOptimizedBenchObject<Avatar>();
        avatar->SetName("Crowd");
        std::string error;
        AvatarBuilder::BuildAvatar(error, *avatar, model, HumanDescription(), AvatarBuilder::kGenericAvatar,
                                   true, false);
        withTransforms = new OptimizedBenchCrowd(*avatar, *controller, false);
        optimised = new OptimizedBenchCrowd(*avatar, *controller, true);
    }
};

OptimizedBenchScene& Scene()
{
    // Built by the first benchmark to run, after main has registered the classes. Both crowds
    // exist throughout, so each form is timed with the other in memory.
    static OptimizedBenchScene* scene = new OptimizedBenchScene();
    return *scene;
}

// The watched bone must turn (with transforms) or move (optimised, in world space) in the run.
void RunCrowdFrames(benchmark::State& state, OptimizedBenchCrowd& crowd, bool optimised)
{
    // The last character stands for the whole crowd in this check.
    if (crowd.watched == nullptr || !crowd.animators.back()->IsBound())
    {
        state.SkipWithError("the characters did not bind");
        return;
    }
    // The bones turn about z and the chain stands along y, so turning the bones above swings the
    // exposed bone sideways in x.
    auto watchedValue = [&]
    { return optimised ? crowd.watched->GetPosition().x : crowd.watched->GetLocalRotation().z; };
    const float before = watchedValue();
    bool moved = false;
    for (auto _ : state)
    {
        crowd.Frame();
        const float v = watchedValue();
        // Remembers the first change, since a looping clip can bring the bone back to its starting
        // value by the last frame.
        moved = moved || v != before;
        benchmark::DoNotOptimize(v);
    }
    if (!moved)
        state.SkipWithError("the watched bone did not move");
    state.SetItemsProcessed(state.iterations() * kOptimizedBenchCharacters);
}

void BM_OptimizedCharacters(benchmark::State& state)
{
    RunCrowdFrames(state, *Scene().optimised, true);
}

void BM_CharactersWithTransforms(benchmark::State& state)
{
    RunCrowdFrames(state, *Scene().withTransforms, false);
}

// Wall time, because the default CPU time covers the main thread alone and would miss work done on
// other threads.
BENCHMARK(BM_OptimizedCharacters)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CharactersWithTransforms)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    StartAnimationBenchmarkClasses();
    RegisterAnimatorClass();
    Zelva::GameObject::InitializeMessageIdentifiers();
    // Registers the class only if the calls above have not already done so. The same goes for
    // Avatar.
    if (Object::ClassIDToRTTI(AnimatorController::GetClassIDStatic()) == nullptr)
        AnimatorController::RegisterClass();
    if (Object::ClassIDToRTTI(Avatar::GetClassIDStatic()) == nullptr)
        Avatar::RegisterClass();
    return RunAnimationRatioBenchmarks(argc, argv, "BM_OptimizedCharacters", "BM_CharactersWithTransforms");
}
