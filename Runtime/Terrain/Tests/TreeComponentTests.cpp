// The Tree component without a tree wind asset: every will-render gives its renderer a fresh
// block holding only "_Wind" (the zones' force in the tree's local space, zero without zones),
// and the mesh renderer's tree-wind flag stays off; the clean-up empties the block.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Terrain/Tests/TreeTestSupport.h"
#include "Runtime/Terrain/Tests/WindZoneTestSupport.h"
#include "Runtime/Terrain/Tree.h"

#include <gtest/gtest.h>

namespace
{
using namespace treetest;

class TreeComponentTest : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        windtest::EnsureWindZones();
        if (Object::ClassIDToRTTI(Tree::GetClassIDStatic()) == nullptr)
            TreeRegisterClass();
        terraintest::UseRealFactory<Tree>();
        prefab = Prefab("tree");
        renderer = Add<MeshRenderer>(prefab);
        tree = Add<Tree>(prefab);
    }
    Vector4f Wind() const
    {
        const MaterialPropertyBlock* block = renderer->GetCustomProperties();
        static const ShaderLab::FastPropertyName kWind("_Wind");
        const float* w = block != nullptr ? block->FindVector(kWind) : nullptr;
        return w != nullptr ? Vector4f(w[0], w[1], w[2], w[3]) : Vector4f(-1, -1, -1, -1);
    }
    Zelva::GameObject* prefab = nullptr;
    MeshRenderer* renderer = nullptr;
    Tree* tree = nullptr;
};

TEST_F(TreeComponentTest, WithoutAssetOrZonesTheRendererStillGetsAZeroWind)
{
    EXPECT_EQ(tree->CalculateSupportedMessages(), 16u) << "the will-render message";
    tree->OnWillRenderObject();
    EXPECT_EQ(Wind(), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(renderer->GetCustomProperties()->GetPropertyCount(), 1u);
    EXPECT_FALSE(renderer->GetTreeWind());
    EXPECT_TRUE(renderer->AllowsBatching());
    EXPECT_FALSE(tree->HasSpeedTreeWind());
}

TEST_F(TreeComponentTest, ZoneWindIsTurnedIntoTheTreesLocalSpace)
{
    Zelva::GameObject* zoneObject = nullptr;
    WindZone* zone = windtest::NewZone("zone", Vector3f(0, 0, 0), &zoneObject);
    zone->SetWindPulseMagnitude(0.0f);
    // The zone blows along +z; the tree is turned 90 degrees about y, so +z world is -x local.
    prefab->QueryComponentTransform()->SetRotation(FromToQuaternion(Vector3f(0, 0, 1), Vector3f(1, 0, 0)));
    tree->OnWillRenderObject();
    const Vector4f wind = Wind();
    EXPECT_NEAR(wind.x, -1.0f, 1e-5f);
    EXPECT_NEAR(wind.z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(wind.w, 1.0f) << "turbulence kept";
    tree->OnWillRenderObject();
    EXPECT_EQ(renderer->GetCustomProperties()->GetPropertyCount(), 1u) << "rebuilt, not appended";

    tree->Cleanup();
    EXPECT_TRUE(renderer->GetCustomProperties() == nullptr ||
                renderer->GetCustomProperties()->GetPropertyCount() == 0);
    gotest::DestroyWithComponents(zoneObject);
}
} // namespace
