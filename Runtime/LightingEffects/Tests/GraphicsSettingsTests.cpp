// Graphics settings: the deferred shaders' material slots, the warm-up of the preloaded
// collections, the reset of the three modes and the class hooks of the render and halo managers.
#include "Runtime/LightingEffects/GraphicsSettingsHooks.h"
#include "Runtime/LightingEffects/Halo.h"
#include "Runtime/Lighting/GraphicsSettings.h"
#include "Runtime/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/LightingEffects/LensFlare.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/RenderLoops/DeferredReflections.h"
#include "Runtime/Rendering/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/LegacyDeferredLighting.h"
#include "Runtime/Objects/GameManagers/GameManager.h"

#include "Runtime/LightingEffects/Tests/EffectsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
camtest::Held<GraphicsSettings> NewGraphicsSettings()
{
    // The class must have its real factory before ProduceHeld, which creates the object through
    // the class registration.
    fxtest::UseRealClass<GraphicsSettings>();
    return camtest::ProduceHeld<GraphicsSettings>();
}
} // namespace

// Drives UpdateMaterial on slots local to the test, which shows when a material is created, kept
// or pointed at another shader, without involving the render loops.
TEST(GraphicsSettings, DeferredMaterialNeedsEnoughPassesAndFollowsTheShader)
{
    fxtest::EffectsDevice device;
    fxtest::BuiltinShaders shaders;
    camtest::Held<GraphicsSettings> settings = NewGraphicsSettings();
    Zelva::Material* slot = nullptr;

    // No shader: the slot keeps what it holds.
    settings->m_Deferred.UpdateMaterial(slot, 2);
    EXPECT_EQ(nullptr, slot);

    // A one-pass shader for the two-pass deferred shading: the error, every time, and no material.
    settings->m_Deferred.m_Shader = shaders.Add("Test/OnePass", 1);
    // The log may already hold this message from earlier tests, so only the increase counts.
    const int before = gotest::CountLogged("This custom render path shader needs to have at least 2 passes.");
    settings->m_Deferred.UpdateMaterial(slot, 2);
    settings->m_Deferred.UpdateMaterial(slot, 2);
    // Both calls report the error: a rejected shader is not remembered, and each update checks it
    // again.
    EXPECT_EQ(before + 2,
              gotest::CountLogged("This custom render path shader needs to have at least 2 passes."));
    EXPECT_EQ(nullptr, slot);
    // The same shader is enough for the one-pass reflections.
    Zelva::Material* reflections = nullptr;
    // The number of passes needed is the caller's argument, so one shader can fail for one slot
    // and serve another.
    settings->m_Deferred.UpdateMaterial(reflections, 1);
    ASSERT_NE(nullptr, reflections);

    // A valid shader makes the material; a second one re-targets it instead of making another.
    Shader* first = shaders.Add("Test/TwoPasses", 2);
    settings->m_Deferred.m_Shader = first;
    settings->m_Deferred.UpdateMaterial(slot, 2);
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(first, static_cast<Shader*>(slot->GetShader()));
    // The address is kept to show that a change of shader leaves the material object in place, so
    // pointers to it stay valid.
    Zelva::Material* made = slot;
    Shader* second = shaders.Add("Test/ThreePasses", 3);
    settings->m_Deferred.m_Shader = second;
    settings->m_Deferred.UpdateMaterial(slot, 2);
    EXPECT_EQ(made, slot);
    EXPECT_EQ(second, static_cast<Shader*>(slot->GetShader()));
    // Back to the one-pass shader: the error, and the pass keeps its previous material.
    settings->m_Deferred.m_Shader = shaders.Add("Test/OnePassAgain", 1);
    settings->m_Deferred.UpdateMaterial(slot, 2);
    EXPECT_EQ(made, slot);
    EXPECT_EQ(second, static_cast<Shader*>(slot->GetShader()));
    // These slots are plain local pointers that own nothing, so the materials created through them
    // are destroyed by hand.
    for (Zelva::Material* material : {made, reflections})
        Object::DestroySingleObject(material);
}

// Goes through the getters of the three loops instead of calling UpdateMaterial, so the pass count
// that each loop asks for is what gets tested.
TEST(GraphicsSettings, TheDeferredLoopsTakeTheirMaterialsFromTheSettingsWithTheirPassCounts)
{
    fxtest::EffectsDevice device;
    fxtest::BuiltinShaders shaders;
    camtest::Held<GraphicsSettings> settings = NewGraphicsSettings();
    Object* previous = GetManagerOfSlot<Object>(ManagerContext::kGraphicsSettings);
    // GetGraphicsSettings reads this slot, so the test's settings have to be in it before a getter
    // is called.
    StoreManagerInContext(ManagerContext::kGraphicsSettings, settings.get());
    const char* const message = "This custom render path shader needs to have at least 2 passes.";

    // One pass: enough for the reflections only.
    Shader* onePass = shaders.Add("Test/LoopOnePass", 1);
    // All three loops share one shader here, so any difference in the results comes from the pass
    // counts alone.
    settings->m_Deferred.m_Shader = settings->m_DeferredReflections.m_Shader =
        settings->m_LegacyDeferred.m_Shader = onePass;
    const int before = gotest::CountLogged(message);
    EXPECT_EQ(nullptr, GetDeferredShadingMaterial(GetGraphicsSettings()));
    EXPECT_EQ(nullptr, GetLegacyDeferredLightingMaterial(GetGraphicsSettings()));
    // Deferred shading and legacy lighting each log once because they need two passes.
    EXPECT_EQ(before + 2, gotest::CountLogged(message));
    Zelva::Material* reflections = GetDeferredReflectionsMaterial(GetGraphicsSettings());
    ASSERT_NE(nullptr, reflections);
    EXPECT_EQ(onePass, static_cast<Shader*>(reflections->GetShader()));

    // Two passes: each loop has its own material of the shader; the reflections' is re-targeted.
    Shader* twoPasses = shaders.Add("Test/LoopTwoPasses", 2);
    settings->m_Deferred.m_Shader = settings->m_DeferredReflections.m_Shader =
        settings->m_LegacyDeferred.m_Shader = twoPasses;
    Zelva::Material* shading = GetDeferredShadingMaterial(GetGraphicsSettings());
    Zelva::Material* legacy = GetLegacyDeferredLightingMaterial(GetGraphicsSettings());
    ASSERT_NE(nullptr, shading);
    ASSERT_NE(nullptr, legacy);
    // Each loop has a slot of its own, so even with the same shader they do not share a material.
    EXPECT_NE(shading, legacy);
    EXPECT_EQ(twoPasses, static_cast<Shader*>(legacy->GetShader()));
    // The material made from the one-pass shader is still the same object and now uses the
    // two-pass shader.
    EXPECT_EQ(reflections, GetDeferredReflectionsMaterial(GetGraphicsSettings()));
    EXPECT_EQ(twoPasses, static_cast<Shader*>(reflections->GetShader()));

    // No shader: no material for the loop.
    settings->m_Deferred.m_Shader = nullptr;
    EXPECT_EQ(nullptr, GetDeferredShadingMaterial(GetGraphicsSettings()));
    // The slot is restored before the held settings go out of scope, so it never points at a
    // destroyed object.
    StoreManagerInContext(ManagerContext::kGraphicsSettings, previous);
}

TEST(GraphicsSettings, WarmUpSkipsNullEntriesAndResetTouchesOnlyTheModes)
{
    fxtest::UseRealClass<ShaderVariantCollection>();
    camtest::Held<GraphicsSettings> settings = NewGraphicsSettings();
    camtest::Held<ShaderVariantCollection> first = camtest::ProduceHeld<ShaderVariantCollection>();
    camtest::Held<ShaderVariantCollection> second = camtest::ProduceHeld<ShaderVariantCollection>();
    // The usable collections stand first and last with an empty reference and an ID without an
    // object between them, so a loop that stopped at the first gap would warm up one instead of
    // two.
    settings->m_PreloadedShaders = {
        PPtr<ShaderVariantCollection>(first.get()), PPtr<ShaderVariantCollection>(),
        PPtr<ShaderVariantCollection>::FromInstanceID(-123456), PPtr<ShaderVariantCollection>(second.get())};
    EXPECT_EQ(2, settings->WarmUpPreloadedShaders()) << "the null and the unresolvable entries are skipped";
    EXPECT_TRUE(first->IsWarmedUp());
    EXPECT_TRUE(second->IsWarmedUp());

    // None of the three starts at 1, the value that the reset gives, so each check below fails if
    // its mode was left out.
    settings->m_Deferred.m_Mode = 0;
    settings->m_DeferredReflections.m_Mode = 2;
    settings->m_LegacyDeferred.m_Mode = 3;
    // The two entries stay null; only the length matters for showing that the reset leaves the
    // list alone.
    settings->m_AlwaysIncludedShaders.resize(2);
    settings->SmartReset();
    EXPECT_EQ(1, settings->m_Deferred.m_Mode);
    EXPECT_EQ(1, settings->m_DeferredReflections.m_Mode);
    EXPECT_EQ(1, settings->m_LegacyDeferred.m_Mode);
    EXPECT_EQ(2u, settings->m_AlwaysIncludedShaders.size());
    EXPECT_EQ(4u, settings->m_PreloadedShaders.size());
}

TEST(GraphicsSettings, TypeTreeNamesTheReferencedClasses)
{
    camtest::Held<GraphicsSettings> settings = NewGraphicsSettings();
    TypeTree tree;
    // The tree is built from the object's own transfer code, so the type names found below are
    // those that the serialized layout declares.
    BuildTypeTreeForObject(*settings, tree, 0);
    std::vector<std::string> types;
    // Only the top-level fields are visited, and types are collected in the order they come, so
    // the final comparison also fixes the order of the three fields.
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
    {
        // The first child of m_Deferred is passed over to reach the shader reference, which comes
        // second.
        if (std::string(child.Name()) == "m_Deferred")
            types.push_back(child.Children().Next().Type());
        // For a list the path goes one level deeper, into the array node, and past its size to the
        // element, whose type names the referenced class.
        if (std::string(child.Name()) == "m_AlwaysIncludedShaders" ||
            std::string(child.Name()) == "m_PreloadedShaders")
            types.push_back(child.Children().Children().Next().Type());
    }
    EXPECT_EQ((std::vector<std::string>{"PPtr<Shader>", "PPtr<Shader>", "PPtr<ShaderVariantCollection>"}),
              types);
}

TEST(GraphicsSettings, ClassHooksCreateTheRenderManagerThenTheHaloManager)
{
    // InitializeClass acts through hooks installed beforehand, so the registration has to come
    // first.
    RegisterLightingEffects();
    // Both managers must be absent at the start, or their presence after InitializeClass would
    // prove nothing.
    DestroyRenderManager();
    // The lighting tests' shared set-up keeps a halo manager for the whole process: this test
    // starts without one and gives it back at its end.
    const bool sharedHalos = GetHaloManager() != nullptr;
    DestroyHaloManager();
    ASSERT_EQ(nullptr, GetHaloManager());
    GraphicsSettings::InitializeClass();
    EXPECT_TRUE(RenderManagerExists());
    ASSERT_NE(nullptr, GetHaloManager());
    const RenderManager::RenderQueueHooks& hooks = GetRenderManager().GetRenderQueueHooks();
    // The render manager is new, so exactly one hook is expected; its key, 3000, is the queue at
    // which it is called.
    ASSERT_EQ(1u, hooks.size());
    EXPECT_EQ(3000, hooks.begin()->first);
    // The camera code reaches flare drawing through this function pointer, so the address itself
    // is compared.
    EXPECT_EQ(&RenderFlareLayer, GetCameraRenderServices().renderFlareLayer);
    GraphicsSettings::CleanupClass();
    EXPECT_EQ(nullptr, GetHaloManager());
    EXPECT_FALSE(RenderManagerExists());
    // The hooks are static and would stay in force for later tests in the same process, so they
    // are cleared once cleanup has used them.
    GraphicsSettings::SetClassHooks(nullptr, nullptr);
    if (sharedHalos)
        CreateHaloManager();
}
