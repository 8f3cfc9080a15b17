// The legacy particles: timed and explicit emission with its capacity rule, the particle limit
// and the exchange with scripts, the update order and frame threshold, the two emitter shapes,
// the animator's colour keys, forces and autodestruction, the stored forms, and the world
// collider over a raycast stand-in.

#include "Runtime/Foundation/Interfaces/IRaycast.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/ParticleEmitters.h"
#include "Runtime/ParticlesLegacy/WorldParticleCollider.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"

#include "Runtime/ParticlesLegacy/Tests/LegacyParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// A game object made through Emitter is recorded here and destroyed after the test, together with
// its components, unless the test already destroyed it. Objects outside the scene, such as meshes,
// go into m_Loose by hand. Tests that make a game object themselves have to enter it in both
// m_Made and m_Ids.
class LegacyParticleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Classes have to be in the class table before Add or Emitter can produce them by class
        // ID. Mesh is added here because the shared set-up does not cover it.
        legacytest::EnsureLegacyClasses();
        legacytest::UseClass<Mesh>();
        // All four generators return to their starting seeds, so a test draws the same numbers
        // whether it runs alone or after others.
        for (int g = 0; g < 4; ++g)
            ReseedLegacyParticleRand(LegacyParticleGenerator(g));
        // The log is shared between tests. Emptying it lets CountLogged expect exact counts of
        // this test's own messages.
        objtest::LoggedMessages().clear();
    }
    void TearDown() override
    {
        // A test may have destroyed a game object already, as the autodestruct test does. The
        // pointer therefore serves only as a map key and a value to compare, and is not
        // dereferenced until the ID still leads to the same object.
        for (Zelva::GameObject* go : m_Made)
            if (Object::IDToPointer(m_Ids[go]) == go)
                gotest::DestroyTree(go);
        // Loose objects go after the game objects, so meshes outlive the emitters that refer to
        // them. They are destroyed without a lookup, so a test must not destroy one itself.
        for (Object* object : m_Loose)
            Object::DestroySingleObject(object);
    }
    // Makes a component of class T with its default values and attaches it to the game object,
    // which owns it from then on. T must be registered, since the cast of the produced object is
    // not checked.
    template <class T> T* Add(Zelva::GameObject* go)
    {
        T* component =
            static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset fills in the defaults that many tests rely on, such as the animator's five colour
        // keys, before the component is attached.
        component->Reset();
        go->AddComponentInternal(component);
        return component;
    }
    // An active game object at the position with an emitter of the class (its defaults).
    template <class T>
    T* Emitter(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f), Zelva::GameObject** out = nullptr)
    {
        Zelva::GameObject* go = gotest::NewSceneObject("effect");
        go->QueryComponentTransform()->SetLocalPosition(position);
        m_Made.push_back(go);
        // The ID is taken while the object is alive, because TearDown cannot ask a destroyed
        // object for it.
        m_Ids[go] = go->GetInstanceID();
        // The emitter is attached before activation, so activating the object also brings the
        // emitter into the update list that the frame hook walks. Components added later with Add
        // join an object that is already active.
        T* emitter = Add<T>(go);
        go->Activate();
        if (out != nullptr)
            *out = go;
        return emitter;
    }
    std::vector<Zelva::GameObject*> m_Made;
    // Instance ID of each object in m_Made, by pointer. An object in m_Made without an entry here
    // would be looked up with ID 0.
    std::map<Zelva::GameObject*, int32_t> m_Ids;
    std::vector<Object*> m_Loose;
};

// Builds a script particle at rest at the origin. The start energy defaults to 0, below any live
// energy, so the emitter has to raise it. The colour leaves [0, 1] on purpose: 0.5 becomes 128, 2
// becomes 255 and -1 becomes 0.
LegacyScriptParticle Particle(float energy, float startEnergy = 0.0f)
{
    LegacyScriptParticle p{};
    p.energy = energy;
    p.startEnergy = startEnergy;
    p.size = 1.0f;
    p.color = ColorRGBAf(1.0f, 0.5f, 2.0f, -1.0f);
    return p;
}
} // namespace

TEST_F(LegacyParticleTest, TimedEmissionFollowsTheCapacityAndTheAccumulator)
{
    EllipsoidParticleEmitter* emitter = Emitter<EllipsoidParticleEmitter>();
    emitter->SetMaxEnergy(3.0f);
    emitter->SetMaxEmission(50.0f);
    emitter->SetMinEmission(50.0f);
    // 50 a second at 0.01 s: half a particle a frame, one every other frame.
    const size_t expected[6] = {0, 1, 1, 2, 2, 3};
    // The accumulator gains 50 x 0.01 = 0.5 a frame. Frame 0 leaves 0.5 and emits nothing, frame 1
    // reaches 1 and emits one particle. TimedEmit does not age particles, so the count only grows.
    for (size_t frame = 0; frame < 6; ++frame)
    {
        emitter->TimedEmit(0.01f);
        EXPECT_EQ(emitter->GetParticles().size(), expected[frame]) << "frame " << frame;
    }
    EXPECT_EQ(emitter->GetParticles().capacity(), 150u) << "3 s x 50 a second";

    // One-shots burst their rounded count once, while the emitter is empty.
    struct Case
    {
        float emission;
        size_t burst;
    };
    // The two cases lie on either side of the rounding step: 10.4 gives 10 and the exact half 10.5
    // goes up to 11. Minimum and maximum emission are equal, so the random rate cannot blur the
    // count.
    for (const Case& c : {Case{10.4f, 10}, Case{10.5f, 11}})
    {
        EllipsoidParticleEmitter* shot = Emitter<EllipsoidParticleEmitter>();
        shot->SetOneShot(true);
        shot->SetMinEmission(c.emission);
        shot->SetMaxEmission(c.emission);
        shot->TimedEmit(0.02f);
        EXPECT_EQ(shot->GetParticles().size(), c.burst) << c.emission;
        shot->TimedEmit(0.02f);
        EXPECT_EQ(shot->GetParticles().size(), c.burst) << "no second burst while particles live";
    }
}

TEST_F(LegacyParticleTest, WithoutAnAnimatorTheEmitterFillsItsCapacityAndStops)
{
    EllipsoidParticleEmitter* emitter = Emitter<EllipsoidParticleEmitter>();
    emitter->SetMaxEnergy(1.0f);
    emitter->SetMinEmission(20.0f);
    emitter->SetMaxEmission(20.0f);
    // Ten seconds at 20 a second ask for 200 particles, but the capacity is 1 s x 20 = 20. With no
    // animator to age them no slot is freed, so the count stops there.
    for (int frame = 0; frame < 100; ++frame)
        emitter->UpdateParticleSystem(0.1f);
    EXPECT_EQ(emitter->GetParticles().size(), 20u);
    for (const LegacyParticle& p : emitter->GetParticles())
        EXPECT_GT(p.energy, 0.0f) << "nothing ages them";
}

TEST_F(LegacyParticleTest, TheFrameHookSkipsTinyFramesAndUpdatesTheOldestEmitterFirst)
{
    particletest::FrameClock clock;
    EllipsoidParticleEmitter* first = Emitter<EllipsoidParticleEmitter>();
    EllipsoidParticleEmitter* second = Emitter<EllipsoidParticleEmitter>();
    ASSERT_TRUE(first->IsInList() && second->IsInList());
    for (EllipsoidParticleEmitter* e : {first, second})
    {
        e->SetMinEmission(1000.0f);
        e->SetMaxEmission(1000.0f);
    }
    // At 1000 a second this frame would be worth 0.09 of a particle. The accumulator check further
    // down expects 0.1 and not 0.19, so the skipped frame must not be carried over.
    clock.Advance(0.00009);
    ParticleEmitter::UpdateParticleEmitters();
    EXPECT_EQ(first->GetParticles().size() + second->GetParticles().size(), 0u) << "below 0.0001 s";
    clock.Advance(0.0001);
    // The threshold itself has to count as a full frame, so the clock must deliver exactly 0.0001
    // for the next update to test that edge.
    ASSERT_EQ(clock.DeltaTime(), 0.0001f);
    ParticleEmitter::UpdateParticleEmitters();
    EXPECT_EQ(first->GetParticles().size(), 0u) << "0.1 of a particle accumulated";
    EXPECT_NEAR(first->GetEmissionAccumulator(), 0.1f, 1e-6f) << "0.0001 s is updated";
    // This adds 0.9 to the 0.1 already accumulated, which makes exactly one whole particle.
    clock.Advance(0.0009);
    ParticleEmitter::UpdateParticleEmitters();
    EXPECT_EQ(first->GetParticles().size(), 1u);
    // Both draw from the one emission-rate generator: the first in the list takes the first
    // draw (its particle's energy is the first draw of the ellipsoid generator too).
    Rand check(3);
    const float r = check.GetFloat();
    EXPECT_FLOAT_EQ(first->GetParticles()[0].startEnergy, 3.0f * (1.0f - r) + 3.0f * r);
    first->GetGameObject().Deactivate(Zelva::kNormalDeactivate);
    EXPECT_FALSE(first->IsInList()) << "deactivation unlinks the emitter";
}

TEST_F(LegacyParticleTest, ScriptParticlesAreFilteredClampedAndLimited)
{
    EllipsoidParticleEmitter* emitter = Emitter<EllipsoidParticleEmitter>();
    // One particle with too small a start energy, one dead and one valid. Dropping the middle one
    // moves the third to index 1.
    const LegacyScriptParticle three[3] = {Particle(1.0f, 0.5f), Particle(0.0f), Particle(2.0f, 5.0f)};
    emitter->SetParticles(three, 3);
    ASSERT_EQ(emitter->GetParticles().size(), 2u) << "the dead one is dropped";
    EXPECT_EQ(emitter->GetParticles()[0].energy, 1.0f);
    EXPECT_EQ(emitter->GetParticles()[0].startEnergy, 1.0f) << "raised to the energy";
    EXPECT_EQ(emitter->GetParticles()[1].energy, 2.0f);
    EXPECT_EQ(emitter->GetParticles()[1].startEnergy, 5.0f);
    // The half channel works out as 0.5 x 255 = 127.5, which rounds up to 128.
    const ColorRGBA32 color = emitter->GetParticles()[0].color;
    EXPECT_EQ(color, ColorRGBA32(255, 128, 255, 0)) << "clamped to [0, 1], rounded";

    LegacyScriptParticle back[2];
    emitter->ReadParticles(back, 0, 2);
    EXPECT_EQ(back[1].startEnergy, 5.0f);
    // Two particles from index 1 would end at 3 while only 2 exist. The request is reported once,
    // and the valid read before it must not have logged anything.
    emitter->ReadParticles(back, 1, 2);
    EXPECT_EQ(gotest::CountLogged("Reading out of bounds particles"), 1);

    // One particle over the limit of 16250, the smallest count that has to be cut and reported.
    std::vector<LegacyScriptParticle> many(16251, Particle(1.0f));
    emitter->SetParticles(many.data(), int(many.size()));
    EXPECT_EQ(gotest::CountLogged("You are assigning more than 16250 particles"), 1);
    EXPECT_EQ(emitter->GetParticles().size(), 16250u);

    // Explicit emission stops at the limit: 10 more at 16245 adds 5.
    emitter->SetParticles(many.data(), 16245);
    // Only 5 places are left, so the request for 10 is filled in part and not refused as a whole.
    emitter->Emit(10, 1.0f);
    EXPECT_EQ(emitter->GetParticles().size(), 16250u);
    emitter->EmitParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f, 1.0f, ColorRGBA32(), 0.0f, 0.0f);
    EXPECT_EQ(emitter->GetParticles().size(), 16250u) << "ignored at the limit";
    emitter->ClearParticles();
    // Rotation is passed in degrees and kept in radians, so 180 becomes pi. The single energy
    // argument, 4, also becomes the start energy.
    emitter->EmitParticle(Vector3f(1, 2, 3), Vector3f(0, 0, 0), 1.0f, 4.0f, ColorRGBA32(1, 2, 3, 4), 180.0f,
                          90.0f);
    ASSERT_EQ(emitter->GetParticles().size(), 1u);
    EXPECT_FLOAT_EQ(emitter->GetParticles()[0].rotation, 3.1415927f);
    EXPECT_EQ(emitter->GetParticles()[0].startEnergy, 4.0f);
}

TEST_F(LegacyParticleTest, TheAnimatorAgesColoursAndRemovesParticles)
{
    Zelva::GameObject* go = nullptr;
    EllipsoidParticleEmitter* emitter = Emitter<EllipsoidParticleEmitter>(Vector3f(0, 0, 0), &go);
    ParticleAnimator* animator = Add<ParticleAnimator>(go);
    // Energies after the step of 0.25 s: 2 (half), 3 (three quarters), 4 (full), and one
    // that dies exactly now; all of start energy 4.
    const LegacyScriptParticle four[4] = {Particle(2.25f, 4.0f), Particle(3.25f, 4.0f), Particle(4.25f, 4.0f),
                                          Particle(0.25f, 4.0f)};
    emitter->SetParticles(four, 4);
    // SetParticles raises a start energy to at least the energy, so the particle with 4.25 would
    // have 4.25 as its start. Setting 4 again makes the fractions after the step exactly 4/4, 3/4
    // and 2/4.
    for (LegacyParticle& p : emitter->GetParticles())
        p.startEnergy = 4.0f;
    animator->UpdateAnimator(emitter->GetParticles(), emitter->GetInfo(), 0.25f);
    ASSERT_EQ(emitter->GetParticles().size(), 3u) << "energy equal to dt dies";
    std::vector<uint8_t> alphas;
    for (const LegacyParticle& p : emitter->GetParticles())
        alphas.push_back(p.color.a);
    // Removing the dead particle may change the order of the others, so the alphas are compared as
    // a sorted set.
    std::sort(alphas.begin(), alphas.end());
    // Full life shows key 0 (alpha 10), three quarters key 1 (180), half key 2 (255).
    EXPECT_EQ(alphas, (std::vector<uint8_t>{10, 180, 255}));

    // The default keys over a whole life, start energy 4, nobody dying so the order stays:
    // birth shows key 0, then keys 1, 2, 3, and key 4 at death.
    {
        // After the step of 0.25 the energies are 4, 3, 2, 1 and about 0.0001. The last particle
        // is barely alive, so its colour is practically key 4 while the count stays at 5.
        const LegacyScriptParticle life[5] = {Particle(4.25f, 4.0f), Particle(3.25f, 4.0f),
                                              Particle(2.25f, 4.0f), Particle(1.25f, 4.0f),
                                              Particle(0.2501f, 4.0f)};
        emitter->SetParticles(life, 5);
        for (LegacyParticle& p : emitter->GetParticles())
            p.startEnergy = 4.0f;
        animator->UpdateAnimator(emitter->GetParticles(), emitter->GetInfo(), 0.25f);
        ASSERT_EQ(emitter->GetParticles().size(), 5u);
        const uint8_t keyAlphas[5] = {10, 180, 255, 180, 10};
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(emitter->GetParticles()[i].color, ColorRGBA32(255, 255, 255, keyAlphas[i])) << i;
    }
    // Only the first three are set again. All of them outlive the next step of 0.1, so index 0
    // stays the particle that is changed and checked below.
    emitter->SetParticles(four, 3);
    for (LegacyParticle& p : emitter->GetParticles())
        p.startEnergy = 4.0f;

    // Damping 0 keeps only this step's force; sizeGrow -1 makes sizes 0 but leaves the
    // largest size at the emitter's.
    animator->SetDamping(0.0f);
    // The force acts as an acceleration: -10 over 0.1 s gives -1 in y. The old velocity of 5 in x
    // has to vanish through the damping of 0.
    animator->SetForce(Vector3f(0.0f, -10.0f, 0.0f));
    animator->SetSizeGrow(-1.0f);
    emitter->GetParticles()[0].velocity = Vector3f(5.0f, 0.0f, 0.0f);
    // A known value that the largest size must fall back to. Growth of -1 takes every size to 0,
    // yet maxParticleSize has to come out as this 0.1.
    emitter->GetInfo().maxEmitterParticleSize = 0.1f;
    animator->UpdateAnimator(emitter->GetParticles(), emitter->GetInfo(), 0.1f);
    const LegacyParticle& p = emitter->GetParticles()[0];
    EXPECT_NEAR(p.velocity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.velocity.y, -1.0f, 1e-6f);
    EXPECT_EQ(p.size, 0.0f);
    EXPECT_EQ(emitter->GetInfo().maxParticleSize, 0.1f);
    EXPECT_TRUE(emitter->GetInfo().bounds.IsValid());

    // A frozen animator changes nothing.
    animator->SetStopSimulation(true);
    // The energy is the witness for the frozen step: a running animator would take 0.5 from it.
    const float energy = emitter->GetParticles()[0].energy;
    animator->UpdateAnimator(emitter->GetParticles(), emitter->GetInfo(), 0.5f);
    EXPECT_EQ(emitter->GetParticles()[0].energy, energy);
}

// Energies that are not numbers (a damaged emitter, a script's particles) must not index the
// animator's colour keys outside their table: emitted particles get no energy and die, and a
// particle whose own energies are NaN takes the first key.
TEST_F(LegacyParticleTest, EnergiesThatAreNotNumbersNeitherCrashNorLiveOn)
{
    const float nan = std::nanf("");
    Zelva::GameObject* go = nullptr;
    EllipsoidParticleEmitter* emitter = Emitter<EllipsoidParticleEmitter>(Vector3f(0, 0, 0), &go);
    ParticleAnimator* animator = Add<ParticleAnimator>(go);
    // A NaN minimum spoils any blend of minimum and maximum, although the maximum is a normal
    // number. Emission itself runs at 20 x 0.1 = 2 particles a frame, so the energy has to be
    // handled for each new particle.
    emitter->SetMinEnergy(nan);
    emitter->SetMaxEnergy(2.0f);
    emitter->SetMinEmission(20.0f);
    emitter->SetMaxEmission(20.0f);
    for (int frame = 0; frame < 20; ++frame)
        emitter->UpdateParticleSystem(0.1f);
    for (const LegacyParticle& p : emitter->GetParticles())
        EXPECT_FALSE(std::isnan(p.energy));

    // The third one is about to die: it shows the last key, as the odd two must.
    const LegacyScriptParticle odd[3] = {Particle(2.0f, 4.0f), Particle(2.0f, 4.0f), Particle(0.2501f, 4.0f)};
    emitter->SetParticles(odd, 3);
    ASSERT_EQ(emitter->GetParticles().size(), 3u);
    for (LegacyParticle& p : emitter->GetParticles())
        p.startEnergy = 4.0f;
    // The odd start energies are written straight into the list, because SetParticles adjusts
    // start energies on the way in. NaN makes the life fraction NaN, and -4 makes it negative:
    // 1.75 / -4 is about -0.44.
    emitter->GetParticles()[0].startEnergy = nan;
    emitter->GetParticles()[1].startEnergy = -4.0f;
    animator->UpdateAnimator(emitter->GetParticles(), emitter->GetInfo(), 0.25f);
    ASSERT_EQ(emitter->GetParticles().size(), 3u);
    // The normal particle is found by its start energy and not by its index. NaN compares unequal
    // to everything and -4 is not 4, so exactly one particle matches.
    const LegacyParticle* dying = nullptr;
    for (const LegacyParticle& p : emitter->GetParticles())
        if (p.startEnergy == 4.0f)
            dying = &p;
    ASSERT_NE(dying, nullptr);
    // The default keys 0 and 4 are the same white with alpha 10, so this colour marks either end
    // of the key table. A lookup that ran past the table would most likely show something else.
    for (const LegacyParticle& p : emitter->GetParticles())
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(dying->color[c], p.color[c]) << "channel " << c;
}

TEST_F(LegacyParticleTest, TheAnimatorTurnsVelocitiesAboutItsAxesAndPushesWithinTheRandomBox)
{
    // A game object turned a quarter about z: its local x is the world's y.
    Zelva::GameObject* go = nullptr;
    EllipsoidParticleEmitter* emitter = Emitter<EllipsoidParticleEmitter>(Vector3f(0, 0, 0), &go);
    // The angle is in radians: 1.5707964 is a quarter turn.
    go->QueryComponentTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, 1.5707964f)));
    ParticleAnimator* animator = Add<ParticleAnimator>(go);
    // Colour keys play no part here; only the velocity is checked.
    animator->SetDoesAnimateColor(false);
    struct Case
    {
        const char* what;
        bool worldSpace;
        Vector3f worldAxis, localAxis;
    };
    // One radian a second about the world's y for 0.1 s: v + (0, 0.1, 0) x v.
    const Case cases[] = {
        {"world axis, world space", true, Vector3f(0, 1, 0), Vector3f(0, 0, 0)},
        {"local axis turned into the world", true, Vector3f(0, 0, 0), Vector3f(1, 0, 0)},
        {"world axis brought into the emitter's space", false, Vector3f(0, 1, 0), Vector3f(0, 0, 0)},
    };
    // For the first two cases the cross product is (0, 0.1, 0) x (1, 0, 0) = (0, 0, -0.1). The
    // local x axis of the second case becomes the world's y through the object's rotation, so it
    // has to give the same result as the first.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        animator->SetWorldRotationAxis(c.worldAxis);
        animator->SetLocalRotationAxis(c.localAxis);
        emitter->ClearParticles();
        emitter->EmitParticle(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1.0f, 5.0f, ColorRGBA32(), 0, 0);
        // The space is set on the info itself, because that is what the animator is handed. It
        // decides whether the rotation axis is used in world terms or in the emitter's.
        emitter->GetInfo().useWorldSpace = c.worldSpace;
        animator->UpdateAnimator(emitter->GetParticles(), emitter->GetInfo(), 0.1f);
        const Vector3f v = emitter->GetParticles()[0].velocity;
        // In the emitter's space the world's y is the local x axis: (1, 0, 0) lies on it.
        const Vector3f expected = c.worldSpace ? Vector3f(1.0f, 0.0f, -0.1f) : Vector3f(1.0f, 0.0f, 0.0f);
        EXPECT_NEAR(v.x, expected.x, 1e-5f);
        EXPECT_NEAR(v.y, expected.y, 1e-5f);
        EXPECT_NEAR(v.z, expected.z, 1e-5f);
        // A velocity along the axis stays the same whether it is rotated or not, so the check
        // above cannot show that the axis was converted. A second velocity, across the axis, has
        // to turn by 0.1 into z.
        if (!c.worldSpace)
        {
            emitter->ClearParticles();
            emitter->EmitParticle(Vector3f(0, 0, 0), Vector3f(0, 1, 0), 1.0f, 5.0f, ColorRGBA32(), 0, 0);
            animator->UpdateAnimator(emitter->GetParticles(), emitter->GetInfo(), 0.1f);
            const Vector3f turned = emitter->GetParticles()[0].velocity;
            EXPECT_NEAR(turned.z, 0.1f, 1e-5f) << "(0.1, 0, 0) x (0, 1, 0)";
        }
    }

    // A random push of extent (1, 2, 0) per second stays in its box over 0.1 s, on each axis.
    animator->SetWorldRotationAxis(Vector3f(0, 0, 0));
    // The extents differ per axis, with one at 0, so a push that mixed up the axes or used one
    // extent for all would break the limits below.
    animator->SetRndForce(Vector3f(1.0f, 2.0f, 0.0f));
    emitter->GetInfo().useWorldSpace = true;
    float largest[3] = {0, 0, 0};
    for (int i = 0; i < 200; ++i)
    {
        // A fresh particle at rest each time makes its velocity after one step equal to that
        // step's push alone.
        emitter->ClearParticles();
        emitter->EmitParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f, 5.0f, ColorRGBA32(), 0, 0);
        animator->UpdateAnimator(emitter->GetParticles(), emitter->GetInfo(), 0.1f);
        const Vector3f v = emitter->GetParticles()[0].velocity;
        for (int axis = 0; axis < 3; ++axis)
            largest[axis] = std::max(largest[axis], std::fabs(v[axis]));
    }
    EXPECT_LE(largest[0], 0.1f);
    // The largest of 200 pushes has to pass 80 percent of its limit, 0.08 of 0.1 here and 0.16 of
    // 0.2 for y. This shows that the push fills its box and is not merely small.
    EXPECT_GT(largest[0], 0.08f);
    EXPECT_LE(largest[1], 0.2f);
    EXPECT_GT(largest[1], 0.16f);
    EXPECT_EQ(largest[2], 0.0f);
}

TEST_F(LegacyParticleTest, AnAutodestructingOneShotDestroysItsGameObjectAfterTheBurst)
{
    DelayedCallManager* calls =
        static_cast<DelayedCallManager*>(DelayedCallManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
    // The manager is produced directly, so its instance ID is assigned by hand. It is then stored
    // in the manager context, where the delayed destruction has to find it.
    Object::AllocateAndAssignInstanceID(calls);
    StoreManagerInContext(ManagerContext::kDelayedCallManager, calls);
    // Counts the queued calls aimed at one object, so a second destruction call for the same
    // object would show up as 2.
    auto pendingFor = [&](int32_t id)
    {
        int count = 0;
        for (const DelayedCallManager::Callback& entry : calls->GetCallQueue())
            count += entry.object == id;
        return count;
    };

    Zelva::GameObject* go = nullptr;
    EllipsoidParticleEmitter* emitter = Emitter<EllipsoidParticleEmitter>(Vector3f(0, 0, 0), &go);
    emitter->SetOneShot(true);
    emitter->SetMinEnergy(0.5f);
    emitter->SetMaxEnergy(0.5f);
    ParticleAnimator* animator = Add<ParticleAnimator>(go);
    animator->SetAutodestruct(true);
    emitter->UpdateParticleSystem(0.1f);
    EXPECT_EQ(emitter->GetParticles().size(), 50u) << "the burst";
    // State 2 follows the burst, while an animator that has only been told to autodestruct reads
    // 1, as the stored forms test shows. The difference keeps an emitter that has not emitted yet
    // from being destroyed for being empty.
    EXPECT_EQ(animator->GetAutodestructState(), 2);
    for (int frame = 0; frame < 5; ++frame)
        emitter->UpdateParticleSystem(0.1f);
    EXPECT_EQ(emitter->GetParticles().size(), 0u) << "the burst died out";
    // The update in which the last particles die does not queue the destruction. The next one
    // finds the emitter empty after its burst and queues it once.
    EXPECT_EQ(pendingFor(go->GetInstanceID()), 0) << "not before an update finds it empty";
    emitter->UpdateParticleSystem(0.1f);
    EXPECT_EQ(emitter->GetParticles().size(), 0u) << "no second burst for an object about to go";
    EXPECT_EQ(pendingFor(go->GetInstanceID()), 1);
    // The ID is copied first, because the delayed call below destroys the object and leaves go
    // dangling.
    const int32_t id = go->GetInstanceID();
    // All mask bits are set, so no kind of delayed call is held back.
    calls->Update(~0);
    EXPECT_EQ(Object::IDToPointer(id), nullptr) << "the game object is gone at the next delayed calls";

    // The queue is emptied and the context pointer cleared before the manager is destroyed, so
    // nothing later reaches a dead manager through the context.
    calls->ClearAll();
    StoreManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
    Object::DestroySingleObject(calls);
}

TEST_F(LegacyParticleTest, EllipsoidAndMeshEmittersPlaceTheirParticles)
{
    // A flat ellipsoid: particles start at the emitter's place.
    EllipsoidParticleEmitter* point = Emitter<EllipsoidParticleEmitter>(Vector3f(1.0f, 2.0f, 3.0f));
    // With all radii 0 the random direction and range have no effect, so the positions can be
    // compared exactly.
    point->SetEllipsoid(Vector3f(0.0f, 0.0f, 0.0f));
    point->Emit(5, 1.0f);
    for (const LegacyParticle& p : point->GetParticles())
    {
        EXPECT_EQ(p.position, Vector3f(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(p.color, ColorRGBA32(255, 255, 255, 255));
        EXPECT_NEAR(p.size, 0.1f, 1e-6f);
    }
    // A shell of range 1 puts them on the surface.
    EllipsoidParticleEmitter* shell = Emitter<EllipsoidParticleEmitter>();
    shell->SetEllipsoid(Vector3f(2.0f, 2.0f, 2.0f));
    // The minimum range is a fraction of the radii. At 1 nothing is left to draw inward, so every
    // particle lies at the full radius of 2.
    shell->SetMinEmitterRange(1.0f);
    shell->Emit(20, 1.0f);
    for (const LegacyParticle& p : shell->GetParticles())
        EXPECT_NEAR(Magnitude(p.position), 2.0f, 1e-4f);

    // A four-vertex quad with up normals.
    Mesh* mesh = static_cast<Mesh*>(
        Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Loose.push_back(mesh);
    const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(0, 0, 1)};
    const Vector3f up[4] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(corners, 4);
    mesh->SetNormals(up, 4);
    // Two triangles share the diagonal from corner 0 to corner 2 and cover the unit square, so
    // points inside either have x and z within [0, 1] and y at 0.
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);

    MeshParticleEmitter* walk = Emitter<MeshParticleEmitter>();
    walk->SetMesh(PPtr<Mesh>(mesh));
    walk->SetSystematic(true);
    walk->SetMinNormalVelocity(2.0f);
    walk->SetMaxNormalVelocity(2.0f);
    // Systematic emission takes the vertices in turn and keeps its place between calls. The first
    // call ends on vertex 1, so the second has to begin at vertex 2 and not at 0.
    walk->Emit(6, 1.0f);
    walk->Emit(4, 1.0f);
    const int order[10] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(walk->GetParticles()[size_t(i)].position, corners[order[i]]) << i;
        EXPECT_NEAR(walk->GetParticles()[size_t(i)].velocity.y, 2.0f, 1e-5f) << "along the normal";
    }

    MeshParticleEmitter* onTriangles = Emitter<MeshParticleEmitter>();
    onTriangles->SetMesh(PPtr<Mesh>(mesh));
    // Particles now land anywhere on the triangles and not just on vertices, so only the limits of
    // the square can be checked.
    onTriangles->SetInterpolateTriangles(true);
    onTriangles->Emit(50, 1.0f);
    for (const LegacyParticle& p : onTriangles->GetParticles())
    {
        EXPECT_GE(p.position.x, -1e-6f);
        EXPECT_LE(p.position.x, 1.0f + 1e-6f);
        EXPECT_GE(p.position.z, -1e-6f);
        EXPECT_LE(p.position.z, 1.0f + 1e-6f);
        EXPECT_NEAR(p.position.y, 0.0f, 1e-6f);
    }

    // A strip with degenerate triangles never spawns on them: the only whole triangles are
    // (0, 1, 2) and (1, 2, 3), in the quad; the far vertex is only in degenerate ones.
    Mesh* strip = static_cast<Mesh*>(
        Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Loose.push_back(strip);
    const Vector3f far[5] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1),
                             Vector3f(50, 50, 50)};
    strip->SetVertices(far, 5);
    // Seven indices form five triangles: (0, 1, 2), (1, 2, 3), (2, 3, 3), (3, 3, 4) and (3, 4, 4).
    // The last three repeat a vertex. A particle on one with vertex 4 could lie anywhere on the
    // line out to x = 50.
    const uint16_t stripIndices[7] = {0, 1, 2, 3, 3, 4, 4};
    strip->SetIndices(stripIndices, 7, 0, kPrimitiveTriangleStrip);
    MeshParticleEmitter* onStrip = Emitter<MeshParticleEmitter>();
    onStrip->SetMesh(PPtr<Mesh>(strip));
    onStrip->SetInterpolateTriangles(true);
    onStrip->Emit(40, 1.0f);
    for (const LegacyParticle& p : onStrip->GetParticles())
        EXPECT_LE(p.position.x, 1.0f + 1e-6f) << "never on a triangle with the far vertex";

    // Without a mesh: the emitter's origin.
    MeshParticleEmitter* bare = Emitter<MeshParticleEmitter>(Vector3f(4.0f, 0.0f, 0.0f));
    bare->Emit(3, 1.0f);
    for (const LegacyParticle& p : bare->GetParticles())
        EXPECT_EQ(p.position, Vector3f(4.0f, 0.0f, 0.0f));
}

TEST_F(LegacyParticleTest, ASceneLoadReplaysTheSameParticlesAndSwitchingEmissionOnForgetsEarlierMotion)
{
    // Every generator is reseeded after a scene load, so the same emission gives the same
    // particles: the ellipsoid's and the mesh emitter's draws, the rate's and the animator's.
    auto run = [&]()
    {
        // Each run builds new emitters with the same settings, so the state of the generators is
        // the only thing that can differ between two runs.
        Zelva::GameObject* go = nullptr;
        EllipsoidParticleEmitter* ellipsoid = Emitter<EllipsoidParticleEmitter>(Vector3f(0, 0, 0), &go);
        ellipsoid->SetRndVelocity(Vector3f(1.0f, 2.0f, 3.0f));
        ellipsoid->SetMinEmission(100.0f);
        ellipsoid->SetMaxEmission(300.0f);
        ParticleAnimator* animator = Add<ParticleAnimator>(go);
        animator->SetRndForce(Vector3f(5.0f, 5.0f, 5.0f));
        MeshParticleEmitter* mesh = Emitter<MeshParticleEmitter>();
        mesh->SetRndVelocity(Vector3f(1.0f, 1.0f, 1.0f));
        std::vector<LegacyParticle> out;
        for (int frame = 0; frame < 3; ++frame)
        {
            ellipsoid->UpdateParticleSystem(0.05f);
            mesh->Emit(2, 1.0f);
        }
        // The ellipsoid's particles come first and the mesh emitter's after them, the same in both
        // runs, so they can be compared index by index.
        out.assign(ellipsoid->GetParticles().begin(), ellipsoid->GetParticles().end());
        out.insert(out.end(), mesh->GetParticles().begin(), mesh->GetParticles().end());
        return out;
    };
    // The class initialisation the player runs at start-up installs the reseeds.
    ParticleEmitter::InitializeClass();
    EllipsoidParticleEmitter::InitializeClass();
    MeshParticleEmitter::InitializeClass();
    ParticleAnimator::InitializeClass();
    const std::vector<LegacyParticle> first = run();
    // The first run started from the seeds of SetUp and the second starts from those the scene
    // load callback sets. Equal particles mean that both lead to the same starting state.
    GlobalCallbacks::Get().didLoadScene.Invoke();
    const std::vector<LegacyParticle> again = run();
    // The classes are cleaned up before the assertions, because a failed ASSERT leaves the test at
    // once and would skip any step after it.
    ParticleEmitter::CleanupClass();
    EllipsoidParticleEmitter::CleanupClass();
    MeshParticleEmitter::CleanupClass();
    ParticleAnimator::CleanupClass();
    ASSERT_EQ(first.size(), again.size());
    // The mesh emitter adds 3 x 2 = 6 particles, so more than 6 means the ellipsoid emitted too
    // and its draws are part of the comparison.
    ASSERT_GT(first.size(), 6u);
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ(first[i].position, again[i].position) << i;
        EXPECT_EQ(first[i].velocity, again[i].velocity) << i;
    }

    // A world-space emitter moved while it was off gives its new particles none of that motion.
    Zelva::GameObject* go = nullptr;
    EllipsoidParticleEmitter* moved = Emitter<EllipsoidParticleEmitter>(Vector3f(0, 0, 0), &go);
    moved->SetEllipsoid(Vector3f(0.0f, 0.0f, 0.0f));
    // At scale 1 the emitter's own motion would pass in full to new particles, so any remembered
    // move would show in their velocity.
    moved->SetEmitterVelocityScale(1.0f);
    // Lets the emitter run once at the origin, so there is an earlier position that the later move
    // of 10 could be measured from.
    moved->TimedEmit(0.1f);
    moved->SetEmit(false);
    go->QueryComponentTransform()->SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    moved->SetEmit(true);
    // Clears the particles from the first emission at the origin, so the loop sees only those
    // emitted after the move.
    moved->ClearParticles();
    moved->Emit(3, 10.0f);
    for (const LegacyParticle& p : moved->GetParticles())
    {
        EXPECT_EQ(p.velocity, Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(p.position, Vector3f(10.0f, 0.0f, 0.0f));
    }
}

TEST_F(LegacyParticleTest, MeshEmittersWithoutAWholeTriangleEmitNothing)
{
    const Vector3f corners[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)};
    struct Case
    {
        const char* what;
        std::vector<uint16_t> indices;
        GfxPrimitiveType topology;
        size_t emitted;
    };
    // The strip 0, 0, 1, 1, 2, 2 forms (0, 0, 1), (0, 1, 1), (1, 1, 2) and (1, 2, 2), each with a
    // repeated vertex. The strip 0, 0, 1, 2, 2 holds (0, 1, 2) between two such triangles, and all
    // five particles have to land on it.
    const Case cases[] = {
        {"two indices of a triangle list (as stored data may say)", {0, 1, 2}, kPrimitiveTriangles, 0},
        {"two indices of a strip", {0, 1}, kPrimitiveTriangleStrip, 0},
        {"a strip of degenerate triangles only", {0, 0, 1, 1, 2, 2}, kPrimitiveTriangleStrip, 0},
        {"one whole triangle in the strip", {0, 0, 1, 2, 2}, kPrimitiveTriangleStrip, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Loose.push_back(mesh);
        mesh->SetVertices(corners, 3);
        ASSERT_TRUE(mesh->SetIndices(c.indices.data(), c.indices.size(), 0, c.topology));
        // The triangle list is set with three valid indices and then cut to 2 in the submesh
        // itself, which gives a count that forms no whole triangle.
        if (c.topology == kPrimitiveTriangles)
            mesh->GetSubMeshes()[0].indexCount = 2;
        MeshParticleEmitter* emitter = Emitter<MeshParticleEmitter>();
        emitter->SetMesh(PPtr<Mesh>(mesh));
        emitter->SetInterpolateTriangles(true);
        emitter->Emit(5, 1.0f);
        EXPECT_EQ(emitter->GetParticles().size(), c.emitted);
        // Timed emission too, frame after frame.
        for (int frame = 0; frame < 3; ++frame)
            emitter->UpdateParticleSystem(0.1f);
        // Timed emission adds an amount that depends on the default rate, so only empty against
        // not empty is compared here, not the exact count.
        EXPECT_EQ(emitter->GetParticles().size() == 0, c.emitted == 0);
        for (const LegacyParticle& p : emitter->GetParticles())
        {
            EXPECT_GT(p.energy, 0.0f);
            // The triangle has its corners at the origin and at 1 on the x and z axes, so x + z <=
            // 1 marks its slanted edge.
            EXPECT_LE(p.position.x + p.position.z, 1.0f + 1e-5f) << "on the one whole triangle";
        }
    }
}

TEST_F(LegacyParticleTest, StoredFormsConvertOldEmittersAndClampTheAnimator)
{
    EllipsoidParticleEmitter* source = Emitter<EllipsoidParticleEmitter>();
    source->SetEmitterVelocityScale(2.0f);
    TypeTree tree;
    // The type tree describes the current layout and the bytes hold the current values. Only the
    // tree's version is lowered afterwards, so the reader takes the same data for old data and
    // converts it: 2 / 40 = 0.05.
    BuildTypeTreeForObject(*source, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *source, 0);
    ASSERT_EQ(std::string(tree.Root().Type()), "EllipsoidParticleEmitter");
    lighttest::SetTreeVersion(tree, 1);
    EllipsoidParticleEmitter* old = Emitter<EllipsoidParticleEmitter>();
    ASSERT_TRUE(lighttest::ReadTolerant(*old, tree, bytes));
    EXPECT_FLOAT_EQ(old->GetEmitterVelocityScale(), 0.05f) << "version 1 stored it 40 times larger";

    Zelva::GameObject* go = nullptr;
    Emitter<EllipsoidParticleEmitter>(Vector3f(0, 0, 0), &go);
    ParticleAnimator* animator = Add<ParticleAnimator>(go);
    // The setter keeps the 3, so the value reaches the bytes out of range and the clamping has to
    // happen on reading.
    animator->SetDamping(3.0f);
    animator->SetAutodestruct(true);
    dynamic_array<uint8_t> animatorBytes(kMemTempAlloc);
    WriteObjectToBytes(animatorBytes, *animator, 0);
    TypeTree animatorTree;
    BuildTypeTreeForObject(*animator, animatorTree, 0);
    ParticleAnimator* read = Add<ParticleAnimator>(go);
    ASSERT_TRUE(lighttest::ReadTolerant(*read, animatorTree, animatorBytes));
    EXPECT_EQ(read->GetDamping(), 1.0f) << "clamped to [0, 1]";
    // Reading restores the request to autodestruct in its first state, 1, for an animator that has
    // seen no burst.
    EXPECT_EQ(read->GetAutodestructState(), 1);
    // The keys come back as floats from 0 to 1: alpha 255 reads as 1, and alpha 10 as 10 / 255.
    ColorRGBAf keys[5];
    read->GetColorAnimation(keys);
    EXPECT_FLOAT_EQ(keys[2].a, 1.0f);
    EXPECT_NEAR(keys[0].a, 10.0f / 255.0f, 1e-6f);
}

namespace
{
// A floor at y = 0 across the whole world, hit from above, as the physics would report it.
// Keeps every ray it was asked.
class FloorRaycast : public IRaycast
{
public:
    // The arguments of one cast, kept so that tests can check the ray the collider built as well
    // as the result of the hit.
    struct Call
    {
        Vector3f origin, direction;
        float distance;
        uint32_t layerMask;
        int triggers;
    };
    // Stays null unless a test sets it. The bounce tests need only the point and the normal, while
    // collision messages need a collider to find the game object that was hit.
    Collider* collider = nullptr;
    // Mutable because Raycast is const in the interface but still has to record its calls.
    mutable std::vector<Call> calls;
    // Records the call, then intersects the ray with the plane y = 0. A miss leaves hit untouched.
    // From y = 0.19 straight down, t = 0.19 / 1, which is a hit if the distance allows it. The
    // direction should have length 1, since t is compared with the distance and returned as one.
    bool Raycast(const Ray& ray, float distance, uint32_t layerMask, int triggers,
                 RaycastHit& hit) const override
    {
        // The call is recorded before any test, so misses and casts with an empty mask are counted
        // too.
        calls.push_back(Call{ray.GetOrigin(), ray.GetDirection(), distance, layerMask, triggers});
        // Rays that run level, point up or start below the floor miss. This also keeps the
        // division below away from a y direction of 0.
        if (layerMask == 0 || ray.GetDirection().y >= 0.0f || ray.GetOrigin().y < 0.0f)
            return false;
        const float t = -ray.GetOrigin().y / ray.GetDirection().y;
        if (t > distance)
            return false;
        hit.point = ray.GetOrigin() + ray.GetDirection() * t;
        hit.normal = Vector3f(0.0f, 1.0f, 0.0f);
        hit.distance = t;
        hit.collider = collider;
        return true;
    }
};
} // namespace

TEST_F(LegacyParticleTest, TheWorldColliderBouncesDampsAndRemovesParticles)
{
    FloorRaycast floor;
    // The interface points at a local object, so it is set back to null at the end of the test,
    // before floor goes out of scope.
    SetRaycastInterface(&floor);
    struct Case
    {
        const char* what;
        float bounce, energyLoss, minKill;
        float speed, energy;
        uint32_t mask;
        bool survives;
        float speedAfter;
    };
    // In the first case 2 x 0.5 gives a speed of 1 upwards. In the second the loss of 5 uses up
    // the whole energy of 5. In the third the incoming 1.5 is above the limit of 1, so it is the
    // speed after the bounce, 0.75, that kills. In the last no layer can be hit, so the particle
    // keeps falling at 2.
    const Case cases[] = {
        {"half speed, mirrored", 0.5f, 0.0f, 0.0f, 2.0f, 5.0f, 0xFFFFFFFFu, true, 1.0f},
        {"energy loss of the energy left", 0.5f, 5.0f, 0.0f, 2.0f, 5.0f, 0xFFFFFFFFu, false, 0.0f},
        {"slower than the kill speed", 0.5f, 0.0f, 1.0f, 1.5f, 5.0f, 0xFFFFFFFFu, false, 0.0f},
        {"no layers", 0.5f, 0.0f, 0.0f, 2.0f, 5.0f, 0u, true, -2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Zelva::GameObject* go = nullptr;
        EllipsoidParticleEmitter* emitter = Emitter<EllipsoidParticleEmitter>(Vector3f(0, 0, 0), &go);
        WorldParticleCollider* collider = Add<WorldParticleCollider>(go);
        collider->SetBounceFactor(c.bounce);
        collider->SetCollisionEnergyLoss(c.energyLoss);
        collider->SetMinKillVelocity(c.minKill);
        collider->SetCollidesWith(c.mask);
        // A particle of size 0.2 just below the floor after this frame's move down.
        emitter->EmitParticle(Vector3f(0.0f, -0.01f, 0.0f), Vector3f(0.0f, -c.speed, 0.0f), 0.2f, c.energy,
                              ColorRGBA32(), 0.0f, 0.0f);
        // The collider runs after the move, so it works back to the start of the frame: -0.01 + 2
        // x 0.1 = 0.19. The cast covers 0.2 plus half the size, 0.3 in all, and meets the floor
        // after 0.19.
        collider->UpdateParticleCollider(emitter->GetParticles(), emitter->GetInfo(), 0.1f);
        ASSERT_EQ(emitter->GetParticles().size(), c.survives ? 1u : 0u);
        if (!c.survives)
            continue;
        const LegacyParticle& p = emitter->GetParticles()[0];
        EXPECT_NEAR(p.velocity.y, c.speedAfter, 1e-5f);
        // With an empty mask there is no hit, and so no new position to check.
        if (c.mask != 0)
            EXPECT_NEAR(p.position.y, 0.2f * 0.51f, 1e-5f) << "0.51 of its size above the hit";
    }
    // A particle that did not move is never tested.
    Zelva::GameObject* go = nullptr;
    EllipsoidParticleEmitter* still = Emitter<EllipsoidParticleEmitter>(Vector3f(0, 0, 0), &go);
    WorldParticleCollider* collider = Add<WorldParticleCollider>(go);
    still->EmitParticle(Vector3f(0.0f, -0.01f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 0.2f, 1.0f, ColorRGBA32(),
                        0, 0);
    // Casts from the cases above are still recorded, so the list is emptied before checking that a
    // particle at rest causes none.
    floor.calls.clear();
    collider->UpdateParticleCollider(still->GetParticles(), still->GetInfo(), 0.1f);
    EXPECT_EQ(still->GetParticles()[0].position.y, -0.01f);
    EXPECT_TRUE(floor.calls.empty());
    SetRaycastInterface(nullptr);
}

TEST_F(LegacyParticleTest, TheWorldColliderCastsTheFramesMotionAndWorksInTheEmittersSpace)
{
    FloorRaycast floor;
    SetRaycastInterface(&floor);
    // World space: the ray runs over this frame's move, half the size further, on the mask.
    Zelva::GameObject* go = nullptr;
    EllipsoidParticleEmitter* emitter = Emitter<EllipsoidParticleEmitter>(Vector3f(0, 0, 0), &go);
    WorldParticleCollider* collider = Add<WorldParticleCollider>(go);
    // A mask with two separate bits shows that the value reaches the cast unchanged.
    collider->SetCollidesWith(0x5u);
    emitter->EmitParticle(Vector3f(3.0f, 1.0f, 0.0f), Vector3f(0.0f, -2.0f, 0.0f), 0.2f, 1.0f, ColorRGBA32(),
                          0, 0);
    collider->UpdateParticleCollider(emitter->GetParticles(), emitter->GetInfo(), 0.1f);
    ASSERT_EQ(floor.calls.size(), 1u);
    // The ray starts where the particle was before the move: 1 - (-2 x 0.1) = 1.2. Its reach of
    // 0.3 ends well above the floor.
    EXPECT_EQ(floor.calls[0].origin, Vector3f(3.0f, 1.2f, 0.0f));
    EXPECT_EQ(floor.calls[0].direction, Vector3f(0.0f, -1.0f, 0.0f));
    EXPECT_NEAR(floor.calls[0].distance, 0.2f + 0.1f, 1e-6f);
    EXPECT_EQ(floor.calls[0].layerMask, 0x5u);
    EXPECT_EQ(floor.calls[0].triggers, 0) << "the physics settings decide on triggers";
    EXPECT_EQ(emitter->GetParticles()[0].velocity.y, -2.0f) << "above the floor: no hit";

    // Local space: an emitter at (0, 1, 0) turned 90 degrees about z, so its -x is world down.
    Zelva::GameObject* turnedObject = nullptr;
    EllipsoidParticleEmitter* turned = Emitter<EllipsoidParticleEmitter>(Vector3f(0, 1, 0), &turnedObject);
    turnedObject->QueryComponentTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, 1.5707964f)));
    turned->SetUseWorldSpace(false);
    // The info is handed directly to the collider here, so its flag is set as well as the
    // emitter's own setting.
    turned->GetInfo().useWorldSpace = false;
    WorldParticleCollider* local = Add<WorldParticleCollider>(turnedObject);
    // World (0, -0.01, 0), moving down at 2.
    turned->EmitParticle(Vector3f(-1.01f, 0.0f, 0.0f), Vector3f(-2.0f, 0.0f, 0.0f), 0.2f, 1.0f, ColorRGBA32(),
                         0, 0);
    floor.calls.clear();
    local->UpdateParticleCollider(turned->GetParticles(), turned->GetInfo(), 0.1f);
    ASSERT_EQ(floor.calls.size(), 1u);
    // The emitter's rotation takes local -x to world down, and its position adds 1: local x =
    // -1.01 is world y = -0.01. Going back over the move of 0.2 gives 0.19.
    EXPECT_NEAR(floor.calls[0].origin.y, 0.19f, 1e-5f);
    EXPECT_NEAR(floor.calls[0].direction.y, -1.0f, 1e-5f);
    const LegacyParticle& p = turned->GetParticles()[0];
    // The particle rests at 0.102 above the floor in the world. Taking away the emitter's height
    // of 1 gives -0.898 along local x.
    EXPECT_NEAR(p.position.x, 0.102f - 1.0f, 1e-5f) << "0.51 x 0.2 above the floor, in the emitter's space";
    EXPECT_NEAR(p.position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(p.velocity.x, 1.0f, 1e-5f) << "half the speed, upwards in the world";
    EXPECT_NEAR(p.velocity.y, 0.0f, 1e-5f);
    SetRaycastInterface(nullptr);
}

namespace
{
// A function with a static list, because the message handler is a plain function and can hold no
// state of its own. The list outlives a test, so it has to be cleared before use.
std::vector<std::string>& CollisionJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

// Adds one entry for each message, the receiver's tag followed by the name of the game object it
// was told about. A message without an object is entered as "?".
void RecordParticleCollision(void* receiver, int, MessageData& data)
{
    auto* component = static_cast<gotest::TestComponent*>(receiver);
    Zelva::GameObject* other = data.GetDataPtr<Zelva::GameObject>();
    CollisionJournal().push_back(component->Tag() + "<-" + (other != nullptr ? other->GetName() : "?"));
}
} // namespace

TEST_F(LegacyParticleTest, CollisionMessagesReachBothGameObjectsPerParticleAndHit)
{
    gotest::BeginMessageRegistration();
    // Message handlers go in between the start of the registration and InitializeMessageHandlers.
    // Both game objects get a component of this one class, so a single handler records both sides.
    Zelva::GameObject::RegisterMessageHandler(gotest::kTestComponentA, kParticleCollisionEvent,
                                              &RecordParticleCollision,
                                              Zelva::GameObject::GetClassIDStatic());
    Zelva::GameObject::InitializeMessageHandlers();
    classtest::RegisterAbsent<Collider>();
    legacytest::UseClass<BoxCollider>();

    Zelva::GameObject* wall = gotest::NewSceneObject("wall");
    m_Made.push_back(wall);
    m_Ids[wall] = wall->GetInstanceID();
    BoxCollider* box = Add<BoxCollider>(wall);
    wall->AddComponentInternal(gotest::NewComponent(gotest::kTestComponentA, "wall"));
    FloorRaycast floor;
    // The hit now names the wall's collider, from which the wall's game object can be reached for
    // the messages.
    floor.collider = box;
    SetRaycastInterface(&floor);

    Zelva::GameObject* own = nullptr;
    EllipsoidParticleEmitter* emitter = Emitter<EllipsoidParticleEmitter>(Vector3f(0, 0, 0), &own);
    own->SetName("sparks");
    own->AddComponentInternal(gotest::NewComponent(gotest::kTestComponentA, "sparks"));
    WorldParticleCollider* collider = Add<WorldParticleCollider>(own);
    // Two particles hitting, one far above the floor.
    for (float y : {-0.01f, -0.02f, 5.0f})
        emitter->EmitParticle(Vector3f(0.0f, y, 0.0f), Vector3f(0.0f, -2.0f, 0.0f), 0.2f, 1.0f, ColorRGBA32(),
                              0, 0);
    // The first pass runs with the default setting: the particles do hit, but nothing may be
    // recorded.
    CollisionJournal().clear();
    collider->UpdateParticleCollider(emitter->GetParticles(), emitter->GetInfo(), 0.1f);
    EXPECT_TRUE(CollisionJournal().empty()) << "messages are off by default";
    collider->SetSendCollisionMessage(true);
    // The first pass bounced two particles upwards and lifted them above the floor. Their
    // velocities and heights are put back so that they hit again. The third, at y = 5, was not
    // moved and stays out of reach.
    for (LegacyParticle& p : emitter->GetParticles())
        p.velocity = Vector3f(0.0f, -2.0f, 0.0f);
    emitter->GetParticles()[0].position.y = -0.01f;
    emitter->GetParticles()[1].position.y = -0.02f;
    collider->UpdateParticleCollider(emitter->GetParticles(), emitter->GetInfo(), 0.1f);
    // Each hit sends two messages, first to the emitter's object about the wall and then to the
    // wall about the emitter's object. Two hitting particles give four entries, not merged into
    // one pair.
    EXPECT_EQ(CollisionJournal(),
              (std::vector<std::string>{"sparks<-wall", "wall<-sparks", "sparks<-wall", "wall<-sparks"}));
    SetRaycastInterface(nullptr);
}
