// TextMesh: placement of the text by anchor and alignment in world units, and setters that
// rebuild only on a change.

#include "Runtime/Text/Tests/TextTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using texttest::DestroyFont;
using texttest::NewTableFont;
} // namespace

namespace
{
// Builds a TextMesh without a game object, so these tests read the mesh itself and no renderer
// takes part.
struct TextMeshTest : ::testing::Test
{
    Font* font = nullptr;
    Zelva::GameObject* object = nullptr;
    TextMesh* text = nullptr;
    void SetUp() override
    {
        texttest::EnsureTextClasses();
        FlushTextMeshCache();
        font = NewTableFont({{u'a', 10.0f}, {u'b', 10.0f}});
        font->m_PixelScale = 0.5f;
        text = texttest::New<TextMesh>();
        text->Reset();
        // This already rebuilds once with an empty text, which is why the rebuild test compares
        // against a recorded count instead of zero.
        text->SetFont(PPtr<Font>(font));
    }
    void TearDown() override
    {
        Object::DestroySingleObject(text);
        // Emptied while the font is still alive, since the entries were laid out with it.
        FlushTextMeshCache();
        DestroyFont(font);
    }
};

TEST_F(TextMeshTest, MiddleCentreAnchorCentresTheTextOnTheTransform)
{
    text->SetAnchor(4);
    text->SetAlignment(1);
    text->SetText("ab");
    const AABB& bounds = text->GetMesh()->GetLocalAABB();
    EXPECT_NEAR(bounds.GetCenter().x, 0.0f, 1e-5f);
    EXPECT_NEAR(bounds.GetCenter().y, 0.0f, 1e-5f);
    EXPECT_NEAR(bounds.GetExtent().x, 5.0f, 1e-5f) << "20 font pixels at a pixel scale of 0.5";
    // One line of 12 pixels times 0.5 is 6 units, so the half height is 3: the bounds follow the
    // line height, not the 10 pixels of the glyph.
    EXPECT_NEAR(bounds.GetExtent().y, 3.0f, 1e-5f);
}

TEST_F(TextMeshTest, LowerLeftAnchorPutsTheLastLineOnTheOrigin)
{
    text->SetAnchor(6);
    text->SetText("a\nb");
    const AABB& bounds = text->GetMesh()->GetLocalAABB();
    // Centre minus extent is the lower corner of the bounds, which must lie at 0 on both axes for
    // anchor 6.
    EXPECT_NEAR(bounds.GetCenter().y - bounds.GetExtent().y, 0.0f, 1e-5f);
    EXPECT_NEAR(bounds.GetCenter().x - bounds.GetExtent().x, 0.0f, 1e-5f);
}

TEST_F(TextMeshTest, EqualValuesDoNotRebuild)
{
    text->SetText("ab");
    const int rebuilds = text->GetRebuildCount();
    text->SetText("ab");
    text->SetAnchor(text->GetAnchor());
    text->SetColor(text->GetColor());
    text->SetCharacterSize(text->GetCharacterSize());
    EXPECT_EQ(text->GetRebuildCount(), rebuilds);
    // The character size enters the matrix alone, but applying it still counts as a rebuild.
    text->SetCharacterSize(2.0f);
    EXPECT_EQ(text->GetRebuildCount(), rebuilds + 1);
}
} // namespace
