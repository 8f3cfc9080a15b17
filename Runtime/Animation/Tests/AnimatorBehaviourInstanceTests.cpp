// The state machine behaviours of a controller as two animators play it: a behaviour whose
// class carries SharedBetweenAnimatorsAttribute is the same object for both, every other one
// is copied per animator, hidden (flags 61), and goes with its animator.

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/ControllerTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Holds one controller that the test's animators share, plus the scripts and game objects made
// along the way. The controller's behaviour list and constant have to be filled in before an
// animator is created, because NewAnimated assigns the controller at once. TearDown destroys the
// users before the things they use.
class AnimatorBehaviourInstanceTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        animtest::EnsureAnimationClasses();
        monotest::ScriptingFixture::SetUp();
        monotest::EnsureScriptClasses();
        RegisterAnimatorClass();
        Object::InitializeAllClasses();
        // The unary plus turns the captureless lambda into a plain function pointer.
        gotest::RegisterMessageHandlersWith(+[] { Animator::InitializeClass(); });
        controller = static_cast<AnimatorController*>(Object::AllocateAndAssignInstanceID(
            AnimatorController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        // The builder allocates from the controller's own constant allocator, so the constant
        // later given to SetController lives in the controller's memory and the test does not free
        // it.
        tree = std::make_unique<TreeBuilder>(2, &controller->GetConstantAllocator());
    }
    void TearDown() override
    {
        // Game objects go first because their animators still refer to the controller, then the
        // controller, and last the scripts collected in m_Made.
        for (Zelva::GameObject* go : m_Objects)
            gotest::DestroyTree(go);
        controller->MainThreadCleanup();
        Object::DestroySingleObject(controller);
        for (Object* object : m_Made)
            Object::DestroySingleObject(object);
    }
    // The script receives its class name and assembly and is awoken before the behaviour is
    // pointed at it; the test then asserts GetClass() to be sure the class was found.
    MonoBehaviour* NewBehaviour(const char* className)
    {
        MonoScript* script = monotest::NewObject<MonoScript>();
        script->Init("", className, "", "Assembly-CSharp.dll", false);
        script->AwakeFromLoad(kDidLoadFromDisk);
        m_Made.push_back(script);
        MonoBehaviour* behaviour = monotest::NewObject<MonoBehaviour>();
        behaviour->SetScript(PPtr<MonoScript>(script));
        behaviour->SetName(className);
        return behaviour;
    }
    Animator* NewAnimated(const char* name)
    {
        Zelva::GameObject* go = gotest::NewSceneObject(name);
        m_Objects.push_back(go);
        go->Activate();
        auto* animator = static_cast<Animator*>(
            Object::AllocateAndAssignInstanceID(Animator::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        go->AddComponentInternal(animator);
        // The component already sits on an active object when it receives the controller. The test
        // reads the controller playable straight after this call.
        animator->SetRuntimeAnimatorController(controller);
        return animator;
    }

    AnimatorController* controller = nullptr;
    std::unique_ptr<TreeBuilder> tree;
    std::vector<Zelva::GameObject*> m_Objects;
    std::vector<Object*> m_Made;
};

TEST_F(AnimatorBehaviourInstanceTest, SharedBehavioursAreSharedAndOthersAreHiddenCopiesPerAnimator)
{
    MonoBehaviour* shared = NewBehaviour("SharedStateProbe");
    MonoBehaviour* own = NewBehaviour("OwnStateProbe");
    ASSERT_NE(nullptr, shared->GetClass());
    ASSERT_NE(nullptr, own->GetClass());
    // Order matters: the shared behaviour takes index 0 and the other one index 1, and the
    // instance lists read below use the same positions.
    controller->GetStateMachineBehaviours().push_back(PPtr<MonoBehaviour>(shared));
    controller->GetStateMachineBehaviours().push_back(PPtr<MonoBehaviour>(own));
    controller->SetController(tree->constant, 0);

    Animator* first = NewAnimated("First");
    Animator* second = NewAnimated("Second");
    ASSERT_NE(nullptr, first->GetControllerPlayable());
    ASSERT_NE(nullptr, second->GetControllerPlayable());
    const dynamic_array<int32_t>& a = first->GetControllerPlayable()->GetBehaviourInstances();
    const dynamic_array<int32_t>& b = second->GetControllerPlayable()->GetBehaviourInstances();
    ASSERT_EQ(2u, a.size());
    ASSERT_EQ(2u, b.size());

    EXPECT_EQ(shared->GetInstanceID(), a[0]);
    EXPECT_EQ(shared->GetInstanceID(), b[0]);
    // Three inequalities are needed. The first two show that neither animator plays the original;
    // the third rules out one copy used by both.
    EXPECT_NE(own->GetInstanceID(), a[1]);
    EXPECT_NE(own->GetInstanceID(), b[1]);
    EXPECT_NE(a[1], b[1]);
    for (int32_t id : {a[1], b[1]})
    {
        auto* copy = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(id));
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(61u, uint32_t(copy->GetHideFlags()));
        EXPECT_EQ(own->GetClass(), copy->GetClass());
    }
    EXPECT_EQ(0u, uint32_t(shared->GetHideFlags()));

    // Letting the controller go destroys the animator's copy, not the shared behaviour.
    const int32_t firstCopy = a[1];
    // The ID was copied out beforehand because a refers to a list inside the playable that this
    // call lets go of, so a must not be read from here on.
    first->SetRuntimeAnimatorController(nullptr);
    EXPECT_EQ(nullptr, Object::IDToPointer(firstCopy));
    EXPECT_EQ(shared, Object::IDToPointer(shared->GetInstanceID()));
    // The second animator keeps both entries, so releasing the controller on one animator leaves
    // the other alone.
    EXPECT_EQ(2u, second->GetControllerPlayable()->GetBehaviourInstances().size());
}
} // namespace
