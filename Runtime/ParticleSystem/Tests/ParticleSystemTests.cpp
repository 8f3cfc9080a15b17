// The particle system component and its frame update: sub-steps, start delay, play states,
// emission, the particle limit, gravity, the shape module and the stored form.

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Terrain/Tests/WindZoneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace particletest;

namespace
{
// The gravity test counts captured lines equal to this whole string, so it has to match the logged
// text character for character, including the spaces where the literals join.
const char* const kGravityWarning = "The ParticleSystem uses a gravityModifier, but the Physics Module is "
                                    "stripped, so using a default value for "
                                    "gravity. Disable stripping in Player Settings to fix this.";

// A system whose emission is only a burst (or nothing).
void OnlyBurst(ParticleSystem& system, uint16_t count, float time = 0.0f)
{
    EmissionModule& emission = system.GetEmissionModule();
    // With the rate at 0, the number of particles depends on the burst alone, so the tests can
    // expect exact counts.
    emission.rate.SetScalar(0.0f);
    // burstCount says how many burst slots are in use, burstCounts[0] how many particles the first
    // one emits. A count of 0 leaves no slot in use.
    emission.burstCount = count > 0 ? 1 : 0;
    emission.burstCounts[0] = count;
    emission.burstTimes[0] = time;
}

// Gives each test its own frame clock and destroys the scene objects made during the test. Tests
// that create further objects add them to m_Objects themselves.
class ParticleFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The classes have to be registered before a test can create its first object.
        EnsureClasses();
        m_Clock = new FrameClock();
    }
    void TearDown() override
    {
        // The objects go first and the clock last, so the clock still exists while the systems are
        // taken down.
        for (Zelva::GameObject* go : m_Objects)
            gotest::DestroyWithComponents(go);
        delete m_Clock;
    }
    // Makes a system on a scene object of its own and hands that object to the fixture. The
    // returned pointer is borrowed: it is valid until TearDown, and a test must not destroy it.
    ParticleSystem* Make(const char* name)
    {
        Zelva::GameObject* go = nullptr;
        ParticleSystem* system = NewSceneSystem(name, &go);
        m_Objects.push_back(go);
        return system;
    }
    // Created in SetUp and deleted in TearDown. Frame moves time on and runs the particle update,
    // while Advance just moves time, for tests that call the update stages themselves.
    FrameClock* m_Clock = nullptr;
    // Objects the fixture destroys together with their components.
    std::vector<Zelva::GameObject*> m_Objects;
};
} // namespace

TEST_F(ParticleFrameTest, SubStepsNeverExceedThirtyMilliseconds)
{
    ParticleSystem* system = Make("steps");
    OnlyBurst(*system, 0);
    system->Play();
    // A frame is cut into equal steps of at most 0.03 s: 0.1 s needs four of 0.025 s, while 0.03 s
    // and anything shorter is a single step of its full length.
    struct Case
    {
        float dt;
        int steps;
        float length;
    } cases[] = {{0.1f, 4, 0.1f / 4.0f}, {0.03f, 1, 0.03f}, {0.02f, 1, 0.02f}};
    for (const Case& c : cases)
    {
        // PrepareFrame comes before StepSimulation with the same time, the order the frame update
        // follows; the test calls both directly to read the step figures afterwards.
        system->PrepareFrame(c.dt, false);
        system->StepSimulation(c.dt, false);
        EXPECT_EQ(system->GetLastStepCount(), c.steps) << c.dt;
        EXPECT_FLOAT_EQ(system->GetLastStepLength(), c.length) << c.dt;
    }
    // Speed scales the simulated time; speed 0 simulates nothing.
    system->GetSettings().speed = 0.0f;
    system->StepSimulation(0.1f, false);
    EXPECT_EQ(system->GetLastStepCount(), 0);
    // A huge or infinite speed neither hangs nor leaves an unpayable debt.
    for (float speed : {1e30f, std::numeric_limits<float>::infinity()})
    {
        system->GetSettings().speed = speed;
        // A very short cycle makes the simulated time wrap as often as possible, the hard case for
        // a huge speed.
        system->GetSettings().lengthInSec = 0.1f;
        system->StepSimulation(0.1f, false);
        // The number of steps has a ceiling, and time that does not fit is dropped instead of
        // being carried over. Otherwise accumulatedDt would grow and every later frame would run
        // at the ceiling too.
        EXPECT_LE(system->GetLastStepCount(), 20000);
        EXPECT_TRUE(std::isfinite(system->GetState().time));
        EXPECT_LT(system->GetState().accumulatedDt, 1.0f);
    }
}

TEST_F(ParticleFrameTest, StartDelayHoldsTheFirstFramesAndCarriesTheRest)
{
    ParticleSystem* system = Make("delay");
    OnlyBurst(*system, 0);
    // With frames of 0.4 s the delay of 1 s covers the first two, at 0.4 and 0.8 s. The third
    // reaches 1.2 s and has 0.2 s left to simulate.
    system->GetSettings().startDelay = 1.0f;
    system->Play();
    const float dt = 0.4f;
    for (int frame = 0; frame < 2; ++frame)
    {
        system->PrepareFrame(dt, false);
        system->StepSimulation(dt, false);
        EXPECT_EQ(system->GetLastStepCount(), 0) << frame;
        EXPECT_EQ(system->GetState().time, 0.0f);
    }
    system->PrepareFrame(dt, false);
    system->StepSimulation(dt, false);
    // The step length comes from the whole frame and not from the part after the delay: 0.4 / 0.03
    // is 13.3, so 14 steps of about 0.0286 s.
    const float subStep = dt / 14.0f;
    EXPECT_FLOAT_EQ(system->GetLastStepLength(), subStep);
    // The remaining 0.2 s is exactly seven such steps on paper. Rounding can leave the last one
    // just short, so six is accepted too, with the rest kept in accumulatedDt.
    EXPECT_GE(system->GetLastStepCount(), 6);
    EXPECT_LE(system->GetLastStepCount(), 7);
    // Only the 0.2 s beyond the delay were consumed; less than one sub-step is left over.
    EXPECT_NEAR(system->GetState().time + system->GetState().accumulatedDt, 0.2f, 1e-5f);
    EXPECT_LT(system->GetState().accumulatedDt, subStep);
}

TEST_F(ParticleFrameTest, FrameBelowATenthOfAMillisecondPreparesNothing)
{
    ParticleSystem* system = Make("tiny");
    OnlyBurst(*system, 5);
    system->Play();
    // The clock moves without running an update, so the stages below can be called one by one.
    m_Clock->Advance(0.00005);
    ASSERT_LT(m_Clock->DeltaTime(), 0.0001f);
    ParticleSystem::BeginUpdateAll();
    EXPECT_FALSE(ParticleSystem::IsUpdateInFlight());
    // Waiting and ending must also work in a frame whose beginning started nothing.
    ParticleSystem::SyncJobs();
    ParticleSystem::EndUpdateAll();
    EXPECT_EQ(system->GetParticles().Count(), 0u);

    m_Clock->Frame(0.02);
    // The burst at time 0 has not been lost in the skipped frame: it fires in the first frame that
    // is long enough.
    EXPECT_EQ(system->GetParticles().Count(), 5u);
}

TEST(EmissionModule, RateCarriesFractionsAndBurstsUseHalfOpenIntervals)
{
    EmissionModule emission;
    // 2.5 per second over 0.1 s is a quarter of a particle. The fraction collects in the state's
    // carryOver, so every fourth step emits one and 100 steps emit 25.
    emission.rate.SetScalar(2.5f);
    // The state outlives the calls, and the fractions live in it. A fresh state per step would
    // emit nothing at this rate.
    EmissionCounterState state;
    const Vector3f still(0.0f, 0.0f, 0.0f);
    uint32_t total = 0, rate = 0, sum = 0;
    std::vector<uint32_t> firstSteps;
    for (int i = 0; i < 100; ++i)
    {
        // Each call covers the same interval from 0 to 0.1, so what differs from one call to the
        // next is the carried fraction.
        EmissionModule::CalculateEmitCount(state, total, rate, emission, still, 0.0f, 0.1f, 0.1f, 100.0f);
        if (i < 8)
            firstSteps.push_back(total);
        sum += total;
    }
    EXPECT_EQ(firstSteps, (std::vector<uint32_t>{0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(sum, 25u);

    // A step that wraps from 4.9 to 0.1 in a 5 s cycle fires [0, 0.1) and [4.9, 5.0001).
    EmissionModule bursts;
    bursts.rate.SetScalar(0.0f);
    bursts.burstCount = 4;
    // In the wrapping step the bursts at 0.05, 4.95 and 5.0 fire, 3 + 5 + 7 = 15. The one at 0.1
    // lies on the open end and waits. The burst at exactly 5.0 needs the slightly extended upper
    // bound, because cycle time wraps there.
    const float times[4] = {0.05f, 4.95f, 5.0f, 0.1f};
    const uint16_t counts[4] = {3, 5, 7, 11};
    for (int i = 0; i < 4; ++i)
        bursts.burstTimes[i] = times[i], bursts.burstCounts[i] = counts[i];
    EmissionCounterState wrapState;
    EmissionModule::CalculateEmitCount(wrapState, total, rate, bursts, still, 4.9f, 0.1f, 0.2f, 5.0f);
    EXPECT_EQ(total, 15u);
    // The second output counts particles from the rate alone, so it stays 0 although bursts fired.
    EXPECT_EQ(rate, 0u);
    // A burst at the step's start fires, one at its end waits for the next step.
    EXPECT_EQ(EmissionModule::AccumulateBursts(bursts, 0.1f, 0.2f), 11u);
    // The burst at 0.05 sits on the open end of this interval. Counting both ends would fire it
    // twice, once in each of two neighbouring steps.
    EXPECT_EQ(EmissionModule::AccumulateBursts(bursts, 0.0f, 0.05f), 0u);
    // Slots beyond burstCount are ignored even though their times and counts are still filled in.
    bursts.burstCount = 0;
    EXPECT_EQ(EmissionModule::AccumulateBursts(bursts, 0.0f, 10.0f), 0u);

    // Distance emission with a resting emitter: nothing, and the carried fraction stays.
    EmissionModule distance;
    distance.type = kEmissionTypeDistance;
    distance.burstCount = 1;
    EmissionCounterState distanceState;
    // The half particle set here must survive a step without movement; the moving step after it
    // then needs just half a particle more to emit one.
    distanceState.carryOver = 0.5f;
    EmissionModule::CalculateEmitCount(distanceState, total, rate, distance, still, 0.0f, 0.5f, 0.1f, 5.0f);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(distanceState.carryOver, 0.5f);
    // The spacing has a usable value of 1 even when the emitter rests and there is no distance to
    // derive it from.
    EXPECT_EQ(distanceState.particleSpacing, 1.0f);
    // The emitter covers 10 * 0.1 = 1 unit, which gives one particle at rate 1. With the carried
    // half that makes 1.5, of which one is emitted.
    EmissionModule::CalculateEmitCount(distanceState, total, rate, distance, Vector3f(10.0f, 0.0f, 0.0f),
                                       0.0f, 0.5f, 0.1f, 5.0f);
    EXPECT_EQ(total, 1u); // 10 units/s for 0.1 s at rate 1, plus the carried half

    // Rates without sensible bounds give a bounded count, an undefined one nothing.
    EmissionModule wild;
    for (float r : {1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        wild.rate.SetScalar(r);
        EmissionCounterState wildState;
        EmissionModule::CalculateEmitCount(wildState, total, rate, wild, still, 0.0f, 0.1f, 0.1f, 5.0f);
        EXPECT_LE(total, 1u << 30);
        // An infinite or undefined carry would spoil every later step, because the fraction is
        // added to the next count.
        EXPECT_TRUE(std::isfinite(wildState.carryOver));
    }
}

TEST_F(ParticleFrameTest, ParticleLimitCapsEmission)
{
    ParticleSystem* system = Make("limit");
    // The burst wants 15 but there is room for 10, so the surplus is dropped.
    OnlyBurst(*system, 15);
    system->GetInitialModule().maxNumParticles = 10;
    system->Play();
    m_Clock->Frame(0.02);
    EXPECT_EQ(system->GetParticles().Count(), 10u);

    ParticleSystem* none = Make("none");
    OnlyBurst(*none, 15);
    none->GetInitialModule().maxNumParticles = 0;
    none->Play();
    // A copy of the generator, taken by value, so that its state can be compared after the frame.
    const Rand before = none->GetInitialModule().random;
    m_Clock->Frame(0.02);
    EXPECT_EQ(none->GetParticles().Count(), 0u);
    EXPECT_EQ(none->GetInitialModule().random.x, before.x); // the generator did not advance
}

TEST_F(ParticleFrameTest, NonLoopingSystemStopsEmittingThenRetiresWithItsLastParticle)
{
    ParticleSystem* system = Make("once");
    system->GetSettings().looping = false;
    system->GetSettings().lengthInSec = 2.0f;
    // At 10 per second and 0.5 s of life some particles are still alive when the 2 s cycle ends,
    // which the second half of the test relies on.
    system->GetEmissionModule().rate.SetScalar(10.0f);
    system->GetInitialModule().startLifetime.SetScalar(0.5f);
    system->Play();
    ASSERT_TRUE(system->IsInUpdateList());
    // 19 frames of 0.1 s end at 1.9 s, just inside the cycle.
    for (int frame = 0; frame < 19; ++frame)
        m_Clock->Frame(0.1);
    EXPECT_FALSE(system->GetState().stopEmitting);
    // The little extra makes sure that the sum passes 2 s; nineteen rounded additions plus a plain
    // 0.1 could end just below it.
    m_Clock->Frame(0.1001); // past 2 s
    EXPECT_TRUE(system->GetState().stopEmitting);
    // The end of the cycle stops emission, not play: the system keeps running for the particles it
    // still has.
    EXPECT_TRUE(system->IsPlaying());
    const size_t left = system->GetParticles().Count();
    EXPECT_GT(left, 0u);
    const Vector3f before = system->GetParticles().position[0];
    m_Clock->Frame(0.1);
    EXPECT_LE(system->GetParticles().Count(), left); // still simulated, nothing new
    if (system->GetParticles().Count() > 0)
        EXPECT_NE(system->GetParticles().position[0], before);
    // A particle lives 0.5 s, so six more frames are enough for the youngest to die. The loop ends
    // early because the system retires with its last particle.
    for (int frame = 0; frame < 6 && system->GetParticles().Count() > 0; ++frame)
        m_Clock->Frame(0.1);
    EXPECT_EQ(system->GetParticles().Count(), 0u);
    EXPECT_TRUE(system->IsStopped());
    EXPECT_FALSE(system->IsAlive());
    // A retired system also has to leave the update list, or it would cost time in every later
    // frame.
    EXPECT_FALSE(system->IsInUpdateList());
}

TEST_F(ParticleFrameTest, PlayStatesAndScriptEmission)
{
    ParticleSystem* system = Make("states");
    OnlyBurst(*system, 0);
    system->Play();
    EXPECT_TRUE(system->IsPlaying());
    // Pausing takes the system off the update list, but it is neither stopped nor emptied.
    system->Pause();
    EXPECT_TRUE(system->IsPaused());
    EXPECT_FALSE(system->IsInUpdateList());
    system->Play();
    // Emit creates the particles at once, without waiting for a frame, and ends the regular
    // emission as a side effect.
    system->Emit(5);
    EXPECT_EQ(system->GetParticles().Count(), 5u);
    EXPECT_TRUE(system->GetState().stopEmitting); // until the next Play
    system->Stop();
    // Stop ends emission, and the five living particles keep the system playing. It stops being in
    // play when Clear removes them.
    EXPECT_TRUE(system->IsPlaying());
    system->Clear(true);
    EXPECT_EQ(system->GetParticles().Count(), 0u);
    EXPECT_FALSE(system->IsPlaying());

    // Records set by a script: one with a negative lifetime is dropped at once.
    ScriptParticle records[2] = {};
    records[0].startLifetime = records[1].startLifetime = 2.0f;
    records[0].lifetime = 1.0f;
    records[1].lifetime = -1.0f;
    records[0].size = 3.0f;
    // Record 0 has 1 s left of 2 s and is kept. Record 1 is already past its end, so it never
    // enters the store.
    system->SetParticles(records, 2);
    ASSERT_EQ(system->GetParticles().Count(), 1u);
    ScriptParticle out[2] = {};
    // The return value is the number of records written, which can be lower than the capacity
    // passed in.
    EXPECT_EQ(system->GetParticles(out, 2), 1);
    EXPECT_FLOAT_EQ(out[0].lifetime, 1.0f);
    // The largest size is taken from the records as well; it stays up to date without a simulation
    // step.
    EXPECT_EQ(system->GetState().maxSize, 3.0f);
    // A null array counts as no records whatever the count says, so the call empties the store and
    // reads nothing.
    system->SetParticles(nullptr, 5);
    EXPECT_EQ(system->GetParticles().Count(), 0u);
    // Deactivating stops the system outright, unlike Stop, which lets living particles finish.
    system->Deactivate(Zelva::kNormalDeactivate);
    EXPECT_TRUE(system->IsStopped());
    EXPECT_FALSE(system->IsAlive());
}

// The warning is given once in a process: the test runs in a process of its own (its name says so).
TEST_F(ParticleFrameTest, GravityWithoutPhysicsWarnsOnceInItsOwnProcess)
{
    // The rest of the test makes sense just without a physics module, so a process that has one
    // ends the test here.
    ASSERT_EQ(GetIPhysics(), nullptr);
    ParticleSystem* system = Make("gravity");
    OnlyBurst(*system, 3);
    // With the shape off the particles fly along +z and their y velocity is exactly 0. Any later y
    // component must come from gravity.
    system->GetShapeModule().enabled = false; // straight along +z
    system->Play();
    // Lines from earlier work are dropped so that the counts below cover this test's frames.
    logcapture::Lines().clear();
    m_Clock->Frame(0.02);
    m_Clock->Frame(0.02);
    // Without a gravity modifier gravity is not asked for, and no warning may appear.
    EXPECT_EQ(std::count(logcapture::Lines().begin(), logcapture::Lines().end(), kGravityWarning), 0);
    EXPECT_EQ(system->GetParticles().velocity[0].y, 0.0f);

    system->GetInitialModule().gravityModifier = 0.5f;
    m_Clock->Frame(0.02);
    // The second frame with gravity would log a second line if the warning were given per frame.
    m_Clock->Frame(0.02);
    EXPECT_EQ(std::count(logcapture::Lines().begin(), logcapture::Lines().end(), kGravityWarning), 1);
    // After the warning, gravity still acts with the default value, so the particles do fall.
    EXPECT_LT(system->GetParticles().velocity[0].y, 0.0f);
}

TEST(ShapeModule, ShapesPlaceAndAimNewParticles)
{
    ParticleSystemSettings settings;
    ParticleSystemPlayState state;
    InitialModule initial;
    ShapeModule shape;
    // Sizes the buffer and then runs both start passes over all particles from index 0. The order
    // matters: InitialModule gives a particle its basic values, and ShapeModule then places and
    // aims it.
    auto emit = [&](ParticleBuffer& ps, size_t n)
    {
        ps.Resize(n);
        initial.Start(settings, state, ps, Matrix4x4f::identity, 0, 0.0f);
        shape.Start(settings, state, ps, Matrix4x4f::identity, 0);
    };

    shape.type = kShapeDisc;
    // A quarter arc keeps the points where x and y are not negative. The small tolerances allow
    // for rounding at the two edges and at the rim.
    shape.arc = 90.0f;
    ParticleBuffer disc;
    emit(disc, 500);
    for (size_t i = 0; i < disc.Count(); ++i)
    {
        EXPECT_GE(disc.position[i].x, -1e-5f);
        EXPECT_GE(disc.position[i].y, -1e-5f);
        EXPECT_EQ(disc.position[i].z, 0.0f);
        EXPECT_LE(Magnitude(disc.position[i]), 1.0f + 1e-5f);
    }

    shape.type = kShapeConeDisc;
    // With an opening angle of 0 the cone has no spread: the start points still cover the disc,
    // but every direction is +z.
    shape.angle = 0.0f;
    ParticleBuffer cone;
    emit(cone, 200);
    for (size_t i = 0; i < cone.Count(); ++i)
    {
        EXPECT_NEAR(cone.velocity[i].z, 1.0f, 1e-6f);
        EXPECT_NEAR(cone.velocity[i].x, 0.0f, 1e-6f);
        EXPECT_EQ(cone.position[i].z, 0.0f);
    }

    // A flat box emits from its square along +z; world scale stretches positions only.
    shape.type = kShapeBoxVolume;
    shape.boxZ = 0.0f;
    // The scale doubles x alone, so it shows in the positions if it is applied, and a wrongly
    // scaled velocity would no longer equal (0, 0, 1).
    state.emitterScale = Vector3f(2.0f, 1.0f, 1.0f);
    ParticleBuffer box;
    emit(box, 200);
    float widest = 0.0f;
    for (size_t i = 0; i < box.Count(); ++i)
    {
        EXPECT_EQ(box.position[i].z, 0.0f);
        EXPECT_EQ(box.velocity[i], Vector3f(0.0f, 0.0f, 1.0f));
        widest = std::max(widest, std::fabs(box.position[i].x));
    }
    // Half the box's unscaled width is 0.5. A point beyond 0.6 proves that the scale was used, and
    // none may pass the scaled half width of 1.
    EXPECT_GT(widest, 0.6f);
    EXPECT_LE(widest, 1.0f);
    // The state is shared by all shapes in this test, so the scale goes back to 1 before the mesh
    // case.
    state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);

    // Mesh edges: the point lies on one edge of the triangle.
    const ShapeMeshVertex vertices[3] = {
        {Vector3f(0, 0, 0), Vector3f(0, 0, 1), ColorRGBA32(255, 255, 255, 255)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), ColorRGBA32(255, 255, 255, 255)},
        {Vector3f(0, 1, 0), Vector3f(0, 0, 1), ColorRGBA32(255, 255, 255, 255)}};
    // One triangle with the corners (0, 0), (1, 0) and (0, 1).
    const uint32_t indices[3] = {0, 1, 2};
    shape.SetMeshCache(vertices, 3, indices, 3);
    static int meshStandIn;
    shape.SetResolvedMeshForCache(reinterpret_cast<Mesh*>(&meshStandIn));
    shape.type = kShapeMesh;
    // In edge placement each point has to satisfy x = 0, y = 0 or x + y = 1, the three sides of
    // the triangle.
    shape.placementMode = kMeshPlacementEdge;
    ParticleBuffer edges;
    emit(edges, 300);
    for (size_t i = 0; i < edges.Count(); ++i)
    {
        const Vector3f& p = edges.position[i];
        const bool onEdge =
            std::fabs(p.x) < 1e-5f || std::fabs(p.y) < 1e-5f || std::fabs(p.x + p.y - 1.0f) < 1e-5f;
        EXPECT_TRUE(onEdge) << p.x << " " << p.y;
        // The direction comes from the vertex normals. All three are +z, so blending between two
        // vertices gives +z again.
        EXPECT_EQ(edges.velocity[i], Vector3f(0.0f, 0.0f, 1.0f));
    }
    // Indices past the vertices are not sampled.
    const uint32_t bad[3] = {0, 1, 7};
    // Index 7 points past the three vertices. One such index leaves the shape without mesh
    // samples, so nothing outside the vertex array is read.
    shape.SetMeshCache(vertices, 3, bad, 3);
    EXPECT_FALSE(shape.HasMeshSamples());
    shape.ClearMesh();
}

TEST(ParticleSystemData, StoredFormClampsOutOfRangeValues)
{
    EnsureClasses();
    // This test has no fixture, so it destroys both systems itself at the end.
    ParticleSystem* source = NewSystem();
    source->GetSettings().startDelay = -3.0f;
    source->GetSettings().lengthInSec = 0.0f;
    source->GetSettings().speed = -1.0f;
    // Nine bursts are claimed, but there are four slots. Reading must bring the count down to 4,
    // or loops over the bursts would run past the arrays.
    source->GetEmissionModule().burstCount = 9;
    source->GetEmissionModule().burstTimes[2] = -4.0f;
    // A type beyond the known shapes is brought down to 12.
    source->GetShapeModule().type = 40;
    source->GetShapeModule().angle = 200.0f;
    source->GetInitialModule().startLifetime.scalar = 0.0f;
    source->GetInitialModule().maxNumParticles = -5;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Writing stores the values as they are, and the limits apply when they are read back. The bad
    // values therefore really pass through the stored bytes.
    streamtest::WriteStreamed(*source, bytes);
    EXPECT_EQ(source->GetSettings().startDelay, -3.0f); // writing changes nothing
    ParticleSystem* copy = NewSystem();
    streamtest::ReadStreamed(*copy, bytes);
    EXPECT_EQ(copy->GetSettings().startDelay, 0.0f);
    // The cycle length gets a lower limit above 0, because time wraps at it.
    EXPECT_EQ(copy->GetSettings().lengthInSec, 0.1f);
    EXPECT_EQ(copy->GetSettings().speed, 0.0f);
    EXPECT_EQ(copy->GetEmissionModule().burstCount, 4);
    EXPECT_EQ(copy->GetEmissionModule().burstTimes[2], 0.0f);
    EXPECT_EQ(copy->GetShapeModule().type, 12);
    EXPECT_EQ(copy->GetShapeModule().angle, 90.0f);
    // A start lifetime of 0 is raised to 0.05 s.
    EXPECT_EQ(copy->GetInitialModule().startLifetime.scalar, 0.05f);
    // Reading also rebuilds the fast form of the curve, which is derived from the keys and the
    // scalar.
    EXPECT_TRUE(copy->GetInitialModule().startLifetime.IsOptimized());
    EXPECT_EQ(copy->GetInitialModule().maxNumParticles, 0);
    Object::DestroySingleObject(source);
    Object::DestroySingleObject(copy);
}

TEST_F(ParticleFrameTest, TwoSystemsSimulateOnWorkerJobs)
{
    // The queue may already exist in this process. The test creates one if there is none, and
    // later destroys just the one it created.
    const bool ownQueue = !JobQueueExists();
    if (ownQueue)
        CreateJobQueue(2);
    ParticleSystem* first = Make("first");
    ParticleSystem* second = Make("second");
    first->GetEmissionModule().rate.SetScalar(400.0f);
    second->GetEmissionModule().rate.SetScalar(200.0f);
    second->GetShapeModule().type = kShapeSphereVolume;
    first->Play();
    second->Play();
    for (int frame = 0; frame < 30; ++frame)
    {
        // The update stages are called separately, not through Frame, so that the state between
        // them can be checked.
        m_Clock->Advance(1.0 / 60.0);
        ParticleSystem::BeginUpdateAll();
        // Between the start of the update and the wait the particles belong to the jobs. This flag
        // tells whether that is still so.
        EXPECT_TRUE(ParticleSystem::IsUpdateInFlight());
        // A binding during LateUpdate waits for the jobs and sees the finished step.
        ParticleSystem::SyncJobs();
        EXPECT_FALSE(ParticleSystem::IsUpdateInFlight());
        // Ending the update after an explicit wait must work too, although nothing is in flight
        // any more.
        ParticleSystem::EndUpdateAll();
    }
    // 30 frames of 1/60 s are 0.5 s, so about 200 particles are expected at 400 per second and
    // about 100 at 200. The limits leave room for the first frames.
    EXPECT_GT(first->GetParticles().Count(), 150u);
    EXPECT_GT(second->GetParticles().Count(), 75u);
    if (ownQueue)
        DestroyJobQueue();
}

// A frame with few particles steps them on the main thread (a worker's wake-up costs more);
// thousands step on the workers, with the same in-flight frame and the same waits.
TEST_F(ParticleFrameTest, ThousandsOfParticlesSimulateOnWorkerJobs)
{
    // Same ownership rule as in the test before: destroy the queue at the end only if it was
    // created here.
    const bool ownQueue = !JobQueueExists();
    if (ownQueue)
        CreateJobQueue(2);
    ParticleSystem* systems[2] = {Make("first"), Make("second")};
    for (ParticleSystem* system : systems)
    {
        // At 1,000 new particles per frame the limit of 3,000 is reached after a few frames, and
        // the remaining frames step full stores.
        system->GetInitialModule().maxNumParticles = 3000;
        // 10 s is far longer than the ten simulated frames, so no particle dies and the final
        // count is exactly the limit.
        system->GetInitialModule().startLifetime.SetScalar(10.0f);
        system->GetEmissionModule().rate.SetScalar(60000.0f); // 1,000 a frame
        system->Play();
    }
    for (int frame = 0; frame < 10; ++frame)
    {
        m_Clock->Advance(1.0 / 60.0);
        ParticleSystem::BeginUpdateAll();
        EXPECT_TRUE(ParticleSystem::IsUpdateInFlight());
        ParticleSystem::SyncJobs();
        EXPECT_FALSE(ParticleSystem::IsUpdateInFlight());
        ParticleSystem::EndUpdateAll();
    }
    for (ParticleSystem* system : systems)
        EXPECT_EQ(system->GetParticles().Count(), 3000u);
    if (ownQueue)
        DestroyJobQueue();
}

// StartProcedural builds particles as they would look some time after their emission. One whose
// age exceeds its lifetime is not added to the store.
TEST(InitialModule, ProceduralEventsAddOnlyLivingParticles)
{
    ParticleSystemSettings settings;
    ParticleSystemPlayState state;
    InitialModule initial;
    initial.startLifetime.SetScalar(1.0f);
    ParticleBuffer ps;

    ProceduralEmissionEvent old;
    // Emitted 2 s ago with a lifetime of 1 s, so all three are dead.
    old.emissionTime = 1.0f;
    old.elapsedTime = 2.0f;
    old.count = 3;
    // A copy of the module's generator, moved on by hand to the state expected after the call.
    Rand expected = initial.random;
    for (int i = 0; i < 3 * 4; ++i)
        expected.Get(); // four draws per dropped particle, no seed
    initial.StartProcedural(settings, state, ps, Matrix4x4f::identity, old);
    EXPECT_EQ(ps.Count(), 0u);
    // Dropped particles still use up random numbers, so that the living ones after them get the
    // same values as in a stepped simulation.
    EXPECT_EQ(initial.random.x, expected.x);

    ProceduralEmissionEvent recent;
    // Each further particle is one spacing older. With a lifetime of 1 s the ages 0.25 and 0.75
    // become 25 and 75 percent, and the third, at 1.25 s, is left out.
    recent.elapsedTime = 0.25f;
    recent.spacing = 0.5f;
    recent.count = 3;
    recent.rateCount = 3; // ages 0.25, 0.75, 1.25
    initial.StartProcedural(settings, state, ps, Matrix4x4f::identity, recent);
    ASSERT_EQ(ps.Count(), 2u);
    EXPECT_FLOAT_EQ(ps.agePercent[0], 25.0f);
    EXPECT_FLOAT_EQ(ps.agePercent[1], 75.0f);
    EXPECT_EQ(ps.velocity[0], Vector3f(0.0f, 0.0f, 1.0f));
}

TEST(InitialModule, StartValuesFollowTheirCurves)
{
    ParticleSystemSettings settings;
    ParticleSystemPlayState state;
    InitialModule initial;
    // Size and lifetime are set to values outside what a particle may have, to see the limits
    // applied at its start.
    initial.startSize.SetScalar(-1.0f);
    initial.startLifetime.SetScalar(0.0f);
    initial.startColor.minMaxState = kGradientModeRandomBetweenColors;
    initial.startColor.minColor = ColorRGBA32(0, 0, 0, 0);
    initial.startColor.maxColor = ColorRGBA32(255, 255, 255, 255);
    ParticleBuffer ps;
    ps.Resize(8);
    // The copy replays the draws of Start. It has to be taken before the call, while both
    // generators are in the same state.
    Rand copy = initial.random;
    initial.Start(settings, state, ps, Matrix4x4f::identity, 0, 0.0f);
    for (size_t i = 0; i < ps.Count(); ++i)
    {
        // The draws per particle come in a fixed order: one for the colour, three more, then the
        // seed. Adding, removing or reordering a draw in Start changes every particle after it and
        // fails this loop.
        const uint32_t k = Rand::GetByteFromInt(copy.Get());
        copy.GetFloat();
        copy.GetFloat();
        copy.GetFloat();
        EXPECT_EQ(ps.randomSeed[i], copy.Get());
        EXPECT_EQ(ps.size[i], 0.0f);                        // negative sizes become 0
        EXPECT_EQ(ps.invStartLifetime[i], 1.0f / 0.00001f); // lifetimes at least 0.00001 s
        EXPECT_EQ(ps.color[i], BlendColors(ColorRGBA32(0, 0, 0, 0), ColorRGBA32(255, 255, 255, 255), k));
    }
}

TEST_F(ParticleFrameTest, PrewarmStartsWhereTheSteadyStateBegins)
{
    // Prewarming steps with the fixed time step, so the test first makes sure that it is the
    // expected 0.02 s.
    ASSERT_FLOAT_EQ(GetTimeManager()->GetFixedDeltaTime(), 0.02f);
    ParticleSystem* system = Make("prewarm");
    system->GetSettings().lengthInSec = 5.0f;
    system->GetSettings().prewarm = true;
    system->GetInitialModule().startLifetime.SetScalar(2.0f);
    system->GetEmissionModule().rate.SetScalar(10.0f);
    float span = 0.0f;
    // Particles older than one lifetime would be dead by the end of the prewarm, so simulating the
    // last 2 s of the 5 s cycle is enough. It starts at 5 - 2 = 3 s and arrives at the cycle's
    // end, which is time 0.
    ASSERT_TRUE(system->ComputePrewarmStart(span, 0.0f));
    EXPECT_FLOAT_EQ(span, 2.0f);
    EXPECT_FLOAT_EQ(system->GetState().time, 3.0f);

    // Play prewarms: the particles of a steady state are there, and the cycle starts at 0.
    system->Play(true);
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_EQ(system->GetState().time, 0.0f);
    // 10 per second with 2 s of life settle at about 20 particles. The bounds allow for particles
    // at the edge of their birth or death.
    EXPECT_GE(system->GetParticles().Count(), 15u);
    EXPECT_LE(system->GetParticles().Count(), 21u);
}

TEST_F(ParticleFrameTest, SimulateLeavesTheSystemPausedOrStopped)
{
    ParticleSystem* system = Make("simulate");
    system->GetEmissionModule().rate.SetScalar(10.0f);
    system->Play();
    system->Pause();
    // Without a restart the simulation continues from the present state, even though the system is
    // paused, and leaves it paused.
    system->Simulate(0.5f, false);
    EXPECT_TRUE(system->IsPaused());
    EXPECT_FALSE(system->IsInUpdateList());
    EXPECT_NEAR(system->GetState().time + system->GetState().accumulatedDt, 0.5f, 1e-4f); // in 0.02 s steps
    // 0.5 s at 10 per second gives five particles; four are accepted because the last may fall
    // into the time left in accumulatedDt.
    EXPECT_GE(system->GetParticles().Count(), 4u);

    // A non-looping 5 s system with lifetimes of 2 s has nothing alive at 8 s: stopped, silently.
    system->GetSettings().looping = false;
    system->GetInitialModule().startLifetime.SetScalar(2.0f);
    logcapture::Lines().clear();
    // Emission ends at 5 s and the last particle dies at 7 s, before the requested 8 s. Ending
    // early is normal here and must not log anything.
    system->Simulate(8.0f, true);
    EXPECT_TRUE(system->IsStopped());
    EXPECT_EQ(system->GetParticles().Count(), 0u);
    EXPECT_TRUE(logcapture::Lines().empty());

    // A restarting simulation within the delay stays empty and keeps the rest of the delay.
    system->GetSettings().looping = true;
    system->GetSettings().startDelay = 1.0f;
    system->Simulate(0.4f, true);
    EXPECT_EQ(system->GetParticles().Count(), 0u);
    EXPECT_FLOAT_EQ(system->GetState().delayRemaining, 1.0f);

    // Lifetimes beyond single precision at a 0.02 s step: reported, and the system is stopped.
    system->GetSettings().startDelay = 0.0f;
    system->GetSettings().prewarm = true;
    // At 10,000,000 single precision numbers lie 1 apart, so adding a step of 0.02 s would not
    // change the time and the prewarm could never arrive.
    system->GetInitialModule().startLifetime.SetScalar(10000000.0f);
    logcapture::Lines().clear();
    // A span of 0 with a restart still runs the prewarm, which is what reaches the precision
    // check.
    system->Simulate(0.0f, true);
    EXPECT_TRUE(
        logcapture::Has("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' "
                        "is likely a too large value."));
    EXPECT_TRUE(system->IsStopped());
    EXPECT_EQ(system->GetParticles().Count(), 0u);
}

// A script's span that is no time at all is refused with one warning and changes nothing; a
// huge one ends (bounded steps, or the prewarm's precision check).
TEST_F(ParticleFrameTest, SimulateRefusesAnUndefinedInfiniteOrNegativeSpan)
{
    // The name labels the system and any failure message; refused says whether the call has to
    // warn and leave everything as it was.
    struct Case
    {
        const char* name;
        float t;
        bool restart;
        bool refused;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"NaN", std::numeric_limits<float>::quiet_NaN(), false, true},
        {"NaN, restarting", std::numeric_limits<float>::quiet_NaN(), true, true},
        {"infinite", inf, false, true},
        {"infinite, restarting", inf, true, true},
        {"minus infinity", -inf, false, true},
        {"negative", -3.0f, false, true},
        {"negative, restarting", -3.0f, true, true},
        {"1e9 s, continuing: bounded by the step cap", 1.0e9f, false, false},
        {"1e9 s, restarting: past single precision", 1.0e9f, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem* system = Make(c.name);
        system->GetEmissionModule().rate.SetScalar(10.0f);
        system->Play();
        // One frame gives the system a time and perhaps a carried rest that differ from the
        // initial state, so an unwanted reset could be noticed.
        m_Clock->Frame(0.02);
        system->Pause();
        // The state is copied by value, since Simulate works on the original.
        const ParticleSystemPlayState before = system->GetState();
        const size_t count = system->GetParticles().Count();
        logcapture::Lines().clear();
        system->Simulate(c.t, c.restart);
        const size_t warnings =
            std::count_if(logcapture::Lines().begin(), logcapture::Lines().end(),
                          [](const std::string& line)
                          {
                              return line.find("ParticleSystem.Simulate: the time to simulate "
                                               "must be a finite number") != std::string::npos;
                          });
        EXPECT_EQ(warnings, c.refused ? 1u : 0u);
        if (c.refused)
        {
            // The single warning is also the one line logged, so a refused call reports nothing
            // else.
            EXPECT_EQ(logcapture::Lines().size(), 1u);
            EXPECT_TRUE(system->IsPaused());
            EXPECT_EQ(system->GetParticles().Count(), count);
            // Comparing exactly is right here: a refused call must not touch the time at all, not
            // even by rounding.
            EXPECT_EQ(system->GetState().time, before.time);
            EXPECT_EQ(system->GetState().accumulatedDt, before.accumulatedDt);
        }
        // These two hold in every case. Accepting a huge span must not leave behind a time that
        // later frames cannot work with.
        EXPECT_TRUE(std::isfinite(system->GetState().time));
        EXPECT_GE(system->GetState().accumulatedDt, 0.0f);
    }
}

TEST_F(ParticleFrameTest, SizeRotationAndColourOverLifetime)
{
    ParticleSystem* system = Make("lifetime");
    OnlyBurst(*system, 4);
    system->GetShapeModule().enabled = false;
    // A long life keeps all four particles present through the simulated second.
    system->GetInitialModule().startLifetime.SetScalar(10.0f);
    system->GetInitialModule().startSize.SetScalar(2.0f);
    system->GetRotationModule().enabled = true;
    system->GetRotationModule().curve.SetScalar(1.0f); // 1 rad/s
    system->Play();
    // 50 frames of 0.02 s make 1 s, so 1 rad/s turns each particle by about 1 rad. The tolerance
    // covers the part of a step lost at birth.
    for (int frame = 0; frame < 50; ++frame)
        m_Clock->Frame(0.02);
    ParticleBuffer& ps = system->GetParticles();
    ASSERT_EQ(ps.Count(), 4u);
    // Nobody enables the array by hand here: the enabled rotation module makes the system provide
    // it.
    ASSERT_TRUE(ps.hasAngularVelocity);
    EXPECT_NEAR(ps.rotation[0] - system->GetInitialModule().startRotation.scalar, 1.0f, 0.03f);

    // Drawn values: the size curve and the colour multiply; the stored values stay.
    system->GetSizeModule().enabled = true;
    system->GetSizeModule().curve.SetScalar(-1.0f);
    system->GetColorModule().enabled = true;
    system->GetColorModule().gradient.maxColor = ColorRGBA32(127, 255, 255, 255);
    std::vector<ColorRGBA32> colors(4);
    std::vector<float> sizes(4);
    // The drawn colours and sizes go into the caller's arrays. The stored ones stay as they are,
    // because multiplying them in place would compound the factor in every frame.
    system->ComputeRenderValues(ps, colors.data(), sizes.data(), 0, 4);
    EXPECT_EQ(sizes[0], 0.0f); // a negative factor draws size 0
    EXPECT_EQ(ps.size[0], 2.0f);
    EXPECT_EQ(colors[0], ColorRGBA32(127, 255, 255, 255));
    system->GetSizeModule().curve.SetScalar(0.5f);
    system->ComputeRenderValues(ps, colors.data(), sizes.data(), 0, 4);
    // The stored size 2 times the factor 0.5.
    EXPECT_EQ(sizes[0], 1.0f);

    // Closed form: a constant 1 rad/s adds the particle's age in seconds.
    RotationModule rotation;
    rotation.curve.minMaxState = kCurveModeCurve;
    rotation.curve.maxCurve = AnimationCurve();
    KeyframeFloat keys[2] = {KeyframeFloat(0.0f, 1.0f), KeyframeFloat(1.0f, 1.0f)};
    rotation.curve.maxCurve.Assign(keys, keys + 2);
    // The constant is given as a curve with two equal keys, so the closed form has to integrate a
    // polynomial; the polynomials must be built before it is used.
    rotation.curve.isOptimized = rotation.curve.BuildPolynomials(1.0f);
    ParticleBuffer fresh;
    ScriptParticle record = {};
    record.startLifetime = 4.0f;
    record.lifetime = 3.0f; // 1 s old
    fresh.AddParticle(record);
    // 3 s left of 4 s means an age of 1 s, so the integral of 1 rad/s up to now is 1 rad.
    rotation.UpdateProcedural(fresh);
    EXPECT_NEAR(fresh.rotation[0], 1.0f, 1e-5f);
    // A store without angular velocity is left alone.
    rotation.Update(fresh, 0, 1);
    EXPECT_FALSE(fresh.hasAngularVelocity);
}

TEST(VelocityModule, CurvesInTheirSpaceAndClosedForm)
{
    ParticleSystemSettings settings; // simulates in local space
    ParticleSystemPlayState state;
    state.localToWorld.SetTR(Vector3f(0, 0, 0),
                             Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f)); // 90° about y
    VelocityModule velocity;
    velocity.x.SetScalar(1.0f);
    velocity.y.SetScalar(0.0f);
    velocity.z.SetScalar(0.0f);
    ParticleBuffer ps;
    ScriptParticle record = {};
    record.startLifetime = 4.0f;
    record.lifetime = 2.5f; // 1.5 s old
    ps.AddParticle(record);

    // The module's values and the simulation are both in local space, so the curve values arrive
    // unchanged despite the turned transform.
    velocity.Update(settings, state, ps, 0, 1);
    EXPECT_EQ(ps.animatedVelocity[0], Vector3f(1, 0, 0)); // local x, as the system simulates
    // Cleared so that the second update can be judged by its own contribution.
    ps.animatedVelocity[0] = Vector3f(0, 0, 0);
    // Now the curves mean world directions while the store stays local, so the module has to turn
    // them back by the inverse of the transform. Applying the transform again, as below, must give
    // the world direction.
    velocity.inWorldSpace = true;
    velocity.Update(settings, state, ps, 0, 1);
    // World +x seen from the turned system: its world direction is +x again.
    const Vector3f world = state.localToWorld.MultiplyVector3(ps.animatedVelocity[0]);
    EXPECT_NEAR(world.x, 1.0f, 1e-5f);
    EXPECT_NEAR(world.z, 0.0f, 1e-5f);

    // Closed form: a constant x of 2 moves a 1.5 s old particle 3 units along x.
    VelocityModule constant;
    KeyframeFloat keys[2] = {KeyframeFloat(0.0f, 2.0f), KeyframeFloat(1.0f, 2.0f)};
    // All three axes first get the same curve, then y and z are set back to the constant 0, which
    // leaves a plain movement along x.
    for (MinMaxCurve* c : {&constant.x, &constant.y, &constant.z})
    {
        c->minMaxState = kCurveModeCurve;
        c->maxCurve.Assign(keys, keys + 2);
        c->isOptimized = c->BuildPolynomials(1.0f);
    }
    constant.y.SetScalar(0.0f);
    constant.z.SetScalar(0.0f);
    ps.position[0] = Vector3f(0, 0, 0);
    // UpdateProcedural moves the position by the integral of the velocity over the particle's age:
    // 2 * 1.5 = 3. No steps are involved.
    constant.UpdateProcedural(settings, state, ps);
    EXPECT_NEAR(ps.position[0].x, 3.0f, 1e-4f);
    EXPECT_NEAR(ps.position[0].y, 0.0f, 1e-5f);

    MinMaxAABB box;
    // The last argument is the longest lifetime. 2 units per second for 2 s reach x = 4, and the
    // box must include that end point.
    constant.GetBounds(box, state.localToWorld, 2.0f);
    EXPECT_NEAR(box.GetMax().x, 4.0f, 1e-4f);
}

TEST(ForceModule, ForcesInTheirSpaceAndWindZones)
{
    ParticleSystemSettings settings;
    ParticleSystemPlayState state;
    ParticleBuffer ps;
    ScriptParticle record = {};
    record.startLifetime = record.lifetime = 4.0f;
    ps.AddParticle(record);

    ForceModule force; // all scalars 1
    // A force changes the velocity by force times step: 1 * 0.5 on every axis.
    force.Update(settings, state, ps, 0, 1, 0.5f);
    EXPECT_EQ(ps.velocity[0], Vector3f(0.5f, 0.5f, 0.5f));

    // A local force (0, 1, 0) on a world-space system turned +90 degrees about z: world (-1, 0, 0).
    settings.moveWithTransform = false;
    state.localToWorld.SetTR(Vector3f(0, 0, 0), Quaternionf(0.0f, 0.0f, 0.70710677f, 0.70710677f));
    force.x.SetScalar(0.0f);
    force.z.SetScalar(0.0f);
    ps.velocity[0] = Vector3f(0, 0, 0);
    force.Update(settings, state, ps, 0, 1, 1.0f);
    EXPECT_NEAR(ps.velocity[0].x, -1.0f, 1e-5f);
    EXPECT_NEAR(ps.velocity[0].y, 0.0f, 1e-5f);

    // Random per frame: new factors every step.
    ForceModule random;
    random.randomizePerFrame = true;
    random.x.minMaxState = kCurveModeRandomBetweenScalars;
    // x is now drawn between the -1 set here and the upper curve's value, so two independent draws
    // are all but certain to differ.
    random.x.minCurve.GetKey(0).value = -1.0f;
    ps.velocity[0] = Vector3f(0, 0, 0);
    random.Update(settings, state, ps, 0, 1, 1.0f);
    const float first = ps.velocity[0].x;
    random.Update(settings, state, ps, 0, 1, 1.0f);
    // The difference is the second step's own contribution. A factor fixed per particle would
    // repeat the first one exactly.
    EXPECT_NE(ps.velocity[0].x - first, first);

    // A spherical zone of radius 10 and strength 1: 0.75 x dt towards it at 5 units, nothing at 10.
    ExternalForcesModule wind;
    state.localToWorld = Matrix4x4f::identity;
    // The bounds are set by hand, since no frame update runs here, and are large enough for the
    // zone and every position used below.
    state.bounds = MinMaxAABB(Vector3f(-20, -20, -20), Vector3f(20, 20, 20));
    // The fields are position, direction, mode, radius and strength. Mode 1 is a spherical zone,
    // mode 0 a directional one.
    state.windRecords.push_back(WindRecord{Vector3f(5, 0, 0), Vector3f(0, 0, 1), 1, 10.0f, 1.0f});
    ps.position[0] = Vector3f(0, 0, 0);
    ps.velocity[0] = Vector3f(0, 0, 0);
    wind.Update(settings, state, ps, 0, 1, 0.1f);
    // Halfway out the force is 0.75, which fits a fall-off of 1 - (5 / 10)^2, and the step is 0.1
    // s. The positive sign points from the particle towards the zone's centre.
    EXPECT_NEAR(ps.velocity[0].x, 0.075f, 1e-6f);
    // From here the centre is exactly 10 units away. At the radius the fall-off has reached 0, so
    // the velocity must stay exactly 0.
    ps.position[0] = Vector3f(-5, 0, 0);
    ps.velocity[0] = Vector3f(0, 0, 0);
    wind.Update(settings, state, ps, 0, 1, 0.1f);
    EXPECT_EQ(ps.velocity[0], Vector3f(0, 0, 0));
    // Directional zones push along their direction.
    state.windRecords[0].mode = 0;
    wind.multiplier = 2.0f;
    // Strength 1 times multiplier 2 times 0.5 s gives 1 along +z. The particle is still at the
    // zone's radius, which does not matter to a directional zone.
    wind.Update(settings, state, ps, 0, 1, 0.5f);
    EXPECT_EQ(ps.velocity[0], Vector3f(0, 0, 1));
}

TEST(ClampVelocityModule, DampsTheExcessOverTheLimit)
{
    ParticleSystemSettings settings;
    ParticleSystemPlayState state;
    ParticleBuffer ps;
    ScriptParticle record = {};
    record.startLifetime = record.lifetime = 4.0f;
    record.velocity = Vector3f(10, 0, 0);
    ps.AddParticle(record);

    // "dampen" 0.5 at 60 steps per second removes about 29.3 % of the excess per step.
    ClampVelocityModule clamp;
    clamp.magnitude.SetScalar(2.0f);
    clamp.dampen = 0.5f;
    clamp.Update(settings, state, ps, 0, 1, 1.0f / 60.0f);
    // The speed is 10 and the limit 2, so the excess is 8. The part removed is 1 - sqrt(0.5): two
    // steps of 1/60 s together take away half, which keeps the damping independent of the frame
    // rate.
    EXPECT_NEAR((10.0f - ps.velocity[0].x) / 8.0f, 0.2929f, 1e-3f);

    // Separate axes, limit 2, dampen 1: (-5, 1, 0) becomes x = -2, y kept.
    ClampVelocityModule axes;
    // Each axis is limited on its own by its absolute value, and the sign is kept: -5 becomes -2,
    // while 1 is already within the limit.
    axes.separateAxis = true;
    axes.x.SetScalar(2.0f);
    axes.y.SetScalar(2.0f);
    axes.z.SetScalar(2.0f);
    ps.velocity[0] = Vector3f(-5, 1, 0);
    // The animated velocity is part of the particle's movement too, so it is set to 0 to leave
    // just the velocity under test.
    ps.animatedVelocity[0] = Vector3f(0, 0, 0);
    axes.Update(settings, state, ps, 0, 1, 0.02f);
    EXPECT_FLOAT_EQ(ps.velocity[0].x, -2.0f);
    EXPECT_FLOAT_EQ(ps.velocity[0].y, 1.0f);

    // Stored values: dampen into [0, 1], limits not below 0.
    ClampVelocityModule stored;
    stored.dampen = 3.0f;
    stored.magnitude.scalar = -1.0f;
    stored.CheckConsistency();
    EXPECT_EQ(stored.dampen, 1.0f);
    EXPECT_EQ(stored.magnitude.scalar, 0.0f);
}

TEST(BySpeedModules, SpeedRangeAndTheirEffects)
{
    SpeedRange range;
    range.x = 0.0f;
    range.y = 10.0f;
    // Normalize maps the range from x to y onto 0 to 1 and clamps: 5 of 0 to 10 is 0.5, 20 gives
    // 1, and a speed of 1 below a range from 2 to 4 gives 0.
    EXPECT_FLOAT_EQ(range.Normalize(5.0f), 0.5f);
    EXPECT_FLOAT_EQ(range.Normalize(20.0f), 1.0f);
    EXPECT_FLOAT_EQ(range.Normalize(0.0f), 0.0f);
    range.x = 2.0f;
    range.y = 4.0f;
    EXPECT_FLOAT_EQ(range.Normalize(1.0f), 0.0f);

    SizeBySpeedModule size;
    // With equal ends the width of the range would be 0 and Normalize would divide by it.
    // CheckConsistency opens a gap of 0.001: the size module lowers the start, the rotation module
    // raises the end.
    size.range.x = size.range.y = 5.0f;
    size.CheckConsistency();
    EXPECT_FLOAT_EQ(size.range.x, 4.999f);
    RotationBySpeedModule rotation;
    rotation.range.x = rotation.range.y = 5.0f;
    rotation.CheckConsistency();
    EXPECT_FLOAT_EQ(rotation.range.y, 5.001f);

    // Size by a linear speed curve: half size at half the range.
    ParticleBuffer ps;
    ScriptParticle record = {};
    record.startLifetime = record.lifetime = 1.0f;
    record.velocity = Vector3f(5, 0, 0);
    ps.AddParticle(record);
    SizeBySpeedModule linear;
    linear.range.y = 10.0f;
    linear.curve.minMaxState = kCurveModeCurve;
    KeyframeFloat keys[2] = {KeyframeFloat(0.0f, 0.0f), KeyframeFloat(1.0f, 1.0f)};
    // Slopes of 1 at both keys make the cubic a straight line, so the curve's value equals the
    // normalised speed.
    keys[0].outSlope = keys[1].inSlope = 1.0f;
    linear.curve.maxCurve.Assign(keys, keys + 2);
    linear.curve.isOptimized = linear.curve.BuildPolynomials(1.0f);
    float sizes[1] = {2.0f};
    // Speed 5 in the range 0 to 10 gives a factor of 0.5, which halves the 2 in the caller's
    // array.
    linear.Update(ps, sizes, 0, 1);
    EXPECT_NEAR(sizes[0], 1.0f, 1e-5f);

    // Rotation by speed in scalar mode adds the scalar; a store without the array is left alone.
    rotation.curve.SetScalar(3.0f);
    // The first call finds no angular velocity array and must not create one. The second, after
    // enabling it, adds 3 to a value that starts at 0.
    rotation.Update(ps, 0, 1);
    EXPECT_FALSE(ps.hasAngularVelocity);
    ps.EnableAngularVelocity();
    rotation.Update(ps, 0, 1);
    EXPECT_EQ(ps.angularVelocity[0], 3.0f);

    // Colour by speed: a constant colour multiplies in; white leaves the colour as it was.
    ColorBySpeedModule colour;
    colour.gradient.maxColor = ColorRGBA32(255, 0, 255, 255);
    ColorRGBA32 colors[1] = {ColorRGBA32(10, 20, 30, 40)};
    // Colours multiply per channel with 255 as one, so green becomes 0 and the other channels keep
    // their values.
    colour.Update(ps, colors, 0, 1);
    EXPECT_EQ(colors[0], ColorRGBA32(10, 0, 30, 40));
}

TEST_F(ParticleFrameTest, CulledSystemsComeBackRebuiltOrStopped)
{
    // Looping, hidden for 100 s: rebuilt from its emission, not stepped for 100 s.
    ParticleSystem* looping = Make("looping");
    looping->GetEmissionModule().rate.SetScalar(10.0f);
    looping->GetInitialModule().startLifetime.SetScalar(1.0f);
    looping->GetShapeModule().enabled = false;
    looping->Play();
    // One second of frames fills the system to its steady state of about ten particles before it
    // is hidden.
    for (int frame = 0; frame < 60; ++frame)
        m_Clock->Frame(1.0 / 60.0);
    // Rebuilding after being hidden depends on the closed form, so the test first makes sure that
    // this system qualifies.
    ASSERT_TRUE(looping->CanUseProceduralMode());
    // Culling drops the particles and takes the system off the update list, so a hidden system
    // costs nothing per frame.
    looping->Cull();
    EXPECT_TRUE(looping->GetState().culled);
    EXPECT_EQ(looping->GetParticles().Count(), 0u);
    EXPECT_FALSE(looping->IsInUpdateList());
    m_Clock->Advance(100.0);
    looping->OnBecameVisible();
    EXPECT_FALSE(looping->GetState().culled);
    EXPECT_TRUE(looping->IsPlaying());
    // About ten particles are expected again, at 10 per second and 1 s of life. The hidden 100 s
    // must not show up as extra particles.
    EXPECT_GE(looping->GetParticles().Count(), 7u);
    EXPECT_LE(looping->GetParticles().Count(), 12u);
    for (size_t i = 0; i < looping->GetParticles().Count(); ++i)
        EXPECT_LE(looping->GetParticles().agePercent[i], 100.0f);

    // Non-looping 2 s with lifetime 1, hidden for 5 s: visible again stopped and empty.
    ParticleSystem* once = Make("once");
    once->GetSettings().looping = false;
    once->GetSettings().lengthInSec = 2.0f;
    once->GetEmissionModule().rate.SetScalar(10.0f);
    once->GetInitialModule().startLifetime.SetScalar(1.0f);
    once->Play();
    m_Clock->Frame(0.1);
    once->Cull();
    // The last particle could have lived until 2 + 1 = 3 s, so after 5 s nothing is left to show
    // and the system must not start again.
    m_Clock->Advance(5.0);
    once->OnBecameVisible();
    EXPECT_TRUE(once->IsStopped());
    EXPECT_EQ(once->GetParticles().Count(), 0u);

    // Changed particles or stretched billboards rule the closed form out.
    ParticleSystem* scripted = Make("scripted");
    ScriptParticle record = {};
    record.startLifetime = record.lifetime = 1.0f;
    // Particles set by a script cannot be recomputed from the emission, so this system has to be
    // stepped whatever its modules allow.
    scripted->SetParticles(&record, 1);
    EXPECT_FALSE(scripted->CanUseProceduralMode());
    // DetermineSupportsProcedural judges the settings alone. A lifetime drawn between two scalars
    // already rules the closed form out.
    scripted->GetInitialModule().startLifetime.minMaxState = kCurveModeRandomBetweenScalars;
    EXPECT_FALSE(scripted->DetermineSupportsProcedural());
    // Set back to a constant, so that the clamp module is the sole reason for the second refusal.
    scripted->GetInitialModule().startLifetime.minMaxState = kCurveModeScalar;
    scripted->GetClampVelocityModule().enabled = true;
    EXPECT_FALSE(scripted->DetermineSupportsProcedural());
}

TEST_F(ParticleFrameTest, ClosedFormBoundsHoldEveryParticle)
{
    ParticleSystem* system = Make("bounds");
    system->GetEmissionModule().rate.SetScalar(50.0f);
    system->GetInitialModule().startSpeed.SetScalar(3.0f);
    // Start speed, gravity and a velocity curve all act at once, so the box has to allow for their
    // sum and not for each alone.
    system->GetInitialModule().gravityModifier = 1.0f;
    system->GetVelocityModule().enabled = true;
    system->GetVelocityModule().x.SetScalar(2.0f);
    system->GetVelocityModule().y.SetScalar(0.0f);
    system->GetVelocityModule().z.SetScalar(0.0f);
    system->Play();
    ASSERT_TRUE(system->CanUseProceduralMode());
    for (int frame = 0; frame < 90; ++frame)
    {
        m_Clock->Frame(1.0 / 60.0);
        // These bounds are worked out from the settings and not from the particles, so each
        // particle is checked against them in every frame, including while the system fills up.
        const MinMaxAABB& box = system->GetState().bounds;
        for (size_t i = 0; i < system->GetParticles().Count(); ++i)
        {
            const Vector3f& p = system->GetParticles().position[i];
            EXPECT_TRUE(p.x >= box.GetMin().x && p.y >= box.GetMin().y && p.z >= box.GetMin().z &&
                        p.x <= box.GetMax().x && p.y <= box.GetMax().y && p.z <= box.GetMax().z)
                << frame << ": " << p.x << " " << p.y << " " << p.z;
        }
    }
    // Guards the loop above: with an empty store it would pass without checking anything.
    EXPECT_GT(system->GetParticles().Count(), 20u);
}

TEST(CollisionModule, PlanesReflectDampAndKill)
{
    ParticleSystemSettings settings;
    ParticleSystemPlayState state;
    state.collisionPlanes.push_back(ParticleCollisionPlane{Vector3f(0, 1, 0), 0.0f}); // y = 0
    CollisionModule collision;
    // The plane is y = 0, but a particle touches it with its surface, so contact is at y = 0.5.
    collision.particleRadius = 0.5f;
    auto particleAt = [](float y, const Vector3f& velocity)
    {
        ScriptParticle record = {};
        record.position = Vector3f(0, y, 0);
        record.velocity = velocity;
        record.startLifetime = record.lifetime = 4.0f;
        return record;
    };
    // Bounce 1, dampen 0: sunk to 0.3 while falling, reflected about 0.5 to 0.7, moving up.
    ParticleBuffer ps;
    ps.AddParticle(particleAt(0.3f, Vector3f(0, -2, 0)));
    // At 0.3 the particle is 0.2 too deep, so it is put 0.2 above the contact height, at 0.7.
    // Bounce 1 turns the speed of -2 into +2 without loss.
    collision.Update(settings, state, ps, 0, 0.02f);
    ASSERT_EQ(ps.Count(), 1u);
    EXPECT_NEAR(ps.position[0].y, 0.7f, 1e-5f);
    EXPECT_NEAR(ps.velocity[0].y, 2.0f, 1e-5f);

    // Bounce 0 and a kill speed of 1 on a head-on hit: stopped along the normal, and dead.
    CollisionModule stopping = collision;
    stopping.bounce = 0.0f;
    stopping.minKillSpeed = 1.0f;
    ParticleBuffer head;
    head.AddParticle(particleAt(0.3f, Vector3f(0, -2, 0)));
    head.AddParticle(particleAt(5.0f, Vector3f(0, -2, 0))); // far from the plane
    // Without bounce a head-on hit leaves no speed at all, which is below the kill speed of 1. The
    // far particle does not collide, so its own speed is not tested, and it is the one left in
    // slot 0.
    stopping.Update(settings, state, head, 0, 0.02f);
    ASSERT_EQ(head.Count(), 1u);
    EXPECT_EQ(head.position[0].y, 5.0f);

    // Energy loss 0.5: the second collision ends the particle's life.
    CollisionModule lossy = collision;
    lossy.energyLossOnCollision = 0.5f;
    ParticleBuffer twice;
    ScriptParticle aged = particleAt(0.3f, Vector3f(0, -2, 0));
    // The age starts at 2.5 percent. Each collision adds 50, giving 52.5 and then 102.5, which is
    // clearly past the end. Starting at 0 would end at exactly 100 and depend on the comparison
    // there.
    aged.lifetime = 3.9f; // a little of its life is spent
    twice.AddParticle(aged);
    lossy.Update(settings, state, twice, 0, 0.02f);
    EXPECT_EQ(twice.Count(), 1u);
    // The particle is put back into the plane and made to fall again, because the first collision
    // sent it upwards.
    twice.position[0].y = 0.3f;
    twice.velocity[0] = Vector3f(0, -2, 0);
    lossy.Update(settings, state, twice, 0, 0.02f);
    EXPECT_EQ(twice.Count(), 0u);

    CollisionModule stored;
    stored.bounce = 3.0f;
    stored.dampen = -1.0f;
    stored.particleRadius = 0.0f;
    // The bounce is limited to at most 2, dampen to at least 0, and the radius is kept above 0 at
    // 0.01.
    stored.CheckConsistency();
    EXPECT_EQ(stored.bounce, 2.0f);
    EXPECT_EQ(stored.dampen, 0.0f);
    EXPECT_EQ(stored.particleRadius, 0.01f);
}

TEST(CollisionModule, RaycastBudgetSharesAndSkips)
{
    // These values belong to the systems and persist from frame to frame; a budget entry just
    // points at them. Slot 2 is kept for the low-quality system below.
    int32_t last[3] = {0, 0, 0}, interval[3] = {0, 0, 0}, countdown[3] = {0, 0, 0};
    // Two medium systems of 100 and 10 particles and a budget of 60: 30 and 10, then 20 more.
    RaycastBudgetEntry entries[2] = {{true, 1, 100, &last[0], &interval[0], &countdown[0], 0},
                                     {true, 1, 10, &last[1], &interval[1], &countdown[1], 0}};
    // An even split of 60 is 30 each. The small system needs 10 and returns 20, which go to the
    // large one: 30 + 20 = 50, and the whole budget is used.
    DistributeRaycastBudget(entries, 2, 60);
    EXPECT_EQ(entries[0].budget, 50u);
    EXPECT_EQ(entries[1].budget, 10u);

    // A low-quality system raycasts in frames 1, 6, 11.
    std::vector<int> frames;
    for (int frame = 1; frame <= 12; ++frame)
    {
        // The entry is built anew in each frame, but its pointers lead to the same counters. The
        // pause of five frames between raycasts is remembered there and not in the entry.
        RaycastBudgetEntry low = {true, 2, 100, &last[2], &interval[2], &countdown[2], 0};
        DistributeRaycastBudget(&low, 1, 60);
        if (low.budget > 0)
            frames.push_back(frame);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 6, 11}));
}

TEST_F(ParticleFrameTest, CollisionPlanesComeFromTransforms)
{
    ParticleSystem* system = Make("collider");
    Zelva::GameObject* floor = gotest::NewSceneObject("floor");
    m_Objects.push_back(floor);
    // Placed away from the origin so that the plane's distance is not 0.
    floor->QueryComponentTransform()->SetPosition(Vector3f(0, -1, 0));
    CollisionModule& collision = system->GetCollisionModule();
    collision.enabled = true;
    // Only the third slot is filled, so empty slots have to be skipped: one plane is expected, at
    // index 0 of the prepared list.
    collision.planes[2] = PPtr<Transform>(floor->QueryComponentTransform());
    // Simulating in world space keeps the system's own transform out of the prepared planes.
    system->GetSettings().moveWithTransform = false;
    collision.PreparePlanes(system->GetSettings(), system->GetState());
    ASSERT_EQ(system->GetState().collisionPlanes.size(), 1u);
    EXPECT_EQ(system->GetState().collisionPlanes[0].normal, Vector3f(0, 1, 0));
    // A point on the plane satisfies dot(normal, p) + d = 0. For p = (0, -1, 0) the dot product is
    // -1, so d is 1.
    EXPECT_FLOAT_EQ(system->GetState().collisionPlanes[0].d, 1.0f);
    EXPECT_FALSE(system->DetermineSupportsProcedural()); // collisions are never closed form
}

TEST_F(ParticleFrameTest, DeathSubEmitterEmitsItsBurstPerDyingParticle)
{
    ParticleSystem* parent = Make("parent");
    ParticleSystem* target = Make("death target");
    OnlyBurst(*parent, 3);
    // The parents die after 0.1 s, well within the 20 frames of 0.02 s that follow.
    parent->GetInitialModule().startLifetime.SetScalar(0.1f);
    OnlyBurst(*target, 10); // a burst of 10 at time 0, rate 0
    // With 50 s of life none of the emitted particles dies during the test, so the count at the
    // end is everything that was emitted.
    target->GetInitialModule().startLifetime.SetScalar(50.0f);
    target->GetShapeModule().enabled = false;
    SubModule& sub = parent->GetSubModule();
    sub.enabled = true;
    sub.targets[5] = PPtr<ParticleSystem>(target); // the second death slot becomes death target 0
    EXPECT_EQ(sub.CountEmitters(kSubEmitterDeath), 1);
    parent->Play();
    for (int frame = 0; frame < 20; ++frame)
        m_Clock->Frame(0.02);
    EXPECT_EQ(parent->GetParticles().Count(), 0u);
    // Three deaths times a burst of 10 are 30. Particles emitted into a target wait in its
    // incoming store before they join the others, so both stores are counted.
    EXPECT_EQ(target->GetParticles().Count() + target->GetIncomingParticles().Count(), 30u);
    // The target was never played by the test. Being used as a sub-emitter marks it and sets it
    // playing.
    EXPECT_TRUE(target->GetState().isSubEmitter);
    EXPECT_TRUE(target->IsPlaying());

    // Birth targets: a rate of 10/s over a parent living 2 s emits about 20.
    ParticleSystem* birthParent = Make("birth parent");
    ParticleSystem* birthTarget = Make("birth target");
    OnlyBurst(*birthParent, 1);
    birthParent->GetInitialModule().startLifetime.SetScalar(2.0f);
    birthTarget->GetEmissionModule().rate.SetScalar(10.0f);
    birthTarget->GetInitialModule().startLifetime.SetScalar(50.0f);
    birthParent->GetSubModule().enabled = true;
    birthParent->GetSubModule().targets[0] = PPtr<ParticleSystem>(birthTarget);
    birthParent->Play();
    // 120 frames of 0.02 s are 2.4 s, enough for the parent particle to live its full 2 s and die.
    for (int frame = 0; frame < 120; ++frame)
        m_Clock->Frame(1.0 / 50.0);
    const size_t born = birthTarget->GetParticles().Count() + birthTarget->GetIncomingParticles().Count();
    // The limits allow for fractions of a particle at the start and end of the parent's life.
    EXPECT_GE(born, 18u);
    EXPECT_LE(born, 21u);
    // A particle can be born at the very end of the parent's 2 s and then live 50 s more, so the
    // whole effect can last 52 s.
    EXPECT_EQ(birthParent->SubEmittersMaxLifetime(2.0f), 52.0f);
}

namespace
{
// A plain function cannot carry test state, so the message handler writes to this shared list. It
// lives as long as the process; a test clears it before use.
std::vector<std::string>& CollisionJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

// Notes one delivery as "receiver<-other". The message data carries the other game object of the
// collision; a null one is noted as "?".
void RecordParticleCollision(void* receiver, int, MessageData& data)
{
    auto* component = static_cast<gotest::TestComponent*>(receiver);
    Zelva::GameObject* other = data.GetDataPtr<Zelva::GameObject>();
    CollisionJournal().push_back(component->Tag() + "<-" + (other != nullptr ? other->GetName() : "?"));
}
} // namespace

TEST_F(ParticleFrameTest, CollisionEventsReachBothGameObjectsOncePerTarget)
{
    // The handler has to be registered between the start of the registration and
    // InitializeMessageHandlers, which puts the registered handlers to use.
    gotest::BeginMessageRegistration();
    Zelva::GameObject::RegisterMessageHandler(gotest::kTestComponentA, kParticleCollisionEvent,
                                              &RecordParticleCollision,
                                              Zelva::GameObject::GetClassIDStatic());
    Zelva::GameObject::InitializeMessageHandlers();
    Zelva::GameObject* own = nullptr;
    ParticleSystem* system = NewSceneSystem("sparks", &own);
    m_Objects.push_back(own);
    // The tag passed here is the left half of a journal entry, while the right half is the other
    // object's name.
    own->AddComponentInternal(gotest::NewComponent(gotest::kTestComponentA, "sparks"));
    Zelva::GameObject* wall = gotest::NewSceneObject("wall");
    m_Objects.push_back(wall);
    gotest::TestComponent* wallReceiver = gotest::NewComponent(gotest::kTestComponentA, "wall");
    wall->AddComponentInternal(wallReceiver);
    // Nothing is emitted, so no real collision can add events to the two written by hand.
    OnlyBurst(*system, 0);
    system->GetCollisionModule().enabled = true;
    system->GetCollisionModule().collisionMessages = true;
    system->Play();
    // Two events on the same target, recorded during the update.
    ParticleBuffer& ps = system->GetParticles();
    ps.SetCollisionEventsEnabled(true);
    CollisionEventRecord event = {};
    // The event names the component that was hit by its instance ID, and the delivery has to find
    // the game object from it.
    event.targetInstanceID = wallReceiver->GetInstanceID();
    // Events go into the list selected by collisionWriteIndex, the one the update writes to.
    // EndUpdateAll then delivers what was recorded there.
    ps.collisionEvents[ps.collisionWriteIndex].push_back(event);
    ps.collisionEvents[ps.collisionWriteIndex].push_back(event);
    CollisionJournal().clear();
    ParticleSystem::EndUpdateAll();
    // Two hits on one target make a single pair of messages: the system's object hears of the wall
    // first, then the wall hears of the system.
    EXPECT_EQ(CollisionJournal(), (std::vector<std::string>{"sparks<-wall", "wall<-sparks"}));
    // Delivered once: the next frame has no events.
    CollisionJournal().clear();
    ParticleSystem::EndUpdateAll();
    EXPECT_TRUE(CollisionJournal().empty());
}

TEST_F(ParticleFrameTest, ExternalForcesReadTheSceneWindZonesEachFrame)
{
    Zelva::GameObject* place = nullptr;
    // The object is created inactive, so the zone has its final settings when Activate brings it
    // into the scene.
    WindZone* zone = windtest::NewZone("wind", Vector3f(5, 0, 0), &place, false);
    m_Objects.push_back(place);
    zone->SetMode(kWindZoneSpherical);
    zone->SetRadius(10.0f);
    zone->SetWindPulseMagnitude(0.0f);
    place->Activate();

    ParticleSystem* system = Make("blown");
    system->GetExternalForcesModule().enabled = true;
    system->GetExternalForcesModule().CollectWindZones(system->GetState());
    ASSERT_EQ(system->GetState().windRecords.size(), 1u);
    // The reference points into the record list, so it must not be used after the next
    // CollectWindZones, which rebuilds that list.
    const WindRecord& record = system->GetState().windRecords[0];
    EXPECT_EQ(record.position, Vector3f(5, 0, 0));
    // A zone that has not been rotated points along +z. The direction is filled in for a spherical
    // zone as well.
    EXPECT_EQ(record.direction, Vector3f(0, 0, 1));
    EXPECT_EQ(record.mode, 1);
    EXPECT_EQ(record.radius, 10.0f);
    EXPECT_FLOAT_EQ(record.strength, 1.0f) << "no pulse: the main strength";

    // A pulsing zone at time t: (0.333 (cos f + cos 0.375 f + cos 0.05 f) magnitude + 1) main.
    zone->SetWindPulseMagnitude(0.5f);
    zone->SetWindMain(2.0f);
    system->GetExternalForcesModule().CollectWindZones(system->GetState());
    // The time goes through single precision first and the constant is written out, so that the
    // expected value is rounded in the same way as the collected one.
    const double f = 0.01 * double(float(GetTimeManager()->GetTimeSinceLevelLoad())) * 3.1415927;
    EXPECT_FLOAT_EQ(
        system->GetState().windRecords[0].strength,
        float((0.333 * (std::cos(f) + std::cos(0.375 * f) + std::cos(0.05 * f)) * 0.5 + 1.0) * 2.0));

    // A disabled zone is gone from the next frame's records.
    zone->SetEnabled(false);
    system->GetExternalForcesModule().CollectWindZones(system->GetState());
    EXPECT_TRUE(system->GetState().windRecords.empty());
}

TEST_F(ParticleFrameTest, CollisionSubEmittersFireAtEachBounce)
{
    // Three particles shot down onto a plane a little below: each bounce fires the target's
    // burst of 10; the parent's particles live on.
    ParticleSystem* parent = Make("bouncing");
    ParticleSystem* target = Make("collision target");
    Zelva::GameObject* floor = gotest::NewSceneObject("floor");
    m_Objects.push_back(floor);
    // At 10 units per second the particles reach a plane 0.5 below within a few frames; the ten
    // frames simulated are 0.2 s, or 2 units of free flight.
    floor->QueryComponentTransform()->SetPosition(Vector3f(0, -0.5f, 0));
    OnlyBurst(*parent, 3);
    parent->GetSettings().moveWithTransform = false;
    parent->GetShapeModule().enabled = false;
    parent->GetInitialModule().startLifetime.SetScalar(5.0f);
    parent->GetInitialModule().startSpeed.SetScalar(10.0f);
    // New particles leave along the system's +z axis, so the object is turned until that axis
    // points straight down.
    parent->GetGameObject().QueryComponentTransform()->SetRotation(
        FromToQuaternion(Vector3f(0, 0, 1), Vector3f(0, -1, 0)));
    CollisionModule& collision = parent->GetCollisionModule();
    collision.enabled = true;
    collision.planes[0] = PPtr<Transform>(floor->QueryComponentTransform());
    collision.bounce = 0.0f; // they slide on the plane: one collision each
    OnlyBurst(*target, 10);
    // The long life keeps every emitted particle countable at the end, as none can die within 0.2
    // s.
    target->GetInitialModule().startLifetime.SetScalar(50.0f);
    parent->GetSubModule().enabled = true;
    // Slot 2 is a collision slot, whereas slot 0 serves births and slot 5 deaths in the
    // sub-emitter test above.
    parent->GetSubModule().targets[2] = PPtr<ParticleSystem>(target);
    parent->Play();
    for (int frame = 0; frame < 10; ++frame)
        m_Clock->Frame(0.02);
    // No energy loss or kill speed is set, so the parents survive the hit and the target's
    // particles cannot come from deaths.
    EXPECT_EQ(parent->GetParticles().Count(), 3u);
    // Three particles with one collision each and a burst of 10 give 30. A particle sliding on the
    // plane that counted as a new hit in every frame would give far more.
    EXPECT_EQ(target->GetParticles().Count() + target->GetIncomingParticles().Count(), 30u);
}
