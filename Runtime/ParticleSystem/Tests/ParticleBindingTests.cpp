// Particle systems driven by C# scripts through the module's binding table: play states,
// particle arrays in and out, settings, renderer settings, collision events, and what a script
// sees on a destroyed system.

#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemBindings.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// Checks the script side of particle systems by calling methods of a C# probe class and comparing
// the text they return with literals, then reading the native objects to see that the values
// arrived. SetUp gives every test a new game object with a stopped system, and TearDown destroys
// both. In the returned text, fractional values appear in thousandths, so a velocity scale of -1
// reads -1000 and a time of 1 second reads 1000.
class ParticleBindingTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        particletest::EnsureClasses();
        monotest::ScriptingFixture::SetUp();
        RegisterParticleSystemBindings();
        probe = ScriptClass("ParticleBindingProbe");
        // A fatal failure here leaves SetUp before go exists, and gtest then skips the test body.
        ASSERT_NE(probe, nullptr);
        // Created as a script would find it before anything plays it.
        go = gotest::NewSceneObject("scripted");
        system = particletest::NewSystem(go);
        // Cleared before Activate, because activation would otherwise start the system and the
        // tests rely on finding it stopped.
        system->GetSettings().playOnAwake = false;
        go->Activate();
    }
    void TearDown() override
    {
        // Jobs are synchronised before the objects go, so that none still works on particles that
        // are being freed.
        ParticleSystem::SyncJobs();
        gotest::DestroyWithComponents(go);
    }

    // Object arguments are passed as the MonoObject pointer itself and value types as the address
    // of the value, which must stay alive during the call. A null pointer reaches the script as a
    // null reference.
    std::string Call(const char* method, std::vector<void*> arguments)
    {
        return monotest::CallForString(probe, method, arguments);
    }
    std::string CallOn(const char* method, Object* object)
    {
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
        // EXPECT rather than ASSERT, since gtest's fatal assertions cannot be used in a function
        // that returns a value.
        EXPECT_NE(wrapper, nullptr);
        return Call(method, {wrapper});
    }

    MonoClass* probe = nullptr;
    Zelva::GameObject* go = nullptr;
    // A component of go, destroyed with it, so it needs no cleanup of its own.
    ParticleSystem* system = nullptr;
};

TEST_F(ParticleBindingTest, TheTableHoldsSixtyTwoNamesOnce)
{
    // Names and functions are parallel arrays, and a null name ends both.
    const BindingTable& table = GetParticleSystemBindingTable();
    std::set<std::string> names;
    for (int i = 0; table.names[i] != nullptr; ++i)
    {
        // insert reports false in second for a name already present, so a duplicate is named in
        // the failure instead of just lowering the final count.
        EXPECT_TRUE(names.insert(table.names[i]).second) << table.names[i];
        EXPECT_NE(table.functions[i], nullptr) << table.names[i];
    }
    EXPECT_EQ(names.size(), 62u);
}

TEST_F(ParticleBindingTest, PlayStatesAsScriptsSeeThem)
{
    EXPECT_EQ(CallOn("States", system), "stopped=True playing=False paused=False");
    EXPECT_EQ(CallOn("PlayThenPause", system),
              "stopped=False playing=True paused=False | stopped=False playing=False paused=True");
}

TEST_F(ParticleBindingTest, SetParticlesTakesTheWholeArrayUnlessTheSizeFitsInside)
{
    // -1 and 9 (beyond the array) use all 5; 2 and 0 are taken; a null array empties the system.
    EXPECT_EQ(CallOn("SetCounts", system), "5 5 2 0 0");
}

TEST_F(ParticleBindingTest, GetParticlesFillsOnlyAsManyElementsAsThereAreParticles)
{
    // The array has ten elements and the system three particles. The seven elements after them
    // keep the 42 they held before the call, and a null array gives 0.
    EXPECT_EQ(CallOn("ReadIntoLargerArray", system),
              "3: 1000 2000 3000 42000 42000 42000 42000 42000 42000 42000 null=0");
}

TEST_F(ParticleBindingTest, SettingsAreStoredUnchangedAndTheColourClamped)
{
    EXPECT_EQ(CallOn("Settings", system), "-1 -2000 500 25000 3000 1000,0,502,1000 1 4000000000 False 5000");
    // Read from the native module: a maximum of -1 is stored without a range check.
    EXPECT_EQ(system->GetInitialModule().maxNumParticles, -1);
    EXPECT_FALSE(system->GetSettings().moveWithTransform);
    EXPECT_EQ(system->GetInitialModule().startColor.maxColor.g, 0);
    // Colours are held as bytes, so the script reads 128 / 255 = 0.502 back, printed as 502.
    EXPECT_EQ(system->GetInitialModule().startColor.maxColor.b, 128);
    EXPECT_TRUE(system->GetState().invalidateProcedural);
}

TEST_F(ParticleBindingTest, EmitClearAndSimulateReachTheSystem)
{
    particletest::FrameClock clock;
    // A second at 10 per second, left paused at time 1.
    EXPECT_EQ(
        CallOn("SimulateAndEmit", system),
        "simulated=10 stopped=False playing=False paused=True time=1000 cleared=0 emitted=4 alive=True");
}

TEST_F(ParticleBindingTest, RendererSettingsAreWrittenAsGiven)
{
    auto* renderer = static_cast<ParticleSystemRenderer*>(
        Object::Produce(ParticleSystemRenderer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // Once attached, the renderer is destroyed with go in TearDown.
    go->AddComponentInternal(renderer);
    EXPECT_EQ(CallOn("RendererSettings", renderer), "1 3000 -1000 250 7000 True");
    EXPECT_EQ(renderer->GetSettings().renderMode, kParticleRenderStretched);
    EXPECT_FLOAT_EQ(renderer->GetSettings().velocityScale, -1.0f);

    // A mesh given by a script is the renderer's first mesh, cached for drawing; null clears it.
    Mesh* mesh = particletest::NewTriangleMesh(ColorRGBA32(255, 255, 255, 255));
    MonoObject* rendererWrapper = Scripting::ScriptingWrapperFor(renderer);
    EXPECT_EQ(Call("SetMesh", {rendererWrapper, Scripting::ScriptingWrapperFor(mesh)}), "True");
    EXPECT_EQ(renderer->meshes[0].GetInstanceID(), mesh->GetInstanceID());
    EXPECT_EQ(renderer->GetCachedMesh(0), mesh);
    EXPECT_EQ(Call("SetMesh", {rendererWrapper, nullptr}), "True");
    // The cache holds a plain pointer, so it is emptied before the mesh is destroyed below.
    EXPECT_EQ(renderer->GetCachedMesh(0), nullptr);
    Object::DestroySingleObject(mesh);
}

TEST_F(ParticleBindingTest, CollisionEventsOfAGameObjectAreItsFirstRunOfTheLastUpdate)
{
    Zelva::GameObject* other = nullptr;
    ParticleSystem* receiver = particletest::NewSceneSystem("receiver", &other);
    ParticleBuffer& ps = system->GetParticles();
    // Events live in two buffers whose indices are 0 and 1. The xor picks the one not being
    // written, which is the one scripts read.
    dynamic_array<CollisionEventRecord>& store = ps.collisionEvents[ps.collisionWriteIndex ^ 1];
    const int32_t own = system->GetInstanceID(), hit = receiver->GetInstanceID();
    // Events carry the instance id of the particle system on the object concerned, while the
    // script asks with the game object. The receiver has two runs here, events 0 to 1 and event 3,
    // split by the system's own event 2.
    const int32_t targets[] = {hit, hit, own, hit};
    for (int i = 0; i < 4; ++i)
    {
        CollisionEventRecord event = {};
        // The x coordinate is the event's index, so the printed 2000 identifies event 2.
        event.intersection = Vector3f(float(i), 0.0f, 0.0f);
        event.targetInstanceID = targets[i];
        store.push_back(event);
    }
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(system);
    MonoObject* otherWrapper = Scripting::ScriptingWrapperFor(other);
    MonoObject* ownWrapper = Scripting::ScriptingWrapperFor(go);
    int32_t slots = 10, one = 1;
    // The first number is how many events were copied and the second how many the buffer holds for
    // all targets.
    EXPECT_EQ(Call("Events", {wrapper, otherWrapper, &slots}), "2/4: 0@none 1000@none")
        << "the later run is not read";
    EXPECT_EQ(Call("Events", {wrapper, ownWrapper, &slots}), "1/4: 2000@none");
    EXPECT_EQ(Call("Events", {wrapper, otherWrapper, &one}), "1/4: 0@none")
        << "at most as many as the array holds";
    store.clear();
    EXPECT_EQ(Call("Events", {wrapper, otherWrapper, &slots}), "0/0:");
    gotest::DestroyWithComponents(other);
}

TEST_F(ParticleBindingTest, ADestroyedSystemRaisesTheNullReferenceException)
{
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(system);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Call("NullSelf", {wrapper}), "no exception 0");
    // Detached first, so that go no longer lists a freed component when TearDown destroys it.
    Zelva::GameObject::RemoveComponentFromGameObjectInternal(*system);
    Object::DestroySingleObject(system);
    // The managed wrapper outlives the native object, and using it raises the same exception as a
    // null reference.
    EXPECT_EQ(Call("NullSelf", {wrapper}), "NullReferenceException");
    EXPECT_EQ(Call("NullSelf", {nullptr}), "NullReferenceException");
}
} // namespace
