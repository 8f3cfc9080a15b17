// Which collider pairs hear trigger messages: every pair of the six kinds of collider
// (static, static trigger, kinematic, kinematic trigger, dynamic, dynamic trigger) is moved
// together and apart again, and each side's messages are checked step by step.

#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace phystest;

namespace
{
enum class Kind
{
    kStatic,
    kStaticTrigger,
    kKinematic,
    kKinematicTrigger,
    kDynamic,
    kDynamicTrigger,
};

bool IsTrigger(Kind kind)
{
    return kind == Kind::kStaticTrigger || kind == Kind::kKinematicTrigger || kind == Kind::kDynamicTrigger;
}
bool HasBody(Kind kind)
{
    return kind != Kind::kStatic && kind != Kind::kStaticTrigger;
}
const char* KindName(Kind kind)
{
    static const char* const kNames[] = {"static",  "static trigger", "kinematic", "kinematic trigger",
                                         "dynamic", "dynamic trigger"};
    return kNames[static_cast<int>(kind)];
}

class TriggerPairTest : public ::testing::Test, public PhysicsFixture
{
protected:
    struct Side
    {
        Zelva::GameObject* go = nullptr;
        Rigidbody* body = nullptr;
        Kind kind = Kind::kStatic;
    };

    // A unit box of the kind with a listener tagged with the name (which also wants stay
    // messages), at the position.
    Side Make(const char* name, Kind kind, const Vector3f& position)
    {
        Side side;
        side.kind = kind;
        side.go = NewBody(name, position);
        BoxCollider* box = AddComponent<BoxCollider>(side.go);
        box->SetIsTrigger(IsTrigger(kind));
        if (HasBody(kind))
        {
            side.body = AddComponent<Rigidbody>(side.go);
            side.body->SetUseGravity(false);
            side.body->SetIsKinematic(kind == Kind::kKinematic || kind == Kind::kKinematicTrigger);
        }
        side.go->AddComponentInternal(gotest::NewComponent(kPhysicsListenerClass, name));
        Activate(side.go);
        return side;
    }

    static void Destroy(Side& side)
    {
        side.go->Deactivate(Zelva::kWillDestroyGameObjectDeactivate);
        gotest::DestroyTree(side.go);
    }

    // Moves the side as a game would: a kinematic body by MovePosition, a dynamic one by its
    // rigid body, a static collider by its transform.
    static void MoveTo(Side& side, const Vector3f& position)
    {
        if (side.body == nullptr)
            side.go->QueryComponentTransform()->SetPosition(position);
        else if (side.body->GetIsKinematic())
            side.body->MovePosition(position);
        else
        {
            side.body->SetPosition(position);
            side.body->SetVelocity(Vector3f(0.0f, 0.0f, 0.0f));
        }
    }

    // The trigger messages of one fixed step, each with the object it names, in the order
    // heard (collision messages of two solid bodies are not what this table is about).
    static std::vector<std::string> Step()
    {
        Heard().clear();
        HeardWithOther().clear();
        Manager().FixedUpdate();
        return HeardWithOther();
    }
};

// Each side hears the message naming the other.
std::vector<std::string> Both(const char* message)
{
    return {std::string("A:") + message + ":B", std::string("B:") + message + ":A"};
}
std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Every pair of kinds, B moved into A and out again: a pair hears trigger messages when one
// side is a trigger and at least one side has a rigid body. Then each side hears enter once,
// stay in every later step while they touch, and exit once.
TEST_F(TriggerPairTest, EveryPairOfKindsHearsWhatTheTriggerRuleSays)
{
    const Kind kinds[] = {Kind::kStatic,           Kind::kStaticTrigger, Kind::kKinematic,
                          Kind::kKinematicTrigger, Kind::kDynamic,       Kind::kDynamicTrigger};
    for (Kind first : kinds)
        for (Kind second : kinds)
        {
            const std::string name = std::string(KindName(first)) + " against " + KindName(second);
            SCOPED_TRACE(name);
            Side a = Make("A", first, Vector3f(0.0f, 0.0f, 0.0f));
            Side b = Make("B", second, Vector3f(10.0f, 0.0f, 0.0f));
            const bool hears = (IsTrigger(first) || IsTrigger(second)) && (HasBody(first) || HasBody(second));

            EXPECT_TRUE(Step().empty()) << "apart";
            MoveTo(b, Vector3f(0.5f, 0.0f, 0.0f));
            const std::vector<std::string> none;
            // Which side the kit names as the trigger of two triggers is its own choice, so
            // the two sides' lines are compared without their order.
            EXPECT_EQ(hears ? Both("OnTriggerEnter") : none, Sorted(Step())) << "moved in";
            // A kinematic body holds its place without a new target; a dynamic one has no
            // velocity and no gravity.
            EXPECT_EQ(hears ? Both("OnTriggerStay") : none, Sorted(Step())) << "first step inside";
            EXPECT_EQ(hears ? Both("OnTriggerStay") : none, Sorted(Step())) << "second step inside";
            MoveTo(b, Vector3f(10.0f, 0.0f, 0.0f));
            EXPECT_EQ(hears ? Both("OnTriggerExit") : none, Sorted(Step())) << "moved out";
            EXPECT_TRUE(Step().empty()) << "apart again";
            EXPECT_EQ(0u, Manager().GetTriggerStayCount());

            Destroy(b);
            Destroy(a);
        }
}

// A trigger on a child of a kinematic body (a floor sensor carried by a lift): the body and
// the child trigger both hear the pair, and so does the static trigger it meets.
TEST_F(TriggerPairTest, ATriggerChildOfAKinematicBodyAndItsBodyBothHear)
{
    Side zone = Make("zone", Kind::kStaticTrigger, Vector3f(0.0f, 0.0f, 0.0f));
    Keep(zone.go);
    Zelva::GameObject* lift = Keep(NewBody("lift", Vector3f(10.0f, 0.0f, 0.0f)));
    Rigidbody* body = AddComponent<Rigidbody>(lift);
    body->SetIsKinematic(true);
    body->SetUseGravity(false);
    AddComponent<BoxCollider>(lift)->SetSize(Vector3f(0.2f, 0.2f, 0.2f));
    lift->AddComponentInternal(gotest::NewComponent(kPhysicsListenerClass, "lift"));
    Zelva::GameObject* sensor = Keep(NewBody("sensor", Vector3f(0.0f, 0.0f, 0.0f), lift));
    AddComponent<BoxCollider>(sensor)->SetIsTrigger(true);
    sensor->AddComponentInternal(gotest::NewComponent(kPhysicsListenerClass, "sensor"));
    Activate(lift);
    Activate(sensor);

    EXPECT_TRUE(Step().empty());
    body->MovePosition(Vector3f(0.0f, 0.0f, 0.0f));
    // Both the lift's own box and its sensor reach the zone.
    EXPECT_EQ((std::vector<std::string>{"lift:OnTriggerEnter:zone", "lift:OnTriggerEnter:zone",
                                        "sensor:OnTriggerEnter:zone", "zone:OnTriggerEnter:lift",
                                        "zone:OnTriggerEnter:sensor"}),
              Sorted(Step()));
}
} // namespace

// A body that stops inside a trigger (a kinematic lift waiting, a dynamic crate gone to sleep)
// keeps hearing stay in every step.
TEST_F(TriggerPairTest, ABodyAtRestInsideATriggerKeepsHearingStay)
{
    for (Kind kind : {Kind::kKinematic, Kind::kDynamic})
    {
        SCOPED_TRACE(KindName(kind));
        Side zone = Make("A", Kind::kStaticTrigger, Vector3f(0.0f, 0.0f, 0.0f));
        Side body = Make("B", kind, Vector3f(10.0f, 0.0f, 0.0f));
        MoveTo(body, Vector3f(0.5f, 0.0f, 0.0f));
        EXPECT_EQ(Both("OnTriggerEnter"), Sorted(Step()));
        int quietSteps = 0;
        for (int i = 0; i < 300; ++i)
            if (Sorted(Step()) != Both("OnTriggerStay"))
                ++quietSteps;
        EXPECT_EQ(0, quietSteps) << "six seconds at rest";
        if (kind == Kind::kDynamic)
            EXPECT_TRUE(body.body->GetActor()->isSleeping()) << "the crate did go to sleep";
        MoveTo(body, Vector3f(10.0f, 0.0f, 0.0f));
        EXPECT_EQ(Both("OnTriggerExit"), Sorted(Step()));
        Destroy(body);
        Destroy(zone);
    }
}

// A body inside a trigger whose shape is made again (switched kinematic, its collider off and
// on, its detection mode changed, kinematic and back): the old shape's pair goes with it. Moved
// away in the same step, the body hears nothing more (no stay, and no exit for a shape that is
// gone); left in place, the new shape enters, stays, and exits when it leaves.
TEST_F(TriggerPairTest, AShapeMadeAgainInsideATriggerEndsItsOldPair)
{
    const struct
    {
        const char* name;
        std::function<void(Side&)> remake;
    } paths[] = {
        {"made kinematic", [](Side& s) { s.body->SetIsKinematic(true); }},
        {"collider switched off and on",
         [](Side& s)
         {
             auto* box = static_cast<BoxCollider*>(
                 s.go->QueryComponentExactTypeImplementation(BoxCollider::GetClassIDStatic()));
             box->SetEnabled(false);
             box->SetEnabled(true);
         }},
        {"detection mode changed", [](Side& s) { s.body->SetCollisionDetectionMode(1); }},
        {"kinematic and back",
         [](Side& s)
         {
             s.body->SetIsKinematic(true);
             s.body->SetIsKinematic(false);
         }},
    };
    for (const auto& path : paths)
        for (bool moved : {true, false})
        {
            SCOPED_TRACE(std::string(path.name) + (moved ? ", then moved 20 m up" : ", left in place"));
            Side zone = Make("A", Kind::kStaticTrigger, Vector3f(0.0f, 0.0f, 0.0f));
            Side crate = Make("B", Kind::kDynamic, Vector3f(0.5f, 0.0f, 0.0f));
            EXPECT_EQ(Both("OnTriggerEnter"), Sorted(Step()));
            EXPECT_EQ(Both("OnTriggerStay"), Sorted(Step()));
            path.remake(crate);
            if (moved)
            {
                crate.body->SetPosition(crate.body->GetPosition() + Vector3f(0.0f, 20.0f, 0.0f));
                crate.body->SetVelocity(Vector3f(0.0f, 0.0f, 0.0f));
                int heard = 0;
                for (int i = 0; i < 10; ++i)
                    heard += static_cast<int>(Step().size());
                EXPECT_EQ(0, heard) << "ten steps away from the trigger";
                EXPECT_EQ(0u, Manager().GetTriggerStayCount());
                EXPECT_EQ(0u, Manager().GetTriggerPairCount());
            }
            else
            {
                EXPECT_EQ(Both("OnTriggerEnter"), Sorted(Step())) << "the new shape enters";
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(Both("OnTriggerStay"), Sorted(Step())) << "stays once, each step";
                MoveTo(crate, Vector3f(0.5f, 20.0f, 0.0f));
                EXPECT_EQ(Both("OnTriggerExit"), Sorted(Step()));
                EXPECT_TRUE(Step().empty());
                EXPECT_EQ(0u, Manager().GetTriggerStayCount());
            }
            Destroy(crate);
            Destroy(zone);
        }
}

// A script answering a stay that switches off colliders of pairs the pass has not reached yet
// (their collider, or their whole game object): those pairs hear no stay, and the pass goes on
// over what is left without walking pairs that are gone.
TEST_F(TriggerPairTest, AStayThatSwitchesOffLaterPairsEndsThemCleanly)
{
    const struct
    {
        const char* name;
        bool wholeObject;
    } cases[] = {{"colliders switched off", false}, {"game objects deactivated", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Side zone = Make("A", Kind::kStaticTrigger, Vector3f(0.0f, 0.0f, 0.0f));
        std::vector<Side> crates = {Make("B", Kind::kDynamic, Vector3f(0.2f, 0.0f, 0.0f)),
                                    Make("C", Kind::kDynamic, Vector3f(0.0f, 0.2f, 0.0f)),
                                    Make("D", Kind::kDynamic, Vector3f(0.0f, 0.0f, 0.2f))};
        Step();
        bool switched = false;
        HeardHook() = [&]
        {
            if (switched || Heard().back().find("OnTriggerStay") == std::string::npos)
                return;
            switched = true;
            // Every crate but the one this stay is about.
            const std::string line = HeardWithOther().back();
            for (Side& crate : crates)
            {
                if (line.find(crate.go->GetName()) != std::string::npos)
                    continue;
                if (c.wholeObject)
                    crate.go->Deactivate(Zelva::kNormalDeactivate);
                else
                    static_cast<BoxCollider*>(
                        crate.go->QueryComponentExactTypeImplementation(BoxCollider::GetClassIDStatic()))
                        ->SetEnabled(false);
            }
        };
        const std::vector<std::string> heard = Step();
        HeardHook() = nullptr;
        ASSERT_TRUE(switched);
        EXPECT_EQ(2u, heard.size()) << "one pair's stay, on both sides";
        EXPECT_EQ(1u, Manager().GetTriggerStayCount());
        EXPECT_EQ(2u, Step().size()) << "the pair left goes on staying";
        for (Side& crate : crates)
            Destroy(crate);
        Destroy(zone);
    }
}
