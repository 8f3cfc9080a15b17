/*
 * Checks how a billboard renderer follows its asset: bounds derived from the asset's sizes, a yaw
 * kept apart from the world matrix, and the link dropped when the asset dies. Each test gets a new
 * scene object that owns one renderer, and assets come from the fixture's helper. Sizes reach the
 * bounds only through an explicit update call, so the tests set, update and then read. The last
 * test leaves the renderer aside and sends an asset through serialization.
 */
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/Tests/SpriteTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class BillboardFixture : public spritetest::SpriteFixture
{
protected:
    BillboardFixture()
    {
        // The fixture is constructed again for each test, but classes are registered with the
        // process, so this flag lets the registration run once.
        static bool classes = false;
        if (!classes)
        {
            classes = true;
            spritetest::UseRealFactory<BillboardAsset>();
            spritetest::UseRealFactory<BillboardRenderer>();
            gotest::RegisterMessageHandlersWith(+[] { BillboardRenderer::InitializeClass(); });
        }
        m_Owner = gotest::NewSceneObject("tree");
        m_Renderer = spritetest::NewObjectOf<BillboardRenderer>();
        m_Owner->AddComponentInternal(m_Renderer);
    }
    ~BillboardFixture() override { gotest::DestroyWithComponents(m_Owner); }
    // The asset also goes into the inherited m_Objects list, so a test that destroys one itself
    // has to take it off that list first. Reset runs before the setters so that the given sizes
    // are the last values written.
    BillboardAsset* NewAsset(float width, float bottom, float height)
    {
        BillboardAsset* asset = spritetest::NewObjectOf<BillboardAsset>();
        m_Objects.push_back(asset);
        asset->Reset();
        asset->SetWidth(width);
        asset->SetBottom(bottom);
        asset->SetHeight(height);
        return asset;
    }

    Zelva::GameObject* m_Owner;
    BillboardRenderer* m_Renderer;
};

} // namespace

TEST_F(BillboardFixture, LocalBoundsFollowTheAssetAndItsChanges)
{
    BillboardAsset* asset = NewAsset(2.0f, 1.0f, 4.0f);
    m_Renderer->SetBillboard(PPtr<BillboardAsset>(asset));
    m_Renderer->UpdateLocalAABB();
    const AABB& local = m_Renderer->GetTransformInfoDoNotUpdate().localAABB;
    // The centre height is bottom + height / 2 = 1 + 4 / 2 = 3. Half the width, 1, is the extent
    // on both x and z, which leaves room for the billboard to turn.
    EXPECT_EQ(Vector3f(0.0f, 3.0f, 0.0f), local.GetCenter());
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 1.0f), local.GetExtent());

    // A changed height tells the renderer; an equal one does not.
    m_Renderer->UpdateTransformInfo();
    asset->SetHeight(4.0f);
    asset->SetHeight(6.0f);
    EXPECT_TRUE(m_Renderer->IsBoundsDirty());
    m_Renderer->UpdateLocalAABB();
    // With the new height the centre is 1 + 6 / 2 = 4.
    EXPECT_EQ(4.0f, m_Renderer->GetTransformInfoDoNotUpdate().localAABB.GetCenter().y);

    // Without an asset: nothing to draw, zero bounds.
    m_Renderer->SetBillboard(PPtr<BillboardAsset>());
    m_Renderer->UpdateLocalAABB();
    EXPECT_EQ(0.0f, m_Renderer->GetTransformInfoDoNotUpdate().localAABB.GetExtent().x);
    EXPECT_EQ(0, m_Renderer->GetMaterialCount());
}

TEST_F(BillboardFixture, YawIsPassedOnAndTheMatrixKeepsNoRotation)
{
    Transform* transform = m_Owner->QueryComponentTransform();
    transform->SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, -float(M_PI) / 2.0f, 0.0f)));
    transform->SetLocalPositionWithoutNotification(Vector3f(5.0f, 0.0f, 0.0f));
    m_Renderer->SetTransformDirty();
    m_Renderer->UpdateTransformInfo();
    // The yaw of -pi/2 comes back as the equal positive angle, 2 pi - pi/2 = 3 pi/2.
    EXPECT_NEAR(3.0f * float(M_PI) / 2.0f, m_Renderer->GetRotation(), 1e-4f);
    const Matrix4x4f& m = m_Renderer->GetTransformInfoDoNotUpdate().worldMatrix;
    // A quarter turn left in the matrix would make this element 0 and the one at (0, 2) plus or
    // minus 1.
    EXPECT_FLOAT_EQ(1.0f, m.Get(0, 0));
    EXPECT_FLOAT_EQ(0.0f, m.Get(0, 2));
    EXPECT_FLOAT_EQ(5.0f, m.Get(0, 3));
}

TEST_F(BillboardFixture, DeletedAssetIsForgotten)
{
    BillboardAsset* asset = NewAsset(1.0f, 0.0f, 1.0f);
    m_Renderer->SetBillboard(PPtr<BillboardAsset>(asset));
    ASSERT_EQ(asset, m_Renderer->GetCachedAsset());
    // The asset was the last one added, so this takes it off the list before it is destroyed
    // below.
    m_Objects.pop_back();
    Object::DestroySingleObject(asset);
    EXPECT_EQ(nullptr, m_Renderer->GetCachedAsset());
}

TEST_F(BillboardFixture, StoredAssetReadsBackAndBadIndicesAreDropped)
{
    BillboardAsset* asset = NewAsset(2.0f, 1.0f, 4.0f);
    asset->SetImages({Vector4f(0, 0, 0.5f, 0.5f), Vector4f(0.5f, 0, 0.5f, 0.5f)}, {0, 1});
    asset->SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)}, {0, 1, 2});
    BillboardAsset* copy = NewAsset(0, 0, 0);
    ASSERT_TRUE(spritetest::ReadObject(*copy, spritetest::WriteObject(*asset)));
    EXPECT_EQ(2u, copy->GetImageCount());
    EXPECT_EQ(3u, copy->GetIndexCount());
    EXPECT_EQ(4.0f, copy->GetHeight());

    asset->SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)}, {0, 1, 3});
    objtest::LoggedMessages().clear();
    BillboardAsset* bad = NewAsset(0, 0, 0);
    // Index 3 is one past the three vertices. The read still succeeds, but vertices and indices
    // are both dropped, with one message.
    EXPECT_TRUE(spritetest::ReadObject(*bad, spritetest::WriteObject(*asset)));
    EXPECT_EQ(0u, bad->GetIndexCount());
    EXPECT_EQ(0u, bad->GetVertexCount());
    EXPECT_EQ(1, gotest::CountLogged("has inconsistent data"));

    dynamic_array<uint8_t> bytes = spritetest::WriteObject(*asset);
    // A stream that ends early is different from bad indices: the read itself fails.
    bytes.resize(bytes.size() - 6);
    EXPECT_FALSE(spritetest::ReadObject(*bad, bytes));
}
