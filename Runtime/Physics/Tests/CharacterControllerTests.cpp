/*
 * Checks the character controller against its kit controller: sizing, clamping, refusal, walking,
 * sliding, steps, ramps, filtering, gravity, loading, root motion and hit messages. The fixture's
 * helpers build a floor and walkers, and the tests then call the moves directly, without stepping
 * the world. Results are read from three places that have to agree: the transform, the kit
 * controller and the captured log. Tables of cases share one world, so rows are kept apart by
 * their position or by deactivating what they made, and changed layer settings are put back.
 * Whatever must hold when the kit controller is made, such as scale, layer or limits, is set while
 * the game object is still inactive.
 */
#include "Runtime/Physics/CharacterController.h"

#include "Platform/PhysicsKit/PxCharacterController.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace phystest;

namespace
{
// The floor's top is at y = 0.5; a default controller (height 2) centred at 1.6 hangs 0.1
// above it, 0.02 beyond its skin width of 0.08, so it is not grounded until it moves down.
class CharacterControllerTest : public ::testing::Test, public PhysicsFixture
{
protected:
    // The box is 40 wide and 1 high around the origin, so the floor reaches to 20 in x and z.
    // Tests that place rows side by side must stay inside that.
    Zelva::GameObject* NewFloor()
    {
        Zelva::GameObject* floor = Keep(NewBody("floor", Vector3f(0.0f, 0.0f, 0.0f)));
        AddComponent<BoxCollider>(floor)->SetSize(Vector3f(40.0f, 1.0f, 40.0f));
        Activate(floor);
        return floor;
    }
    // With activate false the walker comes back without having been activated, so the caller can
    // set scale, layer or limits first and then has to call Activate itself. The game object is
    // handed out only if asked for.
    CharacterController* NewWalker(const Vector3f& position, Zelva::GameObject** out = nullptr,
                                   bool activate = true)
    {
        Zelva::GameObject* go = Keep(NewBody("walker", position));
        CharacterController* controller = AddComponent<CharacterController>(go);
        if (activate)
            Activate(go);
        if (out != nullptr)
            *out = go;
        return controller;
    }
    static Vector3f PositionOf(const Zelva::GameObject* go)
    {
        return go->QueryComponentTransform()->GetPosition();
    }
    // The logged messages without their trailing line ends.
    static std::vector<std::string> LoggedLines()
    {
        std::vector<std::string> lines;
        // Each line is a copy, so stripping it leaves the recorded message as it was. A message of
        // line ends only becomes an empty entry and still counts when whole lists are compared.
        for (std::string line : objtest::LoggedMessages())
        {
            while (!line.empty() && line.back() == '\n')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    // Counts messages, not occurrences: a message that holds the text twice adds one.
    static size_t CountLoggedContaining(const char* text)
    {
        size_t count = 0;
        for (const std::string& line : objtest::LoggedMessages())
            if (line.find(text) != std::string::npos)
                ++count;
        return count;
    }
};

TEST_F(CharacterControllerTest, TheKitCapsuleIsSizedByTheLossyScale)
{
    struct Case
    {
        const char* name;
        Vector3f scale;
        float radius, height;
        float kitRadius, kitHeight;
    };
    // The kit radius is the radius times the larger size of x and z, and the kit height is the
    // cylinder alone: height times the size of y, less two kit radii. In the second row 0.3 * 2 =
    // 0.6 and 2 * 3 - 2 * 0.6 = 4.8. In the flattened row 2 * 0.1 - 0.6 is negative, so the least
    // length stands in.
    const Case cases[] = {
        {"unit scale", Vector3f(1, 1, 1), 0.3f, 2.0f, 0.3f, 1.4f},
        {"radius takes the larger of x and z", Vector3f(2, 3, 0.5f), 0.3f, 2.0f, 0.6f, 4.8f},
        {"a negative scale counts as its size", Vector3f(-2, -3, 0.5f), 0.3f, 2.0f, 0.6f, 4.8f},
        // The caps alone are taller than the capsule: the cylinder keeps its least length.
        {"flattened", Vector3f(1, 0.1f, 1), 0.3f, 2.0f, 0.3f, 0.00001f},
    };
    NewFloor();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Zelva::GameObject* go = nullptr;
        CharacterController* controller = NewWalker(Vector3f(0.0f, 20.0f, 0.0f), &go, false);
        go->QueryComponentTransform()->SetLocalScale(c.scale);
        controller->SetRadius(c.radius);
        controller->SetHeight(c.height);
        float r = 0.0f, h = 0.0f;
        // Asked before activation, so the computed size is checked on its own first; the same
        // numbers are then expected of the kit capsule.
        controller->ScaledCapsule(r, h);
        EXPECT_NEAR(c.kitRadius, r, 1e-5f);
        EXPECT_NEAR(c.kitHeight, h, 1e-5f);
        Activate(go);
        ASSERT_NE(nullptr, controller->GetController());
        EXPECT_NEAR(c.kitRadius, controller->GetController()->getRadius(), 1e-5f);
        EXPECT_NEAR(c.kitHeight, controller->GetController()->getHeight(), 1e-5f);
        // A later scale change reaches the kit capsule too.
        go->QueryComponentTransform()->SetLocalScale(Vector3f(1, 1, 1));
        // At unit scale the cylinder is 2 - 2 * 0.3 = 1.4. The expression gives the right length
        // only for a height of 2 with a radius of 0.3, as in these rows; a row with other sizes
        // needs height less two radii.
        EXPECT_NEAR(1.4f * c.height / 2.0f, controller->GetController()->getHeight(), 1e-5f);
    }
}

TEST_F(CharacterControllerTest, ARefusedControllerLogsWhyAndDoesNotMove)
{
    struct Case
    {
        const char* name;
        float slopeLimit, stepOffset, skinWidth, height;
        std::vector<std::string> logged;
    };
    // In the first row the cylinder is 1.0 - 2 * 0.3 = 0.4 long, so the largest step is 0.4 + 0.6
    // = 1.0 and 1.1 is refused. In the last row the slope is only clamped, and it is the missing
    // skin that refuses the controller. Messages are compared as a list, so their order counts.
    const Case cases[] = {
        {"step offset above the capsule",
         45.0f,
         1.1f,
         0.08f,
         1.0f,
         {"Step Offset must be less or equal to 0.4 + 0.3 * 2"}},
        {"no skin", 45.0f, 0.3f, 0.0f, 2.0f, {"Skin Width must be positive."}},
        {"negative slope and no skin",
         -5.0f,
         0.3f,
         0.0f,
         2.0f,
         {"Slope Limit should be positive or zero, clamping to zero.", "Skin Width must be positive."}},
    };
    NewFloor();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Zelva::GameObject* go = nullptr;
        CharacterController* controller = NewWalker(Vector3f(0.0f, 1.6f, 0.0f), &go, false);
        controller->SetSlopeLimit(c.slopeLimit);
        // The step offset has to be set before the height. The setter clamps to the current
        // height, so 1.1 passes while the height is still 2; with the height already at 1.0 it
        // would be cut to 1.0 and the first row would no longer be refused.
        controller->SetStepOffset(c.stepOffset);
        controller->SetSkinWidth(c.skinWidth);
        controller->SetHeight(c.height);
        // Cleared after the setters, so that only what activation logs is compared.
        objtest::LoggedMessages().clear();
        Activate(go);
        EXPECT_EQ(nullptr, controller->GetController());
        EXPECT_EQ(c.logged, LoggedLines());
        // Without a kit controller a move reports no contact and leaves the transform exactly
        // where it was, hence the comparison without a tolerance.
        EXPECT_EQ(0u, controller->Move(Vector3f(1.0f, 0.0f, 0.0f)));
        EXPECT_EQ(Vector3f(0.0f, 1.6f, 0.0f), PositionOf(go));
        EXPECT_FALSE(controller->IsGrounded());
    }
}

TEST_F(CharacterControllerTest, SteepSlopeLimitsAreAcceptedAsNoWalkableSlope)
{
    struct Case
    {
        float degrees;
        float kitLimit;
    };
    // The kit holds the limit as a cosine: 60 degrees gives 0.5 and 90 gives 0. The cosine of 120
    // degrees is -0.5, which is held at 0, so limits past the vertical behave like 90.
    const Case cases[] = {{60.0f, 0.5f}, {90.0f, 0.0f}, {120.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.degrees);
        Zelva::GameObject* go = nullptr;
        CharacterController* controller = NewWalker(Vector3f(0.0f, 5.0f, 0.0f), &go, false);
        controller->SetSlopeLimit(c.degrees);
        Activate(go);
        ASSERT_NE(nullptr, controller->GetController());
        EXPECT_NEAR(c.kitLimit, controller->GetController()->getSlopeLimit(), 1e-6f);
    }
}

TEST_F(CharacterControllerTest, SettersClampAndLog)
{
    struct Case
    {
        const char* name;
        float stepOffset, storedStep;
        float skinWidth, storedSkin;
        const char* logged; // null: nothing
    };
    // The default height is 2, which is why a step of 3 is stored as 2. No row puts both values
    // out of range, so the expected message can be tied to one setter.
    const Case cases[] = {
        {"in range", 0.5f, 0.5f, 0.1f, 0.1f, nullptr},
        {"negative step", -1.0f, 0.0f, 0.1f, 0.1f, "Step offset can't be negative"},
        {"step above the height", 3.0f, 2.0f, 0.1f, 0.1f,
         "Step offset can't be greater than the height of the character controller"},
        {"negative skin", 0.5f, 0.5f, -1.0f, 0.0f, "Skin width can't be negative"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CharacterController* controller = NewWalker(Vector3f(0.0f, 5.0f, 0.0f));
        ASSERT_NE(nullptr, controller->GetController());
        // The controller is already live here, so the setters are tested on an existing kit
        // controller, and anything logged while making it is dropped.
        objtest::LoggedMessages().clear();
        controller->SetStepOffset(c.stepOffset);
        controller->SetSkinWidth(c.skinWidth);
        EXPECT_EQ(c.storedStep, controller->GetStepOffset());
        EXPECT_EQ(c.storedSkin, controller->GetSkinWidth());
        EXPECT_EQ(c.storedStep, controller->GetController()->getStepOffset());
        // The kit knows the skin width as its contact offset. In the last row it becomes 0 on a
        // live controller, although a controller with no skin is refused when it is first made.
        EXPECT_EQ(c.storedSkin, controller->GetController()->getContactOffset());
        // A row without a message demands an entirely silent log; the other rows demand exactly
        // one message with their text.
        if (c.logged == nullptr)
            EXPECT_TRUE(objtest::LoggedMessages().empty());
        else
            EXPECT_EQ(1u, CountLoggedContaining(c.logged));
    }
    CharacterController* controller = NewWalker(Vector3f(0.0f, 5.0f, 0.0f));
    objtest::LoggedMessages().clear();
    // Asking for a trigger is refused: the flag reads back false and one message says why.
    controller->SetIsTrigger(true);
    EXPECT_FALSE(controller->GetIsTrigger());
    EXPECT_EQ(1u, CountLoggedContaining("A Character Controller cannot be a trigger."));
}

TEST_F(CharacterControllerTest, MovingAlongTheFloorStaysOnItAndMovesTheTransform)
{
    NewFloor();
    Zelva::GameObject* go = nullptr;
    CharacterController* controller = NewWalker(Vector3f(0.0f, 1.6f, 0.0f), &go);
    ASSERT_NE(nullptr, controller->GetController());
    // The walker asks for 0.1 down but has only 0.02 to go before its skin meets the floor, so it
    // stops with its centre at 0.5 + 1.0 + 0.08 = 1.58.
    EXPECT_EQ(uint32_t(CharacterController::kCollidedBelow), controller->Move(Vector3f(0.0f, -0.1f, 0.0f)));
    EXPECT_NEAR(1.5f + 0.08f, PositionOf(go).y, 2e-3f);
    // Fifty moves of 0.02 give the 1.0 expected in x below. The small downward part presses the
    // walker onto the floor in each move, so that each one reports the contact anew.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(uint32_t(CharacterController::kCollidedBelow),
                  controller->Move(Vector3f(0.02f, -0.01f, 0.0f)))
            << "move " << i;
    EXPECT_TRUE(controller->IsGrounded());
    const Vector3f p = PositionOf(go);
    EXPECT_NEAR(1.0f, p.x, 1e-3f);
    // Held at the skin width above the floor: never below it, never lifted by the steps.
    EXPECT_GE(p.y - 1.0f, 0.5f + 0.08f - 1e-3f);
    EXPECT_LE(p.y, 1.6f + 1e-4f);
    EXPECT_NEAR(0.0f, p.z, 1e-5f);
    // The kit controller and the transform agree.
    EXPECT_NEAR(p.y, static_cast<float>(controller->GetController()->getPosition().y), 1e-5f);
}

TEST_F(CharacterControllerTest, AWallStopsTheSideMoveAndItSlidesAlong)
{
    NewFloor();
    // The wall spans x 1.5 to 2.5 and y 0.5 to 3.5, so it stands on the floor with no gap, and z
    // -5 to 5, longer than the slide.
    Zelva::GameObject* wall = Keep(NewBody("wall", Vector3f(2.0f, 2.0f, 0.0f)));
    AddComponent<BoxCollider>(wall)->SetSize(Vector3f(1.0f, 3.0f, 10.0f));
    Activate(wall);
    Zelva::GameObject* go = nullptr;
    CharacterController* controller = NewWalker(Vector3f(0.0f, 1.6f, 0.0f), &go);
    uint32_t flags = 0;
    // The moves ask for 4 in x where about 1.1 is free, so the last one still presses on the wall
    // and its flags show the side contact. In z they ask for 20 * 0.1 = 2, which the wall does not
    // hinder.
    for (int i = 0; i < 20; ++i)
        flags = controller->Move(Vector3f(0.2f, -0.01f, 0.1f));
    EXPECT_EQ(uint32_t(CharacterController::kCollidedSides | CharacterController::kCollidedBelow), flags);
    const Vector3f p = PositionOf(go);
    // The wall's face is at x = 1.5; the capsule (radius 0.3) keeps its skin from it.
    EXPECT_LE(p.x, 1.5f - 0.3f + 1e-3f);
    // The centre may rest between 1.10 and about 1.20: the wall's face less the radius, less up to
    // the skin width and 0.02 of slack.
    EXPECT_GT(p.x, 1.5f - 0.3f - 0.08f - 0.02f);
    // The part along the wall went on.
    EXPECT_NEAR(2.0f, p.z, 0.05f);
}

TEST_F(CharacterControllerTest, StepsUpToTheStepOffsetAreClimbed)
{
    struct Case
    {
        const char* name;
        float stepHeight;
        bool climbed;
    };
    // The default step offset is 0.3.
    const Case cases[] = {{"low step", 0.2f, true}, {"high step", 0.5f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The row's index comes from its address in the table, so c has to stay a reference; a
        // copy would give a meaningless difference. The rows lie at z 0 and 10.
        const float z = 10.0f * static_cast<float>(&c - cases);
        Zelva::GameObject* floor = NewFloor();
        // The step's top is stepHeight above the floor, from x = 1 on.
        Zelva::GameObject* step = Keep(NewBody("step", Vector3f(3.0f, 0.5f + c.stepHeight - 0.5f, z)));
        // The step covers x 1 to 5. Its centre height works out as stepHeight itself, so with half
        // its size of 1 the top is at 0.5 + stepHeight.
        AddComponent<BoxCollider>(step)->SetSize(Vector3f(4.0f, 1.0f, 4.0f));
        Activate(step);
        Zelva::GameObject* go = nullptr;
        CharacterController* controller = NewWalker(Vector3f(0.0f, 1.6f, z), &go);
        controller->Move(Vector3f(0.0f, -0.1f, 0.0f));
        // Thirty moves of 0.1 ask for 3 in x, which ends on top of the step and short of its far
        // edge at 5.
        for (int i = 0; i < 30; ++i)
            controller->Move(Vector3f(0.1f, -0.05f, 0.0f));
        const Vector3f p = PositionOf(go);
        if (c.climbed)
        {
            EXPECT_GT(p.x, 2.5f);
            // On the low step the centre comes to rest at 1.5 + 0.2 + 0.08 = 1.78.
            EXPECT_NEAR(1.5f + c.stepHeight + 0.08f, p.y, 5e-3f);
        }
        else
        {
            // The face of the step is at x = 1, so a capsule of radius 0.3 held by it cannot have
            // its centre beyond 0.7.
            EXPECT_LT(p.x, 1.0f - 0.3f + 1e-3f);
            EXPECT_NEAR(1.5f + 0.08f, p.y, 5e-3f);
        }
        EXPECT_TRUE(controller->IsGrounded());
        // Each row makes a floor in the same place, so the old one is taken out before the next
        // row adds its own.
        floor->Deactivate(Zelva::kNormalDeactivate);
        step->Deactivate(Zelva::kNormalDeactivate);
    }
}

TEST_F(CharacterControllerTest, RampsSteeperThanTheSlopeLimitAreNotClimbed)
{
    struct Case
    {
        const char* name;
        float degrees;
        bool climbed;
    };
    // Against the default limit of 45 degrees; moves of 0.05 rise less than the step offset
    // (0.3) on every ramp, so only the limit tells them apart.
    const Case cases[] = {
        {"30 degrees", 30.0f, true},
        {"44 degrees", 44.0f, true},
        {"46 degrees", 46.0f, false},
        {"60 degrees", 60.0f, false},
    };
    // The rows lie at z -12, -4, 4 and 12. With ramps 4 wide that leaves 4 between neighbours.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Side by side on the floor, which ends at z = +-20.
        const float z = -12.0f + 8.0f * static_cast<float>(&c - cases);
        const float angle = c.degrees * static_cast<float>(M_PI) / 180.0f;
        const float cosA = std::cos(angle), sinA = std::sin(angle);
        Zelva::GameObject* floor = NewFloor();
        // A box 8 long tilted about z, whose top face rises in +x from the floor's top at x = 1.
        const float halfLength = 4.0f;
        // Derived from the lower edge of the top face, at (-4, 0.5) from the box's centre before
        // the tilt. Turned by the angle, that edge is at (-4 cos - 0.5 sin, -4 sin + 0.5 cos), and
        // the centre is chosen to bring it to (1, 0.5). At 30 degrees the centre is about (4.71,
        // 2.07).
        const Vector3f centre(1.0f + halfLength * cosA + 0.5f * sinA, 0.5f + halfLength * sinA - 0.5f * cosA,
                              z);
        Zelva::GameObject* ramp = Keep(NewBody("ramp", centre));
        // A turn about z as a quaternion, which takes the sine and cosine of half the angle.
        ramp->QueryComponentTransform()->SetLocalRotation(
            Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)));
        AddComponent<BoxCollider>(ramp)->SetSize(Vector3f(2.0f * halfLength, 1.0f, 4.0f));
        Activate(ramp);
        Zelva::GameObject* go = nullptr;
        CharacterController* controller = NewWalker(Vector3f(0.0f, 1.6f, z), &go);
        // The rows are chosen around 45 degrees, so a changed default stops the test here instead
        // of failing in a confusing way further down.
        ASSERT_FLOAT_EQ(45.0f, controller->GetSlopeLimit());
        controller->Move(Vector3f(0.0f, -0.1f, 0.0f));
        uint32_t flags = 0;
        // Sixty moves of 0.05 ask for 3.0 in x. A climbed ramp is expected to cost none of that
        // distance, although the walker also rises.
        for (int i = 0; i < 60; ++i)
            flags = controller->Move(Vector3f(0.05f, -0.02f, 0.0f));
        const Vector3f p = PositionOf(go);
        if (c.climbed)
        {
            // Three units along, standing on the ramp at its height there.
            EXPECT_NEAR(3.0f, p.x, 1e-2f);
            const float bottom = p.y - 1.0f;
            // A lower bound with 0.3 of slack. At 30 degrees and x = 3 the ramp is 0.5 + 2 * 0.577
            // = 1.65 high, so the bottom must be above about 1.35, far over the 0.58 of a walker
            // still at floor level.
            EXPECT_GT(bottom, 0.5f + (p.x - 1.0f) * std::tan(angle) - 0.3f);
            EXPECT_EQ(uint32_t(CharacterController::kCollidedBelow), flags);
        }
        else
        {
            // Held at the ramp's foot like at a wall, still on the floor.
            EXPECT_LT(p.x, 1.0f);
            EXPECT_GT(p.x, 0.4f);
            EXPECT_NEAR(1.5f + 0.08f, p.y, 5e-3f);
            EXPECT_EQ(uint32_t(CharacterController::kCollidedSides | CharacterController::kCollidedBelow),
                      flags);
        }
        EXPECT_TRUE(controller->IsGrounded());
        floor->Deactivate(Zelva::kNormalDeactivate);
        ramp->Deactivate(Zelva::kNormalDeactivate);
        go->Deactivate(Zelva::kNormalDeactivate);
    }
}

TEST_F(CharacterControllerTest, AMoveShorterThanTheMinimumDistanceIsNotMade)
{
    NewFloor();
    Zelva::GameObject* go = nullptr;
    CharacterController* controller = NewWalker(Vector3f(0.0f, 1.6f, 0.0f), &go);
    // Settles the walker on the floor first, so that the two short moves start from rest.
    controller->Move(Vector3f(0.0f, -0.1f, 0.0f));
    const Vector3f before = PositionOf(go);
    // The default minimum is 0.001.
    EXPECT_EQ(0u, controller->Move(Vector3f(0.0005f, 0.0f, 0.0f)));
    // The refused move must leave x exactly as it was, and it reports no contact even though the
    // walker stands on the floor.
    EXPECT_EQ(before.x, PositionOf(go).x);
    controller->Move(Vector3f(0.002f, 0.0f, 0.0f));
    // Measured from the position before the refused move: its 0.0005 is not saved up and added to
    // this one.
    EXPECT_NEAR(before.x + 0.002f, PositionOf(go).x, 1e-5f);
}

TEST_F(CharacterControllerTest, IgnoredCollidersAndLayersDoNotHoldTheController)
{
    struct Case
    {
        const char* name;
        bool ignoreCollider;
        bool ignoreLayers;
        bool grounded;
    };
    const Case cases[] = {
        {"stands", false, false, true},
        {"collider ignored", true, false, false},
        {"layers ignored", false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Zelva::GameObject* floor = NewFloor();
        Zelva::GameObject* go = nullptr;
        // Apart from the walkers of the earlier rows.
        const float x = 3.0f * static_cast<float>(&c - cases);
        CharacterController* controller = NewWalker(Vector3f(x, 1.6f, 0.0f), &go, false);
        // The layer is set before activation, so the kit controller is made with it. The layer row
        // then ignores the pair of 8 and the floor's layer 0.
        go->SetLayer(8);
        Activate(go);
        if (c.ignoreCollider)
            Manager().IgnoreCollision(*controller, *floor->QueryComponent<BoxCollider>(), true);
        if (c.ignoreLayers)
            Manager().IgnoreLayerCollision(8, 0, true);
        // From 1.6 a move of 0.2 down either stops at 1.58 on the floor or goes through to 1.4.
        // The height check at 1.5 lies between the two.
        EXPECT_EQ(c.grounded,
                  controller->Move(Vector3f(0.0f, -0.2f, 0.0f)) == CharacterController::kCollidedBelow);
        EXPECT_EQ(c.grounded, PositionOf(go).y > 1.5f);
        // The layer setting belongs to the shared physics manager, so it is put back in each row,
        // also where it was not changed.
        Manager().IgnoreLayerCollision(8, 0, false);
        floor->Deactivate(Zelva::kNormalDeactivate);
    }
}

TEST_F(CharacterControllerTest, SimpleMoveAddsGravityAndKeepsTheGroundSpeedInTheAir)
{
    // A time manager of the test's own is put in the context, because SimpleMove turns a speed
    // into a distance by the frame's time step.
    auto* time = static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
    Object::CalculateCachedClassID(time);
    time->Reset();
    time->AwakeFromLoad(kDefaultAwakeFromLoad);
    time->ResetTime(true);
    StoreManagerInContext(ManagerContext::kTimeManager, time);
    const float dt = time->GetDeltaTime();
    // With a step of zero the distances expected below would be zero too and would prove nothing.
    ASSERT_GT(dt, 0.0f);

    NewFloor();
    Zelva::GameObject* go = nullptr;
    // Just beyond the skin width: the first move lands it.
    CharacterController* controller = NewWalker(Vector3f(0.0f, 1.581f, 0.0f), &go);
    // Not grounded before its first move: the first move keeps x.
    EXPECT_TRUE(controller->SimpleMove(Vector3f(1.0f, 5.0f, 0.0f)));
    EXPECT_NEAR(0.0f, PositionOf(go).x, 1e-6f);
    // Grounded now, so each of the nine moves adds 1 * dt in x. The 5 asked for in y is ignored,
    // and the walker stays on the floor.
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(controller->SimpleMove(Vector3f(1.0f, 5.0f, 0.0f)));
    EXPECT_NEAR(9.0f * dt, PositionOf(go).x, 1e-4f);
    EXPECT_NEAR(1.0f, controller->GetVelocity().x, 1e-3f);
    EXPECT_EQ(uint32_t(CharacterController::kCollidedBelow), controller->GetCollisionFlags());

    // Lifted into the air: the move right after still sees the last move's ground contact and
    // takes its speed; after that the speed carries on whatever is asked.
    go->QueryComponentTransform()->SetPosition(Vector3f(0.0f, 30.0f, 0.0f));
    EXPECT_FALSE(controller->SimpleMove(Vector3f(1.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(controller->SimpleMove(Vector3f(-7.0f, 0.0f, 3.0f)));
    EXPECT_FALSE(controller->SimpleMove(Vector3f(-7.0f, 0.0f, 3.0f)));
    // The lift put x back to 0, so the three moves in the air make 3 * dt at the kept speed of 1.
    // Neither the -7 in x nor the 3 in z of the last two has an effect.
    EXPECT_NEAR(3.0f * dt, PositionOf(go).x, 1e-4f);
    EXPECT_NEAR(0.0f, PositionOf(go).z, 1e-5f);
    // Falling: gravity gathered over the two moves.
    EXPECT_LT(PositionOf(go).y, 30.0f);

    // Taken out of the context before it is destroyed, so that the context never points to a dead
    // manager.
    StoreManagerInContext(ManagerContext::kTimeManager, nullptr);
    Object::DestroySingleObject(time);
}

TEST_F(CharacterControllerTest, AnOldFileCapsTheSlopeLimitAt45)
{
    struct Case
    {
        int version;
        float stored, loaded;
    };
    // Version 1 caps the limit at 45 and leaves 30 alone, while version 2 keeps 60. The NAN row
    // matters because a comparison with NAN is false, so a plain test for more than 45 would let
    // it through.
    const Case cases[] = {{1, 60.0f, 45.0f}, {1, 30.0f, 30.0f}, {1, NAN, 45.0f}, {2, 60.0f, 60.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " limit " << c.stored);
        auto* source = static_cast<CharacterController*>(Object::Produce(
            CharacterController::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        source->Reset();
        source->SetSlopeLimit(c.stored);
        TypeTree tree;
        BuildTypeTreeForObject(*source, tree, 0);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToBytes(bytes, *source, 0);
        // Only the version in the type tree changes; the bytes stay those just written, so the
        // rows differ in how the stored limit is treated and not in layout.
        lighttest::SetTreeVersion(tree, c.version);
        auto* target = static_cast<CharacterController*>(Object::Produce(
            CharacterController::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        target->Reset();
        EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
        EXPECT_EQ(c.loaded, target->GetSlopeLimit());
        // Both objects were produced directly and belong to no game object, so the row destroys
        // them itself.
        Object::DestroySingleObject(source);
        Object::DestroySingleObject(target);
    }
}

TEST_F(CharacterControllerTest, TeleportingMovesTheKitControllerAndDeactivatingReleasesIt)
{
    Zelva::GameObject* go = nullptr;
    CharacterController* controller = NewWalker(Vector3f(0.0f, 5.0f, 0.0f), &go);
    controller->SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    ASSERT_NE(nullptr, controller->GetController());
    // The kit controller sits at the transform plus the centre: 5 + 1 = 6. After the teleport to y
    // = 4 it is at 5, so the offset has to be applied again there.
    EXPECT_NEAR(6.0, controller->GetController()->getPosition().y, 1e-5);
    go->QueryComponentTransform()->SetPosition(Vector3f(3.0f, 4.0f, 5.0f));
    EXPECT_NEAR(3.0, controller->GetController()->getPosition().x, 1e-5);
    EXPECT_NEAR(5.0, controller->GetController()->getPosition().y, 1e-5);
    const AABB bounds = controller->GetBounds();
    EXPECT_NEAR(5.0f, bounds.GetCenter().y, 1e-5f);
    // Half the full height of 2, caps included, and the radius in x.
    EXPECT_NEAR(1.0f, bounds.GetExtent().y, 1e-5f);
    EXPECT_NEAR(0.3f, bounds.GetExtent().x, 1e-5f);
    // Compared as a difference, so other controllers alive in the manager do not matter.
    const physx::PxU32 before = GetControllerManager()->getNbControllers();
    go->Deactivate(Zelva::kNormalDeactivate);
    EXPECT_EQ(nullptr, controller->GetController());
    EXPECT_EQ(nullptr, controller->GetShape());
    EXPECT_EQ(before - 1, GetControllerManager()->getNbControllers());
    EXPECT_EQ(0u, controller->Move(Vector3f(1.0f, 0.0f, 0.0f)));
}
TEST_F(CharacterControllerTest, RootMotionMovesAndTurnsAnEnabledController)
{
    struct Case
    {
        const char* name;
        bool enabled;
        Vector3f moved;
    };
    const Case cases[] = {
        // Gravity weight 0: the animation's own height change is kept.
        {"enabled", true, Vector3f(0.1f, 0.5f, 0.0f)},
        {"disabled", false, Vector3f(0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Zelva::GameObject* go = nullptr;
        const Vector3f start(10.0f * static_cast<float>(&c - cases), 50.0f, 0.0f);
        CharacterController* controller = NewWalker(start, &go);
        // Disabled only after activation, so the message still goes to an active game object, and
        // only the component's own state decides whether it is handled.
        controller->SetEnabled(c.enabled);
        Rigidbody::RootMotion motion;
        motion.deltaPosition = Vector3f(0.1f, 0.5f, 0.0f);
        // A quarter turn about y: the sine and the cosine of 45 degrees are both 0.7071.
        motion.rotation = Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f);
        motion.gravityWeight = 0.0f;
        motion.handled = false;
        MessageData data;
        // The message carries a pointer to the local motion, which is how the handled flag comes
        // back to the test.
        data.SetData(&motion, kMessageParamRootMotion);
        go->SendMessageAny(kAnimatorMoveBuiltin, data);
        EXPECT_EQ(c.enabled, motion.handled);
        const Vector3f p = PositionOf(go);
        EXPECT_NEAR(start.x + c.moved.x, p.x, 1e-4f);
        EXPECT_NEAR(start.y + c.moved.y, p.y, 1e-4f);
        const Quaternionf q = go->QueryComponentTransform()->GetRotation();
        EXPECT_NEAR(c.enabled ? 0.70710678f : 0.0f, q.y, 1e-5f);
    }
}
TEST_F(CharacterControllerTest, ControllersBlockEachOtherUnlessTheirLayersAreIgnored)
{
    struct Case
    {
        const char* name;
        bool ignoreLayers;
        bool blocked;
    };
    const Case cases[] = {{"blocked", false, true}, {"layers ignored", true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float z = 10.0f * static_cast<float>(&c - cases);
        Zelva::GameObject* mover = nullptr;
        Zelva::GameObject* other = nullptr;
        CharacterController* controller = NewWalker(Vector3f(0.0f, 50.0f, z), &mover, false);
        mover->SetLayer(9);
        Activate(mover);
        NewWalker(Vector3f(1.0f, 50.0f, z), &other, false);
        other->SetLayer(10);
        Activate(other);
        if (c.ignoreLayers)
            Manager().IgnoreLayerCollision(9, 10, true);
        // The move of 2 would end beyond the other controller at x = 1, so reaching 2.0 shows that
        // it was passed through. If blocked, two radii of 0.3 keep the centres 0.6 apart and the
        // mover stays at 0.4 or less.
        const uint32_t flags = controller->Move(Vector3f(2.0f, 0.0f, 0.0f));
        EXPECT_EQ(c.blocked, (flags & CharacterController::kCollidedSides) != 0);
        if (c.blocked)
            EXPECT_LE(PositionOf(mover).x, 1.0f - 0.6f + 1e-3f);
        else
            EXPECT_NEAR(2.0f, PositionOf(mover).x, 1e-4f);
        Manager().IgnoreLayerCollision(9, 10, false);
        other->Deactivate(Zelva::kNormalDeactivate);
    }
}

TEST_F(CharacterControllerTest, DetectCollisionsSwitchesTheShapesSimulationBit)
{
    CharacterController* controller = NewWalker(Vector3f(0.0f, 70.0f, 0.0f));
    ASSERT_NE(nullptr, controller->GetShape());
    // Goes off, on and off again, so both directions are tested and detection is off for the
    // re-creation check below.
    for (bool detect : {false, true, false})
    {
        SCOPED_TRACE(detect);
        controller->SetDetectCollisions(detect);
        EXPECT_EQ(detect, controller->GetDetectCollisions());
        // The bit works in reverse: it is set while collisions are not detected.
        EXPECT_EQ(detect ? 0u : 0x10u, controller->GetShape()->getSimulationFilterData().word2 & 0x10u);
    }
    // A re-created controller keeps the setting.
    controller->SetCenter(Vector3f(0.0f, 0.5f, 0.0f));
    ASSERT_NE(nullptr, controller->GetShape());
    EXPECT_EQ(0x10u, controller->GetShape()->getSimulationFilterData().word2 & 0x10u);
    // The shape names its collider for the filters.
    EXPECT_EQ(controller->GetHandle(), controller->GetShape()->getQueryFilterData().word1);
    EXPECT_EQ(controller, controller->GetShape()->userData);
}
TEST_F(CharacterControllerTest, ReleasingTheManagerLeavesNoControllerBehind)
{
    Zelva::GameObject* go = nullptr;
    CharacterController* controller = NewWalker(Vector3f(0.0f, 90.0f, 0.0f), &go);
    ASSERT_NE(nullptr, controller->GetController());
    // Releases the manager while a controller is alive. The component must drop its kit controller
    // and shape with it, so that a later move returns 0 and touches nothing released.
    ReleaseControllerManager();
    EXPECT_EQ(nullptr, GetControllerManager());
    EXPECT_EQ(nullptr, controller->GetController());
    EXPECT_EQ(nullptr, controller->GetShape());
    EXPECT_EQ(0u, controller->Move(Vector3f(1.0f, 0.0f, 0.0f)));
    CreateControllerManager();
    ASSERT_NE(nullptr, GetControllerManager());
    // Enabled again on the new manager.
    controller->SetEnabled(false);
    // Switched off just before, so that this is a real change of state and builds the kit
    // controller on the new manager.
    controller->SetEnabled(true);
    EXPECT_NE(nullptr, controller->GetController());
}
} // namespace

// Each touch of a move reaches the game object as one hit message; a handler that disables the
// controller ends the move there, with no further message and the move's results unwritten.
TEST_F(CharacterControllerTest, TouchesReachTheHitMessageAndADisablingHandlerEndsTheMove)
{
    NewFloor();
    Zelva::GameObject* go = nullptr;
    CharacterController* controller = NewWalker(Vector3f(0.0f, 1.6f, 0.0f), &go);
    gotest::TestComponent* listener = gotest::NewComponent(kPhysicsListenerClass, "walker");
    go->AddComponentInternal(listener);
    Heard().clear();
    EXPECT_NE(0u, controller->Move(Vector3f(0.0f, -0.5f, 0.0f)) & CharacterController::kCollidedBelow);
    ASSERT_FALSE(Heard().empty());
    for (const std::string& heard : Heard())
        EXPECT_EQ("walker:OnControllerColliderHit", heard);
    // The list of pending hits is static and shared by controllers, so touches left in it could be
    // reported by a later move.
    EXPECT_TRUE(CharacterController::PendingHits().empty()) << "the touches left the shared report";

    const uint32_t flags = controller->GetCollisionFlags();
    const Vector3f velocity = controller->GetVelocity();
    const Vector3f position = PositionOf(go);
    // The hook runs inside the message, in the middle of the move, and takes the kit controller
    // away under it. It is reset after the move, because it holds a pointer to this test's
    // controller.
    HeardHook() = [controller]() { controller->SetEnabled(false); };
    Heard().clear();
    controller->Move(Vector3f(0.5f, -0.2f, 0.0f));
    HeardHook() = nullptr;
    // The first message disables the controller, so no second one may follow.
    EXPECT_EQ(1u, Heard().size());
    EXPECT_EQ(nullptr, controller->GetController());
    EXPECT_EQ(flags, controller->GetCollisionFlags());
    EXPECT_EQ(velocity, controller->GetVelocity());
    // The transform is compared exactly: none of the 0.5 asked for in x may reach it once the
    // handler has ended the move.
    EXPECT_EQ(position, PositionOf(go));
}
