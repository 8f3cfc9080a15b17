// The evaluate pass of 1,000 humanoid Animators (each its own character of the animator
// tests' humanoid, one avatar, one controller whose IK-pass layer plays a muscle clip), with
// OnAnimatorIK setting one hand goal: the retarget, IK and skeleton jobs on the job queue's
// workers and the transform writes. Against one thread calling RetargetTo and SolveHumanoidIK
// per pose (the same evaluated poses and goal). Prints the ratio.

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/HumanIK.h"
#include "Runtime/Animation/HumanRetarget.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/Tests/HumanoidAnimatorSupport.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/engine/AnimationBenchmarkSupport.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Builds one crowd of animated characters and times two ways of posing it. The first call to
// Scene() creates the characters, runs a few full frames and copies each resulting human pose, so
// main must have registered the classes, the IK handler and the job queue by then. The animator
// case drives the engine's own update, which calls SetHandGoal back for each goal. The baseline
// case starts from the copied poses and writes only to each Character's own records, leaving the
// transforms alone.
constexpr int kHumanoidAnimators = 1000;
// The left hand's goal, from each character's root.
const Vector3f kGoalOffset(-0.55f, 1.2f, 0.2f);

// OnAnimatorIK of every animator (a handler on the Animator class itself).
void SetHandGoal(void* receiver, int, MessageData&)
{
    auto* animator = static_cast<Animator*>(receiver);
    Transform* root = animator->GetGameObject().QueryComponentTransform();
    animator->SetIKPosition(kLeftHandGoal, root->GetPosition() + kGoalOffset);
    animator->SetIKPositionWeight(kLeftHandGoal, 1.0f);
}

// One humanoid, with what each side of the comparison needs: scene objects for the animator pass,
// and plain pose records for the baseline.
struct Character
{
    Zelva::GameObject* root = nullptr;
    Transform* hand = nullptr;
    Animator* animator = nullptr;
    // The one-thread baseline's records.
    HumanPose pose;
    // Output of the retarget and carrier of the hand goal, rewritten by each SolveOne, while pose
    // stays as the constructor left it.
    HumanPose work;
    // The three skeleton poses come from the scene's allocator, so they live as long as the scene
    // and are not freed one by one.
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    SkeletonPose* scratch = nullptr;
    // Only the translation is filled in, since the characters are moved but not turned.
    xform rootX;
};

struct HumanoidScene
{
    Avatar* avatar = nullptr;
    AnimationClip* clip = nullptr;
    AnimatorController* controller = nullptr;
    std::vector<Character> characters{kHumanoidAnimators};
    std::vector<PlayerOutputEntry> entries;
    // Each entry keeps the address of this member, so the scene must stay where it was
    // constructed.
    DirectorPlayerData data;
    ChainedBlockAllocator poses{1 << 20};

    HumanoidScene()
    {
        for (int i = 0; i < kHumanoidAnimators; ++i)
        {
            Character& c = characters[size_t(i)];
            std::map<std::string, Zelva::GameObject*> bones;
            c.root = humanoidrig::BuildBody(("Humanoid" + std::to_string(i)).c_str(), bones);
            // Rows of 40 characters, 2 units apart. Number 41 stands at (2, 0, 2) and the last,
            // 999, at (78, 0, 48), so each has a different goal in the world.
            c.root->QueryComponentTransform()->SetPosition(
                Vector3f(float(i % 40) * 2.0f, 0.0f, float(i / 40) * 2.0f));
            c.root->Activate();
            c.hand = bones["b_LeftHand"]->QueryComponentTransform();
            // The first character's body serves as the model for the avatar, and the clip and
            // controller follow from it in that order, because the clip needs the avatar's human
            // and the controller needs the clip. Later characters reuse all three.
            if (i == 0)
            {
                avatar = static_cast<Avatar*>(Object::AllocateAndAssignInstanceID(
                    Avatar::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
                humanoidrig::BuildAvatar(*avatar, c.root);
                clip = static_cast<AnimationClip*>(Object::AllocateAndAssignInstanceID(
                    AnimationClip::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
                humanoidrig::FillMuscleClip(*clip, *avatar->GetAsset()->m_Human, -1.0f, 1.0f);
                controller = static_cast<AnimatorController*>(Object::AllocateAndAssignInstanceID(
                    AnimatorController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
                humanoidrig::FillController(*controller, clip);
            }
            c.animator = static_cast<Animator*>(
                Object::AllocateAndAssignInstanceID(Animator::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
            c.root->AddComponentInternal(c.animator);
            c.animator->SetAvatar(avatar);
            c.animator->SetRuntimeAnimatorController(controller);
            // Comes after the avatar and controller are set, and before the root playable is read
            // for the entry below, so the entry holds the playable that belongs to this setup.
            c.animator->Rebind();
            entries.push_back({&data, c.animator, 0, c.animator->GetRootPlayable(), 0, 0});
        }
        // Both passes for a few frames: every graph bound and a pose evaluated.
        for (int frame = 0; frame < 3; ++frame)
        {
            data.Advance(0.02f);
            // The first flag is true here and false in the timed case, which leaves only the
            // evaluate pass to be measured.
            Animator::UpdateAnimators(entries.data(), entries.size(), true, true, true);
        }
        const Skeleton& skeleton = *Human().m_Skeleton;
        for (Character& c : characters)
        {
            // Copied by value, so later passes cannot change the baseline's input. If an animator
            // has no output or no human pose, its record keeps the default pose.
            if (const EvaluationOutput* output = c.animator->GetEvaluationOutput();
                output && output->m_HumanPose)
                c.pose = *output->m_HumanPose;
            c.local = CreateSkeletonPose(skeleton, poses);
            c.global = CreateSkeletonPose(skeleton, poses);
            c.scratch = CreateSkeletonPose(skeleton, poses);
            const Vector3f p = c.root->QueryComponentTransform()->GetPosition();
            c.rootX.t = float4(p.x, p.y, p.z, 0.0f);
        }
    }

    // The leading :: is needed because this method's name hides the type of the same name inside
    // the struct. Usable only once the first character has built the avatar.
    const ::Human& Human() const { return *avatar->GetAsset()->m_Human; }

    // The worst distance of a hand from its goal after the pass.
    float WorstHandMiss() const
    {
        float worst = 0.0f;
        for (const Character& c : characters)
        {
            const Vector3f d =
                c.hand->GetPosition() - (c.root->QueryComponentTransform()->GetPosition() + kGoalOffset);
            worst = std::max(worst, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
        }
        return worst;
    }

    // The baseline for one pose: retarget, the goal, the solve.
    void SolveOne(Character& c) const
    {
        const ::Human& human = Human();
        RetargetTo(human, c.pose, nullptr, c.rootX, c.work, *c.local, *c.global);
        // The solve takes both local and global poses, so the global one is brought in line with
        // the retargeted local pose first.
        SkeletonPoseComputeGlobal(*human.m_Skeleton, *c.local, *c.global);
        // Set after the retarget, which fills work. Position and weight match those of
        // SetHandGoal, so both sides solve for the same target.
        HumanGoal& goal = c.work.m_GoalArray[kLeftHandGoal];
        goal.m_X.t = c.rootX.t + float4(kGoalOffset.x, kGoalOffset.y, kGoalOffset.z, 0.0f);
        goal.m_WeightT = 1.0f;
        SolveHumanoidIK(human, c.work, *c.local, *c.global, *c.scratch);
    }
};

HumanoidScene& Scene()
{
    // Allocated once and never deleted, so no destructor runs at exit after the job queue is gone.
    static HumanoidScene* scene = new HumanoidScene();
    return *scene;
}

void BM_HumanoidEvaluatePass(benchmark::State& state)
{
    HumanoidScene& scene = Scene();
    for (auto _ : state)
    {
        Animator::UpdateAnimators(scene.entries.data(), scene.entries.size(), false, true, true);
        benchmark::ClobberMemory();
    }
    const float miss = scene.WorstHandMiss();
    // Checked once after the loop, outside the timing. A miss of 0.01 units or more turns the
    // result into an error, so a pass that skipped the IK cannot report a fast time.
    if (!(miss < 0.01f))
        state.SkipWithError("the hands did not reach their goals");
    state.SetItemsProcessed(state.iterations() * kHumanoidAnimators);
}

void BM_RetargetAndSolveOneThread(benchmark::State& state)
{
    HumanoidScene& scene = Scene();
    for (auto _ : state)
    {
        for (Character& c : scene.characters)
            scene.SolveOne(c);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kHumanoidAnimators);
}

// Wall-clock time is used because much of the work runs on worker threads, which the calling
// thread's CPU time would not include.
BENCHMARK(BM_HumanoidEvaluatePass)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetargetAndSolveOneThread)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    StartAnimationBenchmarkClasses();
    RegisterAnimatorClass();
    // Registers the class only if nothing has done so yet. Both checks come before
    // InitializeAllClasses, which has to find the classes registered.
    if (Object::ClassIDToRTTI(Avatar::GetClassIDStatic()) == nullptr)
        Avatar::RegisterClass();
    if (Object::ClassIDToRTTI(AnimatorController::GetClassIDStatic()) == nullptr)
        AnimatorController::RegisterClass();
    MessageIdentifier::RegisterBuiltinMessages();
    Zelva::GameObject::InitializeMessageIdentifiers();
    Object::InitializeAllClasses();
    Object::CallInitializeClass();
    // The handler is in place before the handler tables are initialized, and before the scene's
    // first frames send the message.
    Zelva::GameObject::RegisterMessageHandler(Animator::GetClassIDStatic(), kAnimatorIK, &SetHandGoal,
                                              kMessageParamInt);
    Zelva::GameObject::InitializeMessageHandlers();
    // Needed before the scene exists, because its constructor already runs evaluate passes.
    CreateJobQueueForCores(static_cast<int>(std::thread::hardware_concurrency()));
    ignoredlog::Install();
    std::printf("%d humanoid animators, %u workers\n", kHumanoidAnimators, GetJobQueueThreadCount());
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_HumanoidEvaluatePass", "BM_RetargetAndSolveOneThread");
    benchmark::Shutdown();
    // Last, once no benchmark can schedule jobs any more.
    DestroyJobQueue();
    return 0;
}
