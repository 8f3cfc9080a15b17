// A polygon collider reset on a game object that shows a sprite takes the sprite's outline;
// a sprite without opaque pixels leaves it the pentagon that fits the bounds.

#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/Tests/SpriteTestSupport.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
class PolygonSpriteOutlineTest : public spritetest::SpriteFixture
{
protected:
    PolygonSpriteOutlineTest()
    {
        phys2dtest::Ensure2D();
        spritetest::UseRealFactory<SpriteRenderer>();
    }
    ~PolygonSpriteOutlineTest() override
    {
        for (Zelva::GameObject* go : m_Made)
            gotest::DestroyTree(go);
    }
    // A 32 x 32 texture, clear but for an opaque square of pixels 8 ... 23, as a sprite of 32
    // pixels per unit around its centre on a game object with a polygon collider.
    PolygonCollider2D* ShowSprite(bool opaqueSquare)
    {
        Texture2D* texture = NewTexture(32, 32, ColorRGBA32(0, 0, 0, 0));
        std::vector<ColorRGBA32> pixels(32 * 32, ColorRGBA32(0, 0, 0, 0));
        if (opaqueSquare)
            for (int y = 8; y < 24; ++y)
                for (int x = 8; x < 24; ++x)
                    pixels[size_t(y * 32 + x)] = ColorRGBA32(255, 255, 255, 255);
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        Sprite* sprite = NewSprite(texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 32.0f);
        Zelva::GameObject* go = gotest::NewSceneObject("shown");
        m_Made.push_back(go);
        auto* renderer = spritetest::NewObjectOf<SpriteRenderer>();
        renderer->Reset();
        go->AddComponentInternal(renderer);
        renderer->SetSprite(PPtr<Sprite>(sprite));
        return phys2dtest::Add<PolygonCollider2D>(go);
    }
    std::vector<Zelva::GameObject*> m_Made;
};
} // namespace

TEST_F(PolygonSpriteOutlineTest, ResetTakesTheSpritesOutline)
{
    PolygonCollider2D* polygon = ShowSprite(true);
    polygon->SmartReset();
    const Polygon2D& points = polygon->GetPolygon();
    ASSERT_EQ(points.GetPathCount(), 1u);
    const Polygon2D::Path& path = points.GetPath(0);
    ASSERT_GE(path.size(), 4u);
    // The opaque square spans -0.25 ... 0.25 units around the pivot: the outline encloses it
    // with the outline's margin of a pixel or two (1/32 unit each), far inside the sprite's
    // half-unit edge.
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    for (const Vector2f& p : path)
    {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    EXPECT_LE(left, -0.25f);
    EXPECT_GE(left, -0.35f);
    EXPECT_GE(right, 0.25f);
    EXPECT_LE(right, 0.35f);
    EXPECT_LE(bottom, -0.25f);
    EXPECT_GE(bottom, -0.35f);
    EXPECT_GE(top, 0.25f);
    EXPECT_LE(top, 0.35f);
}

TEST_F(PolygonSpriteOutlineTest, ASpriteWithoutAnOutlineLeavesTheFittedPentagon)
{
    PolygonCollider2D* polygon = ShowSprite(false);
    polygon->SmartReset();
    const Polygon2D& points = polygon->GetPolygon();
    ASSERT_EQ(points.GetPathCount(), 1u);
    EXPECT_EQ(points.GetPath(0).size(), 5u) << "the pentagon";
}
