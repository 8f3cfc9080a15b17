// The per-light shadow map cache of a camera, the light scissor of the lighting passes and the
// render loops' blit material.

#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/ShadowMapCache.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Keeps the scissor state the way a real device does.
class ScissorRecordingDevice : public NullGfxDevice
{
public:
    // Setting a rectangle also turns the scissor on, so one call changes both parts of the state
    // that the loop below has to bring back.
    void SetScissorRect(const RectInt& rect) override
    {
        m_Rect = rect;
        m_Enabled = true;
    }
    // Only the flag changes; GetScissorRect goes on returning the last rectangle that was set.
    void DisableScissor() override { m_Enabled = false; }
    bool IsScissorEnabled() const override { return m_Enabled; }
    RectInt GetScissorRect() const override { return m_Rect; }

private:
    RectInt m_Rect = RectInt(0, 0, 1, 1);
    bool m_Enabled = false;
};

// Makes a distinct address for each tag, for example 80 for tag 5. No object lies behind it, so
// the result may be compared but must not be dereferenced.
RenderTexture* FakeShadowMap(uintptr_t tag)
{
    return reinterpret_cast<RenderTexture*>(tag * 16);
}

// Fills the arrays with values that differ by index, so a lost or swapped element shows. Seed 1
// gives the matrix entries 1, 2, 3, 4 and the split distances 10 to 14; seed 2 gives 2 to 5 and 20
// to 24.
CachedShadowMap MakeCachedShadowMapRecord(float seed, RenderTexture* map)
{
    CachedShadowMap record;
    record.shadowMap = map;
    for (int i = 0; i < 4; ++i)
    {
        record.worldToShadow[i].SetIdentity();
        record.worldToShadow[i].Get(0, 3) = seed + i;
        record.splitSpheres[i] = Vector4f(seed, float(i), 2.0f, 9.0f + i);
    }
    for (int i = 0; i < 5; ++i)
        record.splitDistances[i] = seed * 10.0f + i;
    record.cascadeCount = 4;
    return record;
}
} // namespace

// Adding under an ID that is already present must leave the first record alone. A found pointer
// must also stay good while other lights are added, so callers can hold it until the cache is
// cleared or destroyed.
TEST(ShadowMapCacheTest, TheFirstRecordOfALightStaysAndFoundRecordsDoNotMove)
{
    ShadowMapCache* cache = CreateShadowMapCache();
    EXPECT_EQ(FindCachedShadowMap(*cache, 7), nullptr);
    AddCachedShadowMap(*cache, MakeCachedShadowMapRecord(1.0f, FakeShadowMap(1)), 7);
    const CachedShadowMap* found = FindCachedShadowMap(*cache, 7);
    ASSERT_NE(found, nullptr);

    AddCachedShadowMap(*cache, MakeCachedShadowMapRecord(2.0f, FakeShadowMap(2)), 7);
    // Ninety-nine more IDs, negative ones and zero included, give the container ample occasion to
    // rearrange itself while the found pointer is held.
    for (int id = -50; id < 50; ++id)
        if (id != 7)
            AddCachedShadowMap(*cache, MakeCachedShadowMapRecord(3.0f, FakeShadowMap(3)), id);
    // A null light is stored under 0 like any other.
    ASSERT_NE(FindCachedShadowMap(*cache, 0), nullptr);

    EXPECT_EQ(FindCachedShadowMap(*cache, 7), found) << "adding other lights moved the record";
    // Built again from seed 1, so a cache that had taken the second record would differ in the map
    // as well as in the numbers.
    const CachedShadowMap expected = MakeCachedShadowMapRecord(1.0f, FakeShadowMap(1));
    EXPECT_EQ(found->shadowMap, expected.shadowMap);
    EXPECT_EQ(found->cascadeCount, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(found->worldToShadow[i].Get(0, 3), expected.worldToShadow[i].Get(0, 3));
        EXPECT_EQ(found->splitSpheres[i], expected.splitSpheres[i]);
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(found->splitDistances[i], expected.splitDistances[i]);
    DestroyShadowMapCache(cache);
    // Destroying a null cache has to be accepted.
    DestroyShadowMapCache(nullptr);
}

// The lights go in as 30, -5, 12 and must come out as -5, 12, 30, which shows that IDs are ordered
// as signed numbers and not by insertion. Each tag is the absolute value of its ID, so the
// released pointers tell the order.
TEST(ShadowMapCacheTest, ClearingGivesTheMapsBackInAscendingInstanceIDOrder)
{
    ShadowMapCache cache;
    AddCachedShadowMap(cache, MakeCachedShadowMapRecord(1.0f, FakeShadowMap(30)), 30);
    AddCachedShadowMap(cache, MakeCachedShadowMapRecord(1.0f, FakeShadowMap(5)), -5);
    AddCachedShadowMap(cache, MakeCachedShadowMapRecord(1.0f, FakeShadowMap(12)), 12);
    std::vector<RenderTexture*> released;
    // The cache hands each stored map to the callback while it empties itself; what becomes of the
    // map is up to the callback.
    cache.Clear([&released](RenderTexture* map) { released.push_back(map); });
    EXPECT_EQ(released,
              (std::vector<RenderTexture*>{FakeShadowMap(5), FakeShadowMap(12), FakeShadowMap(30)}));
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_EQ(FindCachedShadowMap(cache, 12), nullptr);

    released.clear();
    cache.Clear([&released](RenderTexture* map) { released.push_back(map); });
    EXPECT_TRUE(released.empty()) << "an empty cache gives nothing back";
    AddCachedShadowMap(cache, MakeCachedShadowMapRecord(1.0f, FakeShadowMap(4)), 4);
    EXPECT_EQ(cache.GetCount(), 1u) << "the cache stays usable";
    cache.Clear([](RenderTexture*) {});
}

// The light's rectangle is a fraction of the viewport and is moved by the viewport's origin: x is
// 10 + 0.25 * 800 = 210, y is 20 + 0.5 * 600 = 320, and the size is 400 by 150.
TEST(ShadowMapCacheTest, TheLightScissorSitsInTheViewportAndTheSavedStateComesBack)
{
    EXPECT_EQ(ComputeLightScissorRect(Rectf(0.25f, 0.5f, 0.5f, 0.25f), Rectf(10, 20, 800, 600)),
              RectInt(210, 320, 400, 150));
    EXPECT_EQ(ComputeLightScissorRect(Rectf(0, 0, 1, 1), Rectf(0, 0, 640, 480)), RectInt(0, 0, 640, 480));

    // The per-light loop: save, scissor each light, restore after each and after the last.
    for (bool enabledBefore : {false, true})
    {
        ScissorRecordingDevice device;
        if (enabledBefore)
            device.SetScissorRect(RectInt(1, 2, 30, 40));
        // Both parts are read before the first light, because SetLightScissorRect overwrites the
        // flag and the rectangle together.
        const bool savedEnabled = device.IsScissorEnabled();
        const RectInt savedRect = device.GetScissorRect();
        const Rectf lights[] = {Rectf(0.25f, 0.5f, 0.5f, 0.25f), Rectf(0, 0, 0.5f, 0.5f)};
        for (const Rectf& light : lights)
        {
            SetLightScissorRect(light, Rectf(10, 20, 800, 600), device);
            EXPECT_TRUE(device.IsScissorEnabled());
            EXPECT_EQ(device.GetScissorRect(), ComputeLightScissorRect(light, Rectf(10, 20, 800, 600)));
            RestoreScissorState(savedEnabled, savedRect, device);
        }
        // Restoring a second time in a row must change nothing.
        RestoreScissorState(savedEnabled, savedRect, device);
        EXPECT_EQ(device.IsScissorEnabled(), enabledBefore);
        // With the scissor off beforehand, only the flag has to come back, so the rectangle is
        // compared in the enabled case alone.
        if (enabledBefore)
            EXPECT_EQ(device.GetScissorRect(), RectInt(1, 2, 30, 40));
    }
}

namespace
{
// The class table and the factory for T must exist before Produce can make an object from the
// class ID. The caller owns the result and ends it with DestroyBlitTestObject.
template <typename T> T* NewBlitTestObject()
{
    objtest::EnsureClassTable();
    classtest::MakeProducible<T>();
    return static_cast<T*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
}

void DestroyBlitTestObject(Object* object)
{
    if (object == nullptr)
        return;
    object->MainThreadCleanup();
    Object::DestroySingleObject(object);
}

// Counts messages, not occurrences: a message that holds the text twice still adds one.
int CountLogged(const std::string& text)
{
    int count = 0;
    for (const std::string& message : objtest::LoggedMessages())
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

const char kBlitShaderMissing[] = "Unable to use Blit. Shader is not yet initialized!";
} // namespace

TEST(BlitMaterialTest, MadeOnceFromTheBlitCopyShaderAndForgottenByTheShutdownCleanup)
{
    InitializeShaderSystem();
    // An earlier user in the same process may have left a material behind, which would hide the
    // missing shader case.
    ResetBlitMaterial();
    ScriptMapper* previousMapper = GetScriptMapper();
    ScriptMapper* mapper = NewBlitTestObject<ScriptMapper>();
    Shader* shader = NewBlitTestObject<Shader>();
    // Makes sure the material class has its factory.
    DestroyBlitTestObject(NewBlitTestObject<Zelva::Material>());
    StoreManagerInContext(ManagerContext::kScriptMapper, mapper);
    objtest::LoggedMessages().clear();

    // No shader of that name yet: nothing, an error, and the next call looks again.
    EXPECT_EQ(GetBlitCopyMaterial(), nullptr);
    EXPECT_EQ(CountLogged(kBlitShaderMissing), 1);

    mapper->AddBuiltinShader("Hidden/BlitCopy", PPtr<Shader>(shader));
    Zelva::Material* material = GetBlitCopyMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShader(), shader);
    EXPECT_EQ(material->GetHideFlags(), 61);
    EXPECT_EQ(GetBlitCopyMaterial(), material) << "the material is kept for the run";

    // The start-up list holds the reset as a clean-up without initialise, order 0, no data.
    const StartupCallbackRegistry& list = StartupCallbackRegistry::Get();
    // The entry is recognised by the address of its clean-up function, since the list is shared
    // with other registrations.
    const StartupCallbackRegistry::Entry* entry = nullptr;
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetEntry(i).cleanup == &ResetBlitMaterial)
            entry = &list.GetEntry(i);
    ASSERT_NE(entry, nullptr) << "the shutdown clean-up does not forget the blit material";
    EXPECT_EQ(entry->initialize, nullptr);
    EXPECT_EQ(entry->order, 0);
    EXPECT_EQ(entry->userData, nullptr);

    // After the clean-up the pointer is null: with the shader gone, nothing comes back.
    entry->cleanup(entry->userData);
    // Registering the shader under a second name takes it away from the first, so the lookup for
    // the blit shader fails again.
    mapper->AddBuiltinShader("Hidden/Other", PPtr<Shader>(shader));
    objtest::LoggedMessages().clear();
    EXPECT_EQ(GetBlitCopyMaterial(), nullptr);
    EXPECT_EQ(CountLogged(kBlitShaderMissing), 1);
    EXPECT_TRUE(Object::IDToPointer(material->GetInstanceID()) == material)
        << "the reset destroyed the material";

    // The order matters: the kept pointer is dropped before its material dies, the previous mapper
    // is back in the context before the test's mapper is destroyed, and the material goes before
    // the shader it uses.
    ResetBlitMaterial();
    StoreManagerInContext(ManagerContext::kScriptMapper, previousMapper);
    DestroyBlitTestObject(material);
    DestroyBlitTestObject(shader);
    DestroyBlitTestObject(mapper);
}
