/*
 * Checks that looking up a light, mesh renderer or terrain by instance ID gives null, not a
 * wrongly typed pointer, when the ID belongs to another class, is 0 or matches no loaded object.
 */
#include "Runtime/LightingEffects/GIMetaDraw.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"

#include <gtest/gtest.h>

TEST(GIMetaLookUps, FindOnlyLoadedObjectsOfExactlyTheirClass)
{
    lighttest::LightingFixtureBase fixture;
    Light* light = fixture.LooseLight();
    Texture2D* texture = fixture.NewTexture2D(2, 2);
    EXPECT_EQ(FindLightByInstanceID(light->GetInstanceID()), light);
    EXPECT_EQ(FindLightByInstanceID(texture->GetInstanceID()), nullptr);
    EXPECT_EQ(FindMeshRendererByInstanceID(light->GetInstanceID()), nullptr);
    EXPECT_EQ(FindTerrainByInstanceID(light->GetInstanceID()), nullptr);
    EXPECT_EQ(FindLightByInstanceID(0), nullptr);
    EXPECT_EQ(FindLightByInstanceID(0x7FFFFFF0), nullptr);
}
