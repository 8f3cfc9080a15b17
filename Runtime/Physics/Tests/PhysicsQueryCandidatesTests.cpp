// Scene queries take their candidates from the broad phase: on a seeded random scene of
// boxes, spheres, capsules and meshes (static, kinematic and dynamic, some triggers, on
// several layers, some moved and stepped), every query form answers exactly as a walk over
// every actor does, hit for hit and in the same order.

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace phystest;

namespace
{
// Checks the broad phase against a brute-force walk: it builds a random scene, moves it, asks each
// query form twice with a PhysX switch flipped in between, and compares the two answers as text.
// The scene, the moves and the query arguments all draw from one seeded generator, so adding,
// removing or reordering a draw changes everything after it. MakeScene has to run before
// MoveAndStep and the rounds, which pick from the lists it fills. The second test needs no walk,
// as it checks known positions after a step and after a move by hand.
class PhysicsQueryCandidatesTest : public ::testing::Test, public PhysicsFixture
{
protected:
    PhysicsQueryCandidatesTest() : m_Mesh(NewUnitCubeMesh()) { InstallPhysicsService(); }
    ~PhysicsQueryCandidatesTest() override
    {
        // The switch is set through a free function and not held by the fixture, so it is turned
        // off here in case a query threw while it was on.
        physx::PxSetQueriesWalkEveryActor(false);
        Object::DestroySingleObject(m_Mesh);
        RemovePhysicsService();
    }

    float Uniform(float low, float high)
    {
        // The distribution is rebuilt for every call, which leaves m_Random as the only state. The
        // standard fixes the output of mt19937 but not that of the distributions, so the scene
        // repeats for a given standard library and may differ under another.
        return std::uniform_real_distribution<float>(low, high)(m_Random);
    }
    // Both ends are inclusive, so Pick(4) gives 0 to 3. The count must be at least 1, hence the
    // lists picked from must not be empty.
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_Random); }
    // A point in a cube of side 2 * half. C++ does not fix the order in which the arguments are
    // evaluated, so which draw lands on which axis depends on the compiler.
    Vector3f Point(float half)
    {
        return Vector3f(Uniform(-half, half), Uniform(-half, half), Uniform(-half, half));
    }
    Vector3f Direction()
    {
        // Draws from the cube until a point falls inside the unit ball, since keeping the cube's
        // corners would favour diagonal directions: (0.6, 0.6, 0.6) has length 1.04 and is drawn
        // again. Very short vectors are dropped too, so the division stays well conditioned. About
        // half the draws are kept.
        for (;;)
        {
            const Vector3f d = Point(1.0f);
            const float length = Magnitude(d);
            if (length > 0.1f && length <= 1.0f)
                return d / length;
        }
    }
    // Builds a unit quaternion from an axis and half the angle: a quarter turn about y gives (0,
    // 0.707, 0, 0.707). Half a turn is range enough, because the opposite axis is equally likely
    // and covers the rest.
    Quaternionf Rotation()
    {
        const Vector3f axis = Direction();
        const float angle = Uniform(0.0f, 3.14159f);
        return Quaternionf(axis.x * std::sin(angle / 2), axis.y * std::sin(angle / 2),
                           axis.z * std::sin(angle / 2), std::cos(angle / 2));
    }

    // The random scene: kinds of collider and body drawn from the seed, within a cube of
    // side 40, some overlapping one another.
    void MakeScene(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Zelva::GameObject* go = Keep(NewBody("thing", Point(20.0f)));
            go->SetLayer(Pick(4));
            Transform* transform = go->QueryComponentTransform();
            transform->SetRotation(Rotation());
            const int body = Pick(6); // 0-2 static, 3 kinematic, 4-5 dynamic
            // 0 is a box, 1 a sphere, 2 a capsule, and 3 and 4 are both meshes, 4 always convex.
            const int kind = Pick(5);
            Collider* collider = nullptr;
            if (kind == 0)
            {
                auto* box = AddComponent<BoxCollider>(go);
                box->SetSize(Vector3f(Uniform(0.2f, 4.0f), Uniform(0.2f, 4.0f), Uniform(0.2f, 4.0f)));
                collider = box;
            }
            else if (kind == 1)
            {
                auto* sphere = AddComponent<SphereCollider>(go);
                sphere->SetRadius(Uniform(0.1f, 2.0f));
                collider = sphere;
            }
            else if (kind == 2)
            {
                auto* capsule = AddComponent<CapsuleCollider>(go);
                capsule->SetRadius(Uniform(0.1f, 1.0f));
                // Height may come out below twice the radius, for example 0.5 against 1.0, which
                // leaves no room for a straight part between the caps.
                capsule->SetHeight(Uniform(0.5f, 4.0f));
                capsule->SetDirection(Pick(3));
                collider = capsule;
            }
            else
            {
                // All meshes share the one cube, so their variety in size comes from an uneven
                // scale on the transform.
                transform->SetLocalScale(
                    Vector3f(Uniform(0.5f, 4.0f), Uniform(0.5f, 4.0f), Uniform(0.5f, 4.0f)));
                auto* mesh = AddComponent<MeshCollider>(go);
                PPtr<Mesh> reference;
                reference.SetInstanceID(m_Mesh->GetInstanceID());
                mesh->SetSharedMesh(reference);
                // Concave meshes on static colliders and kinematic bodies; a dynamic body takes
                // the hull.
                mesh->SetConvex(kind == 4 || body >= 4);
                collider = mesh;
            }
            // False just for concave meshes, that is kind 3 without a dynamic body; they stay
            // solid. Other colliders become triggers one time in six. The short circuit below
            // skips the draw for a concave mesh, which affects the numbers that follow.
            const bool canTrigger = kind != 3 || body >= 4;
            if (canTrigger && Pick(6) == 0)
                collider->SetIsTrigger(true);
            if (body >= 3)
            {
                Rigidbody* rigidbody = AddComponent<Rigidbody>(go);
                // Value 3 is kinematic, while 4 and 5 are left dynamic. Both sorts go into
                // m_Bodies, so the sweep forms start from either.
                rigidbody->SetIsKinematic(body == 3);
                m_Bodies.push_back(rigidbody);
            }
            // Activation comes last, once layer, pose, shape, trigger flag and body are all set.
            Activate(go);
            m_Objects.push_back(go);
        }
    }

    // Moves some of everything, then steps: dynamic bodies fall and push one another.
    void MoveAndStep()
    {
        for (int i = 0; i < 40; ++i)
        {
            // Picks may repeat, so up to 40 different objects move.
            Zelva::GameObject* go = m_Objects[Pick(static_cast<int>(m_Objects.size()))];
            Rigidbody* body = go->QueryComponent<Rigidbody>();
            // Kinematic bodies are moved through the body, the rest by writing the transform. That
            // covers relocated static colliders as well as dynamic bodies dropped at a new place,
            // possibly inside something else.
            if (body != nullptr && body->GetIsKinematic())
                body->MovePosition(Point(20.0f));
            else
                go->QueryComponentTransform()->SetPosition(Point(20.0f));
        }
        for (int i = 0; i < 12; ++i)
            Manager().FixedUpdate();
    }

    // The fixed seed makes a failing round repeat on the next run.
    std::mt19937 m_Random{20261231u};
    Mesh* m_Mesh;
    std::vector<Zelva::GameObject*> m_Objects;
    std::vector<Rigidbody*> m_Bodies;
};

std::string Describe(const RaycastHit& hit)
{
    std::ostringstream out;
    // Nine significant digits tell any two different floats apart, so equal text means equal
    // values. Unlike ==, text also lets two NaN results match. The collider prints as an address,
    // which is comparable within one run.
    out.precision(9);
    out << hit.collider << " d " << hit.distance << " p " << hit.point.x << "," << hit.point.y << ","
        << hit.point.z << " n " << hit.normal.x << "," << hit.normal.y << "," << hit.normal.z << " f "
        << hit.faceIndex << " uv " << hit.barycentric[0] << "," << hit.barycentric[1];
    return out.str();
}
std::string Describe(bool found, const RaycastHit& hit)
{
    // On a miss the contents of the hit are left out, so they cannot cause a difference.
    return found ? Describe(hit) : std::string("none");
}
// Keeps the order of the hits, so the same hits in another order count as a failure.
std::string Describe(const std::vector<RaycastHit>& hits)
{
    std::string text;
    for (const RaycastHit& hit : hits)
        text += Describe(hit) + "; ";
    return text;
}
std::string Describe(const std::vector<Collider*>& colliders)
{
    std::ostringstream out;
    for (const Collider* collider : colliders)
        out << collider << " ";
    return out.str();
}
} // namespace

TEST_F(PhysicsQueryCandidatesTest, EveryQueryFormAnswersAsTheWalkOverEveryActor)
{
    MakeScene(600);
    MoveAndStep();
    PhysicsManager& manager = Manager();
    // The full mask is listed twice to come up half the time. The others keep just layer 1, or
    // everything except layer 2, out of the scene's layers 0 to 3.
    const uint32_t masks[] = {0xFFFFFFFFu, 0xFFFFFFFFu, 1u << 1, ~(1u << 2)};
    const float infinity = std::numeric_limits<float>::infinity();

    // Each form, as text, under both candidate sources.
    struct Form
    {
        const char* name;
        // The lambdas capture the round's locals by reference, so a Form must not outlive its
        // round.
        std::function<std::string()> ask;
    };
    for (int round = 0; round < 200; ++round)
    {
        // Reaches 2 units beyond the cube the objects are placed in, so some queries start outside
        // it.
        const Vector3f origin = Point(22.0f);
        const Vector3f direction = Direction();
        // The capsule's second end lies along the cast direction, so these capsules travel along
        // their own axis. The same two points are the base of the batch segments.
        const Vector3f end = origin + direction * Uniform(0.0f, 6.0f);
        // A quarter of the rounds use an infinite distance, which a broad phase query has to
        // handle as well as a bounded one.
        const float distance = Pick(4) == 0 ? infinity : Uniform(0.0f, 40.0f);
        const float radius = Uniform(0.05f, 3.0f);
        const uint32_t mask = masks[Pick(4)];
        const int interaction = Pick(3);
        Rigidbody* body = m_Bodies[Pick(static_cast<int>(m_Bodies.size()))];
        const Ray ray(origin, direction);
        const Form forms[] = {
            {"RaycastTest",
             [&] { return std::to_string(manager.RaycastTest(ray, distance, mask, interaction)); }},
            {"Raycast",
             [&]
             {
                 RaycastHit hit;
                 const bool found = manager.Raycast(ray, distance, hit, mask, interaction);
                 return Describe(found, hit);
             }},
            {"RaycastAll", [&] { return Describe(manager.RaycastAll(ray, distance, mask, interaction)); }},
            {"CapsuleCast",
             [&]
             {
                 RaycastHit hit;
                 const bool found =
                     manager.CapsuleCast(origin, end, radius, direction, distance, hit, mask, interaction);
                 return Describe(found, hit);
             }},
            // A sphere cast is a capsule cast of one point.
            {"SphereCast",
             [&]
             {
                 RaycastHit hit;
                 const bool found =
                     manager.CapsuleCast(origin, origin, radius, direction, distance, hit, mask, interaction);
                 return Describe(found, hit);
             }},
            {"CapsuleCastAll",
             [&] {
                 return Describe(
                     manager.CapsuleCastAll(origin, end, radius, direction, distance, mask, interaction));
             }},
            {"CheckSphere",
             [&] { return std::to_string(manager.CheckSphere(origin, radius, mask, interaction)); }},
            {"CheckCapsule",
             [&] { return std::to_string(manager.CheckCapsule(origin, end, radius, mask, interaction)); }},
            {"OverlapSphere",
             [&] { return Describe(manager.OverlapSphere(origin, radius * 3.0f, mask, interaction)); }},
            {"SweepTest",
             [&]
             {
                 RaycastHit hit;
                 const bool found = manager.SweepTest(*body, direction, distance, hit, interaction);
                 return Describe(found, hit);
             }},
            {"SweepTestAll",
             [&] { return Describe(manager.SweepTestAll(*body, direction, distance, interaction)); }},
            {"BatchIntersect",
             [&]
             {
                 dynamic_array<BatchedRaycast> rays;
                 // Eight parallel segments, shifted along x from 0 to 2.1, so one batch can mix
                 // hits and misses.
                 for (int i = 0; i < 8; ++i)
                     rays.push_back(BatchedRaycast(i, origin + Vector3f(0.3f * i, 0.0f, 0.0f),
                                                   end + Vector3f(0.3f * i, 0.0f, 0.0f)));
                 dynamic_array<BatchedRaycastResult> results;
                 const size_t count =
                     GetRaycastInterface()->BatchIntersect(rays, results, mask, round % 2 == 0, interaction);
                 std::ostringstream out;
                 out << count << ": ";
                 for (size_t i = 0; i < count; ++i)
                     out << results[i].index << " " << results[i].colliderInstanceID << " "
                         << results[i].point.x << "; ";
                 return out.str();
             }},
        };
        for (const Form& form : forms)
        {
            physx::PxSetQueriesWalkEveryActor(true);
            // The answer is turned into text before the second ask, because the manager's
            // multi-hit queries return a reference to an array that the next one overwrites.
            // Nothing steps or moves between the two asks.
            const std::string walked = form.ask();
            physx::PxSetQueriesWalkEveryActor(false);
            const std::string candidates = form.ask();
            EXPECT_EQ(walked, candidates) << form.name << " in round " << round;
        }
        // Rounds 0-49, 50-99, 100-149 and 150-199 thus each query a different arrangement.
        if (round % 50 == 49)
            MoveAndStep();
    }
}

// The queries find what is there: a hit far from everything else, a trigger carried by a
// body the step moved, and one put elsewhere since.
TEST_F(PhysicsQueryCandidatesTest, QueriesFindObjectsWhereTheyAreNow)
{
    PhysicsManager& manager = Manager();
    Zelva::GameObject* farBox = Keep(NewBody("far", Vector3f(5000.0f, 0.0f, 0.0f)));
    Collider* far = AddComponent<BoxCollider>(farBox);
    Activate(farBox);
    RaycastHit hit;
    ASSERT_TRUE(manager.Raycast(Ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)),
                                std::numeric_limits<float>::infinity(), hit, 0xFFFFFFFFu, 0));
    EXPECT_EQ(far, hit.collider);
    // The near face is at 5000 - 0.5. Floats near 5000 are about 0.0005 apart, so the tolerance is
    // wider than in tests close to the origin.
    EXPECT_NEAR(4999.5f, hit.distance, 1e-2f);

    // A fast trigger body moves two units in a step, far past the bounds the step began with.
    Zelva::GameObject* movingObject = Keep(NewBody("moving", Vector3f(0.0f, 20.0f, 0.0f)));
    SphereCollider* moving = AddComponent<SphereCollider>(movingObject);
    moving->SetIsTrigger(true);
    // Off the body's centre, so that only the trigger's own bounds can bring it in.
    moving->SetCenter(Vector3f(0.0f, 0.0f, 3.0f));
    const Vector3f offset(0.0f, 0.0f, 3.0f);
    Rigidbody* body = AddComponent<Rigidbody>(movingObject);
    // Without gravity the body keeps y = 20, and the place it left can be probed exactly.
    body->SetUseGravity(false);
    Activate(movingObject);
    body->SetVelocity(Vector3f(100.0f, 0.0f, 0.0f));
    Manager().FixedUpdate();
    // Adding the offset directly works because the test gives the object no rotation or scale.
    const Vector3f now = movingObject->QueryComponentTransform()->GetPosition() + offset;
    ASSERT_GT(now.x, 1.5f) << "it moved";
    // Interaction 2 reports triggers. Bounds left over from before the step would miss the
    // collider here.
    EXPECT_EQ(std::vector<Collider*>{moving}, manager.OverlapSphere(now, 0.1f, 0xFFFFFFFFu, 2));
    EXPECT_TRUE(manager.OverlapSphere(Vector3f(0.0f, 20.0f, 0.0f) + offset, 0.1f, 0xFFFFFFFFu, 2).empty());

    // Put somewhere else by hand between steps.
    body->SetPosition(Vector3f(0.0f, 100.0f, 0.0f));
    // No step runs after SetPosition, so the queries themselves must see the new pose: nothing at
    // the old place, the trigger at the new one.
    EXPECT_TRUE(manager.OverlapSphere(now, 0.1f, 0xFFFFFFFFu, 2).empty());
    EXPECT_EQ(std::vector<Collider*>{moving},
              manager.OverlapSphere(Vector3f(0.0f, 100.0f, 0.0f) + offset, 0.1f, 0xFFFFFFFFu, 2));
}
