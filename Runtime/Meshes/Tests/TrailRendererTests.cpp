/*
 * Drives a trail renderer by hand, moving its object and passing explicit times to UpdateTrail, to
 * check when points are added, when they age out and when the owner is given up for destruction.
 * The destroy function is replaced by one that just records its arguments, so the owner stays
 * alive for the fixture to tear down.
 */
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Meshes/Tests/SpriteTestSupport.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

namespace
{
// RecordDestroy is a plain function with no fixture to write to, so the list is static and the
// fixture's constructor empties it for each test.
std::vector<std::pair<Object*, float>>& Destroyed()
{
    static std::vector<std::pair<Object*, float>> destroyed;
    return destroyed;
}

void RecordDestroy(Object* object, float delay)
{
    Destroyed().push_back({object, delay});
}

class TrailFixture : public spritetest::SpriteFixture
{
protected:
    TrailFixture()
    {
        spritetest::UseRealFactory<TrailRenderer>();
        Destroyed().clear();
        TrailRenderer::SetDestroyFunction(&RecordDestroy);
        m_Owner = gotest::NewSceneObject("trail");
        m_Trail = spritetest::NewObjectOf<TrailRenderer>();
        m_Owner->AddComponentInternal(m_Trail);
    }
    ~TrailFixture() override
    {
        TrailRenderer::SetDestroyFunction(nullptr);
        // This runs before the base destructor shuts the graphics device down. Neither the owner
        // nor the trail is in m_Objects, so the base does not destroy them again.
        gotest::DestroyWithComponents(m_Owner);
    }
    void MoveTo(const Vector3f& position)
    {
        m_Owner->QueryComponentTransform()->SetLocalPositionWithoutNotification(position);
        m_Trail->OnTransformChanged(0);
    }

    Zelva::GameObject* m_Owner;
    TrailRenderer* m_Trail;
};
} // namespace

TEST_F(TrailFixture, PointsAgeOutAndShortMovesAddNone)
{
    m_Trail->Reset();
    m_Trail->UpdateTrail(0.0f);
    ASSERT_EQ(1u, m_Trail->GetPointCount());
    MoveTo(Vector3f(0.05f, 0, 0)); // within the minimum distance of 0.1
    m_Trail->UpdateTrail(0.5f);
    MoveTo(Vector3f(0.09f, 0, 0));
    m_Trail->UpdateTrail(0.7f);
    EXPECT_EQ(1u, m_Trail->GetPointCount());
    MoveTo(Vector3f(1, 0, 0));
    m_Trail->UpdateTrail(1.0f);
    ASSERT_EQ(2u, m_Trail->GetPointCount());
    EXPECT_EQ(1.0f, m_Trail->GetPoints().front().x); // newest first

    // Standing still: the points stay until they are m_Time (5 s) old.
    m_Trail->UpdateTrail(5.0f);
    EXPECT_EQ(2u, m_Trail->GetPointCount());
    // At 5.0 the first point was exactly 5 s old and stayed. The short moves did not renew its
    // time: counted from 0.7 it would be 4.8 s old here and remain.
    m_Trail->UpdateTrail(5.5f);
    EXPECT_EQ(1u, m_Trail->GetPointCount());
    m_Trail->UpdateTrail(6.5f);
    EXPECT_EQ(0u, m_Trail->GetPointCount());
    EXPECT_TRUE(Destroyed().empty()); // no autodestruct
}

TEST_F(TrailFixture, AutodestructOnlyAfterATrailRanOut)
{
    m_Trail->SetTime(5.0f);
    m_Trail->SetAutodestruct(true);
    // Never moved: no points, never destroyed.
    for (float t = 0.0f; t < 20.0f; t += 5.0f)
        m_Trail->UpdateTrail(t);
    EXPECT_TRUE(Destroyed().empty());

    // MoveTo reports a change whatever the position, so a move to the origin counts too.
    MoveTo(Vector3f(0, 0, 0));
    m_Trail->UpdateTrail(20.0f);
    MoveTo(Vector3f(2, 0, 0));
    m_Trail->UpdateTrail(21.0f);
    EXPECT_TRUE(Destroyed().empty());
    m_Trail->UpdateTrail(25.5f); // the older point ages out: one is left
    // The ages are 5.5 and 4.5 s, so the owner is handed over while one point is left, not when
    // the trail is empty.
    ASSERT_EQ(1u, Destroyed().size());
    EXPECT_EQ(static_cast<Object*>(m_Owner), Destroyed()[0].first);
    EXPECT_EQ(-100.0f, Destroyed()[0].second);
}

TEST_F(TrailFixture, AnyPointCountDrawsNothingOrARibbon)
{
    m_Trail->Reset();
    ChannelAssigns channels;
    m_Trail->Render(0, channels);
    for (int i = 0; i < 40; ++i)
    {
        MoveTo(Vector3f(float(i), 0, 0));
        m_Trail->UpdateTrail(float(i) * 0.01f);
        m_Trail->Render(0, channels);
    }
    EXPECT_EQ(40u, m_Trail->GetPointCount());
    m_Trail->UpdateTransformInfo();
    // Points from x = 0 to 39 span a half width of 19.5.
    EXPECT_GT(m_Trail->GetTransformInfoDoNotUpdate().worldAABB.GetExtent().x, 19.0f);
    EXPECT_EQ(255, m_Trail->GetColors().colors[0].a);
    EXPECT_EQ(0, m_Trail->GetColors().colors[4].a);
}
