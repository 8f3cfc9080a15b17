// The 2D physics engine layer: settings, the fixed step and its write-back, rigid bodies,
// colliders and their fixtures, the contact messages, and the box and circle colliders.

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/ContactTracker2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/SolverWorld2D.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/Physics2D/PhysicsQuery2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestFixture.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace phys2dtest;

// Setters clamp instead of refusing, and some also feed g_SolverTunables2D. Both places are read
// back, because a clamped setting with an unclamped tunable would leave the two in disagreement.
TEST_F(Physics2DTest, SettingsClampTolerancesAndIterations)
{
    Physics2DSettings& s = Settings();
    s.SetVelocityIterations(0);
    EXPECT_EQ(s.GetVelocityIterations(), 1);
    s.SetVelocityIterations(-5);
    EXPECT_EQ(s.GetVelocityIterations(), 1);
    s.SetPositionIterations(1);
    EXPECT_EQ(s.GetPositionIterations(), 1);
    // The upper limit is 1, so 5 is stored as 1. The tunable has to follow the clamped value and
    // not the argument.
    s.SetMinPenetrationForPenalty(5.0f);
    EXPECT_EQ(s.GetMinPenetrationForPenalty(), 1.0f);
    EXPECT_EQ(g_SolverTunables2D.minPenetrationForPenalty, 1.0f);
    s.SetMaxTranslationSpeed(5.0f);
    EXPECT_EQ(s.GetMaxTranslationSpeed(), 5.0f);
    // The tunable holds the square of the setting: 5 * 5 = 25. It has to be recomputed whenever
    // the speed changes.
    EXPECT_EQ(g_SolverTunables2D.maxTranslationSpeedSquared, 25.0f);
    // Zero is below the lower limit and is lifted to 0.0001, so the scale cannot be switched off
    // through the setter.
    s.SetBaumgarteScale(0.0f);
    EXPECT_EQ(s.GetBaumgarteScale(), 0.0001f);
    s.SetMaxRotationSpeed(2000000.0f);
    EXPECT_EQ(s.GetMaxRotationSpeed(), 1000000.0f);
    // Each ordered comparison with NaN is false, so the way a clamp is written decides where NaN
    // ends up. The expected result is the lower limit, 0.0001, as for any value that is too small.
    s.SetAngularSleepTolerance(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(s.GetAngularSleepTolerance(), 0.0001f);
}

// The test does not call Reset itself; it reads the state that the set-up left behind, so a
// setting leaking in from another test would show here.
TEST_F(Physics2DTest, SettingsResetGivesDefaultsAndFullMatrix)
{
    Physics2DSettings& s = Settings();
    EXPECT_EQ(s.GetGravity().y, -9.81f);
    EXPECT_TRUE(s.GetQueriesHitTriggers());
    EXPECT_TRUE(s.GetQueriesStartInColliders());
    EXPECT_FALSE(s.GetChangeStopsCallbacks());
    // One 32-bit row for each of the 32 layers. ASSERT stops the test here if the size is wrong,
    // before the rows are looked at.
    ASSERT_EQ(s.GetLayerCollisionMatrix().size(), 32u);
    for (uint32_t row : s.GetLayerCollisionMatrix())
        EXPECT_EQ(row, 0xFFFFFFFFu);
    // The setting is in degrees and the tunable in radians: 8 degrees is about 0.1396.
    EXPECT_FLOAT_EQ(g_SolverTunables2D.maxAngularCorrection, DegreesToRadians2D(8.0f));
}

TEST_F(Physics2DTest, LayerMatrixIsSymmetricAndChecksLayerNumbers)
{
    Physics2DSettings& s = Settings();
    // A single call for (3, 8) is read back in both orders. A one-sided write would make the
    // answer depend on which collider of a pair is asked about first.
    s.IgnoreLayerCollision(3, 8, true);
    EXPECT_TRUE(s.GetIgnoreLayerCollision(3, 8));
    EXPECT_TRUE(s.GetIgnoreLayerCollision(8, 3));
    // A layer can also ignore itself. On the diagonal the entry is its own mirror, so setting and
    // mirroring must not cancel each other.
    s.IgnoreLayerCollision(3, 3, true);
    EXPECT_TRUE(s.GetIgnoreLayerCollision(3, 3));
    // A copy is taken because the refused call below must leave the whole matrix as it was, not
    // just the entry it named.
    const std::vector<uint32_t> before(s.GetLayerCollisionMatrix().begin(),
                                       s.GetLayerCollisionMatrix().end());
    // 32 is the first number past the last layer. Shifting a 32-bit value by 32 is undefined in
    // C++, so the range check has to come before any bit is built from the number.
    s.IgnoreLayerCollision(32, 0, true);
    EXPECT_EQ(gotest::CountLogged("Failed IgnoreLayerCollision : layer numbers must be between 0 and 31"), 1);
    EXPECT_EQ(std::vector<uint32_t>(s.GetLayerCollisionMatrix().begin(), s.GetLayerCollisionMatrix().end()),
              before);
    // A bad query answers false, the same as "not ignored", and reports the mistake through the
    // log only.
    EXPECT_FALSE(s.GetIgnoreLayerCollision(-1, 0));
    EXPECT_EQ(gotest::CountLogged("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"),
              1);
}

// No step runs in this test, so a change in the sleep state comes from SetGravity alone. One body
// has the normal gravity scale and the other a scale of 0, and both start asleep.
TEST_F(Physics2DTest, GravityWakesOnlySleepingDynamicBodiesThatGravityMoves)
{
    Zelva::GameObject* a = Object2D("a", Vector3f(0, 0, 0));
    Rigidbody2D* moved = Add<Rigidbody2D>(a);
    Zelva::GameObject* b = Object2D("b", Vector3f(5, 0, 0));
    Rigidbody2D* floating = Add<Rigidbody2D>(b);
    a->Activate();
    b->Activate();
    // With a scale of 0 no gravity can move this body, so waking it would only cost solver time.
    floating->GetBody()->m_GravityScale = 0.0f;
    moved->GetBody()->PutToSleep();
    floating->GetBody()->PutToSleep();
    // The gravity does change here, from its default to zero, but zero gravity sets nothing in
    // motion, so the sleeper stays asleep.
    Settings().SetGravity(Vector2f(0.0f, 0.0f));
    EXPECT_TRUE(moved->IsSleeping());
    // Now the new value can move a body: the one with the normal scale has to wake, or it would
    // hang in the air. The other sleeps on.
    Settings().SetGravity(Vector2f(0.0f, -1.0f));
    EXPECT_FALSE(moved->IsSleeping());
    EXPECT_TRUE(floating->IsSleeping());
    // The new gravity must have reached the solver world as well as the settings object.
    EXPECT_EQ(Physics2DWorldState::GetWorld()->m_Gravity.y, -1.0f);
}

// Covers two duties of the write-back after a step: a body whose pose is not finite returns to the
// origin at rest, and a Transform's tilt out of the plane is not flattened.
TEST_F(Physics2DTest, WriteBackResetsNonFiniteBodiesAndKeepsTilt)
{
    Settings().SetGravity(Vector2f(0.0f, 0.0f));
    Zelva::GameObject* go = Object2D("nan", Vector3f(1, 2, 7));
    Rigidbody2D* rb = Add<Rigidbody2D>(go);
    go->Activate();
    // A speed other than zero, so that the check below can tell a reset velocity from one that was
    // never set.
    rb->GetBody()->m_LinearVelocity = Vector2f(3.0f, 0.0f);
    // The NaN is planted directly in the solver body. The following step has to catch it before it
    // reaches the Transform, from where it would spread to children.
    rb->GetBody()->SetTransform(Vector2f(std::numeric_limits<float>::quiet_NaN(), 0.0f), 0.0f);
    Steps(1);
    const Vector3f p = go->QueryComponentTransform()->GetPosition();
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    // Depth is unknown to the 2D solver, so z has to come from the Transform and keep its 7 even
    // when x and y are reset.
    EXPECT_FLOAT_EQ(p.z, 7.0f);
    EXPECT_EQ(rb->GetBody()->m_LinearVelocity.x, 0.0f);

    // A 30 degree tilt about x survives; only the turn about z follows the body.
    Zelva::GameObject* tilted = Object2D("tilted", Vector3f(0, 0, 0));
    // A quaternion holds the half angle, so a tilt of 30 degrees uses the sine and cosine of 15:
    // about 0.2588 and 0.9659.
    const float half = 15.0f * 3.14159265f / 180.0f;
    tilted->QueryComponentTransform()->SetLocalRotation(
        Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
    Rigidbody2D* spinning = Add<Rigidbody2D>(tilted);
    tilted->Activate();
    // One radian per second turns the body by about 0.02 rad in a step, enough to see that the
    // turn was written.
    spinning->GetBody()->m_AngularVelocity = 1.0f;
    Steps(1);
    const Quaternionf q = tilted->QueryComponentTransform()->GetRotation();
    // Splits the rotation into a turn about z and the rest: q = twist * tilt, so the tilt is
    // Conjugate(twist) * q. Its x part must still be the sine of 15 degrees, and the twist has to
    // match the body's angle.
    const Quaternionf twist = ZOnlyRotation2D(q);
    const Quaternionf tilt = Conjugate(twist) * q;
    EXPECT_NEAR(tilt.x, std::sin(half), 1e-5f);
    EXPECT_NEAR(QuaternionToZAngle2D(q), spinning->GetBody()->GetAngle(), 1e-5f);
}

// Write order follows depth in the hierarchy: a parent's Transform has to be written before a body
// below it, or moving the parent afterwards would carry the child away from its pose.
TEST_F(Physics2DTest, DeepBodiesAreWrittenAfterShallowOnesAndSleepersAreLeftAlone)
{
    Zelva::GameObject* root = Object2D("root", Vector3f(0, 0, 0));
    Zelva::GameObject* parent = root;
    // Each pass nests one more child, so the body added afterwards sits 70 levels below the root.
    for (int i = 0; i < 70; ++i)
        parent = Object2D("level", Vector3f(0, 0, 0), parent);
    Rigidbody2D* deep = Add<Rigidbody2D>(parent);
    Zelva::GameObject* shallow = Object2D("shallow", Vector3f(0, 0, 0));
    Rigidbody2D* top = Add<Rigidbody2D>(shallow);
    // The deep body's hierarchy is activated first, yet the shallow body is expected first in the
    // list. The order therefore comes from depth and not from activation.
    root->Activate();
    shallow->Activate();
    std::vector<Rigidbody2D*> order;
    Manager().CollectRigidbodies(order);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], top);
    EXPECT_EQ(order[1], deep);

    top->GetBody()->PutToSleep();
    top->GetBody()->SetTransform(Vector2f(4.0f, 4.0f), 0.0f);
    // Put to sleep a second time, so the body is asleep when the step runs whatever SetTransform
    // did to its sleep state.
    top->GetBody()->PutToSleep();
    Steps(1);
    // The body is at (4, 4) but its Transform still shows 0, which proves that the write-back
    // passed over the sleeper.
    EXPECT_EQ(shallow->QueryComponentTransform()->GetPosition().x, 0.0f);
}

// An ignored pair is found whichever collider is named first, and it disappears together with
// either of its colliders.
TEST_F(Physics2DTest, IgnoreCollisionKeepsOrderedPairs)
{
    Zelva::GameObject* a = Object2D("a", Vector3f(0, 0, 0));
    BoxCollider2D* ca = Add<BoxCollider2D>(a);
    Zelva::GameObject* b = Object2D("b", Vector3f(3, 0, 0));
    BoxCollider2D* cb = Add<BoxCollider2D>(b);
    a->Activate();
    b->Activate();
    // A collider paired with itself or with null is no pair. Both calls return without storing
    // anything.
    Manager().IgnoreCollision(ca, ca, true);
    Manager().IgnoreCollision(ca, nullptr, true);
    EXPECT_EQ(Manager().GetIgnoredPairCount(), 0u);
    // Stored with cb first and asked in both orders. Pairs kept in the order of the call would
    // miss one of the two lookups.
    Manager().IgnoreCollision(cb, ca, true);
    EXPECT_TRUE(Manager().GetIgnoreCollision(ca, cb));
    EXPECT_TRUE(Manager().GetIgnoreCollision(cb, ca));
    // Forgetting one side removes the pair. An entry left behind would name a collider that may no
    // longer exist.
    Manager().ForgetCollider(*ca);
    EXPECT_FALSE(Manager().GetIgnoreCollision(ca, cb));
}

// A collider without a rigid body of its own attaches to the one on its parent. Its fixture then
// lives on that body, with the shape expressed in the body's frame.
TEST_F(Physics2DTest, ColliderOnChildPutsFixturesOnParentBodyInItsFrame)
{
    Zelva::GameObject* parent = Object2D("parent", Vector3f(5, 1, 0));
    Add<Rigidbody2D>(parent);
    Zelva::GameObject* child = Object2D("child", Vector3f(2, 0, 0), parent);
    BoxCollider2D* box = Add<BoxCollider2D>(child);
    parent->Activate();
    ASSERT_EQ(box->GetShapeCount(), 1);
    Rigidbody2D* rb = parent->QueryComponent<Rigidbody2D>();
    EXPECT_EQ(box->GetBody(), rb->GetBody());
    EXPECT_EQ(box->GetAttachedRigidbody(), rb);
    // The shape sits at the child's offset in the parent body's frame.
    const auto* polygon = static_cast<const SolverPolygonShape2D*>(box->GetFixtures()[0]->m_Shape);
    // The child's world position is (7, 1) and the body is at (5, 1), so the centroid lies at (2,
    // 0) in the body's frame.
    EXPECT_NEAR(polygon->m_Centroid.x, 2.0f, 1e-5f);
    EXPECT_NEAR(polygon->m_Centroid.y, 0.0f, 1e-5f);
    // Without a material the fixed friction and bounciness apply.
    EXPECT_FLOAT_EQ(box->GetFixtures()[0]->m_Friction, 0.4f);
    EXPECT_EQ(box->GetFixtures()[0]->m_Restitution, 0.0f);
    // An offset change within 1e-5 re-creates nothing.
    SolverFixture2D* before = box->GetFixtures()[0];
    // 0.000001 is below the tolerance, so the fixture pointer stays the same and contacts resting
    // on it are not disturbed.
    box->SetOffset(Vector2f(0.000001f, 0.0f));
    EXPECT_EQ(box->GetFixtures()[0], before);
    // This change is large enough to rebuild. The child's 2 and the offset's 1 add up to a
    // centroid at x = 3.
    box->SetOffset(Vector2f(1.0f, 0.0f));
    EXPECT_NEAR(static_cast<const SolverPolygonShape2D*>(box->GetFixtures()[0]->m_Shape)->m_Centroid.x, 3.0f,
                1e-5f);
}

// Follows one contact from landing to removal, with a listener on both sides.
TEST_F(Physics2DTest, FallingBoxEntersOnceWithNormalFromGroundToBox)
{
    Zelva::GameObject* ground = Object2D("ground", Vector3f(0, 0, 0));
    // The ground's top is at y = 0.5. A unit box resting on it therefore has its centre at 1.0,
    // the height expected below.
    Add<BoxCollider2D>(ground)->SetSize(Vector2f(10.0f, 1.0f));
    Listen(ground, "ground");
    Zelva::GameObject* box = Object2D("box", Vector3f(0, 2, 0));
    Add<Rigidbody2D>(box);
    Add<BoxCollider2D>(box);
    Listen(box, "box");
    ground->Activate();
    box->Activate();
    // 100 steps are two seconds. The one-unit fall takes about 0.45 s, so the box has long been
    // resting, and repeated enters from a jittering contact would show in the counts.
    Steps(100);
    EXPECT_EQ(Count("box", "OnCollisionEnter2D"), 1);
    EXPECT_EQ(Count("ground", "OnCollisionEnter2D"), 1);
    EXPECT_EQ(Count("box", "OnCollisionExit2D"), 0);
    for (const Heard2D& h : Heard())
        if (h.message == "OnCollisionEnter2D")
        {
            // Both sides hear of the same contact, but the normal is turned for the receiver: up
            // for the box and down for the ground.
            const float expected = h.tag == "box" ? 1.0f : -1.0f;
            EXPECT_NEAR(h.normal.y, expected, 1e-5f) << h.tag;
            EXPECT_NEAR(h.normal.x, 0.0f, 1e-5f) << h.tag;
        }
    EXPECT_NEAR(box->QueryComponentTransform()->GetPosition().y, 1.0f, 0.05f);
    EXPECT_TRUE(
        Manager().IsTouching(ground->QueryComponent<Collider2D>(), box->QueryComponent<Collider2D>()));

    // Deactivating a touching game object sends no exit.
    Heard().clear();
    box->Deactivate(Zelva::kNormalDeactivate);
    // Two more steps give a pending exit its chance to be dispatched. None may reach either side.
    Steps(2);
    EXPECT_EQ(Count("ground", "OnCollisionExit2D"), 0);
    EXPECT_EQ(Count("box", "OnCollisionExit2D"), 0);
}

// Two kinematic bodies are not moved by contacts, so an ordinary overlap between them is not
// reported, while a trigger on either side makes the pair count.
TEST_F(Physics2DTest, KinematicBodiesMeetOnlyThroughTriggers)
{
    Settings().SetGravity(Vector2f(0.0f, 0.0f));
    Zelva::GameObject* a = Object2D("a", Vector3f(0, 0, 0));
    Add<Rigidbody2D>(a)->SetIsKinematic(true);
    BoxCollider2D* ca = Add<BoxCollider2D>(a);
    Listen(a, "a");
    // Half a unit away with unit boxes, so the two overlap from the first step and silence cannot
    // be explained by distance.
    Zelva::GameObject* b = Object2D("b", Vector3f(0.5f, 0, 0));
    Add<Rigidbody2D>(b)->SetIsKinematic(true);
    Add<BoxCollider2D>(b);
    Listen(b, "b");
    a->Activate();
    b->Activate();
    Steps(3);
    EXPECT_TRUE(Heard().empty());
    // Making one collider a trigger while they already overlap is enough. The pair has to be
    // looked at again without either body moving.
    ca->SetIsTrigger(true);
    // Three steps and not one, so that an enter sent again in a later step would raise the counts
    // above 1.
    Steps(3);
    // A rigid body with its collider on the same game object hears each message once.
    EXPECT_EQ(Count("a", "OnTriggerEnter2D"), 1);
    EXPECT_EQ(Count("b", "OnTriggerEnter2D"), 1);
    EXPECT_EQ(Count("a", "OnCollisionEnter2D"), 0);
}

// Sizes and scales at their edges: a zero width, a zero scale, and a circle under uneven or
// negative scale.
TEST_F(Physics2DTest, BoxAndCircleSizes)
{
    Zelva::GameObject* go = Object2D("box", Vector3f(0, 0, 0));
    BoxCollider2D* box = Add<BoxCollider2D>(go);
    go->Activate();
    // The components are clamped one by one: a width of 0 becomes 0.0001 while the height of 5 is
    // kept.
    box->SetSize(Vector2f(0.0f, 5.0f));
    EXPECT_EQ(box->GetSize().x, 0.0001f);
    EXPECT_EQ(box->GetSize().y, 5.0f);

    Zelva::GameObject* flat = Object2D("flat", Vector3f(0, 0, 0));
    // The scale squeezes the box to a line, which has no area. The collider then makes no fixture
    // and reports error state 1, and stays usable as a component.
    flat->QueryComponentTransform()->SetLocalScale(Vector3f(0.0f, 1.0f, 1.0f));
    BoxCollider2D* flatBox = Add<BoxCollider2D>(flat);
    flat->Activate();
    EXPECT_EQ(flatBox->GetShapeCount(), 0);
    EXPECT_EQ(flatBox->GetErrorState(), 1);

    // A circle cannot become an ellipse, so the larger of the absolute x and y scales applies to
    // the default radius of 0.5: (2, 3) gives 0.5 * 3 = 1.5 and (-4, 1) gives 0.5 * 4 = 2. Without
    // the absolute value the second row would pick 1.
    struct Case
    {
        Vector3f scale;
        float radius;
    } cases[] = {{Vector3f(2, 3, 1), 1.5f}, {Vector3f(-4, 1, 1), 2.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        Zelva::GameObject* round = Object2D("circle", Vector3f(0, 0, 0));
        round->QueryComponentTransform()->SetLocalScale(c.scale);
        CircleCollider2D* circle = Add<CircleCollider2D>(round);
        round->Activate();
        ASSERT_EQ(circle->GetShapeCount(), 1);
        EXPECT_FLOAT_EQ(circle->GetFixtures()[0]->m_Shape->m_Radius, c.radius);
    }
}

// The function works on plain points and needs no world, hence no fixture class. Points that lie
// close together are merged first, and the rules are then applied to what is left.
TEST(Physics2DPolygonTest, AcceptanceWeldsCloseNeighboursAndRejectsTooMany)
{
    // The fifth point lies almost on the first. Merging leaves the four corners of a square;
    // unmerged, the tiny dent would count as a corner.
    const Vector2f square[5] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1),
                                Vector2f(0.001f, 0.001f)};
    EXPECT_TRUE(IsValidPolygonShape2D(square, 5));
    // Nine points 40 degrees apart on the unit circle (0.69813 rad). The outline is convex, so the
    // only reason to refuse it is the limit of 8 vertices.
    Vector2f nine[9];
    for (int i = 0; i < 9; ++i)
        nine[i] = Vector2f(std::cos(i * 0.69813f), std::sin(i * 0.69813f));
    EXPECT_FALSE(IsValidPolygonShape2D(nine, 9));
    // Four points on one line enclose no area.
    const Vector2f line[4] = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(0, 2), Vector2f(0, 3)};
    EXPECT_FALSE(IsValidPolygonShape2D(line, 4));
    // Three points look like enough, but the first two merge and leave two. The count therefore
    // has to be checked after merging.
    const Vector2f welded[3] = {Vector2f(0, 0), Vector2f(0.001f, 0), Vector2f(1, 1)};
    EXPECT_FALSE(IsValidPolygonShape2D(welded, 3));
}

// The object's bytes from the binary writer, changed by the patch, read back by the tolerant
// reader (with the tree changed by treePatch) into a new object, then made consistent.
template <class T>
T* ReadPatched(T& source, void (*patch)(dynamic_array<uint8_t>&), void (*treePatch)(TypeTree&) = nullptr)
{
    TypeTree tree;
    // The tree describes the layout of the bytes written below. The reader matches fields through
    // it, which is what lets a test pass current bytes off as older data by changing the tree
    // alone.
    BuildTypeTreeForObject(source, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, source, 0);
    // Bytes and tree are changed independently. A patch that alters the size or order of a field
    // in one of them has to keep the other in step, or the fields after it are read from the wrong
    // place.
    if (patch != nullptr)
        patch(bytes);
    if (treePatch != nullptr)
        treePatch(tree);
    // The new object belongs to the caller, who ends it with DestroySingleObject.
    T* target =
        static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // Reset first, so that a field the tree does not provide keeps its default.
    target->Reset();
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function that
    // returns a pointer cannot do.
    EXPECT_TRUE(lighttest::ReadTolerant(*target, tree, bytes));
    target->CheckConsistency();
    return target;
}

// Searches at every byte offset, not just at multiples of four, for the first place with the same
// bit pattern, and returns bytes.size() if there is none. The value has to be one that does not
// occur earlier in the stream, since an earlier match would be patched in its place.
size_t FindFloat(const dynamic_array<uint8_t>& bytes, float value)
{
    // Written as i + 4 <= size because size - 4 would wrap around for a buffer shorter than four
    // bytes.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, &value, 4) == 0)
            return i;
    return bytes.size();
}

// Overwrites four bytes and never changes the length. An offset of bytes.size(), FindFloat's
// answer for "not found", fails the assertion and leaves the buffer alone. The assertion returns
// from this function only; the caller carries on.
void PutFloat(dynamic_array<uint8_t>& bytes, size_t at, float value)
{
    ASSERT_LE(at + 4, bytes.size());
    std::memcpy(bytes.data() + at, &value, 4);
}

// Runs two loads from one source: first with illegal values in the bytes, then with a tree that
// describes the older rotation lock.
TEST_F(Physics2DTest, RigidbodyLoadFixesOutOfRangeValues)
{
    Rigidbody2D* source = static_cast<Rigidbody2D*>(
        Object::Produce(Rigidbody2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    Rigidbody2D* target = ReadPatched(*source,
                                      [](dynamic_array<uint8_t>& bytes)
                                      {
                                          // Angular drag 0.05 is followed by the gravity scale
                                          // and the four one-byte fields.
                                          const size_t drag = FindFloat(bytes, 0.05f);
                                          ASSERT_LT(drag, bytes.size());
                                          // Two floats before the angular drag lies the mass. A
                                          // mass of 0 has no usable inverse, so it has to load as
                                          // 0.0001.
                                          PutFloat(bytes, drag - 8, 0.0f);
                                          // The drag and the gravity scale take 8 bytes, so the
                                          // one-byte fields start at drag + 8 and this is the
                                          // second of them.
                                          bytes[drag + 9] = 3;  // m_Interpolate
                                          bytes[drag + 10] = 7; // m_SleepingMode
                                          bytes[drag + 11] = 2; // m_CollisionDetection
                                      });
    // Bad modes go to a value chosen for their field and not to the nearest legal one:
    // interpolation 3 becomes 0 although 2 is a mode, sleeping mode 7 becomes 1, and collision
    // detection 2 becomes 0.
    EXPECT_EQ(target->GetInterpolation(), 0);
    EXPECT_EQ(target->GetSleepingMode(), 1);
    EXPECT_EQ(target->GetCollisionDetection(), 0);
    EXPECT_EQ(target->GetStoredMass(), 0.0001f);
    Object::DestroySingleObject(target);

    // Version 1 kept the rotation lock as "m_FixedAngle".
    source->SetConstraints(1);
    target = ReadPatched(*source, nullptr,
                         [](TypeTree& tree)
                         {
                             // The bytes stay as they were written; only their description
                             // changes. The stored 1 is now announced as a bool under the old
                             // name.
                             TypeTreeIterator node =
                                 lighttest::LightingTreeChild(tree.Root(), "m_Constraints");
                             ASSERT_FALSE(node.IsNull());
                             TypeTreeNode& field = tree.GetNodes()[node.GetNodeIndex()];
                             field.m_NameStrOffset = tree.InternString("m_FixedAngle");
                             field.m_TypeStrOffset = tree.InternString("bool");
                             field.m_ByteSize = 1;
                             field.m_MetaFlag |= 0x4000;
                             // Without the older version number the loader would have no reason to
                             // look for the old name.
                             lighttest::SetTreeVersion(tree, 1);
                         });
    // True turns into 4, the rotation bit. The bits 1 and 2 lock x and y, so taking the 1 over
    // unchanged would have locked x.
    EXPECT_EQ(target->GetConstraints(), 4);
    Object::DestroySingleObject(target);
    Object::DestroySingleObject(source);
}

// Data with fewer layers than 32 is filled up on load, and the rows it does have are kept.
TEST_F(Physics2DTest, SettingsLoadPadsAShortLayerMatrix)
{
    Physics2DSettings* source = static_cast<Physics2DSettings*>(
        Object::Produce(Physics2DSettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    // The pair (0, 1) touches rows 0 and 1, both among the three rows that survive the cut.
    source->IgnoreLayerCollision(0, 1, true);
    Physics2DSettings* target = ReadPatched(*source,
                                            [](dynamic_array<uint8_t>& bytes)
                                            {
                                                // The matrix is last: its count, then 32 words.
                                                const size_t count = bytes.size() - 33 * 4;
                                                // The stored count has to agree with the rows that
                                                // are left, or the reader would run past the end of
                                                // the shortened buffer.
                                                const int32_t three = 3;
                                                std::memcpy(bytes.data() + count, &three, 4);
                                                // Keeps the count word and three rows, 16 bytes from
                                                // the count on.
                                                bytes.resize_uninitialized(count + 4 + 3 * 4);
                                            });
    ASSERT_EQ(target->GetLayerCollisionMatrix().size(), 32u);
    EXPECT_TRUE(target->GetIgnoreLayerCollision(0, 1));
    // Row 31 was not in the data. It is filled with ones, so a layer unknown to the old data
    // collides with the rest instead of with nothing.
    EXPECT_EQ(target->GetLayerCollisionMatrix()[31], 0xFFFFFFFFu);
    Object::DestroySingleObject(target);
    Object::DestroySingleObject(source);
}

// Loads the box offset under its former name, then goes through values that are not finite for the
// offset, the box size and the circle radius. They do not all end the same way: some fall back to
// a default, others to a limit.
TEST_F(Physics2DTest, OldBoxCentreLoadsAsOffset)
{
    BoxCollider2D* source = static_cast<BoxCollider2D*>(
        Object::Produce(BoxCollider2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    source->SetOffset(Vector2f(3.0f, 4.0f));
    // Captures nothing, so it converts to the plain function pointer that ReadPatched takes and
    // can serve both loads.
    auto rename = [](TypeTree& tree)
    {
        // Name and version are all that changes. The field is still two floats, so the bytes need
        // no patch.
        lighttest::RenameTreeField(tree, "m_Offset", "m_Center");
        lighttest::SetTreeVersion(tree, 1);
    };
    BoxCollider2D* target = ReadPatched(*source, nullptr, rename);
    EXPECT_EQ(target->GetOffset().x, 3.0f);
    EXPECT_EQ(target->GetOffset().y, 4.0f);
    Object::DestroySingleObject(target);
    // Only x is made infinite, yet y, a perfectly good 4, is also expected to be 0: an offset with
    // one bad component is dropped as a whole.
    target = ReadPatched(
        *source,
        [](dynamic_array<uint8_t>& bytes)
        { PutFloat(bytes, FindFloat(bytes, 3.0f), std::numeric_limits<float>::infinity()); },
        rename);
    EXPECT_EQ(target->GetOffset().x, 0.0f);
    EXPECT_EQ(target->GetOffset().y, 0.0f);
    Object::DestroySingleObject(target);
    // Non-finite sizes and radii load to their defaults and limits.
    source->SetOffset(Vector2f(0.0f, 0.0f));
    // The size is the last field, two floats, so 8 bytes before the end lies its x. NaN there
    // gives the default of 1.
    target = ReadPatched(*source, [](dynamic_array<uint8_t>& bytes)
                         { PutFloat(bytes, bytes.size() - 8, std::numeric_limits<float>::quiet_NaN()); });
    EXPECT_EQ(target->GetSize().x, 1.0f);
    Object::DestroySingleObject(target);
    Object::DestroySingleObject(source);

    CircleCollider2D* circle = static_cast<CircleCollider2D*>(
        Object::Produce(CircleCollider2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    circle->Reset();
    // The radius is the last float of a circle. Infinity is cut to the upper limit of 1000000.
    CircleCollider2D* loaded =
        ReadPatched(*circle, [](dynamic_array<uint8_t>& bytes)
                    { PutFloat(bytes, bytes.size() - 4, std::numeric_limits<float>::infinity()); });
    EXPECT_EQ(loaded->GetRadius(), 1000000.0f);
    Object::DestroySingleObject(loaded);
    // NaN goes to the lower limit of 0.0001 here, unlike the box size above, where it gives the
    // default.
    loaded = ReadPatched(*circle, [](dynamic_array<uint8_t>& bytes)
                         { PutFloat(bytes, bytes.size() - 4, std::numeric_limits<float>::quiet_NaN()); });
    EXPECT_EQ(loaded->GetRadius(), 0.0001f);
    Object::DestroySingleObject(loaded);
    Object::DestroySingleObject(circle);
}

// A locked position axis is held by a solver joint between the ground body and this one, so
// changing the constraints makes and destroys joints.
TEST_F(Physics2DTest, PositionLocksAreWheelJointsFromTheGroundBody)
{
    Settings().SetGravity(Vector2f(0.0f, 0.0f));
    Zelva::GameObject* go = Object2D("locked", Vector3f(2, 3, 0));
    Rigidbody2D* rb = Add<Rigidbody2D>(go);
    Add<BoxCollider2D>(go);
    go->Activate();
    // 3 is both position bits, 1 for x and 2 for y, so two joints are expected.
    rb->SetConstraints(3);
    ASSERT_NE(rb->GetLockXJoint(), nullptr);
    ASSERT_NE(rb->GetLockYJoint(), nullptr);
    EXPECT_EQ(rb->GetLockXJoint()->m_Type, kSolverWheelJoint);
    EXPECT_EQ(rb->GetLockXJoint()->m_BodyA, Physics2DWorldState::GetGroundBody());
    SolverJoint2D* oldY = rb->GetLockYJoint();
    (void)oldY;
    // Dropping the x bit has to remove that joint and still leave a y lock in place.
    rb->SetConstraints(2);
    EXPECT_EQ(rb->GetLockXJoint(), nullptr);
    ASSERT_NE(rb->GetLockYJoint(), nullptr);
    // Counted in the world and not on the component: a lock that was forgotten but not destroyed
    // would go on holding the body.
    EXPECT_EQ(Physics2DWorldState::GetWorld()->m_JointCount, 1);

    // Locked in y, the body slides along x only.
    rb->GetBody()->m_LinearVelocity = Vector2f(1.0f, 1.0f);
    // Ten steps are 0.2 s, which carries the body to about x = 2.2. The bound of 2.1 leaves room
    // for damping, while y has to stay at 3.
    Steps(10);
    const Vector3f p = go->QueryComponentTransform()->GetPosition();
    EXPECT_GT(p.x, 2.1f);
    EXPECT_NEAR(p.y, 3.0f, 1e-3f);
    rb->SetConstraints(0);
    EXPECT_EQ(Physics2DWorldState::GetWorld()->m_JointCount, 0);
}

// Gravity does not move a kinematic body, so its height can change only if it is carried along by
// the Transform hierarchy.
TEST_F(Physics2DTest, KinematicChildFollowsItsDynamicParent)
{
    Zelva::GameObject* parent = Object2D("parent", Vector3f(0, 5, 0));
    Add<Rigidbody2D>(parent);
    Zelva::GameObject* child = Object2D("child", Vector3f(1, 0, 0), parent);
    Rigidbody2D* kinematic = Add<Rigidbody2D>(child);
    kinematic->SetIsKinematic(true);
    parent->Activate();
    // In 0.2 s the parent falls by about 0.2 units, well above the tolerance used for the child.
    Steps(10);
    const float parentY = parent->QueryComponentTransform()->GetPosition().y;
    EXPECT_LT(parentY, 5.0f);
    // The solver body is compared and not the Transform: a child Transform follows its parent
    // anyway, but the body has to be told.
    EXPECT_NEAR(kinematic->GetBody()->GetPosition().y, parentY, 1e-5f);
    EXPECT_NEAR(kinematic->GetBody()->GetPosition().x, 1.0f, 1e-5f);
}

// Between fixed steps the Transform shows a pose computed from the body's states. InterpolateAt
// receives the time to show, the time of the last step and the step length, so the blend is (time
// - step time) / length.
TEST_F(Physics2DTest, InterpolationBlendsTheLastTwoStepsAndExtrapolationRunsAhead)
{
    Settings().SetGravity(Vector2f(0.0f, 0.0f));
    Zelva::GameObject* go = Object2D("moving", Vector3f(0, 0, 2));
    Rigidbody2D* rb = Add<Rigidbody2D>(go);
    go->Activate();
    rb->SetInterpolation(1);
    rb->GetBody()->m_LinearVelocity = Vector2f(1.0f, 0.0f);
    // Two steps are needed for a previous and a current pose that both come from moving: about
    // 0.02 and 0.04.
    Steps(2);
    InterpolationState2D& state = rb->GetInterpolationState();
    ASSERT_TRUE(state.valid);
    // Copied out because state is a reference into the body and later calls may change what it
    // holds.
    const float previous = state.previousPosition.x, current = state.currentPosition.x;
    ASSERT_LT(previous, current);
    Transform* transform = go->QueryComponentTransform();
    // The fraction is 0 at the time of the step itself, so the older pose is shown. Interpolation
    // trails the simulation by up to one step. The depth of 2 is not touched.
    Manager().InterpolateAt(1.0f, 1.0f, 0.02f);
    EXPECT_FLOAT_EQ(transform->GetPosition().x, previous);
    EXPECT_FLOAT_EQ(transform->GetPosition().z, 2.0f);
    // A full step later the fraction is 1 and the current pose is reached.
    Manager().InterpolateAt(1.02f, 1.0f, 0.02f);
    EXPECT_NEAR(transform->GetPosition().x, current, 1e-5f);
    // Four seconds late would be a fraction of 200. It is held at 1, so a long frame does not
    // throw the object past its last known pose.
    Manager().InterpolateAt(5.0f, 1.0f, 0.02f);
    EXPECT_FLOAT_EQ(transform->GetPosition().x, current);
    // Showing the interpolated pose does not drag the body back.
    EXPECT_FLOAT_EQ(rb->GetBody()->GetPosition().x, current);

    // Mode 2 starts from the current pose and runs ahead along the velocity.
    rb->SetInterpolation(2);
    Steps(1);
    const float now = rb->GetInterpolationState().currentPosition.x;
    // 0.01 s after the step at one unit per second adds 0.01 to the current position. This shows a
    // place the body has not yet reached.
    Manager().InterpolateAt(1.01f, 1.0f, 0.02f);
    EXPECT_NEAR(transform->GetPosition().x, now + 1.0f * 0.01f, 1e-5f);
}

// Messages belong to pairs of colliders and not to pairs of fixtures, so overlapping fixtures must
// not send a second enter, and the exit has to wait for the last of them.
TEST_F(Physics2DTest, SeveralFixturesOfOneColliderGiveOneEnterAndOneExit)
{
    Settings().SetGravity(Vector2f(0.0f, 0.0f));
    Zelva::GameObject* wall = Object2D("wall", Vector3f(0, 0, 0));
    BoxCollider2D* wallBox = Add<BoxCollider2D>(wall);
    wallBox->SetSize(Vector2f(0.5f, 10.0f));
    Listen(wall, "wall");
    Zelva::GameObject* mover = Object2D("mover", Vector3f(-3, 0, 0));
    Rigidbody2D* rb = Add<Rigidbody2D>(mover);
    CircleCollider2D* circle = Add<CircleCollider2D>(mover);
    Listen(mover, "mover");
    wall->Activate();
    mover->Activate();
    wallBox->SetIsTrigger(true);
    // A second fixture of the same collider, trailing the first: the pair of colliders
    // touches through one fixture, then both, then the other.
    SolverCircleShape2D trailing;
    trailing.m_Center = Vector2f(-0.8f, 0.0f);
    trailing.m_Radius = 0.5f;
    SolverFixtureDef2D def;
    def.shape = &trailing;
    // The user data names the collider a fixture belongs to. This is what makes the second circle
    // part of the same pair.
    def.userData = circle;
    def.density = 1.0f;
    // Made directly on the solver body, so the collider itself does not know of the extra fixture.
    rb->GetBody()->CreateFixture(&def);
    // A step covers 0.2 units, less than the wall's width of 0.5, so no fixture can jump over the
    // wall between two steps.
    rb->GetBody()->m_LinearVelocity = Vector2f(10.0f, 0.0f);
    rb->GetBody()->m_Flags &= ~SolverBody2D::kMaySleep;
    // The wall spans -0.25 to 0.25. The first circle touches it while the body is between -0.75
    // and 0.75, the trailing one between 0.05 and 1.55. From 0.05 to 0.75 both touch, so the enter
    // belongs at -0.75 and the exit at 1.55.
    Steps(60);
    EXPECT_EQ(Count("mover", "OnTriggerEnter2D"), 1);
    EXPECT_EQ(Count("mover", "OnTriggerExit2D"), 1);
    EXPECT_EQ(Count("wall", "OnTriggerEnter2D"), 1);
    EXPECT_EQ(Count("wall", "OnTriggerExit2D"), 1);
    // Confirms that the mover is well past the wall. An exit count taken while it was still inside
    // would mean nothing.
    EXPECT_GT(mover->QueryComponentTransform()->GetPosition().x, 2.0f);
}

// Messages are sent after a step from records of what changed. A contact that has come and gone
// before its first dispatch leaves nothing to report, and an exit without an enter would confuse a
// receiver.
TEST_F(Physics2DTest, TouchingAndPartingWithinOneStepSendsNothing)
{
    Zelva::GameObject* a = Object2D("a", Vector3f(0, 0, 0));
    Add<BoxCollider2D>(a);
    Listen(a, "a");
    a->Activate();
    Zelva::GameObject* b = Object2D("b", Vector3f(0, 0.5f, 0));
    Add<Rigidbody2D>(b);
    Add<BoxCollider2D>(b);
    Listen(b, "b");
    b->Activate();
    // The contact begins inside the step; deactivating before the next dispatch leaves a
    // record that was never dispatched: no message at all.
    Physics2DWorldState::GetWorld()->Simulate(0.02f, 8, 3);
    // Proves that the contact did begin. Without this check the empty list at the end would also
    // pass if the two had never touched.
    ASSERT_EQ(Manager().IsTouching(a->QueryComponent<Collider2D>(), b->QueryComponent<Collider2D>()), true);
    // Moved 50 units up, so the contact is over before the first dispatch gets to see it.
    b->QueryComponentTransform()->SetPosition(Vector3f(0, 50, 0));
    Steps(2);
    EXPECT_TRUE(Heard().empty());
}

// The setting decides whether a change made by the first receiver of a message keeps the message
// from the second.
TEST_F(Physics2DTest, ChangeStopsCallbacksKeepsTheChangedSideFromItsMessage)
{
    // Whichever side hears the enter first disables the other side's collider.
    for (bool stops : {false, true})
    {
        SCOPED_TRACE(stops);
        // The list outlives the loop's passes, so the first round's messages would otherwise be
        // counted in the second.
        Heard().clear();
        Settings().SetChangeStopsCallbacks(stops);
        Zelva::GameObject* ground = Object2D("ground", Vector3f(0, 0, 0));
        Add<BoxCollider2D>(ground)->SetSize(Vector2f(10.0f, 1.0f));
        ground->AddComponentInternal(gotest::NewComponent(kDisablerClass, "ground"));
        // The box starts 0.2 above the ground's top, a fall of about 0.2 s. The 30 steps below are
        // 0.6 s, so it lands in both rounds.
        Zelva::GameObject* box = Object2D("box", Vector3f(0, 1.2f, 0));
        Add<Rigidbody2D>(box);
        Add<BoxCollider2D>(box);
        box->AddComponentInternal(gotest::NewComponent(kDisablerClass, "box"));
        ground->Activate();
        box->Activate();
        Steps(30);
        // With the setting off both sides hear the enter although a collider was disabled in
        // between: 2. With it on, the first receiver disables the other side's collider and that
        // side is not told: 1. Which side comes first is left open, so the two counts are added.
        EXPECT_EQ(Count("box", "OnCollisionEnter2D") + Count("ground", "OnCollisionEnter2D"), stops ? 1 : 2);
    }
}

// The move is carried out by giving the body, for one step, the angular velocity that covers the
// angle.
TEST_F(Physics2DTest, MoveRotationTurnsTheShortWayWithinOneStep)
{
    Settings().SetGravity(Vector2f(0.0f, 0.0f));
    Zelva::GameObject* go = Object2D("turning", Vector3f(0, 0, 0));
    Rigidbody2D* rb = Add<Rigidbody2D>(go);
    Add<CircleCollider2D>(go);
    go->Activate();
    const float degree = 3.14159265f / 180.0f;
    // From 170 to -170 degrees the short way is 20 degrees forward across 180; a plain subtraction
    // would give 340 degrees backward.
    rb->GetBody()->SetTransform(Vector2f(0.0f, 0.0f), 170.0f * degree);
    // An ordinary spin that the move has to set aside and give back afterwards.
    rb->GetBody()->m_AngularVelocity = 1.0f;
    rb->MoveRotation(-170.0f * degree);
    // Speed times step length is the turn still to be made: 20 degrees.
    EXPECT_NEAR(rb->GetBody()->m_AngularVelocity * 0.02f, 20.0f * degree, 1e-4f);
    Steps(1);
    // The solver's angle is not wrapped. 170 + 20 is 190, the same direction as -170 but a
    // different number.
    EXPECT_NEAR(rb->GetBody()->GetAngle(), 190.0f * degree, 1e-3f);
    // The step ends the move: the earlier angular velocity and drag come back.
    EXPECT_FLOAT_EQ(rb->GetBody()->m_AngularVelocity, 1.0f);
    EXPECT_FLOAT_EQ(rb->GetBody()->m_AngularDamping, 0.05f);
    EXPECT_FALSE(rb->GetInterpolationState().moveRotationPending);
}

// An animator's root motion arrives as a message. A kinematic body applies it itself and marks the
// record as handled.
TEST_F(Physics2DTest, KinematicRootMotionMovesTheBody)
{
    Zelva::GameObject* go = Object2D("animated", Vector3f(1, 1, 0));
    Rigidbody2D* rb = Add<Rigidbody2D>(go);
    rb->SetIsKinematic(true);
    go->Activate();
    // Starts at 0.5 rad so that replacing and adding can be told apart: the result has to be 0.3,
    // while adding would give 0.8.
    rb->GetBody()->SetTransform(rb->GetBody()->GetPosition(), 0.5f);
    Rigidbody2D::RootMotion2D motion;
    // Added to the body's position: 1 + 0.5 = 1.5 and 1 - 0.25 = 0.75. The z part has no
    // counterpart on a 2D body.
    motion.deltaPosition = Vector3f(0.5f, -0.25f, 3.0f);
    // The payload's rotation is the root's new rotation (0.3 rad about z): the body takes
    // that angle instead of adding it to its own.
    motion.rotation = Quaternionf(0.0f, 0.0f, std::sin(0.15f), std::cos(0.15f));
    MessageData data;
    // The message carries a pointer to motion, which is how the handled flag set by the receiver
    // becomes visible here. The record has to live until the last send.
    data.SetData(&motion, kMessageParamRootMotion);
    go->SendMessageAny(kAnimatorMoveBuiltin, data);
    EXPECT_TRUE(motion.handled);
    EXPECT_FLOAT_EQ(rb->GetBody()->GetPosition().x, 1.5f);
    EXPECT_FLOAT_EQ(rb->GetBody()->GetPosition().y, 0.75f);
    EXPECT_NEAR(rb->GetBody()->GetAngle(), 0.3f, 1e-5f);
    // A handled record is left alone.
    go->SendMessageAny(kAnimatorMoveBuiltin, data);
    // Applying the same record again would have moved the body on to 2.0.
    EXPECT_FLOAT_EQ(rb->GetBody()->GetPosition().x, 1.5f);
}

// A collider belongs to the nearest rigid body at or above it, and falls back to the world's
// ground body when there is none.
TEST_F(Physics2DTest, LosingItsBodyMovesTheCollidersUpOrOntoTheGround)
{
    Zelva::GameObject* parent = Object2D("parent", Vector3f(0, 0, 0));
    Rigidbody2D* outer = Add<Rigidbody2D>(parent);
    Zelva::GameObject* child = Object2D("child", Vector3f(1, 0, 0), parent);
    Rigidbody2D* inner = Add<Rigidbody2D>(child);
    BoxCollider2D* box = Add<BoxCollider2D>(child);
    parent->Activate();
    // Both objects carry a rigid body. The one on the collider's own game object wins over the
    // parent's.
    ASSERT_EQ(box->GetAttachedRigidbody(), inner);
    // The component goes while its game object stays active, so the collider has to find a new
    // body at once; the old solver body takes its fixtures with it.
    inner->Deactivate(Zelva::kDestroyComponentDeactivate);
    EXPECT_EQ(inner->GetBody(), nullptr);
    EXPECT_EQ(box->GetAttachedRigidbody(), outer);
    // No rigid body is left above the collider. It still has to have a shape, now as static
    // geometry.
    outer->Deactivate(Zelva::kDestroyComponentDeactivate);
    ASSERT_EQ(box->GetShapeCount(), 1);
    EXPECT_EQ(box->GetBody(), Physics2DWorldState::GetGroundBody());
    // The ground body is a solver body without a Rigidbody2D, so a collider can have a body and
    // still no attached rigid body.
    EXPECT_EQ(box->GetAttachedRigidbody(), nullptr);
}

// Shapes are stored in the body's frame. Moving the body's own Transform changes nothing in that
// frame, but scaling it does.
TEST_F(Physics2DTest, MovingTheBodysOwnTransformKeepsItsCollidersFixtures)
{
    Zelva::GameObject* go = Object2D("body", Vector3f(0, 0, 0));
    Rigidbody2D* rb = Add<Rigidbody2D>(go);
    BoxCollider2D* box = Add<BoxCollider2D>(go);
    go->Activate();
    rb->GetBody()->PutToSleep();
    // The pointer is kept to see whether the fixture survives. Making it anew would also lose its
    // contacts.
    SolverFixture2D* before = box->GetFixtures()[0];
    go->QueryComponentTransform()->SetPosition(Vector3f(4, 5, 0));
    EXPECT_EQ(box->GetFixtures()[0], before);
    // The moved transform moves and wakes the sleeping body.
    EXPECT_FALSE(rb->IsSleeping());
    EXPECT_FLOAT_EQ(rb->GetBody()->GetPosition().x, 4.0f);
    // Scaling it re-creates them.
    go->QueryComponentTransform()->SetLocalScale(Vector3f(2, 2, 1));
    ASSERT_EQ(box->GetShapeCount(), 1);
    const auto* polygon = static_cast<const SolverPolygonShape2D*>(box->GetFixtures()[0]->m_Shape);
    // A unit box scaled by 2 has a half width of 1. The absolute value is taken because the first
    // vertex may be on either side.
    EXPECT_NEAR(std::fabs(polygon->m_Vertices[0].x), 1.0f, 1e-5f);
}

// Physics2DWorldState may replace the solver world, but only when nothing lives in it, because a
// replacement would leave colliders and bodies pointing into the old one.
TEST_F(Physics2DTest, AnEmptyWorldIsRebuiltWithTheSettingsGravity)
{
    Settings().SetGravity(Vector2f(1.0f, -2.0f));
    Settings().Reset(); // the stored gravity returns to (0, -9.81); the world keeps (1, -2)
    SolverWorld2D* before = Physics2DWorldState::GetWorld();
    EXPECT_EQ(before->m_Gravity.x, 1.0f);
    Zelva::GameObject* go = Object2D("kept", Vector3f(0, 0, 0));
    Add<BoxCollider2D>(go);
    go->Activate();
    // One active collider is enough to keep the world, so the same pointer has to come back.
    Physics2DWorldState::ResetWorldIfEmpty();
    EXPECT_EQ(Physics2DWorldState::GetWorld(), before);
    // Deactivating takes the fixture out of the world, which then counts as empty.
    go->Deactivate(Zelva::kNormalDeactivate);
    Physics2DWorldState::ResetWorldIfEmpty();
    // The world is fetched again and not read through before, which may point to a destroyed world
    // by now. Its gravity comes from the settings, so the old (1, -2) is gone.
    EXPECT_EQ(Physics2DWorldState::GetWorld()->m_Gravity.x, 0.0f);
    EXPECT_EQ(Physics2DWorldState::GetWorld()->m_Gravity.y, -9.81f);
    // The ground body belongs to the world and has to be made anew with it; colliders without a
    // rigid body depend on it.
    EXPECT_NE(Physics2DWorldState::GetGroundBody(), nullptr);
}

// Follows friction and bounciness from loading to the solver's fixtures, including the default
// material and a change of material on a live collider.
TEST_F(Physics2DTest, MaterialsClampAndReachTheFixturesInPlace)
{
    PhysicsMaterial2D* fresh = static_cast<PhysicsMaterial2D*>(
        Object::Produce(PhysicsMaterial2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    fresh->Reset();
    EXPECT_FLOAT_EQ(fresh->GetFriction(), 0.4f);
    EXPECT_EQ(fresh->GetBounciness(), 0.0f);
    PhysicsMaterial2D* loaded = ReadPatched(*fresh,
                                            [](dynamic_array<uint8_t>& bytes)
                                            {
                                                // Friction and bounciness are the last two floats.
                                                // Friction has a lower limit of 0, so -1 becomes 0,
                                                // and bounciness an upper limit, so 200000 becomes
                                                // 100000.
                                                PutFloat(bytes, bytes.size() - 8, -1.0f);
                                                PutFloat(bytes, bytes.size() - 4, 2e5f);
                                            });
    EXPECT_EQ(loaded->GetFriction(), 0.0f);
    EXPECT_EQ(loaded->GetBounciness(), 100000.0f);

    Zelva::GameObject* go = Object2D("box", Vector3f(0, 0, 0));
    BoxCollider2D* box = Add<BoxCollider2D>(go);
    go->Activate();
    // The settings' default material stands in for a collider without one.
    fresh->SetFriction(0.7f);
    Settings().SetDefaultMaterial(PhysicsMaterial2DRef(fresh));
    // Re-made by hand here, so that the fixture takes up the default material that has just been
    // set.
    box->RecreateFixtures(false, nullptr);
    EXPECT_FLOAT_EQ(box->GetFixtures()[0]->m_Friction, 0.7f);
    SolverFixture2D* before = box->GetFixtures()[0];
    loaded->SetBounciness(0.5f);
    // Assigning a material updates the fixture in place: the pointer stays the same while friction
    // goes to 0 and restitution to 0.5.
    box->SetMaterial(PhysicsMaterial2DRef(loaded));
    EXPECT_EQ(box->GetFixtures()[0], before);
    EXPECT_EQ(before->m_Friction, 0.0f);
    EXPECT_FLOAT_EQ(before->m_Restitution, 0.5f);
    // Both references are dropped before the materials are destroyed. The settings outlive this
    // test and would otherwise go on naming a destroyed object.
    Settings().SetDefaultMaterial(PhysicsMaterial2DRef());
    box->SetMaterial(PhysicsMaterial2DRef());
    Object::DestroySingleObject(loaded);
    Object::DestroySingleObject(fresh);
}

TEST(Physics2DModuleTest, ModuleClassesAreRegisteredWithTheirBases)
{
    // This test does not use the fixture class, so it asks for the set-up itself. A second call
    // costs nothing.
    Ensure2D();
    // The module's classes exist with their bases.
    for (ClassIDType id : {19,  50,  62,  53,  58,  60,  61,  68,  230, 229, 231,
                           232, 233, 234, 235, 246, 247, 248, 249, 250, 251, 252})
        EXPECT_NE(Object::ClassIDToRTTI(id), nullptr) << id;
    EXPECT_TRUE(Object::IsDerivedFromClassID(61, 53));
    EXPECT_TRUE(Object::IsDerivedFromClassID(62, 130));
    EXPECT_NE(GetIPhysics2D(), nullptr);
}

// Goes through the calls a script makes on a rigid body, on one body whose state carries over from
// section to section.
TEST_F(Physics2DTest, ForcesVelocitiesAndMovesOfScripts)
{
    Settings().SetGravity(Vector2f(0.0f, 0.0f));
    Zelva::GameObject* go = Object2D("body", Vector3f(1, 2, 0));
    Rigidbody2D* rb = Add<Rigidbody2D>(go);
    Add<CircleCollider2D>(go);
    go->Activate();
    // The mass is held between 0.0001 and 1000000, so dividing by it stays meaningful. A value of
    // 2 is set last because the numbers below depend on it.
    rb->SetMass(0.0f);
    EXPECT_EQ(rb->GetStoredMass(), 0.0001f);
    rb->SetMass(2e6f);
    EXPECT_EQ(rb->GetStoredMass(), 1000000.0f);
    rb->SetMass(2.0f);

    // An impulse wakes a sleeping dynamic body and changes its velocity by F / m.
    rb->Sleep();
    ASSERT_TRUE(rb->IsSleeping());
    // The velocity changes by 4 / 2 = 2 at once, without a step. A force on a sleeping body would
    // be lost if the call did not wake it.
    rb->AddForce(Vector2f(4.0f, 0.0f), Rigidbody2D::kImpulse);
    EXPECT_FALSE(rb->IsSleeping());
    EXPECT_FLOAT_EQ(rb->GetVelocity().x, 2.0f);
    // At the world centre of mass a force adds no torque.
    rb->AddForceAtPosition(Vector2f(0.0f, 3.0f), rb->GetWorldCenterOfMass(), Rigidbody2D::kForce);
    // Torque is the lever arm times the force, and the arm is zero at the centre of mass. The
    // force itself waits in the body for the next step.
    EXPECT_EQ(rb->GetBody()->m_Torque, 0.0f);
    EXPECT_EQ(rb->GetBody()->m_Force.y, 3.0f);

    // A pending move keeps the velocity set meanwhile for after the move.
    rb->MovePosition(Vector2f(1.5f, 2.0f));
    // While a move is pending, the body's real velocity is the one that carries out the move. The
    // new value is set aside, and the getter already reports it.
    rb->SetVelocity(Vector2f(0.0f, 1.0f));
    EXPECT_FLOAT_EQ(rb->GetVelocity().y, 1.0f);
    rb->MoveRotationDegrees(10.0f);
    // The same holds for the turn. Scripts use degrees, so 90 is kept for later as 1.5707964
    // rad/s.
    rb->SetAngularVelocity(90.0f);
    EXPECT_NEAR(rb->GetAngularVelocity(), 90.0f, 1e-4f);
    Steps(1);
    // The step ends exactly where the move asked for, and only then do the two velocities set
    // meanwhile take effect.
    EXPECT_NEAR(rb->GetPosition().x, 1.5f, 1e-4f);
    EXPECT_FLOAT_EQ(rb->GetBody()->m_LinearVelocity.y, 1.0f);
    EXPECT_NEAR(rb->GetBody()->m_AngularVelocity, 1.5707964f, 1e-5f);

    // Point conversions undo each other.
    const Vector2f q(0.3f, -4.0f);
    const Vector2f back = rb->GetPoint(rb->GetRelativePoint(q));
    EXPECT_NEAR(back.x, q.x, 1e-5f);
    EXPECT_NEAR(back.y, q.y, 1e-5f);

    // A kinematic body takes no force.
    rb->SetIsKinematic(true);
    rb->AddForce(Vector2f(100.0f, 0.0f), Rigidbody2D::kImpulse);
    EXPECT_EQ(rb->GetVelocity().x, 0.0f);
}

// The component adds its forces during the fixed update, before the step. The update is called
// directly here, so the accumulated values can be read before a step clears them.
TEST_F(Physics2DTest, ConstantForceAddsItsForcesEveryFixedStepWhileEnabled)
{
    Settings().SetGravity(Vector2f(0.0f, 0.0f));
    Zelva::GameObject* go = Object2D("pushed", Vector3f(0, 0, 0));
    Rigidbody2D* rb = Add<Rigidbody2D>(go);
    Add<CircleCollider2D>(go);
    ConstantForce2D* force = Add<ConstantForce2D>(go);
    // Given in degrees and handed to the solver in radians: 90 arrives as 1.5707964.
    force->SetTorque(90.0f);
    force->SetForce(Vector2f(1.0f, 0.0f));
    go->Activate();
    GetFixedBehaviourManager().Update();
    EXPECT_EQ(rb->GetBody()->m_Torque, 1.5707964f);
    EXPECT_EQ(rb->GetBody()->m_Force.x, 1.0f);
    Steps(1); // the step consumes the forces
    // Disabling has to take the component out of the fixed update, so the torque stays at the zero
    // left by the step.
    force->SetEnabled(false);
    GetFixedBehaviourManager().Update();
    EXPECT_EQ(rb->GetBody()->m_Torque, 0.0f);

    // Without a rigid body nothing happens.
    Zelva::GameObject* lone = Object2D("lone", Vector3f(5, 0, 0));
    ConstantForce2D* idle = Add<ConstantForce2D>(lone);
    lone->Activate();
    // Called directly. There is no result to check; the call has to return without reaching for a
    // missing body.
    idle->FixedUpdate();

    ConstantForce2D* source = static_cast<ConstantForce2D*>(
        Object::Produce(ConstantForce2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    // One infinite component clears the whole force on load, including the good 1 in x. The
    // relative force is judged on its own and kept.
    source->SetForce(Vector2f(1.0f, std::numeric_limits<float>::infinity()));
    source->SetRelativeForce(Vector2f(2.0f, 3.0f));
    ConstantForce2D* loaded = ReadPatched(*source, nullptr);
    EXPECT_EQ(loaded->GetForce().x, 0.0f);
    EXPECT_EQ(loaded->GetForce().y, 0.0f);
    EXPECT_EQ(loaded->GetRelativeForce().y, 3.0f);
    Object::DestroySingleObject(loaded);
    Object::DestroySingleObject(source);
}

// The near box spans -0.5 to 0.5 in x and the far one 4.5 to 5.5. Hits come sorted by fraction,
// one for each collider.
TEST_F(Physics2DTest, RaysAndLinesReportEachColliderOnceByFraction)
{
    Zelva::GameObject* near = Object2D("near", Vector3f(0, 0, 0));
    BoxCollider2D* inside = Add<BoxCollider2D>(near);
    Zelva::GameObject* far = Object2D("far", Vector3f(5, 0, 0));
    BoxCollider2D* beyond = Add<BoxCollider2D>(far);
    near->Activate();
    far->Activate();
    const float inf = std::numeric_limits<float>::infinity();
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // Starting inside the near box: it comes first, at fraction 0, facing back along the ray.
    ASSERT_EQ(PhysicsQuery2D::RaycastAll(Vector2f(0, 0), Vector2f(2, 0), 10.0f, -1, -inf, inf, false, hits),
              2);
    EXPECT_EQ(hits[0].collider, inside);
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_EQ(hits[0].normal.x, -1.0f);
    EXPECT_EQ(hits[1].collider, beyond);
    // The direction (2, 0) is normalised first, so the ray is 10 long and not 20: the face at 4.5
    // lies at 4.5 / 10 = 0.45.
    EXPECT_NEAR(hits[1].fraction, 0.45f, 1e-4f);
    EXPECT_NEAR(hits[1].distance, 4.5f, 1e-4f);
    // With this setting off, a collider that contains the start is skipped altogether, and the far
    // box becomes the first hit.
    Settings().SetQueriesStartInColliders(false);
    ASSERT_EQ(PhysicsQuery2D::RaycastAll(Vector2f(0, 0), Vector2f(1, 0), 10.0f, -1, -inf, inf, false, hits),
              1);
    EXPECT_EQ(hits[0].collider, beyond);
    // An infinite distance gives fractions that read as distances.
    ASSERT_EQ(PhysicsQuery2D::RaycastAll(Vector2f(-3, 0), Vector2f(1, 0), inf, -1, -inf, inf, false, hits),
              2);
    // From x = -3 the near face at -0.5 is 2.5 away and the far face at 4.5 is 7.5 away.
    EXPECT_NEAR(hits[0].fraction, 2.5f, 1e-3f);
    EXPECT_NEAR(hits[1].fraction, 7.5f, 1e-3f);
    // Capacity bounds what is stored.
    RaycastHit2D one[1];
    // A capacity of 0 returns 0 and must not write to the array, even though there is something to
    // hit.
    EXPECT_EQ(PhysicsQuery2D::Raycast(Vector2f(-3, 0), Vector2f(1, 0), inf, -1, -inf, inf, false, one, 0), 0);
    EXPECT_EQ(PhysicsQuery2D::Raycast(Vector2f(-3, 0), Vector2f(1, 0), inf, -1, -inf, inf, false, one, 1), 1);
    // With room for one hit it has to be the nearest, so the sorting comes before the cut.
    EXPECT_EQ(one[0].collider, inside);
    // Layer masks and triggers.
    EXPECT_EQ(PhysicsQuery2D::LinecastAll(Vector2f(-3, 0), Vector2f(10, 0), 0, -inf, inf, false, hits), 0);
    // A layer mask of -1 has all bits set and lets every layer through, so the trigger state alone
    // removes the near box from the results.
    inside->SetIsTrigger(true);
    Settings().SetQueriesHitTriggers(false);
    ASSERT_EQ(PhysicsQuery2D::LinecastAll(Vector2f(-3, 0), Vector2f(10, 0), -1, -inf, inf, false, hits), 1);
    EXPECT_EQ(hits[0].collider, beyond);
    // The switch for triggers applies to overlaps as well as to rays.
    EXPECT_EQ(PhysicsQuery2D::OverlapPoint(Vector2f(0, 0), -1, -inf, inf), nullptr);
}

// Depth plays no part in the 2D simulation but does in queries: it filters results through a z
// range and decides their order.
TEST_F(Physics2DTest, OverlapsFilterByDepthAndSortByZ)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<BoxCollider2D*> stacked;
    // The depths are deliberately out of order, so a result in order of creation would be noticed.
    for (float z : {3.0f, -2.0f, 5.0f})
    {
        Zelva::GameObject* go = Object2D("sprite", Vector3f(0, 0, z));
        stacked.push_back(Add<BoxCollider2D>(go));
        go->Activate();
    }
    // All three boxes contain the point. The lowest z, -2, wins.
    EXPECT_EQ(PhysicsQuery2D::OverlapPoint(Vector2f(0.2f, 0.1f), -1, -inf, inf), stacked[1]);
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    // The range from 4 to 6 holds only the box at 5; the next query's range from 0 to 1 holds
    // none, although the point is inside all three.
    EXPECT_EQ(PhysicsQuery2D::OverlapPointAll(Vector2f(0, 0), -1, 4.0f, 6.0f, found), 1);
    EXPECT_EQ(found[0], stacked[2]);
    EXPECT_EQ(PhysicsQuery2D::OverlapPointAll(Vector2f(0, 0), -1, 0.0f, 1.0f, found), 0);
    // A circle at 0.7 with radius 0.3 reaches back to 0.4 and so overlaps the face at 0.5. The one
    // at 2.0 reaches only to 1.7.
    EXPECT_EQ(PhysicsQuery2D::OverlapCircleAll(Vector2f(0.7f, 0), 0.3f, -1, -inf, inf, found), 3);
    EXPECT_EQ(PhysicsQuery2D::OverlapCircleAll(Vector2f(2.0f, 0), 0.3f, -1, -inf, inf, found), 0);
    // Any two opposite corners will do: these give x from 0.4 to 1 and y from -3 to 1. A depth of
    // at least 2 leaves the boxes at 3 and 5, the one at 3 first.
    EXPECT_EQ(PhysicsQuery2D::OverlapAreaAll(Vector2f(1, 1), Vector2f(0.4f, -3), -1, 2.0f, inf, found), 2);
    EXPECT_EQ(found[0], stacked[0]);
    // An area with an infinite or NaN corner finds nothing and is not treated as unlimited.
    EXPECT_EQ(PhysicsQuery2D::OverlapAreaAll(Vector2f(0, 0), Vector2f(inf, 1), -1, -inf, inf, found), 0);
    EXPECT_EQ(PhysicsQuery2D::OverlapArea(Vector2f(0, 0), Vector2f(std::nanf(""), 1), -1, -inf, inf),
              nullptr);

    // A ray along z meets the planes nearest first; one in the plane finds nothing.
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    ASSERT_EQ(PhysicsQuery2D::GetRayIntersectionAll(Vector3f(0, 0, -10), Vector3f(0, 0, 1), inf, -1, hits),
              3);
    EXPECT_EQ(hits[0].collider, stacked[1]);
    // From z = -10 to the plane at z = -2.
    EXPECT_NEAR(hits[0].distance, 8.0f, 1e-4f);
    EXPECT_EQ(hits[2].collider, stacked[2]);
    // The ray runs inside the plane z = 3 and straight through a box there, but it never crosses
    // the plane, so there is no intersection point to report.
    EXPECT_EQ(PhysicsQuery2D::GetRayIntersectionAll(Vector3f(-5, 0, 3), Vector3f(1, 0, 0), inf, -1, hits), 0);
    RaycastHit2D first;
    // Reached through the module interface, as the camera's binding does.
    ASSERT_TRUE(
        GetIPhysics2D()->GetRayIntersectionFirst(Vector3f(0, 0, 10), Vector3f(0, 0, -1), inf, -1, first));
    // Coming from above, the box at z = 5 is the first one met. The order follows the ray and not
    // the depth.
    EXPECT_EQ(first.collider, stacked[2]);
    EXPECT_EQ(Manager().GetHitGameObject(first), stacked[2]->GetGameObjectPtr());
    // A hit without a collider gives a null game object.
    EXPECT_EQ(Manager().GetHitGameObject(RaycastHit2D()), nullptr);
}

// A cast sweeps a whole shape. The hit holds both the place where the shape's centre stops and the
// point where it touches.
TEST_F(Physics2DTest, ShapeCastsStopAtTheFirstTouch)
{
    const float inf = std::numeric_limits<float>::infinity();
    Zelva::GameObject* wall = Object2D("wall", Vector3f(5, 0, 0));
    BoxCollider2D* box = Add<BoxCollider2D>(wall);
    wall->Activate();
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // A circle this small is refused and reports nothing, although a ray along the same path would
    // meet the wall.
    EXPECT_EQ(
        PhysicsQuery2D::CircleCastAll(Vector2f(0, 0), 0.0001f, Vector2f(1, 0), 10.0f, -1, -inf, inf, hits),
        0);
    ASSERT_EQ(PhysicsQuery2D::CircleCastAll(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 10.0f, -1, -inf, inf, hits),
              1);
    EXPECT_EQ(hits[0].collider, box);
    // The circle's centre stops half a unit before the face at x = 4.5 (less the skin).
    EXPECT_NEAR(hits[0].centroid.x, 4.0f, 0.02f);
    EXPECT_NEAR(hits[0].point.x, 4.5f, 0.02f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-4f);
    // The cast starts at the origin and runs along x, so the distance travelled equals the
    // centre's x.
    EXPECT_NEAR(hits[0].distance, hits[0].centroid.x, 1e-5f);
    // A unit box has the same reach of 0.5 as the circle, so it also stops with its centre at
    // about 4.
    ASSERT_EQ(PhysicsQuery2D::BoxCastAll(Vector2f(0, 0), Vector2f(1, 1), 0.0f, Vector2f(1, 0), inf, -1, -inf,
                                         inf, hits),
              1);
    EXPECT_NEAR(hits[0].centroid.x, 4.0f, 0.03f);
    EXPECT_NEAR(hits[0].fraction, hits[0].distance, 1e-3f); // an infinite cast reads fractions as distances
    // A box without width is refused like the tiny circle.
    EXPECT_EQ(PhysicsQuery2D::BoxCastAll(Vector2f(0, 0), Vector2f(0, 1), 0.0f, Vector2f(1, 0), 10.0f, -1,
                                         -inf, inf, hits),
              0);
    RaycastHit2D one[1];
    // No room for results means a count of 0, even with a wall in the path.
    EXPECT_EQ(PhysicsQuery2D::CircleCast(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 10.0f, -1, -inf, inf, one, 0),
              0);
    // Going the other way there is nothing.
    EXPECT_EQ(
        PhysicsQuery2D::CircleCastAll(Vector2f(0, 0), 0.5f, Vector2f(-1, 0), 10.0f, -1, -inf, inf, hits), 0);
}

// SetPoints judges the number of points it is given, while the shape is built from what is left
// after merging close ones. The stored points and the shape can therefore disagree.
TEST_F(Physics2DTest, EdgesWeldClosePointsAndKeepTheirPointsOnBadInput)
{
    Zelva::GameObject* go = Object2D("edge", Vector3f(0, 0, 0));
    EdgeCollider2D* edge = Add<EdgeCollider2D>(go);
    go->Activate();
    ASSERT_EQ(edge->GetShapeCount(), 1);
    const Vector2f three[3] = {Vector2f(0, 0), Vector2f(0.001f, 0), Vector2f(1, 0)};
    // The middle point merges with the first and leaves one segment, but all three points stay
    // stored.
    EXPECT_TRUE(edge->SetPoints(three, 3));
    ASSERT_EQ(edge->GetShapeCount(), 1);
    EXPECT_EQ(edge->GetFixtures()[0]->m_Shape->ChildCount(), 1);
    // One point cannot make an edge. The call is refused, and the earlier points and shape stay in
    // place.
    EXPECT_FALSE(edge->SetPoints(three, 1));
    EXPECT_EQ(edge->GetPoints().size(), 3u);
    EXPECT_EQ(edge->GetShapeCount(), 1);
    const Vector2f close[3] = {Vector2f(0, 0), Vector2f(0.001f, 0), Vector2f(0.002f, 0)};
    // Three points are enough to be accepted, but they all merge and no segment is left. A result
    // of true means that the points were stored, not that a shape exists.
    EXPECT_TRUE(edge->SetPoints(close, 3));
    EXPECT_EQ(edge->GetShapeCount(), 0);
    EXPECT_EQ(edge->GetErrorState(), 1);
}

// The solver takes convex pieces of at most 8 vertices, so an arbitrary outline with holes is cut
// into several fixtures of the one collider.
TEST_F(Physics2DTest, PolygonsDecomposeIntoConvexPiecesWithHoles)
{
    Zelva::GameObject* go = Object2D("polygon", Vector3f(0, 0, 0));
    PolygonCollider2D* polygon = Add<PolygonCollider2D>(go);
    go->Activate();
    // The reset pentagon is one convex piece.
    EXPECT_EQ(polygon->GetShapeCount(), 1);
    EXPECT_EQ(polygon->GetErrorState(), 0);

    // A primitive starts at the top and runs clockwise: for three corners the angles are 90, -30
    // and 210 degrees, which gives (0, 1), (0.866, -0.5) and (-0.866, -0.5).
    polygon->CreatePrimitive(3, Vector2f(1, 1), Vector2f(0, 0), true);
    const Polygon2D::Path& triangle = polygon->GetPolygon().GetPath(0);
    ASSERT_EQ(triangle.size(), 3u);
    EXPECT_NEAR(triangle[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(triangle[0].y, 1.0f, 1e-6f);
    EXPECT_NEAR(triangle[1].x, 0.866f, 1e-3f);
    EXPECT_NEAR(triangle[1].y, -0.5f, 1e-5f);
    EXPECT_NEAR(triangle[2].x, -0.866f, 1e-3f);

    // A square with a square hole, the inner path either way round: the ring's area stays.
    const Vector2f outer[4] = {Vector2f(-2, -2), Vector2f(2, -2), Vector2f(2, 2), Vector2f(-2, 2)};
    const Vector2f inner[4] = {Vector2f(-1, -1), Vector2f(1, -1), Vector2f(1, 1), Vector2f(-1, 1)};
    const Vector2f innerReversed[4] = {inner[3], inner[2], inner[1], inner[0]};
    // Authors may draw a hole in either direction, so the result must not depend on the winding of
    // the inner path.
    for (const Vector2f* hole : {inner, innerReversed})
    {
        polygon->GetPolygon().SetPathCount(2);
        polygon->GetPolygon().SetPath(0, outer, 4);
        polygon->GetPolygon().SetPath(1, hole, 4);
        // Changing the paths through GetPolygon does not rebuild the shapes in this test; it is
        // asked for explicitly.
        polygon->RecreateFixtures(true, nullptr);
        // A ring is not convex and cannot be a single piece.
        ASSERT_GE(polygon->GetShapeCount(), 2);
        float area = 0.0f;
        for (SolverFixture2D* fixture : polygon->GetFixtures())
        {
            // With a density of 1 the mass is the area. The pieces have to add up to 4 * 4 - 2 * 2
            // = 12: overlapping pieces would give more, a gap less.
            MassProperties2D mass;
            fixture->m_Shape->MassProperties(&mass, 1.0f);
            area += mass.mass;
        }
        EXPECT_NEAR(area, 12.0f, 1e-3f);
        // The origin is inside the outer path but in the hole, so it does not count as inside. The
        // point at 1.5 lies in the ring between 1 and 2.
        EXPECT_FALSE(polygon->OverlapPoint(Vector2f(0, 0)));
        EXPECT_TRUE(polygon->OverlapPoint(Vector2f(1.5f, 0)));
    }

    // Many points: several pieces of at most 8 vertices.
    polygon->CreatePrimitive(20, Vector2f(1, 1), Vector2f(0, 0), true);
    // Cutting along a diagonal repeats two vertices, so two pieces of 8 cover at most 14 corners
    // and three cover 20.
    EXPECT_GE(polygon->GetShapeCount(), 3);
    for (SolverFixture2D* fixture : polygon->GetFixtures())
        EXPECT_LE(static_cast<const SolverPolygonShape2D*>(fixture->m_Shape)->m_Count, 8);

    // A first path of two points makes nothing.
    polygon->GetPolygon().SetPathCount(2);
    // Only the first two points of the array are taken, too few for an outline. The second path is
    // a complete square, yet it does not stand in for the first.
    polygon->GetPolygon().SetPath(0, outer, 2);
    polygon->GetPolygon().SetPath(1, outer, 4);
    polygon->RecreateFixtures(true, nullptr);
    EXPECT_EQ(polygon->GetShapeCount(), 0);
    EXPECT_EQ(polygon->GetErrorState(), 1);
    // A path with a point beyond 1e6 is dropped as a whole.
    const Vector2f far[4] = {Vector2f(0, 0), Vector2f(2e6f, 0), Vector2f(1, 1), Vector2f(0, 1)};
    // Leaving out just the far point would still give a triangle from the other three, so a count
    // of 0 shows that the whole path was dropped.
    polygon->GetPolygon().SetPoints(far, 4);
    polygon->RecreateFixtures(true, nullptr);
    EXPECT_EQ(polygon->GetShapeCount(), 0);
}

// Uses the default polygon against an edge chain, a pairing the other tests do not simulate.
TEST_F(Physics2DTest, APolygonBodyLandsOnAnEdge)
{
    Zelva::GameObject* ground = Object2D("ground", Vector3f(0, 0, 0));
    EdgeCollider2D* edge = Add<EdgeCollider2D>(ground);
    // The two segments join at the origin, directly below the falling body. Touching both of them
    // still has to count as one enter for the collider.
    const Vector2f line[3] = {Vector2f(-5, 0), Vector2f(0, 0), Vector2f(5, 0)};
    edge->SetPoints(line, 3);
    Listen(ground, "ground");
    Zelva::GameObject* body = Object2D("body", Vector3f(0, 2, 0));
    Add<Rigidbody2D>(body);
    Add<PolygonCollider2D>(body);
    Listen(body, "body");
    ground->Activate();
    body->Activate();
    Steps(100);
    EXPECT_EQ(Count("body", "OnCollisionEnter2D"), 1);
    // The resting height depends on how the pentagon settles, so a band is checked and not an
    // exact value.
    EXPECT_LT(body->QueryComponentTransform()->GetPosition().y, 1.2f);
    EXPECT_GT(body->QueryComponentTransform()->GetPosition().y, 0.7f);
}

// A joint's own anchor is given in the local space of its game object, while the solver wants it
// scaled. Without a connected body the other end is fixed to the world.
TEST_F(Physics2DTest, DistanceJointsScaleTheirAnchorsAndRefuseSelfConnection)
{
    Zelva::GameObject* go = Object2D("jointed", Vector3f(0, 0, 0));
    go->QueryComponentTransform()->SetLocalScale(Vector3f(2, 3, 1));
    Rigidbody2D* rb = Add<Rigidbody2D>(go);
    DistanceJoint2D* joint = Add<DistanceJoint2D>(go);
    // Both anchors are set before activation, so the solver joint is created with them. The first
    // becomes (1 * 2, 1 * 3) = (2, 3).
    joint->SetAnchor(Vector2f(1, 1));
    joint->SetConnectedAnchor(Vector2f(4, 5));
    go->Activate();
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    auto* solver = static_cast<DistanceSolverJoint2D*>(joint->GetSolverJoint());
    EXPECT_EQ(solver->m_LocalAnchorA.x, 2.0f);
    EXPECT_EQ(solver->m_LocalAnchorA.y, 3.0f);
    // Joined to the world: the connected anchor is a world point, unscaled.
    EXPECT_EQ(solver->m_LocalAnchorB.x, 4.0f);
    EXPECT_EQ(solver->m_BodyB, Physics2DWorldState::GetGroundBody());
    // A distance of 0 is lifted to 0.005, and the existing solver joint is updated without being
    // replaced.
    joint->SetDistance(0.0f);
    EXPECT_EQ(joint->GetDistance(), 0.005f);
    EXPECT_EQ(solver->m_Length, 0.005f);
    // No step has run, so the joint has not had to pull on anything yet.
    EXPECT_EQ(joint->GetReactionForce(0.00005f).x, 0.0f);

    // Losing the rigid body's solver body takes the joint with it.
    rb->Deactivate(Zelva::kNormalDeactivate);
    EXPECT_EQ(joint->GetSolverJoint(), nullptr);
    // The world's own count shows that the solver joint was destroyed and not just forgotten by
    // the component.
    EXPECT_EQ(Physics2DWorldState::GetWorld()->m_JointCount, 0);

    // Connected to its own rigid body: the message with the game object's name, no joint.
    Zelva::GameObject* self = Object2D("Selfish", Vector3f(5, 0, 0));
    Rigidbody2D* own = Add<Rigidbody2D>(self);
    DistanceJoint2D* loop = Add<DistanceJoint2D>(self);
    self->Activate();
    // Cleared so that the count below covers this one attempt.
    objtest::LoggedMessages().clear();
    loop->SetConnectedBody(own->GetInstanceID());
    EXPECT_EQ(loop->GetSolverJoint(), nullptr);
    EXPECT_EQ(gotest::CountLogged("Cannot create 2D joint on 'Selfish' as it connects to itself."), 1);
}

// The bodies start exactly at the joint's length, and one is then pushed away, so the joint has to
// drag the other along.
TEST_F(Physics2DTest, ADistanceJointHoldsTwoBodiesApart)
{
    Settings().SetGravity(Vector2f(0.0f, 0.0f));
    Zelva::GameObject* a = Object2D("a", Vector3f(0, 0, 0));
    Rigidbody2D* ra = Add<Rigidbody2D>(a);
    Add<CircleCollider2D>(a);
    Zelva::GameObject* b = Object2D("b", Vector3f(3, 0, 0));
    Rigidbody2D* rb = Add<Rigidbody2D>(b);
    Add<CircleCollider2D>(b);
    a->Activate();
    b->Activate();
    // Added after both bodies are active. Add does not wake a component, so the test does it by
    // hand below.
    DistanceJoint2D* joint = Add<DistanceJoint2D>(a);
    joint->SetDistance(3.0f);
    joint->SetConnectedBody(rb->GetInstanceID());
    a->ActivateAwakeRecursively();
    joint->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    // The bodies have equal mass and share the momentum, about 2.5 each. After 0.4 s the first has
    // moved by about 1, well over the 0.5 asked for, while the gap stays at 3.
    rb->SetVelocity(Vector2f(5.0f, 0.0f));
    Steps(20);
    const float gap = rb->GetPosition().x - ra->GetPosition().x;
    EXPECT_NEAR(gap, 3.0f, 0.05f);
    EXPECT_GT(ra->GetPosition().x, 0.5f);
}

// Values are followed from the components into the solver joints, and most setters are called
// while the joint exists, so the live joint has to be updated as well.
TEST_F(Physics2DTest, SpringsAndWheelsReachTheirSolverJoints)
{
    Settings().SetGravity(Vector2f(0.0f, 0.0f));
    Zelva::GameObject* car = Object2D("car", Vector3f(0, 1, 0));
    Add<Rigidbody2D>(car);
    Zelva::GameObject* tyre = Object2D("tyre", Vector3f(0, 0, 0));
    Rigidbody2D* tyreBody = Add<Rigidbody2D>(tyre);
    Add<CircleCollider2D>(tyre);
    car->Activate();
    tyre->Activate();

    // A wheel is never joined to the world.
    WheelJoint2D* wheel = Add<WheelJoint2D>(car);
    // Woken without a connected body. Other joints would be fixed to the world at this point; a
    // wheel makes no joint.
    wheel->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_EQ(wheel->GetSolverJoint(), nullptr);
    wheel->SetConnectedBody(tyreBody->GetInstanceID());
    ASSERT_NE(wheel->GetSolverJoint(), nullptr);
    auto* solver = static_cast<WheelSolverJoint2D*>(wheel->GetSolverJoint());
    EXPECT_EQ(solver->m_Type, kSolverWheelJoint);
    EXPECT_NEAR(solver->m_LocalXAxisA.y, 1.0f, 1e-6f); // suspension angle 90
    EXPECT_FLOAT_EQ(solver->m_FrequencyHz, 2.0f);
    JointMotor2D motor;
    motor.m_MotorSpeed = 360.0f;
    // Setting a motor also switches it on. 360 degrees per second reach the solver as 6.2831855
    // rad/s.
    wheel->SetMotor(motor);
    EXPECT_TRUE(solver->m_EnableMotor);
    EXPECT_FLOAT_EQ(solver->m_MotorSpeed, 6.2831855f);
    EXPECT_EQ(wheel->GetMotorTorque(0.00005f), 0.0f);
    // An instance ID of 0 means no body. The joint has to go and is not moved over to the world.
    wheel->SetConnectedBody(0);
    EXPECT_EQ(wheel->GetSolverJoint(), nullptr);

    SpringJoint2D* spring = Add<SpringJoint2D>(car);
    spring->SetConnectedBody(tyreBody->GetInstanceID());
    ASSERT_NE(spring->GetSolverJoint(), nullptr);
    // A spring is the solver's distance joint with a frequency, hence the cast to that type.
    auto* distance = static_cast<DistanceSolverJoint2D*>(spring->GetSolverJoint());
    EXPECT_FLOAT_EQ(distance->m_FrequencyHz, 1.0f);
    // A negative frequency is stored as 0, and the existing solver joint gets the clamped value
    // too.
    spring->SetFrequency(-1.0f);
    EXPECT_EQ(spring->GetFrequency(), 0.0f);
    EXPECT_EQ(distance->m_FrequencyHz, 0.0f);
    // The damping ratio ends at its upper limit of 1.
    spring->SetDampingRatio(3.0f);
    EXPECT_EQ(distance->m_DampingRatio, 1.0f);
    // A distance joint acts along the line between its anchors and holds no angle, so its reaction
    // torque is 0.
    EXPECT_EQ(spring->GetReactionTorque(0.00005f), 0.0f);
}

// FillDefinition writes what the solver would receive into a plain structure, so units and
// ordering can be checked without running a step.
TEST_F(Physics2DTest, HingeAndSliderDefinitions)
{
    Zelva::GameObject* go = Object2D("door", Vector3f(0, 0, 0));
    Add<Rigidbody2D>(go);
    HingeJoint2D* hinge = Add<HingeJoint2D>(go);
    SliderJoint2D* slider = Add<SliderJoint2D>(go);
    go->Activate();
    // Both join the body to the ground.
    ASSERT_NE(hinge->GetSolverJoint(), nullptr);
    ASSERT_NE(slider->GetSolverJoint(), nullptr);
    EXPECT_EQ(hinge->GetSolverJoint()->m_Type, kSolverRevoluteJoint);
    EXPECT_EQ(slider->GetSolverJoint()->m_Type, kSolverPrismaticJoint);

    JointAngleLimits2D limits;
    // Lower and upper are given the wrong way round on purpose. The definition has to hold them
    // sorted and in radians, -1.5707964 to 1.5707964, and setting limits also switches them on.
    limits.m_LowerAngle = 90.0f;
    limits.m_UpperAngle = -90.0f;
    hinge->SetLimits(limits);
    JointMotor2D motor;
    motor.m_MotorSpeed = 180.0f;
    hinge->SetMotor(motor);
    RevoluteSolverJointDef2D revolute;
    hinge->FillDefinition(revolute);
    EXPECT_EQ(revolute.type, kSolverRevoluteJoint);
    EXPECT_TRUE(revolute.enableLimit);
    EXPECT_FLOAT_EQ(revolute.lowerAngle, -1.5707964f);
    EXPECT_FLOAT_EQ(revolute.upperAngle, 1.5707964f);
    EXPECT_EQ(hinge->GetLimits().m_LowerAngle, 90.0f); // the stored order stays
    EXPECT_TRUE(revolute.enableMotor);
    // 180 degrees per second in radians.
    EXPECT_FLOAT_EQ(revolute.motorSpeed, 3.1415927f);

    JointTranslationLimits2D range;
    // Also reversed, but the slider sorts the limits when they are stored, so its getter shows 5
    // as the upper one. The hinge above keeps the stored order and sorts only in the definition.
    range.m_LowerTranslation = 5.0f;
    range.m_UpperTranslation = 2.0f;
    slider->SetLimits(range);
    EXPECT_EQ(slider->GetLimits().m_UpperTranslation, 5.0f);
    // The slide axis is the cosine and sine of the angle: 90 degrees gives (0, 1).
    slider->SetAngle(90.0f);
    PrismaticSolverJointDef2D prismatic;
    slider->FillDefinition(prismatic);
    EXPECT_NEAR(prismatic.localAxisA.x, 0.0f, 1e-6f);
    EXPECT_NEAR(prismatic.localAxisA.y, 1.0f, 1e-6f);
    EXPECT_EQ(prismatic.type, kSolverPrismaticJoint);
}

// Effectors act on the bodies recorded as touching their collider. One step fills the records;
// OnFixedStep is then called directly with a cleared force, so the value read comes from a single
// call.
TEST_F(Physics2DTest, AreaAndPointEffectorsPushTheBodiesInsideThem)
{
    Settings().SetGravity(Vector2f(0.0f, 0.0f));
    Zelva::GameObject* field = Object2D("field", Vector3f(0, 0, 0));
    BoxCollider2D* area = Add<BoxCollider2D>(field);
    area->SetSize(Vector2f(20.0f, 20.0f));
    area->SetIsTrigger(true);
    // Without this mark the collider would be an ordinary trigger and would not serve the effector
    // beside it.
    area->SetUsedByEffector(true);
    AreaEffector2D* effector = Add<AreaEffector2D>(field);
    Zelva::GameObject* go = Object2D("inside", Vector3f(4, 0, 0));
    Rigidbody2D* rb = Add<Rigidbody2D>(go);
    Add<CircleCollider2D>(go);
    field->Activate();
    go->Activate();
    Steps(1);
    ASSERT_EQ(effector->GetRecords().size(), 1u);
    SolverBody2D* body = rb->GetBody();
    body->m_Force = Vector2f(0.0f, 0.0f);
    effector->OnFixedStep(0.02f);
    // The default is a magnitude of 10 at an angle of 0, so the whole force is along x.
    EXPECT_FLOAT_EQ(body->m_Force.x, 10.0f);
    EXPECT_EQ(body->m_Force.y, 0.0f);
    body->m_Force = Vector2f(0.0f, 0.0f);
    effector->SetForceAngle(90.0f);
    effector->OnFixedStep(0.02f);
    // The cosine of 90 degrees is not exactly zero in floating point, hence the tolerance.
    EXPECT_NEAR(body->m_Force.x, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(body->m_Force.y, 10.0f);

    // A point effector of -10, mode 2: a pull of 10/16 at distance 4, 10 at 0.5.
    field->Deactivate(Zelva::kNormalDeactivate);
    // The field and its body are taken out of the world, so the area effector cannot add to the
    // forces on the probes.
    go->Deactivate(Zelva::kNormalDeactivate);
    Zelva::GameObject* well = Object2D("well", Vector3f(0, 0, 0));
    CircleCollider2D* reach = Add<CircleCollider2D>(well);
    reach->SetRadius(10.0f);
    reach->SetIsTrigger(true);
    reach->SetUsedByEffector(true);
    PointEffector2D* point = Add<PointEffector2D>(well);
    point->SetForceMode(2);
    well->Activate();
    for (float distance : {4.0f, 0.5f})
    {
        Zelva::GameObject* probe = Object2D("probe", Vector3f(distance, 0, 0));
        Rigidbody2D* probeBody = Add<Rigidbody2D>(probe);
        Add<CircleCollider2D>(probe)->SetRadius(0.1f);
        probe->Activate();
        Steps(1);
        ASSERT_EQ(point->GetRecords().size(), 1u);
        probeBody->GetBody()->m_Force = Vector2f(0.0f, 0.0f);
        point->OnFixedStep(0.02f);
        // The pull falls with the square of the distance, and distances below 1 count as 1: -10 /
        // 16 = -0.625 at 4, but -10 and not -40 at 0.5. Without that floor the force would grow
        // without bound towards the centre.
        const float expected = distance > 1.0f ? -10.0f / (distance * distance) : -10.0f;
        EXPECT_NEAR(probeBody->GetBody()->m_Force.x, expected, 1e-4f) << distance;
        // The probe leaves and a step runs, so its record is gone before the next probe is
        // counted.
        probe->Deactivate(Zelva::kNormalDeactivate);
        Steps(1);
    }
}

// The variation is random but repeatable: a new effector starts its sequence from the same state,
// independent of how much another one has drawn.
TEST_F(Physics2DTest, VariedMagnitudesStayInRangeAndRepeatForTwinEffectors)
{
    Settings().SetGravity(Vector2f(0.0f, 0.0f));
    std::vector<float> drawn[2];
    for (int twin = 0; twin < 2; ++twin)
    {
        Zelva::GameObject* field = Object2D("field", Vector3f(twin * 50.0f, 0, 0));
        BoxCollider2D* area = Add<BoxCollider2D>(field);
        area->SetSize(Vector2f(20.0f, 20.0f));
        area->SetIsTrigger(true);
        area->SetUsedByEffector(true);
        AreaEffector2D* effector = Add<AreaEffector2D>(field);
        // Adds between 0 and 5 to the default magnitude of 10, hence the range from 10 to 15
        // below.
        effector->SetForceVariation(5.0f);
        Zelva::GameObject* go = Object2D("inside", Vector3f(twin * 50.0f, 0, 0));
        Rigidbody2D* rb = Add<Rigidbody2D>(go);
        Add<CircleCollider2D>(go);
        field->Activate();
        go->Activate();
        Steps(1);
        ASSERT_EQ(effector->GetRecords().size(), 1u);
        for (int step = 0; step < 20; ++step)
        {
            // Cleared before the call, or the forces would pile up and the range check would fail
            // on the second draw.
            rb->GetBody()->m_Force = Vector2f(0.0f, 0.0f);
            effector->OnFixedStep(0.02f);
            drawn[twin].push_back(rb->GetBody()->m_Force.x);
        }
        field->Deactivate(Zelva::kNormalDeactivate);
        go->Deactivate(Zelva::kNormalDeactivate);
    }
    // Compared exactly: twins have to produce the same numbers and not just similar ones. A
    // generator shared between the two would break this.
    EXPECT_EQ(drawn[0], drawn[1]);
    for (float f : drawn[0])
    {
        EXPECT_GE(f, 10.0f);
        EXPECT_LE(f, 15.0f);
    }
    // Rules out the trivial way to be equal, a variation that is not applied at all.
    EXPECT_NE(drawn[0].front(), drawn[0].back());
}

// Each of the two bodies is allowed by one rule and refused by the other, so the single record
// tells which rule was used.
TEST_F(Physics2DTest, AnEffectorsColliderMaskReplacesTheLayerMatrix)
{
    Settings().SetGravity(Vector2f(0.0f, 0.0f));
    Zelva::GameObject* field = Object2D("field", Vector3f(0, 0, 0));
    field->SetLayer(3);
    BoxCollider2D* area = Add<BoxCollider2D>(field);
    area->SetSize(Vector2f(20.0f, 20.0f));
    area->SetIsTrigger(true);
    area->SetUsedByEffector(true);
    AreaEffector2D* effector = Add<AreaEffector2D>(field);
    // All layers except 5. The matrix would let layer 5 in.
    effector->SetColliderMask(~(1u << 5));
    // The matrix refuses layer 6 against the field's layer 3, while the mask allows it.
    Settings().IgnoreLayerCollision(3, 6, true);
    field->Activate();
    Zelva::GameObject* five = Object2D("five", Vector3f(1, 0, 0));
    five->SetLayer(5);
    Add<Rigidbody2D>(five);
    Add<CircleCollider2D>(five);
    Zelva::GameObject* six = Object2D("six", Vector3f(-1, 0, 0));
    six->SetLayer(6);
    Add<Rigidbody2D>(six);
    Add<CircleCollider2D>(six);
    five->Activate();
    six->Activate();
    Steps(2);
    // One record, and it is the body on layer 6: the mask let it in against the matrix and kept
    // layer 5 out. Using both rules together would have left no record.
    ASSERT_EQ(effector->GetRecords().size(), 1u);
    EXPECT_EQ(effector->GetRecords()[0].otherCollider->GetGameObjectPtr(), six);
    // Put back because the settings object is shared with the tests that follow.
    Settings().IgnoreLayerCollision(3, 6, false);
}

// Two effectors that change how a solid contact behaves: a platform that lets bodies through from
// below, and a surface that drives what rests on it.
TEST_F(Physics2DTest, PlatformsAreOneWayAndSurfacesConvey)
{
    Zelva::GameObject* platform = Object2D("platform", Vector3f(0, 0, 0));
    BoxCollider2D* deck = Add<BoxCollider2D>(platform);
    // The deck's top is at y = 0.25, so a unit box that has landed has its centre at 0.75.
    deck->SetSize(Vector2f(10.0f, 0.5f));
    deck->SetUsedByEffector(true);
    Add<PlatformEffector2D>(platform);
    platform->Activate();
    // Landing on top: stopped.
    Zelva::GameObject* lander = Object2D("lander", Vector3f(-3, 2, 0));
    Add<Rigidbody2D>(lander);
    Add<BoxCollider2D>(lander);
    lander->Activate();
    // Rising from below: passes through.
    Zelva::GameObject* riser = Object2D("riser", Vector3f(3, -1.5f, 0));
    Rigidbody2D* riserBody = Add<Rigidbody2D>(riser);
    Add<BoxCollider2D>(riser);
    riser->Activate();
    // Without gravity the speed of 5 is not used up on the way: in 1.2 s the box travels about 6
    // units, from -1.5 to well above the 2.0 that is checked. A solid deck would have stopped it
    // below.
    riserBody->SetGravityScale(0.0f);
    riserBody->SetVelocity(Vector2f(0.0f, 5.0f));
    Steps(60);
    EXPECT_NEAR(lander->QueryComponentTransform()->GetPosition().y, 0.75f, 0.05f);
    EXPECT_GT(riser->QueryComponentTransform()->GetPosition().y, 2.0f);

    // Far enough to the side that nothing from the platform reaches the belt.
    Zelva::GameObject* belt = Object2D("belt", Vector3f(30, 0, 0));
    BoxCollider2D* beltBox = Add<BoxCollider2D>(belt);
    beltBox->SetSize(Vector2f(10.0f, 1.0f));
    beltBox->SetUsedByEffector(true);
    SurfaceEffector2D* surface = Add<SurfaceEffector2D>(belt);
    surface->SetSpeed(2.0f);
    // At full scale one fixed step brings a body all the way to the belt's speed, which is why a
    // single call below is enough.
    surface->SetForceScale(1.0f);
    surface->SetUseFriction(false);
    belt->Activate();
    // Starts where it will rest, 0.5 for the belt's half height plus 0.5 for its own.
    Zelva::GameObject* box = Object2D("box", Vector3f(30, 1.0f, 0));
    Rigidbody2D* boxBody = Add<Rigidbody2D>(box);
    Add<BoxCollider2D>(box);
    box->Activate();
    Steps(30); // settle on the belt
    ASSERT_EQ(surface->GetRecords().size(), 1u);
    // Stopped, so that the speed measured afterwards comes from the one call.
    boxBody->GetBody()->m_LinearVelocity = Vector2f(0.0f, 0.0f);
    surface->OnFixedStep(0.02f);
    EXPECT_NEAR(boxBody->GetVelocity().x, 2.0f, 1e-4f);
    // With friction switched off the effector sets the contact's friction to 0, so the contact
    // does not work against the drive.
    EXPECT_EQ(surface->GetRecords()[0].contact->m_Friction, 0.0f);
}

// The child exits with 0 only if the manager was installed before the clean-up and is gone after
// it. Checking the end alone would also pass if it had never been there.
TEST(Physics2DModuleTest, TheModuleCleanUpRemovesTheManager)
{
    // In a child process: the clean-up runs every module's clean-up of this program.
    EXPECT_EXIT(
        {
            Ensure2D();
            ModuleManager::Get().InvokeSetup();
            const bool installed = GetIPhysics2D() != nullptr;
            ModuleManager::Get().InvokeCleanupAllModules();
            std::exit(installed && GetIPhysics2D() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The values are read after CheckConsistency, so it does not matter to the test whether the setter
// or the check corrected them.
TEST_F(Physics2DTest, BadDataEndsAtTheConsistentValues)
{
    Zelva::GameObject* go = Object2D("bad", Vector3f(0, 0, 0));
    PointEffector2D* point = Add<PointEffector2D>(go);
    // Out-of-range modes go to a value set for their field: force mode 7 becomes 2 and force
    // source 3 becomes 0.
    point->SetForceMode(7);
    point->SetForceSource(3);
    point->CheckConsistency();
    EXPECT_EQ(point->GetForceMode(), 2);
    EXPECT_EQ(point->GetForceSource(), 0);
    DistanceJoint2D* joint = Add<DistanceJoint2D>(go);
    // One component is infinite and the other a good 1, and both end at 0. The connected anchor,
    // with its NaN in y, is treated the same way.
    joint->SetAnchor(Vector2f(std::numeric_limits<float>::infinity(), 1.0f));
    joint->SetConnectedAnchor(Vector2f(2.0f, std::nanf("")));
    joint->CheckConsistency();
    EXPECT_EQ(joint->GetAnchor().x, 0.0f);
    EXPECT_EQ(joint->GetAnchor().y, 0.0f);
    EXPECT_EQ(joint->GetConnectedAnchor().x, 0.0f);
    AreaEffector2D* area = Add<AreaEffector2D>(go);
    area->SetForceTarget(9);
    // NaN ends at the lower limit of the magnitude, -1000000, and not at the default of 10.
    area->SetForceMagnitude(std::numeric_limits<float>::quiet_NaN());
    area->CheckConsistency();
    EXPECT_EQ(area->GetForceTarget(), 0);
    EXPECT_EQ(area->GetForceMagnitude(), -1000000.0f);
}

// Two older layouts are read with their upgrades, then the current one as a control that must come
// through unchanged.
TEST_F(Physics2DTest, OldSliderDataTurnsItsAngleAndMotorSpeed)
{
    SliderJoint2D* source = static_cast<SliderJoint2D*>(
        Object::Produce(SliderJoint2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    source->SetAngle(90.0f);
    JointMotor2D motor;
    motor.m_MotorSpeed = 180.0f;
    source->SetMotor(motor);
    for (int version : {1, 2})
    {
        // Static because the lambda may not capture anything: ReadPatched takes a plain function
        // pointer, and a static can be used without a capture.
        static int s_Version;
        s_Version = version;
        SliderJoint2D* loaded =
            ReadPatched(*source, nullptr, [](TypeTree& tree) { lighttest::SetTreeVersion(tree, s_Version); });
        // Data at version 1 has its angle turned, so 90 loads as 0. From version 2 on the angle is
        // taken as it is.
        EXPECT_EQ(loaded->GetAngle(), version == 1 ? 0.0f : 90.0f);
        // The motor speed is converted in both older versions: 180 loads as 3.1415927.
        EXPECT_FLOAT_EQ(loaded->GetMotor().m_MotorSpeed, 3.1415927f);
        Object::DestroySingleObject(loaded);
    }
    SliderJoint2D* current = ReadPatched(*source, nullptr);
    EXPECT_EQ(current->GetAngle(), 90.0f);
    EXPECT_EQ(current->GetMotor().m_MotorSpeed, 180.0f);
    Object::DestroySingleObject(current);
    Object::DestroySingleObject(source);
}

// Version 1 of a wheel's suspension kept its axis as a vector; it loads as the axis' angle in
// degrees, and an axis that is not finite loads as straight up.
TEST_F(Physics2DTest, OldWheelAxisLoadsAsItsAngle)
{
    WheelJoint2D* source = static_cast<WheelJoint2D*>(
        Object::Produce(WheelJoint2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    JointSuspension2D suspension = source->GetSuspension();
    // Planted so that FindFloat can locate the angle in the bytes. It has to be a number that
    // appears nowhere else, and 12345.5 is also exact in a float.
    const float marker = 12345.5f;
    suspension.m_Angle = marker;
    source->SetSuspension(suspension);
    JointMotor2D motor;
    // Lies after the suspension in the stream. If the rebuilt bytes and the tree disagree in
    // length, this value is the one that comes out wrong.
    motor.m_MaximumMotorForce = 777.0f;
    source->SetMotor(motor);

    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);
    TypeTreeIterator node = lighttest::LightingTreeChild(tree.Root(), "m_Suspension");
    ASSERT_FALSE(node.IsNull());
    // Positions are kept as indices, because the insertions below may move the nodes in memory and
    // leave iterators or references behind.
    const size_t suspensionIndex = node.GetNodeIndex();
    TypeTreeIterator angle = lighttest::LightingTreeChild(node, "m_Angle");
    ASSERT_FALSE(angle.IsNull());
    const size_t angleIndex = angle.GetNodeIndex();
    // The old tree: the suspension at version 1 with "m_LocalAxis" (two floats) for the angle.
    TypeTree::Nodes& nodes = tree.GetNodes();
    nodes[suspensionIndex].m_Version = 1;
    // One float becomes two, so the suspension grows by four bytes.
    nodes[suspensionIndex].m_ByteSize += 4;
    // This reference is last used for the level of the new nodes, before the first insertion can
    // invalidate it.
    TypeTreeNode& axisNode = nodes[angleIndex];
    axisNode.m_NameStrOffset = tree.InternString("m_LocalAxis");
    axisNode.m_TypeStrOffset = tree.InternString("Vector2f");
    axisNode.m_ByteSize = 8;
    TypeTreeNode component = TypeTreeNode::Make(static_cast<uint8_t>(axisNode.m_Level + 1));
    component.m_TypeStrOffset = tree.InternString("float");
    component.m_ByteSize = 4;
    component.m_NameStrOffset = tree.InternString("y");
    // Both nodes go in at the same place, so y is inserted first and x, inserted second, ends up
    // in front of it.
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(angleIndex) + 1, component);
    component.m_NameStrOffset = tree.InternString("x");
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(angleIndex) + 1, component);
    // The object's total has grown too, so the root can no longer state the old size.
    nodes[0].m_ByteSize = -1;

    struct Case
    {
        float x, y, angle;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The angle is that of the vector (x, y) in degrees. (0, -2) gives -90, so the length of the
    // axis does not matter, and the row with NaN expects the fallback of 90.
    const Case cases[] = {{0.0f, 1.0f, 90.0f},
                          {1.0f, 0.0f, 0.0f},
                          {-1.0f, 0.0f, 180.0f},
                          {0.0f, -2.0f, -90.0f},
                          {nan, 1.0f, 90.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        dynamic_array<uint8_t> current(kMemTempAlloc);
        WriteObjectToBytes(current, *source, 0);
        const size_t at = FindFloat(current, marker);
        ASSERT_LT(at, current.size());
        // The old bytes: the axis' two floats where the angle's one stood.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // Four bytes longer than the current layout: 8 bytes of axis take the place of a 4-byte
        // angle. The buffer is put together from the part before the angle, the axis, and the part
        // after it.
        bytes.resize_uninitialized(current.size() + 4);
        std::memcpy(bytes.data(), current.data(), at);
        const float axis[2] = {c.x, c.y};
        std::memcpy(bytes.data() + at, axis, 8);
        // The source skips the old angle's 4 bytes and the target the axis' 8, so the rest of the
        // object moves back by four.
        std::memcpy(bytes.data() + at + 8, current.data() + at + 4, current.size() - at - 4);
        WheelJoint2D* loaded = static_cast<WheelJoint2D*>(
            Object::Produce(WheelJoint2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        loaded->Reset();
        EXPECT_TRUE(lighttest::ReadTolerant(*loaded, tree, bytes));
        loaded->CheckConsistency();
        EXPECT_FLOAT_EQ(loaded->GetSuspension().m_Angle, c.angle) << c.x << ", " << c.y;
        // The fields after the suspension still line up.
        EXPECT_EQ(loaded->GetMotor().m_MaximumMotorForce, 777.0f);
        Object::DestroySingleObject(loaded);
    }
    Object::DestroySingleObject(source);
}

// Only the version number differs between the two loads. The stored flag is false in both, so a
// true in the first comes from the upgrade.
TEST_F(Physics2DTest, OldAreaEffectorDataUsesTheGlobalAngle)
{
    AreaEffector2D* source = static_cast<AreaEffector2D*>(
        Object::Produce(AreaEffector2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    AreaEffector2D* old =
        ReadPatched(*source, nullptr, [](TypeTree& tree) { lighttest::SetTreeVersion(tree, 1); });
    EXPECT_TRUE(old->GetUseGlobalAngle());
    AreaEffector2D* current = ReadPatched(*source, nullptr);
    EXPECT_FALSE(current->GetUseGlobalAngle());
    // The casts give the three pointers one common type, which the braced list needs.
    for (Object* object :
         {static_cast<Object*>(old), static_cast<Object*>(current), static_cast<Object*>(source)})
        Object::DestroySingleObject(object);
}

// SmartReset takes a collider's dimensions from the renderer on the same game object, in local
// space. Four collider types read the same bounds, each in its own way.
TEST_F(Physics2DTest, SmartResetFitsTheRenderersLocalBounds)
{
    Mesh* mesh = static_cast<Mesh*>(
        Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // Centre (1, 2) with half sizes (3, 4), so the box becomes 6 by 8 with its offset at the
    // centre.
    mesh->SetLocalAABB(AABB(Vector3f(1.0f, 2.0f, 0.0f), Vector3f(3.0f, 4.0f, 0.5f)));
    // Placed at x = 10 so that world bounds would show: the offset has to be 1 and not 11.
    Zelva::GameObject* go = Object2D("sprite", Vector3f(10, 0, 0));
    auto* renderer = static_cast<MeshRenderer*>(
        Object::Produce(MeshRenderer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponentInternal(renderer);
    renderer->SetSharedMesh(PPtr<Mesh>(mesh));
    BoxCollider2D* box = Add<BoxCollider2D>(go);
    box->SmartReset();
    EXPECT_NEAR(box->GetSize().x, 6.0f, 1e-5f);
    EXPECT_NEAR(box->GetSize().y, 8.0f, 1e-5f);
    EXPECT_NEAR(box->GetOffset().x, 1.0f, 1e-5f);
    EXPECT_NEAR(box->GetOffset().y, 2.0f, 1e-5f);
    CircleCollider2D* circle = Add<CircleCollider2D>(go);
    circle->SmartReset();
    // The circle takes the larger of the two half sizes, 4, so it covers the longer side.
    EXPECT_NEAR(circle->GetRadius(), 4.0f, 1e-5f);
    EdgeCollider2D* edge = Add<EdgeCollider2D>(go);
    edge->SmartReset();
    ASSERT_EQ(edge->GetPoints().size(), 2u);
    // The edge spans the width of the bounds: 1 - 3 = -2 to 1 + 3 = 4.
    EXPECT_NEAR(edge->GetPoints()[0].x, -2.0f, 1e-5f);
    EXPECT_NEAR(edge->GetPoints()[1].x, 4.0f, 1e-5f);
    PolygonCollider2D* polygon = Add<PolygonCollider2D>(go);
    polygon->SmartReset();
    // The first point of the default polygon is its top: the centre's 2 plus the half height of 4.
    EXPECT_NEAR(polygon->GetPolygon().GetPath(0)[0].y, 2.0f + 4.0f, 1e-5f);
    // Without a renderer nothing changes.
    Zelva::GameObject* bare = Object2D("bare", Vector3f(0, 0, 0));
    BoxCollider2D* plain = Add<BoxCollider2D>(bare);
    plain->SmartReset();
    EXPECT_EQ(plain->GetSize().x, 1.0f);
    // The renderer is taken off its game object before it is destroyed, so the object does not
    // keep a dead component. The mesh goes last, since the renderer refers to it.
    go->RemoveComponentAtIndex(go->GetComponentIndex(renderer));
    Object::DestroySingleObject(renderer);
    Object::DestroySingleObject(mesh);
}
} // namespace

// Making a body the way a script does, on an active game object: how many times its fixture is
// made. Each making is a step the components are built to take: adding a collider registers it
// (which makes the fixture when it has none) and then wakes it as made from code (which makes
// it anew), a new box size makes it anew whether or not it had one, and a body added after its
// collider takes the collider over by making it anew on the body. Nothing else makes it again,
// and the last one is on the body.
TEST_F(Physics2DTest, MakingABodyMakesItsFixtureOncePerStepThatAsksForIt)
{
    enum Step
    {
        kCollider,
        kBody,
        kSameSize,
        kNewSize
    };
    // The expected counts add up by step: a collider 2, the same size 0, a new size 1, a body
    // after its collider 1, a body before it 0. Collider, new size, body gives 2 + 1 + 1 = 4.
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        int made;
    } cases[] = {
        {"body, then collider", {kBody, kCollider}, 2},
        {"body, collider, its size unchanged", {kBody, kCollider, kSameSize}, 2},
        {"body, collider, a new size", {kBody, kCollider, kNewSize}, 3},
        {"collider, then body", {kCollider, kBody}, 3},
        {"collider, a new size, then body", {kCollider, kNewSize, kBody}, 4},
    };
    // Read through the broad phase, which gains one proxy for a box fixture. No step runs in this
    // test, so moving bodies cannot add insertions of their own.
    const AabbTree2D& tree = Physics2DWorldState::GetWorld()->m_ContactManager.m_BroadPhase.GetTree();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Zelva::GameObject* go = Object2D("made", Vector3f(3, 4, 0));
        // Active before anything is added, so the work for each component happens when it is added
        // and not in one go at activation.
        go->Activate();
        // Objects of the earlier rows are still in the tree, so only the difference to this count
        // is meaningful.
        const int before = tree.GetInsertionCount();
        BoxCollider2D* box = nullptr;
        Rigidbody2D* body = nullptr;
        for (Step step : c.steps)
        {
            // Goes through AddComponent, as a script would, and not through the Add helper, which
            // leaves out the waking that makes the fixture a second time.
            std::string error;
            if (step == kCollider)
                box = static_cast<BoxCollider2D*>(
                    AddComponent(*go, BoxCollider2D::GetClassIDStatic(), nullptr, &error));
            else if (step == kBody)
                body = static_cast<Rigidbody2D*>(
                    AddComponent(*go, Rigidbody2D::GetClassIDStatic(), nullptr, &error));
            else
                box->SetSize(step == kSameSize ? box->GetSize() : Vector2f(2.0f, 0.5f));
            ASSERT_TRUE(error.empty()) << error;
        }
        ASSERT_NE(box, nullptr);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(tree.GetInsertionCount() - before, c.made) << "fixtures made (one proxy each)";
        ASSERT_EQ(box->GetShapeCount(), 1);
        // However often the fixture was made, the last one has to be on the rigid body and not on
        // the ground body, where a collider without a body starts.
        EXPECT_EQ(box->GetBody(), body->GetBody());
    }
}
