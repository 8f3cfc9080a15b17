// The kit's particle cloth: the fabric's phases and tethers, a sheet hanging from its pinned
// edge under gravity, the motion, separation and collision constraints, sleeping, and the
// descriptions the fabric refuses.

#include "Platform/PhysicsKit/PxCloth.h"
#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace physx;
using kittest::TheKit;

// An n x n sheet in the x-z plane, spacing 0.25; row z = 0 pinned when asked.
struct Sheet
{
    explicit Sheet(int n, bool pinFirstRow)
    {
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                particles.push_back(
                    PxClothParticle(PxVec3(0.25f * x, 0.0f, 0.25f * z), pinFirstRow && z == 0 ? 0.0f : 1.0f));
        for (int z = 0; z + 1 < n; ++z)
            for (int x = 0; x + 1 < n; ++x)
            {
                const PxU16 a = PxU16(z * n + x), b = PxU16(a + 1), c = PxU16(a + n), d = PxU16(c + 1);
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
    }
    PxClothMeshDesc Desc() const
    {
        PxClothMeshDesc desc;
        desc.points.count = PxU32(particles.size());
        desc.points.stride = sizeof(PxClothParticle);
        desc.points.data = &particles[0].pos;
        desc.invMasses.count = PxU32(particles.size());
        desc.invMasses.stride = sizeof(PxClothParticle);
        desc.invMasses.data = &particles[0].invWeight;
        desc.triangles.count = PxU32(triangles.size() / 3);
        desc.triangles.stride = 6;
        desc.triangles.data = triangles.data();
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        return desc;
    }
    PxCloth* Make(PxClothFabric*& fabric) const
    {
        fabric = PxClothFabricCreate(*TheKit().physics, Desc(), PxVec3(0.0f, 0.0f, -1.0f), true);
        return fabric != nullptr ? TheKit().physics->createCloth(PxTransform(), *fabric, particles.data(), 0)
                                 : nullptr;
    }
    std::vector<PxClothParticle> particles;
    std::vector<PxU16> triangles;
};

PxVec3 Position(PxCloth& cloth, PxU32 i)
{
    PxClothParticleData* data = cloth.lockParticleData();
    const PxVec3 p = data->particles[i].pos;
    data->unlock();
    return p;
}

void Release(PxCloth* cloth, PxClothFabric* fabric)
{
    cloth->release();
    fabric->release();
}
} // namespace

TEST(PxCloth, TheFabricSplitsEdgesByGravityAndTethersToThePinnedRow)
{
    Sheet sheet(3, true);
    PxClothFabric* fabric =
        PxClothFabricCreate(*TheKit().physics, sheet.Desc(), PxVec3(0.0f, 0.0f, -1.0f), true);
    ASSERT_NE(nullptr, fabric);
    EXPECT_EQ(9u, fabric->getNbParticles());
    // 12 grid edges: 6 along z (the gravity direction here), 6 along x; 4 diagonals (x and z at
    // 45 degrees count as vertical); bending across each shared edge.
    EXPECT_EQ(6u + 4u, fabric->getNbConstraints(PxClothFabricPhaseType::eVERTICAL));
    EXPECT_EQ(6u, fabric->getNbConstraints(PxClothFabricPhaseType::eHORIZONTAL));
    EXPECT_GT(fabric->getNbConstraints(PxClothFabricPhaseType::eBENDING), 0u);
    // Every particle is tied to a pinned one of row 0, along the edges.
    ASSERT_EQ(9u, fabric->getTethers().size());
    EXPECT_EQ(1u, fabric->getTethers()[7].anchor) << "straight up the column";
    EXPECT_FLOAT_EQ(0.5f, fabric->getTethers()[7].length);
    fabric->release();
}

TEST(PxCloth, TheFabricRefusesBrokenDescriptions)
{
    Sheet sheet(2, false);
    struct Case
    {
        const char* name;
        PxClothMeshDesc desc;
    };
    std::vector<Case> cases;
    cases.push_back({"no points", sheet.Desc()});
    cases.back().desc.points.count = 0;
    cases.push_back({"stride too small", sheet.Desc()});
    cases.back().desc.points.stride = 4;
    cases.push_back({"no triangles", sheet.Desc()});
    cases.back().desc.triangles.count = 0;
    std::vector<PxU16> past = {0, 1, 9};
    cases.push_back({"index past the points", sheet.Desc()});
    cases.back().desc.triangles.data = past.data();
    cases.back().desc.triangles.count = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TheKit().errors.messages.clear();
        EXPECT_EQ(nullptr, PxClothFabricCreate(*TheKit().physics, c.desc, PxVec3(0.0f, -1.0f, 0.0f), true));
        EXPECT_EQ(1u, TheKit().errors.messages.size());
    }
}

TEST(PxCloth, ASheetHangsFromItsPinnedRowWithinItsLength)
{
    Sheet sheet(4, true);
    PxClothFabric* fabric = nullptr;
    PxCloth* cloth = sheet.Make(fabric);
    ASSERT_NE(nullptr, cloth);
    cloth->setTetherConfig(PxClothTetherConfig(1.0f, 1.0f));
    cloth->setSolverFrequency(120.0f);
    for (int i = 0; i < 240; ++i)
        cloth->step(1.0f / 60.0f, PxVec3(0.0f, -9.81f, 0.0f));
    const PxVec3 pinned = Position(*cloth, 2);
    EXPECT_EQ(0.0f, pinned.y);
    EXPECT_EQ(0.5f, pinned.x) << "a pinned particle never moves";
    const PxVec3 far = Position(*cloth, 14);
    EXPECT_LT(far.y, -0.5f) << "the free edge hangs down";
    EXPECT_LE(std::sqrt(far.y * far.y + far.z * far.z), 0.75f * 1.02f) << "no further than the tether";
    const PxBounds3 box = cloth->getWorldBounds(1.0f);
    EXPECT_NEAR(0.0f, box.maximum.y, 1e-5f);
    EXPECT_LT(box.minimum.y, -0.5f);
    Release(cloth, fabric);
}

TEST(PxCloth, ConstraintsAndCollidersHoldTheParticles)
{
    Sheet sheet(3, false);
    PxClothFabric* fabric = nullptr;
    PxCloth* cloth = sheet.Make(fabric);
    ASSERT_NE(nullptr, cloth);
    // Motion spheres of radius 0.1 around the rest places: a free fall stops 0.1 below.
    std::vector<PxClothParticleMotionConstraint> motion(9);
    for (int i = 0; i < 9; ++i)
        motion[i] = {sheet.particles[i].pos, 0.1f};
    cloth->setMotionConstraints(motion.data());
    for (int i = 0; i < 60; ++i)
        cloth->step(1.0f / 60.0f, PxVec3(0.0f, -9.81f, 0.0f));
    EXPECT_NEAR(-0.1f, Position(*cloth, 4).y, 1e-4f);
    cloth->setMotionConstraints(nullptr);
    EXPECT_EQ(0u, cloth->getNbMotionConstraints());

    // A sphere under the middle: the sheet falls onto it and, held by friction, its middle
    // stays on top (without friction the uneven triangulation lets it slide off).
    cloth->setSolverFrequency(240.0f);
    cloth->setFrictionCoefficient(0.8f);
    const PxClothCollisionSphere ball{PxVec3(0.25f, -0.6f, 0.25f), 0.4f};
    cloth->setCollisionSpheres(&ball, 1);
    for (int i = 0; i < 90; ++i)
        cloth->step(1.0f / 60.0f, PxVec3(0.0f, -9.81f, 0.0f));
    const PxVec3 middle = Position(*cloth, 4);
    EXPECT_GE(std::sqrt((middle.x - 0.25f) * (middle.x - 0.25f) + (middle.y + 0.6f) * (middle.y + 0.6f) +
                        (middle.z - 0.25f) * (middle.z - 0.25f)),
              0.4f - 1e-3f)
        << "outside the sphere";
    EXPECT_GT(middle.y, -0.25f) << "resting on the sphere's top";
    // Capsules need both spheres.
    TheKit().errors.messages.clear();
    cloth->addCollisionCapsule(0, 1);
    EXPECT_EQ(0u, cloth->getNbCollisionCapsules());
    EXPECT_EQ(1u, TheKit().errors.messages.size());
    Release(cloth, fabric);
}

TEST(PxCloth, AStillClothFallsAsleepAndWakesOnRequest)
{
    Sheet sheet(2, true);
    PxClothFabric* fabric = nullptr;
    PxCloth* cloth = sheet.Make(fabric);
    ASSERT_NE(nullptr, cloth);
    cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    cloth->setSleepLinearVelocity(0.1f);
    for (int i = 0; i < 3; ++i)
        cloth->step(1.0f / 60.0f, PxVec3(0.0f, -9.81f, 0.0f));
    EXPECT_TRUE(cloth->isSleeping());
    cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, false);
    cloth->step(1.0f / 60.0f, PxVec3(0.0f, -9.81f, 0.0f));
    EXPECT_EQ(0.0f, Position(*cloth, 3).y) << "asleep, nothing moves";
    cloth->wakeUp();
    cloth->step(1.0f / 60.0f, PxVec3(0.0f, -9.81f, 0.0f));
    EXPECT_LT(Position(*cloth, 3).y, 0.0f);
    Release(cloth, fabric);
}

TEST(PxCloth, TheSceneStepsItsClothsAndForgetsThemOnRelease)
{
    PxSceneDesc description(TheKit().physics->getTolerancesScale());
    description.gravity = PxVec3(0.0f, -9.81f, 0.0f);
    description.filterShader = &PxDefaultSimulationFilterShader;
    PxScene* scene = TheKit().physics->createScene(description);
    ASSERT_NE(nullptr, scene);
    scene->setGravity(description.gravity);
    Sheet sheet(2, false);
    PxClothFabric* fabric = nullptr;
    PxCloth* cloth = sheet.Make(fabric);
    scene->addActor(*cloth);
    EXPECT_EQ(1u, scene->getNbCloths());
    scene->simulate(1.0f / 60.0f);
    scene->fetchResults(true);
    EXPECT_LT(Position(*cloth, 0).y, 0.0f) << "stepped with the scene's gravity";
    cloth->release();
    EXPECT_EQ(0u, scene->getNbCloths());
    EXPECT_EQ(1, fabric->getReferenceCount()) << "the cloth gave its reference back";
    fabric->release();
    scene->release();
}

TEST(PxCloth, SweptContactStopsAFastParticleAtAThinSphere)
{
    struct Case
    {
        const char* name;
        bool swept;
    };
    const Case cases[] = {{"discrete contact passes through", false}, {"swept contact stops on top", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sheet sheet(2, false);
        PxClothFabric* fabric = nullptr;
        PxCloth* cloth = sheet.Make(fabric);
        ASSERT_NE(nullptr, cloth);
        cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        cloth->setClothFlag(PxClothFlag::eSWEPT_CONTACT, c.swept);
        // One iteration per step; every particle falls by 1.0 in it, through a sphere 0.2
        // across lying 0.5 below particle 0.
        cloth->setSolverFrequency(60.0f);
        std::vector<PxClothParticle> previous = sheet.particles;
        for (PxClothParticle& p : previous)
            p.pos.y += 1.0f;
        cloth->setParticles(sheet.particles.data(), previous.data());
        const PxClothCollisionSphere ball{PxVec3(0.0f, -0.5f, 0.0f), 0.1f};
        cloth->setCollisionSpheres(&ball, 1);
        cloth->step(1.0f / 60.0f, PxVec3(0.0f, -9.81f, 0.0f));
        const PxVec3 p = Position(*cloth, 0);
        if (c.swept)
        {
            EXPECT_NEAR(-0.4f, p.y, 0.02f);
            EXPECT_GE(p.y, -0.4f - 1e-4f) << "outside the sphere, on the side it came from";
        }
        else
            EXPECT_NEAR(-1.0f, p.y, 1e-3f);
        EXPECT_NEAR(-1.0f, Position(*cloth, 3).y, 1e-3f) << "a particle missing the sphere falls on";
        Release(cloth, fabric);
    }
}

TEST(PxCloth, TheCollisionMassScaleMakesACollidedParticleHarderToPull)
{
    // One step drives particle 0 (alone) into a sphere; the next, without the sphere, starts
    // from the sheet with its neighbours stretched to twice their rest distance. Made heavier
    // by its collision, particle 0 is pulled less far and its neighbours come to it instead.
    auto pulled = [](float massScale)
    {
        Sheet sheet(2, false);
        PxClothFabric* fabric = nullptr;
        PxCloth* cloth = sheet.Make(fabric);
        cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        cloth->setSolverFrequency(60.0f);
        cloth->setCollisionMassScale(massScale);
        std::vector<PxClothParticle> previous = sheet.particles;
        for (PxClothParticle& p : previous)
            p.pos.y += 0.05f;
        cloth->setParticles(sheet.particles.data(), previous.data());
        const PxClothCollisionSphere ball{PxVec3(0.0f, -0.2f, 0.0f), 0.2f};
        cloth->setCollisionSpheres(&ball, 1);
        cloth->step(1.0f / 60.0f, PxVec3(0.0f, -9.81f, 0.0f));

        std::vector<PxClothParticle> stretched = sheet.particles;
        for (size_t i = 1; i < stretched.size(); ++i)
            stretched[i].pos = PxVec3(2.0f * stretched[i].pos.x, 0.0f, 2.0f * stretched[i].pos.z);
        cloth->setParticles(stretched.data(), stretched.data());
        cloth->setCollisionSpheres(nullptr, 0);
        cloth->step(1.0f / 60.0f, PxVec3(0.0f, -9.81f, 0.0f));
        const PxVec3 p = Position(*cloth, 0);
        Release(cloth, fabric);
        return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    };
    const float light = pulled(0.0f);
    const float heavy = pulled(10.0f);
    EXPECT_GT(light, 0.05f);
    EXPECT_LT(heavy, 0.5f * light) << "light " << light << " heavy " << heavy;
}

namespace
{
const int kFrequencies[] = {60, 120, 240, 480};

// A 4 x 4 sheet after one second of 60 Hz frames at the solver frequency and damping; the
// position of particle `watched`. Pinned, row z = 0 is the pole of a flag held out flat
// that drops and swings down; free, the sheet falls whole. No bending stiffness (the cloth
// component's default).
PxVec3 AfterOneSecond(bool pinned, float solverFrequency, float damping, PxU32 watched)
{
    Sheet sheet(4, pinned);
    PxClothFabric* fabric = nullptr;
    PxCloth* cloth = sheet.Make(fabric);
    if (cloth == nullptr)
        return PxVec3(NAN, NAN, NAN);
    cloth->setTetherConfig(PxClothTetherConfig(pinned ? 1.0f : 0.0f, 1.0f));
    PxClothStretchConfig bending;
    bending.stiffness = 0.0f;
    cloth->setStretchConfig(PxClothFabricPhaseType::eBENDING, bending);
    cloth->setSolverFrequency(solverFrequency);
    cloth->setDampingCoefficient(PxVec3(damping, damping, damping));
    for (int i = 0; i < 60; ++i)
        cloth->step(1.0f / 60.0f, PxVec3(0.0f, -9.81f, 0.0f));
    const PxVec3 p = Position(*cloth, watched);
    Release(cloth, fabric);
    return p;
}

float Distance(const PxVec3& a, const PxVec3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
} // namespace

TEST(PxCloth, AFreeSheetFallsUnderItsDampingAsTheClosedFormAtEverySolverFrequency)
{
    // Damping d takes d of the velocity away in each tenth of a second: a fall from rest
    // under g is a drag of rate lambda = -10 ln(1 - d), and after one second it has come
    // (g / lambda) (1 - (1 - e^-lambda) / lambda); g / 2 undamped, nothing fully damped.
    // Within 2 %: the position step of an iteration leads the exact fall by one iteration's
    // share (1 / 60 at 60 Hz).
    struct Case
    {
        const char* name;
        float damping;
    };
    const Case cases[] = {
        {"undamped", 0.0f}, {"damping 0.2", 0.2f}, {"damping 0.6", 0.6f}, {"fully damped: held still", 1.0f}};
    const double g = 9.81;
    for (const Case& c : cases)
    {
        double expected = g / 2.0;
        if (c.damping >= 1.0f)
            expected = 0.0;
        else if (c.damping > 0.0f)
        {
            const double lambda = -10.0 * std::log(1.0 - double(c.damping));
            expected = g / lambda * (1.0 - (1.0 - std::exp(-lambda)) / lambda);
        }
        for (int f : kFrequencies)
        {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(f) + " Hz");
            const float drop = -AfterOneSecond(false, f, c.damping, 15).y;
            EXPECT_NEAR(expected, drop, 0.02 * expected + 1e-4);
        }
    }
}

TEST(PxCloth, ADampedFlagSwingsAlikeAtEverySolverFrequency)
{
    // The far corner of the flag after one second, against where it is at 120 Hz: within 5 %
    // of the way it came. Undamped, the constraint solve itself converges with the rate (the
    // swing at 60 Hz differs from 480 Hz by more), so the rows are damped ones.
    struct Case
    {
        const char* name;
        float damping;
    };
    const Case cases[] = {{"damping 0.2", 0.2f}, {"damping 0.6", 0.6f}, {"fully damped: held out", 1.0f}};
    const PxVec3 start(0.75f, 0.0f, 0.75f);
    for (const Case& c : cases)
    {
        const PxVec3 reference = AfterOneSecond(true, 120, c.damping, 15);
        const float travelled = Distance(reference, start);
        if (c.damping < 1.0f)
            EXPECT_GT(travelled, 0.5f) << c.name << ": the flag drops";
        for (int f : kFrequencies)
        {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(f) + " Hz");
            const PxVec3 tip = AfterOneSecond(true, f, c.damping, 15);
            EXPECT_LE(Distance(tip, reference), 0.05f * travelled + 1e-5f)
                << "tip " << tip.x << " " << tip.y << " " << tip.z;
        }
    }
}

TEST(PxCloth, OutOfRangeSettingsAreClampedAndNothingBecomesNaN)
{
    struct Case
    {
        const char* name;
        float damping;
        float frequency;
        float keptDamping;
        float keptFrequency;
    };
    const Case cases[] = {
        {"damping NaN", NAN, 120.0f, 0.0f, 120.0f},
        {"damping negative", -0.5f, 120.0f, 0.0f, 120.0f},
        {"damping float max", FLT_MAX, 120.0f, 1.0f, 120.0f},
        {"frequency NaN", 0.2f, NAN, 0.2f, 60.0f},
        {"frequency negative", 0.2f, -30.0f, 0.2f, 60.0f},
        {"frequency 0", 0.2f, 0.0f, 0.2f, 60.0f},
        // The step caps its iterations, and the count must not overflow on the way.
        {"frequency float max", 0.2f, FLT_MAX, 0.2f, FLT_MAX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sheet sheet(3, true);
        PxClothFabric* fabric = nullptr;
        PxCloth* cloth = sheet.Make(fabric);
        ASSERT_NE(nullptr, cloth);
        cloth->setDampingCoefficient(PxVec3(c.damping, c.damping, c.damping));
        cloth->setSolverFrequency(c.frequency);
        EXPECT_EQ(c.keptDamping, cloth->getDampingCoefficient().y);
        EXPECT_EQ(c.keptFrequency, cloth->getSolverFrequency());
        for (int i = 0; i < 10; ++i)
            cloth->step(1.0f / 60.0f, PxVec3(0.0f, -9.81f, 0.0f));
        for (PxU32 p = 0; p < 9; ++p)
        {
            const PxVec3 at = Position(*cloth, p);
            EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z)) << p;
        }
        EXPECT_LE(Position(*cloth, 8).y, 0.0f) << "a free corner falls or stays";
        Release(cloth, fabric);
    }
}

TEST(PxCloth, AHugeSolverFrequencyIteratesAtTheCapAndStillFalls)
{
    // In iterations of microseconds the velocity gravity adds would vanish in the rounding of
    // the particles' float places, and the sheet would drift instead of falling.
    struct Case
    {
        const char* name;
        float frequency;
    };
    const Case cases[] = {
        {"10 kHz", 1.0e4f}, {"a script's -1 as unsigned", 4294967295.0f}, {"float max", FLT_MAX}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PxVec3 corner = AfterOneSecond(false, c.frequency, 0.0f, 15);
        EXPECT_NEAR(9.81f / 2.0f, -corner.y, 0.02f * 9.81f / 2.0f);
    }
}

namespace
{
// Frame lengths in seconds, repeated in turn: one length, two alternating, or the irregular
// lengths of an uncapped run.
struct FramePattern
{
    const char* name;
    std::vector<float> lengths;
};
const FramePattern kFramePatterns[] = {
    {"1 ms", {0.001f}},
    {"2 ms", {0.002f}},
    {"4 ms", {0.004f}},
    {"16.7 ms", {1.0f / 60.0f}},
    {"1 and 10 ms alternating", {0.001f, 0.010f}},
    {"uncapped: 1 to 3 ms, irregular", {0.0011f, 0.0027f, 0.0013f, 0.0019f, 0.0031f, 0.0010f, 0.0024f}},
};

// Steps the cloth for `seconds` in the pattern's frames (the last one cut to end on time), and
// calls watch(cloth, time) after each frame.
template <class Watch>
void StepFor(PxCloth& cloth, const FramePattern& frames, double seconds, const PxVec3& gravity, Watch watch)
{
    double time = 0.0;
    for (size_t i = 0; time < seconds - 1e-9; ++i)
    {
        const float dt = float(std::min(double(frames.lengths[i % frames.lengths.size()]), seconds - time));
        cloth.step(dt, gravity);
        time += dt;
        watch(cloth, time);
    }
}

PxCloth* FreeSheet(const Sheet& sheet, PxClothFabric*& fabric)
{
    PxCloth* cloth = sheet.Make(fabric);
    if (cloth != nullptr)
    {
        cloth->setSolverFrequency(120.0f);
        cloth->setTetherConfig(PxClothTetherConfig(0.0f, 1.0f));
    }
    return cloth;
}
} // namespace

TEST(PxCloth, AFreeSheetFallsAsFreeFallHoweverItsFramesAreCut)
{
    // Undamped, from rest: g / 2 in the first second (4.905 m), within 2 %.
    for (const FramePattern& frames : kFramePatterns)
    {
        SCOPED_TRACE(frames.name);
        Sheet sheet(4, false);
        PxClothFabric* fabric = nullptr;
        PxCloth* cloth = FreeSheet(sheet, fabric);
        ASSERT_NE(nullptr, cloth);
        StepFor(*cloth, frames, 1.0, PxVec3(0.0f, -9.81f, 0.0f), [](PxCloth&, double) {});
        EXPECT_NEAR(9.81 / 2.0, -Position(*cloth, 5).y, 0.02 * 9.81 / 2.0);
        Release(cloth, fabric);
    }
}

TEST(PxCloth, AFallingSheetKeepsItsSpeedWhenTheFramesGetLonger)
{
    // Half a second of 1 ms frames, then 10 ms ones: the speed over the last short frame and
    // over the first long one is g times the middle of each, within 2 %.
    Sheet sheet(4, false);
    PxClothFabric* fabric = nullptr;
    PxCloth* cloth = FreeSheet(sheet, fabric);
    ASSERT_NE(nullptr, cloth);
    const PxVec3 gravity(0.0f, -9.81f, 0.0f);
    for (int i = 0; i < 499; ++i)
        cloth->step(0.001f, gravity);
    const float before = Position(*cloth, 5).y;
    cloth->step(0.001f, gravity);
    const float switched = Position(*cloth, 5).y;
    cloth->step(0.010f, gravity);
    const float after = Position(*cloth, 5).y;
    const double shortSpeed = (before - switched) / 0.001, longSpeed = (switched - after) / 0.010;
    EXPECT_NEAR(9.81 * 0.4995, shortSpeed, 0.02 * 9.81 * 0.4995);
    EXPECT_NEAR(9.81 * 0.505, longSpeed, 0.02 * 9.81 * 0.505);
    Release(cloth, fabric);
}

TEST(PxCloth, ADampedFlagInSteadyWindComesToRestHoweverItsFramesAreCut)
{
    // A flag held out from its pole (row z = 0) in a steady wind along x, damping 0.1: after four
    // seconds its far corner's height moves less than 1 cm over the next second, in frames of
    // any length (frames of changing length once kept it flapping).
    for (const FramePattern& frames : kFramePatterns)
    {
        SCOPED_TRACE(frames.name);
        Sheet sheet(4, true);
        PxClothFabric* fabric = nullptr;
        PxCloth* cloth = sheet.Make(fabric);
        ASSERT_NE(nullptr, cloth);
        cloth->setSolverFrequency(120.0f);
        cloth->setDampingCoefficient(PxVec3(0.1f, 0.1f, 0.1f));
        cloth->setExternalAcceleration(PxVec3(6.0f, 0.0f, 0.0f));
        const PxVec3 gravity(0.0f, -9.81f, 0.0f);
        StepFor(*cloth, frames, 4.0, gravity, [](PxCloth&, double) {});
        float lowest = FLT_MAX, highest = -FLT_MAX;
        StepFor(*cloth, frames, 1.0, gravity,
                [&](PxCloth& c, double)
                {
                    const float y = Position(c, 15).y;
                    lowest = std::min(lowest, y);
                    highest = std::max(highest, y);
                });
        EXPECT_LT(highest - lowest, 0.01f) << "the corner between " << lowest << " and " << highest;
        EXPECT_LT(highest, -0.1f) << "and it hangs down from the pole";
        Release(cloth, fabric);
    }
}

TEST(PxCloth, SleepTakesASpanOfSlowTimeNotACountOfSteps)
{
    // A still sheet (no gravity) sleeps once it has been slow for 50 ms: iterating every 1 ms,
    // after 45 frames of 1 ms it is awake, after 50 asleep. A sheet let go from rest under gravity passes the
    // sleep velocity before that and falls its 4.9 m in a second, at 1 ms frames as at 16.7 ms.
    const PxVec3 gravity(0.0f, -9.81f, 0.0f);
    {
        Sheet sheet(2, true);
        PxClothFabric* fabric = nullptr;
        PxCloth* cloth = sheet.Make(fabric);
        ASSERT_NE(nullptr, cloth);
        cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        cloth->setSleepLinearVelocity(0.1f);
        cloth->setSolverFrequency(1000.0f);
        for (int i = 0; i < 45; ++i)
            cloth->step(0.001f, gravity);
        EXPECT_FALSE(cloth->isSleeping()) << "45 ms";
        for (int i = 0; i < 5; ++i)
            cloth->step(0.001f, gravity);
        EXPECT_TRUE(cloth->isSleeping()) << "50 ms";
        Release(cloth, fabric);
    }
    for (const FramePattern& frames : kFramePatterns)
    {
        SCOPED_TRACE(frames.name);
        Sheet sheet(4, false);
        PxClothFabric* fabric = nullptr;
        PxCloth* cloth = FreeSheet(sheet, fabric);
        ASSERT_NE(nullptr, cloth);
        cloth->setSleepLinearVelocity(0.1f);
        StepFor(*cloth, frames, 1.0, gravity, [](PxCloth&, double) {});
        EXPECT_FALSE(cloth->isSleeping());
        EXPECT_NEAR(9.81 / 2.0, -Position(*cloth, 5).y, 0.02 * 9.81 / 2.0);
        Release(cloth, fabric);
    }
}

TEST(PxCloth, AnotherExternalAccelerationWakesASleepingCloth)
{
    Sheet sheet(2, true);
    PxClothFabric* fabric = nullptr;
    PxCloth* cloth = sheet.Make(fabric);
    ASSERT_NE(nullptr, cloth);
    cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    cloth->setSleepLinearVelocity(0.1f);
    cloth->setExternalAcceleration(PxVec3(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < 3; ++i)
        cloth->step(1.0f / 60.0f, PxVec3(0.0f, -9.81f, 0.0f));
    ASSERT_TRUE(cloth->isSleeping());
    cloth->setExternalAcceleration(PxVec3(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(cloth->isSleeping()) << "the same acceleration again";
    cloth->setExternalAcceleration(PxVec3(0.0f, -5.0f, 0.0f));
    EXPECT_FALSE(cloth->isSleeping()) << "a gust";
    cloth->step(1.0f / 60.0f, PxVec3(0.0f, -9.81f, 0.0f));
    EXPECT_LT(Position(*cloth, 3).y, 0.0f);
    Release(cloth, fabric);
}

TEST(PxCloth, FramesOfNothingAndOfASecondLeaveNumbers)
{
    // A frame of 0 does nothing; one of a second iterates at the solver frequency; a 1 ms frame
    // after it carries its speed: every place stays a number and the sheet keeps falling.
    Sheet sheet(4, false);
    PxClothFabric* fabric = nullptr;
    PxCloth* cloth = FreeSheet(sheet, fabric);
    ASSERT_NE(nullptr, cloth);
    cloth->setDampingCoefficient(PxVec3(0.1f, 0.1f, 0.1f));
    const float frames[] = {0.0f, 1.0f, 0.0f, 0.001f, 1.0f, 0.001f, 0.0f};
    float last = 0.0f;
    for (float dt : frames)
    {
        cloth->step(dt, PxVec3(0.0f, -9.81f, 0.0f));
        for (PxU32 p = 0; p < 16; ++p)
        {
            const PxVec3 at = Position(*cloth, p);
            ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z)) << dt << " " << p;
        }
        const float y = Position(*cloth, 5).y;
        EXPECT_LE(y, last) << "after a frame of " << dt;
        last = y;
    }
    EXPECT_LT(last, -5.0f);
    Release(cloth, fabric);
}

TEST(PxCloth, AFrameShorterThanAnIterationShowsThePinnedParticlesWhereTheirConstraintsAre)
{
    // The pole of a flag moved 1 mm a frame in 1 ms frames, iterating at 120 Hz: the pinned row
    // shows where this frame's constraints hold it, not where the last iteration left it.
    Sheet sheet(3, true);
    PxClothFabric* fabric = nullptr;
    PxCloth* cloth = sheet.Make(fabric);
    ASSERT_NE(nullptr, cloth);
    cloth->setSolverFrequency(120.0f);
    std::vector<PxClothParticleMotionConstraint> held(9);
    for (size_t i = 0; i < held.size(); ++i)
    {
        held[i].pos = sheet.particles[i].pos;
        held[i].radius = i < 3 ? 0.0f : FLT_MAX;
    }
    for (int frame = 1; frame <= 20; ++frame)
    {
        for (size_t i = 0; i < 3; ++i)
            held[i].pos = PxVec3(sheet.particles[i].pos.x + 0.001f * frame, 0.0f, 0.0f);
        cloth->setMotionConstraints(held.data());
        cloth->step(0.001f, PxVec3(0.0f, -9.81f, 0.0f));
        for (PxU32 i = 0; i < 3; ++i)
            ASSERT_EQ(held[i].pos.x, Position(*cloth, i).x) << "frame " << frame << ", particle " << i;
    }
    Release(cloth, fabric);
}
