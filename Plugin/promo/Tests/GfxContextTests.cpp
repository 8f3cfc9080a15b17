/*
 * Checks what the drawing context sends to its display, using a display that records each call. A
 * test sets the transform, colour or draw mode on the context, draws, and then compares the
 * recorded kinds, matrices, rectangles and colours. Creating contexts and images can record calls
 * too, so the tests clear the record or filter it by kind before they count. The draw mode is sent
 * only when it differs from the one the display has, which is why the number of calls depends on
 * what was drawn before.
 */
#include "Plugin/promo/UI/GfxContext.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Plugin/promo/Tests/DrawingTestsSupport.h"
#include "Plugin/promo/UI/GfxObject.h"

namespace
{
using nbtest::RecordedCall;
using nbx::Color;
using nbx::Matrix4;

// Pairs one context with one recording display. The context works on the display by pointer, so
// the display has to outlive it.
class GfxContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = nbx::GfxContext::Create(&display);
        ASSERT_TRUE(context);
        // Creating the context records its texture creation; clearing leaves the tests with only
        // their own calls.
        display.calls.clear();
    }

    // Makes an 8 x 4 image of one colour. With 3 channels the alpha of 200 is left out of the
    // pixels, which gives an image without alpha; with 4 channels it has one.
    std::shared_ptr<nbx::GfxImage> Image(int channels)
    {
        const nbtest::Bytes png =
            nbtest::MakePng(8, 4, channels, nbtest::SolidPixels(8, 4, channels, {10, 20, 30, 200}));
        return nbx::GfxImage::CreateFromStream(context.get(), nbtest::StreamOf(png),
                                               nbx::CancellationToken());
    }

    // Scales first and then moves, because the translation is multiplied in front: x becomes 2x +
    // 5 and y becomes 3y + 7. The point (1, 1) lands on (7, 10).
    static Matrix4 Transform()
    {
        Matrix4 m;
        m.Scale(2.0f, 3.0f, 1.0f, Matrix4::kReplace);
        m.Translate(5.0f, 7.0f, 0.0f, Matrix4::kPreMultiply);
        return m;
    }

    // Turns the recorded numbers back into a matrix so that they can be compared with the expected
    // product.
    static Matrix4 MatrixOf(const RecordedCall& call)
    {
        Matrix4 m;
        std::memcpy(m.m, call.matrix, sizeof(m.m));
        return m;
    }

    // Declared before the context: members are destroyed in reverse order, so the context can
    // still destroy its textures through the display.
    nbtest::RecordingDisplay display;
    std::shared_ptr<nbx::GfxContext> context;
};

TEST_F(GfxContextTest, TheWhiteTextureHoldsBlackWhiteWhiteBlackRows)
{
    // A display of its own is needed, as SetUp has already cleared the record of the fixture's
    // context.
    nbtest::RecordingDisplay fresh;
    std::shared_ptr<nbx::GfxContext> made = nbx::GfxContext::Create(&fresh);
    ASSERT_TRUE(made);
    const nbtest::RecordedTexture* white = nullptr;
    // The white texture is recognised by its width of 4 among the textures the context creates.
    for (const RecordedCall& call : fresh.calls)
        if (call.kind == RecordedCall::kCreateTexture && call.texture->width == 4)
            white = call.texture;
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->height, 4);
    EXPECT_EQ(white->format, 0);
    // 4 x 4 pixels of 4 bytes make 64, so a row is 16 bytes.
    ASSERT_EQ(white->pixels.size(), 64u);
    const uint32_t row[4] = {0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u};
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(white->pixels.data() + y * 16, row, 16), 0) << "row " << y;
    EXPECT_EQ(made->GetWhiteTexture(), white);

    // Destroying the context destroys its textures.
    made.reset();
    EXPECT_EQ(fresh.LiveTextures(), 0u);
}

TEST_F(GfxContextTest, CreateFailsWithoutADisplay)
{
    EXPECT_FALSE(nbx::GfxContext::Create(nullptr));
}

TEST_F(GfxContextTest, AUnitFillIsOneTexturedRectWithTheCurrentTransform)
{
    context->SetTransform(Transform());
    context->FillRect(nbx::RectF{0, 0, 1, 1}, Color::White);
    ASSERT_EQ(display.calls.size(), 2u);
    EXPECT_EQ(display.calls[0].kind, RecordedCall::kSetDrawMode);
    EXPECT_EQ(display.calls[0].mode, 2);
    const RecordedCall& draw = display.calls[1];
    EXPECT_EQ(draw.kind, RecordedCall::kDrawTexturedRect);
    EXPECT_EQ(draw.texture, context->GetWhiteTexture());
    EXPECT_EQ(MatrixOf(draw), Transform());
    // The source is the single pixel at (1, 1), which lies in a white column and away from the
    // black ones at the edges.
    EXPECT_EQ(draw.rect[0], 1.0f);
    EXPECT_EQ(draw.rect[1], 1.0f);
    EXPECT_EQ(draw.rect[2], 1.0f);
    EXPECT_EQ(draw.rect[3], 1.0f);
    EXPECT_EQ(draw.color, 0xFFFFFFFFu);

    // Another rectangle folds its placement into the matrix; the mode is not sent again.
    context->FillRect(nbx::Rect{10, 20, 30, 40}, Color(0x80112233u));
    ASSERT_EQ(display.calls.size(), 3u);
    Matrix4 expected = Transform();
    // The placement is applied before the current transform. The far corner (1, 1) of the unit
    // square goes to (40, 60) and from there to (2 * 40 + 5, 3 * 60 + 7) = (85, 187).
    expected.Multiply(nbx::AffineTransform{30, 0, 0, 40, 10, 20}.ToMatrix(), Matrix4::kPostMultiply);
    EXPECT_EQ(MatrixOf(display.calls[2]), expected);
    EXPECT_EQ(display.calls[2].color, 0x80112233u);
}

TEST_F(GfxContextTest, FullyTransparentFillsSendNothing)
{
    struct Case
    {
        uint32_t current;
        uint32_t fill;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 0x00FFFFFFu}, // the fill's alpha is 0
        {0x00FFFFFFu, 0xFFFFFFFFu}, // the current colour's alpha is 0
        {0x01FFFFFFu, 0x80FFFFFFu}, // the product of the alphas rounds to 0
    };
    for (const Case& c : cases)
    {
        context->SetColor(Color(c.current));
        context->FillRect(nbx::RectF{0, 0, 10, 10}, Color(c.fill));
        EXPECT_TRUE(display.calls.empty()) << std::hex << c.current << " " << c.fill;
        // Keeps calls from a failed row out of the check of the next one.
        display.calls.clear();
    }
}

// The expected bytes are those of a product divided by 256 and cut off: 64 * 255 = 16320 gives 63,
// and 255 * 2 = 510 gives 1. Plain white on either side has to return the other colour unchanged,
// since this arithmetic alone would turn 255 * 255 into 254.
TEST_F(GfxContextTest, ModulateColorMultipliesEachByte)
{
    struct Case
    {
        uint32_t current;
        uint32_t argument;
        uint32_t expected;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 0x12345678u, 0x12345678u}, // white current: the argument
        {0x12345678u, 0xFFFFFFFFu, 0x12345678u}, // white argument: the current colour
        {Color::FromBytes(255, 0, 0, 255).value, Color::FromBytes(0, 255, 255, 255).value,
         Color::FromBytes(0, 0, 0, 254).value},
        {Color::FromBytes(128, 64, 255, 255).value, Color::FromBytes(128, 255, 2, 128).value,
         Color::FromBytes(64, 63, 1, 127).value},
    };
    for (const Case& c : cases)
    {
        context->SetColor(Color(c.current));
        EXPECT_EQ(context->ModulateColor(Color(c.argument)).value, c.expected) << std::hex << c.current;
    }
}

TEST_F(GfxContextTest, AnImageWithoutAlphaIsDrawnOpaqueForOneDraw)
{
    std::shared_ptr<nbx::GfxImage> rgb = Image(3);
    ASSERT_TRUE(rgb);
    EXPECT_FALSE(rgb->HasAlpha());
    context->FillRect(nbx::RectF{0, 0, 4, 4}, Color::White); // the display is in mode 2 now
    display.calls.clear();
    context->DrawImage(rgb, nbx::Point{0, 0}, Color::White);
    // The opaque mode is used for the draw alone: the context still reports mode 2, and no pushed
    // state is left behind.
    EXPECT_EQ(context->GetDrawMode(), 2);
    EXPECT_EQ(context->GetStateDepth(), 0u);
    context->FillRect(nbx::RectF{0, 0, 4, 4}, Color::White);
    std::vector<int> modes;
    for (const RecordedCall& call : display.calls)
        if (call.kind == RecordedCall::kSetDrawMode)
            modes.push_back(call.mode);
    // Mode 0 goes out for the image, and the next fill has to send mode 2 again.
    EXPECT_EQ(modes, (std::vector<int>{0, 2}));
    // The order is mode 0, image, mode 2, fill, so the image draw is call 1.
    ASSERT_EQ(display.calls.size(), 4u);
    EXPECT_EQ(display.calls[1].texture, rgb->GetTexture());

    // An image with alpha keeps the blended mode: nothing more is sent but the draw.
    std::shared_ptr<nbx::GfxImage> rgba = Image(4);
    ASSERT_TRUE(rgba);
    EXPECT_TRUE(rgba->HasAlpha());
    // Loading the second image may have recorded its texture creation, which must not count here.
    display.calls.clear();
    context->DrawImage(rgba, nbx::PointF{1.5f, 2.5f}, Color::White);
    ASSERT_EQ(display.calls.size(), 1u);
    EXPECT_EQ(display.calls[0].kind, RecordedCall::kDrawTexturedRect);
}

TEST_F(GfxContextTest, ImageDestinationsFoldIntoTheMatrix)
{
    std::shared_ptr<nbx::GfxImage> image = Image(4);
    ASSERT_TRUE(image);
    context->SetTransform(Transform());
    display.calls.clear();
    // The source size at the origin passes the transform unchanged.
    context->DrawImage(image, nbx::RectF{0, 0, 8, 4}, Color::White);
    // Twice as wide at (10, 20).
    context->DrawImage(image, nbx::RectF{10, 20, 16, 4}, Color::White);
    // A zero-sized destination or source draws nothing.
    context->DrawImage(image, nbx::RectF{10, 20, 0, 4}, Color::White);
    // This overload takes a source rectangle and a target point; here the source has no width.
    context->DrawImage(image, nbx::Rect{0, 0, 0, 4}, nbx::Point{1, 1}, Color::White);
    context->DrawImage(nullptr, nbx::Point{1, 1}, Color::White);
    // Filtered by kind, so that a draw mode sent along the way does not disturb the count.
    const std::vector<RecordedCall> draws = nbtest::CallsOf(display.calls, RecordedCall::kDrawTexturedRect);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(MatrixOf(draws[0]), Transform());
    Matrix4 expected = Transform();
    // The scale is the destination size over the source size, 16 / 8 = 2 and 4 / 4 = 1, followed
    // by the offset (10, 20).
    expected.Multiply(nbx::AffineTransform{2, 0, 0, 1, 10, 20}.ToMatrix(), Matrix4::kPostMultiply);
    EXPECT_EQ(MatrixOf(draws[1]), expected);
    // The source rectangle stays the full 8 x 4 image; only the matrix carries the stretching.
    EXPECT_EQ(draws[1].rect[2], 8.0f);
    EXPECT_EQ(draws[1].rect[3], 4.0f);
}

// Follows one saved state through push, reset and pop. ResetState changes the current values but
// not the saved ones, so the pop brings back colour, mode and translation.
TEST_F(GfxContextTest, StateStack)
{
    context->SetColor(Color(0x11223344u));
    context->SetDrawMode(1);
    context->Translate(3, 4);
    context->PushState();
    context->ResetState();
    EXPECT_EQ(context->GetStateDepth(), 1u); // the stack stays
    EXPECT_EQ(context->GetColor(), Color::White);
    EXPECT_EQ(context->GetDrawMode(), 2);
    EXPECT_EQ(context->GetTransform(), Matrix4());
    context->PopState();
    EXPECT_EQ(context->GetColor(), Color(0x11223344u));
    EXPECT_EQ(context->GetDrawMode(), 1);
    // Element 12 holds the x translation.
    EXPECT_EQ(context->GetTransform().m[12], 3.0f);
    // Popping an empty stack gives the default state.
    context->PopState();
    EXPECT_EQ(context->GetColor(), Color::White);
    EXPECT_EQ(context->GetDrawMode(), 2);
    EXPECT_EQ(context->GetTransform(), Matrix4());
}

TEST_F(GfxContextTest, LinesAreQuadsInDisplaySpace)
{
    context->SetTransform(Transform());
    context->SetColor(Color(0x80FFFFFFu)); // not applied to lines
    // The hardest case: both ends are the same point and the width is 0. The line still gets a
    // direction and a smallest width, so it does not vanish.
    context->DrawLine(1, 1, 1, 1, Color(0xFF0000FFu), 0.0f);
    const std::vector<RecordedCall> lines =
        nbtest::CallsOf(display.calls, RecordedCall::kDrawIndexedTriangles);
    ASSERT_EQ(lines.size(), 1u);
    const RecordedCall& line = lines[0];
    // The vertices are already transformed, so the matrix sent is the default one; the current
    // transform would otherwise apply twice.
    EXPECT_EQ(MatrixOf(line), Matrix4());
    // Two triangles share the diagonal from vertex 0 to vertex 3. Vertices 0 and 1 belong to the
    // start of the line, 2 and 3 to its end.
    EXPECT_EQ(line.indices, (std::vector<int32_t>{0, 1, 3, 0, 3, 2}));
    ASSERT_EQ(line.positions.size(), 8u);
    // (1, 1) maps to (7, 10); the direction (1, 0) gives a vertical segment of length 0.1.
    const float expected[8] = {7, 10 - 0.05f, 7, 10 + 0.05f, 7, 10 - 0.05f, 7, 10 + 0.05f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(line.positions[size_t(i)], expected[i], 1e-5f) << i;
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(line.colors[i], 0xFF0000FFu);
        EXPECT_EQ(line.texCoords[i * 2], 0.5f);
        EXPECT_EQ(line.texCoords[i * 2 + 1], 0.0f);
    }
}

TEST_F(GfxContextTest, TrianglesNeedEveryArray)
{
    std::shared_ptr<nbx::GfxImage> image = Image(4);
    ASSERT_TRUE(image);
    display.calls.clear();
    const nbx::PointF points[3] = {{0, 0}, {1, 0}, {0, 1}};
    const nbx::Color colors[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    const int32_t indices[3] = {0, 1, 2};
    // A grey current colour, so that modulated vertex colours would show in the comparison below.
    context->SetColor(Color(0x80808080u));
    // Missing colours, a count of 0 and missing indices are tried in turn; each has to drop the
    // whole call.
    context->DrawTriangles(image, points, points, nullptr, 3);
    context->DrawTriangles(image, points, points, colors, 0);
    context->DrawIndexedTriangles(image, points, points, colors, 3, nullptr, 3);
    EXPECT_TRUE(display.calls.empty());
    context->DrawTriangles(image, points, points, colors, 3);
    context->DrawIndexedTriangles(image, points, points, colors, 3, indices, 3);
    const std::vector<RecordedCall> lists = nbtest::CallsOf(display.calls, RecordedCall::kDrawTriangles);
    ASSERT_EQ(lists.size(), 1u);
    // Vertex colours reach the display unmodulated.
    EXPECT_EQ(lists[0].colors, (std::vector<uint32_t>{0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u}));
    EXPECT_EQ(display.Count(RecordedCall::kDrawIndexedTriangles), 1u);
}
} // namespace
