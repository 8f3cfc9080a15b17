// Wind zones: their membership in the wind manager's list (enabled zones of active game
// objects, in joining order), the force of one zone and the sum over the list, and the defaults.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Terrain/Tests/WindZoneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
class WindZoneTest : public ::testing::Test
{
protected:
    void SetUp() override { windtest::EnsureWindZones(); }
    void TearDown() override
    {
        for (Zelva::GameObject* go : objects)
            gotest::DestroyWithComponents(go);
    }
    WindZone* Zone(const char* name, const Vector3f& position, bool activate = true)
    {
        Zelva::GameObject* go = nullptr;
        WindZone* zone = windtest::NewZone(name, position, &go, activate);
        objects.push_back(go);
        return zone;
    }
    static std::vector<WindZone*> Listed()
    {
        std::vector<WindZone*> zones;
        WindManager* list = GetWindManager();
        for (ListNode<WindZone>* node = list->front(); node != list->end(); node = node->GetNext())
            zones.push_back(node->GetData());
        return zones;
    }
    std::vector<Zelva::GameObject*> objects;
};

TEST_F(WindZoneTest, TheListHoldsEnabledZonesOfActiveObjectsInJoiningOrder)
{
    WindZone* a = Zone("a", Vector3f(0, 0, 0));
    WindZone* b = Zone("b", Vector3f(0, 0, 0));
    WindZone* idle = Zone("idle", Vector3f(0, 0, 0), false);
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{a, b})) << "a zone of an inactive object is not listed";
    a->SetEnabled(false);
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{b}));
    a->SetEnabled(true);
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{b, a})) << "re-enabled zones join at the end";
    b->GetGameObject().Deactivate(Zelva::kNormalDeactivate);
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{a}));
    idle->GetGameObject().Activate();
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{a, idle}));
}

TEST_F(WindZoneTest, DefaultsAndTheForceOfOneZone)
{
    WindZone* zone = Zone("directional", Vector3f(3, 4, 5));
    EXPECT_EQ(zone->GetMode(), kWindZoneDirectional);
    EXPECT_EQ(zone->GetRadius(), 20.0f);
    EXPECT_EQ(zone->GetWindMain(), 1.0f);
    EXPECT_EQ(zone->GetWindTurbulence(), 1.0f);
    EXPECT_EQ(zone->GetWindPulseMagnitude(), 0.5f);
    EXPECT_EQ(zone->GetWindPulseFrequency(), 0.01f);
    EXPECT_TRUE(zone->GetEnabled());

    // Facing +x at time 0 over bounds at the origin: the pulse is 1 + 0.5 x 0.333 x 3.
    zone->GetGameObject().QueryComponentTransform()->SetRotation(
        FromToQuaternion(Vector3f(0, 0, 1), Vector3f(1, 0, 0)));
    const AABB origin(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Vector4f force = zone->ComputeWindForce(origin, 0.0f);
    EXPECT_NEAR(force.x, 1.4995f, 1e-5f);
    EXPECT_NEAR(force.y, 0.0f, 1e-5f);
    EXPECT_NEAR(force.z, 0.0f, 1e-5f);
    EXPECT_NEAR(force.w, 1.4995f, 1e-5f);
    zone->SetWindPulseMagnitude(0.0f);
    EXPECT_FLOAT_EQ(zone->ComputeWindForce(origin, 7.0f).w, 1.0f) << "no pulse";

    // Spherical: full strength with the zone inside the bounds, nothing at the radius or with
    // radius 0; any mode but 0 is spherical.
    WindZone* sphere = Zone("sphere", Vector3f(0, 0, 0));
    sphere->SetMode(2);
    sphere->SetWindPulseMagnitude(0.0f);
    sphere->SetRadius(10.0f);
    const AABB around(Vector3f(0, 4, 0), Vector3f(1, 1, 1));
    force = sphere->ComputeWindForce(around, 0.0f);
    EXPECT_NEAR(force.y, 1.0f * (1.0f - 9.0f / 100.0f), 1e-5f) << "3 units to the box, pointing at it";
    EXPECT_EQ(sphere->ComputeWindForce(AABB(Vector3f(0, 11, 0), Vector3f(1, 1, 1)), 0.0f).y, 0.0f);
    const AABB inside(Vector3f(0.5f, 0, 0), Vector3f(1, 1, 1));
    EXPECT_NEAR(
        Magnitude(Vector3f(sphere->ComputeWindForce(inside, 0.0f).x, sphere->ComputeWindForce(inside, 0.0f).y,
                           sphere->ComputeWindForce(inside, 0.0f).z)),
        1.0f, 1e-5f);
    sphere->SetRadius(0.0f);
    EXPECT_EQ(sphere->ComputeWindForce(around, 0.0f).w, 0.0f);
}

TEST_F(WindZoneTest, TheSumOverTheListAndTheListsCleanup)
{
    const AABB origin(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_EQ(ComputeWindForce(origin).w, 0.0f) << "no zones, no wind";
    WindZone* a = Zone("a", Vector3f(0, 0, 0));
    WindZone* b = Zone("b", Vector3f(0, 0, 0));
    a->SetWindPulseMagnitude(0.0f);
    b->SetWindPulseMagnitude(0.0f);
    EXPECT_FLOAT_EQ(ComputeWindForce(origin).z, 2.0f) << "both point along +z";
    b->SetEnabled(false);
    EXPECT_FLOAT_EQ(ComputeWindForce(origin).z, 1.0f);

    CleanupWindManager();
    EXPECT_EQ(GetWindManager(), nullptr);
    a->SetEnabled(false); // leaving a list that is gone is harmless
    InitializeWindManager();
    EXPECT_TRUE(Listed().empty());
    a->SetEnabled(true);
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{a}));
}
TEST_F(WindZoneTest, TreeWindSumsDirectionTimesStrengthOfOneMode)
{
    const AABB origin(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    for (int mode : {0, 1, 2})
        EXPECT_EQ(ComputeSpeedTreeWind(origin, mode), Vector3f(0, 0, 0)) << "no zones, mode " << mode;

    WindZone* directional = Zone("directional", Vector3f(5, 5, 5));
    directional->SetWindMain(2.0f);
    WindZone* sphere = Zone("sphere", Vector3f(0, 0, -5));
    sphere->SetMode(kWindZoneSpherical);
    sphere->SetRadius(10.0f);
    sphere->SetWindMain(3.0f);
    WindZone* other = Zone("mode 2", Vector3f(0, 0, 0));
    other->SetMode(2);
    EXPECT_EQ(ComputeSpeedTreeWind(origin, 0), Vector3f(0, 0, 2)) << "no pulse: main strength along +z";
    // The spherical zone reaches the box with its full strength, pointing at the sample point
    // (a quarter of the box height above its centre); the mode-2 zone at the origin (which would
    // add (0, 1, 0)) belongs to neither mode.
    const Vector3f toSample = Normalize(Vector3f(0, 0.5f, 5));
    const Vector3f spherical = ComputeSpeedTreeWind(origin, 1);
    EXPECT_NEAR(spherical.y, toSample.y * 3.0f, 1e-5f);
    EXPECT_NEAR(spherical.z, toSample.z * 3.0f, 1e-5f);

    // Exactly the radius away: no reach, out untouched.
    sphere->SetRadius(4.0f);
    Vector4f out(7, 7, 7, 7);
    EXPECT_FALSE(sphere->ComputeSpeedTreeWind(origin, out));
    EXPECT_EQ(out, Vector4f(7, 7, 7, 7));
    Vector4f along;
    EXPECT_TRUE(directional->ComputeSpeedTreeWind(origin, along));
    EXPECT_EQ(along, Vector4f(0, 0, 1, 2));
}
TEST_F(WindZoneTest, ASphericalZoneGivesNoNaNAtItsCentreAndNothingFromItsRadiusOn)
{
    // The zone faces +x; its radius is 4. The sample point is a quarter of the box's height
    // above its centre, so a box centred at (x, -0.5, 0) with extent 1 samples (x, 0, 0).
    WindZone* sphere = Zone("sphere", Vector3f(0, 0, 0));
    sphere->SetMode(kWindZoneSpherical);
    sphere->SetRadius(4.0f);
    sphere->SetWindMain(3.0f);
    sphere->SetWindPulseMagnitude(0.0f);
    sphere->GetGameObject().QueryComponentTransform()->SetRotation(
        FromToQuaternion(Vector3f(0, 0, 1), Vector3f(1, 0, 0)));
    struct Case
    {
        const char* name;
        Vector3f centre;
        Vector3f extent;
        bool reaches;
        Vector3f direction; // of the tree wind, unit length
        float forceScale;   // of the force: main strength times 1 - d^2 / r^2
    };
    const Case cases[] = {
        {"sample point at the zone's position: its forward axis", Vector3f(0, -0.5f, 0), Vector3f(1, 1, 1),
         true, Vector3f(1, 0, 0), 3.0f},
        {"flat box around the position: forward axis too", Vector3f(0, 0, 0), Vector3f(1, 0, 1), true,
         Vector3f(1, 0, 0), 3.0f},
        {"inside the reach: outward", Vector3f(0, -0.5f, 3), Vector3f(0, 1, 0), true, Vector3f(0, 0, 1),
         3.0f * (1.0f - 9.0f / 16.0f)},
        {"exactly at the radius: nothing", Vector3f(0, -0.5f, 4), Vector3f(0, 1, 0), false, Vector3f(0, 0, 0),
         0.0f},
        {"beyond the radius: nothing", Vector3f(0, -0.5f, 9), Vector3f(0, 1, 0), false, Vector3f(0, 0, 0),
         0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const AABB bounds(c.centre, c.extent);
        Vector4f out(7, 7, 7, 7);
        EXPECT_EQ(sphere->ComputeSpeedTreeWind(bounds, out), c.reaches);
        if (c.reaches)
        {
            EXPECT_NEAR(out.x, c.direction.x, 1e-6f);
            EXPECT_NEAR(out.y, c.direction.y, 1e-6f);
            EXPECT_NEAR(out.z, c.direction.z, 1e-6f);
            EXPECT_EQ(out.w, 3.0f);
        }
        else
            EXPECT_EQ(out, Vector4f(7, 7, 7, 7)) << "left untouched";
        const Vector3f sum = ComputeSpeedTreeWind(bounds, kWindZoneSpherical);
        const Vector4f force = sphere->ComputeWindForce(bounds, 0.0f);
        for (const float v : {sum.x, sum.y, sum.z, force.x, force.y, force.z, force.w})
            EXPECT_FALSE(std::isnan(v));
        EXPECT_NEAR(sum.x, c.direction.x * 3.0f, 1e-5f);
        EXPECT_NEAR(sum.z, c.direction.z * 3.0f, 1e-5f);
        EXPECT_NEAR(force.x, c.direction.x * c.forceScale, 1e-5f);
        EXPECT_NEAR(force.z, c.direction.z * c.forceScale, 1e-5f);
    }
}
} // namespace
