// The legacy particle components driven by C# through the module's binding table: the particle
// limit and the exchange of particles, negative settings, the colour keys' checks, the texture
// sheet and a simulation below the frame hook's threshold.

#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/ParticlesLegacy/ParticlesLegacyModule.h"
#include "Runtime/ParticlesLegacy/Tests/LegacyParticleTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
class LegacyParticleBindingTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        legacytest::EnsureLegacyClasses();
        monotest::ScriptingFixture::SetUp();
        RegisterBindingTable(GetLegacyParticleBindingTable());
        probe = ScriptClass("LegacyParticleProbe");
        ASSERT_NE(probe, nullptr);
        go = gotest::NewSceneObject("scripted");
        emitter = Add<EllipsoidParticleEmitter>();
        animator = Add<ParticleAnimator>();
        renderer = Add<ParticleRenderer>();
        go->Activate();
        emitter->SetEmit(false);
        monotest::LoggedEntries().clear();
    }
    void TearDown() override { gotest::DestroyWithComponents(go); }
    template <class T> T* Add()
    {
        T* component =
            static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        go->AddComponentInternal(component);
        return component;
    }
    std::string CallOn(const char* method, Object* object)
    {
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
        EXPECT_NE(wrapper, nullptr);
        return monotest::CallForString(probe, method, {wrapper});
    }
    int Logged(const std::string& text)
    {
        int count = 0;
        for (const monotest::LoggedEntry& entry : monotest::LoggedEntries())
            count += entry.message.find(text) != std::string::npos;
        return count;
    }

    MonoClass* probe = nullptr;
    Zelva::GameObject* go = nullptr;
    EllipsoidParticleEmitter* emitter = nullptr;
    ParticleAnimator* animator = nullptr;
    ParticleRenderer* renderer = nullptr;
};
} // namespace

TEST_F(LegacyParticleBindingTest, TheTableHoldsSeventyFiveNamesOnce)
{
    const BindingTable& table = GetLegacyParticleBindingTable();
    std::set<std::string> names;
    for (int i = 0; table.names[i] != nullptr; ++i)
    {
        EXPECT_TRUE(names.insert(table.names[i]).second) << table.names[i];
        EXPECT_NE(table.functions[i], nullptr) << table.names[i];
    }
    EXPECT_EQ(names.size(), 75u);
}

TEST_F(LegacyParticleBindingTest, ParticlesFromScriptsAreLimitedAndFiltered)
{
    // 16251 keep 16250 with the message; 10 more at 16245 add 5; a negative emission stores 0;
    // of energies 1, 0, 2 two stay, the last's start energy raised to its energy; null clears.
    EXPECT_EQ(CallOn("Limits", emitter),
              "assigned 16250 emitted 16250 minEmission 0 kept 2 start 2 cleared 0");
    EXPECT_EQ(Logged("You are assigning more than 16250 particles"), 1);
}

TEST_F(LegacyParticleBindingTest, ColourKeysMustBeFiveAndNotNull)
{
    EXPECT_EQ(CallOn("ColorKeys", animator),
              "ZelvaException: Array needs to contain exactly 5 Colors for colorAnimation.|"
              "NullReferenceException:(null)|keys 5 alpha0 10");
}

TEST_F(LegacyParticleBindingTest, ScriptFramesAndExplicitEmission)
{
    // A null frame table raises before anything is stored; a script's table stays until the
    // tile counts change.
    EXPECT_EQ(CallOn("UVTiles", renderer),
              "NullReferenceException:(null)|set 3 last 75 generated 4 cycles 0");
    // Emit with a colour: channels clamped and rounded; ignored at the limit.
    EXPECT_EQ(CallOn("ExplicitEmission", emitter),
              "at the limit 16250 one 1 red 255 green 128 blue 0 rotation 90 energy 2");
}

TEST_F(LegacyParticleBindingTest, TheSheetAndASimulationBelowTheFrameThreshold)
{
    EXPECT_EQ(CallOn("Renderer", renderer), "x 1 tiles 2");
    // 0.00001 s ages the particles through the animator, though the frame hook skips such
    // frames.
    EXPECT_EQ(CallOn("Simulate", emitter), "aged True");
}
