// The repaint's draw queue on a recording device whose buffers keep their bytes: how many device
// draws a canvas of alternating images and labels takes, that entries which overlap keep their
// order across states, and that anything else drawn in the repaint draws what is held first.
// Each entry is told apart by its vertex colour (red: its number), each state by the fragment
// program of its material.

#include "Runtime/Camera/Tests/ShaderObjectTestSupport.h"
#include "Runtime/GfxDevice/HeldDraws.h"
#include "Runtime/GfxDevice/Tests/ByteBufferTestDevice.h"
#include "Runtime/IMGUI/GUIDrawQueue.h"
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Text/Tests/TextTestSupport.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using imguitest::GUIFixture;

// Queues images and labels within a repaint and compares the device draws that come out with the
// expected runs. Image and Label mark each quad with its number, the queue holds them between
// BeginGUIDrawQueue and EndGUIDrawQueue, and the device reads the vertex and index bytes back into
// a list of draws. The fixture opens a repaint pass with a root clip before each test, since Image
// pushes its own clip on it. The queue's counters and group size outlive a test, so they are set
// at the start, and the group size is put back at the end.
class CanvasScreen : public ScreenManager
{
public:
    // Half of this width and height, 640 and 360, are the factors by which the tests below turn
    // clip-space positions back into pixels.
    int GetWidth() override { return 1280; }
    int GetHeight() override { return 720; }
};

// Keeps the matrices and the viewport as the OpenGL devices do (a new view resets the world
// matrix), and for each draw the fragment program bound and the entries its triangles come from,
// in drawing order, with the corners of the first quad drawn.
class QueueTestDevice : public gfxtest::ByteBufferDevice<shaderlabtest::ShaderLabRecordingDevice>
{
public:
    // Neighbouring triangles with the same red count as one entry, so a test must not give the
    // same number to two quads that are drawn one after the other.
    struct Draw
    {
        std::string fragment;
        std::vector<int> entries;
        float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f; // the first entry's vertex bounds
    };
    // Goes with the "null " subprograms that OnePassShader writes, so that the shaders have
    // programs for this device.
    QueueTestDevice() { m_Renderer = kGfxRendererNull; }
    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int,
                     const DrawBuffersRange* ranges, int count, VertexDeclaration*,
                     const ChannelAssigns&) override
    {
        // The casts hold because the buffers come from this device's base class, which makes them
        // as byte buffers. The queue's vertices are read from the first stream alone.
        const std::vector<uint8_t>& vertices =
            static_cast<gfxtest::BytesVertexBuffer*>(streams[0].buffer)->bytes;
        const std::vector<uint8_t>& bytes = static_cast<gfxtest::BytesIndexBuffer*>(indices)->bytes;
        // Each range becomes a Draw of its own, so a call with several ranges counts as several
        // draws.
        for (int r = 0; r < count; ++r)
        {
            Draw draw;
            // The program bound last is the one in effect. An empty name stands for a draw with
            // nothing bound.
            draw.fragment = boundPrograms.empty() ? std::string() : boundPrograms.back()[kShaderFragment];
            bool first = true;
            for (uint32_t i = 0; i < ranges[r].indexCount; ++i)
            {
                uint16_t index = 0;
                // Indices are 16 bits wide and start at a byte offset, while baseVertex counts
                // vertices. With baseVertex 4 and index 2 the vertex read is number 6, at 6
                // strides from the start.
                std::memcpy(&index, bytes.data() + ranges[r].firstIndexByte + 2 * i, 2);
                GUITextureVertex v;
                std::memcpy(&v, vertices.data() + (ranges[r].baseVertex + index) * streams[0].stride,
                            sizeof(v));
                // A new entry starts where the red changes. For reds 0, 0, 2, 2 the list becomes
                // 0, 2. The flag is true from the first vertex until the first change and doesn't
                // come back, so the bounds cover entry 0 and ignore entry 2.
                if (draw.entries.empty() || draw.entries.back() != v.color.r)
                {
                    first = draw.entries.empty();
                    draw.entries.push_back(v.color.r);
                    if (first)
                        draw.x0 = draw.x1 = v.x, draw.y0 = draw.y1 = v.y;
                }
                if (first)
                {
                    draw.x0 = std::min(draw.x0, v.x), draw.x1 = std::max(draw.x1, v.x);
                    draw.y0 = std::min(draw.y0, v.y), draw.y1 = std::max(draw.y1, v.y);
                }
            }
            draws.push_back(draw);
        }
    }
    void SetWorldMatrix(const Matrix4x4f& m) override { world = m; }
    void SetViewMatrix(const Matrix4x4f& m) override
    {
        // Code that sets both matrices must set the view first, or its world matrix is lost here.
        view = m;
        world = Matrix4x4f::identity;
    }
    void SetProjectionMatrix(const Matrix4x4f& m) override { projection = m; }
    const Matrix4x4f& GetWorldMatrix() const override { return world; }
    const Matrix4x4f& GetViewMatrix() const override { return view; }
    const Matrix4x4f& GetProjectionMatrix() const override { return projection; }
    void SetViewport(const RectInt& rect) override { viewport = rect; }
    RectInt GetViewport() const override { return viewport; }

    std::vector<Draw> draws;
    Matrix4x4f world, view, projection;
    RectInt viewport{0, 0, 1, 1};
};

// One pass whose fragment program is named.
std::string OnePassShader(const std::string& fragment)
{
    // The argument serves twice: "image" names the shader Test/image and is also the text of its
    // fragment program, which the device reports as Draw::fragment.
    return "Shader \"Test/" + fragment +
           "\" { SubShader { Pass { Program \"vp\" { SubProgram \"null \" { \"vertex\" } } "
           "Program \"fp\" { SubProgram \"null \" { \"" +
           fragment + "\" } } } } }";
}

class GUIDrawQueueTest : public GUIFixture
{
protected:
    void SetUp() override
    {
        GUIFixture::SetUp();
        // The queue tests need a known window size, because entries are moved into clip space by
        // it.
        SetScreenManager(new CanvasScreen());
        imageShader = camtest::ProduceHeld<Shader>();
        imageShader->ReplaceSource(OnePassShader("image"));
        labelShader = camtest::ProduceHeld<Shader>();
        labelShader->ReplaceSource(OnePassShader("label"));
        otherShader = camtest::ProduceHeld<Shader>();
        otherShader->ReplaceSource(OnePassShader("other"));
        imageMaterial = Zelva::Material::CreateMaterial(imageShader.get(), 0);
        labelMaterial = Zelva::Material::CreateMaterial(labelShader.get(), 0);
        otherMaterial = Zelva::Material::CreateMaterial(otherShader.get(), 0);
        imageTexture = NewTexture();
        labelTexture = NewTexture();
        ResetGUIDrawQueueCounters();
        // With 0 the queue does not submit by count: the first test holds 2000 entries and sees no
        // draw before the end. The test of groups sets its own number.
        SetGUIDrawQueueEntriesPerSubmit(0);
        SetEvent(InputEvent::kRepaint);
        // Gives the stack its root clip. Without one, the pushes made by Image would be refused.
        State().m_Clip.BeginOnGUI(Event());
    }
    void TearDown() override
    {
        // The group size is global to the queue, so a test that changed it must not pass it on to
        // the next.
        SetGUIDrawQueueEntriesPerSubmit(kGUIDrawQueueEntriesPerSubmit);
        // The materials are plain pointers and have to be destroyed by hand, while the shaders and
        // textures are held by members.
        for (Zelva::Material* material : {imageMaterial, labelMaterial, otherMaterial})
            Object::DestroySingleObject(material);
        // The textures are let go before the base fixture is torn down. Left to the destructors of
        // the members, they would go after it.
        imageTexture.reset();
        labelTexture.reset();
        ReleaseScreenManager();
        GUIFixture::TearDown();
    }
    static camtest::Held<Texture2D> NewTexture()
    {
        camtest::Held<Texture2D> texture = camtest::ProduceHeldRegistering<Texture2D>();
        texture->InitTexture(16, 16, 4, 0, 1, -1, 0);
        return texture;
    }
    // Red has 8 bits, so numbers from 0 to 255 survive the trip; 256 would come back as 0.
    static ColorRGBA32 Mark(int entry) { return ColorRGBA32(uint8_t(entry), 0, 0, 255); }
    // An image as GUI.DrawTexture draws it: its rectangle pushed as a clip, the texture filling it.
    void Image(int entry, const Rectf& rect)
    {
        // The quad is given in local coordinates, and the clip is popped again before the queue
        // draws. The queue must therefore take the placement during the call: a rectangle at 300,
        // 0 is queued as a quad at 0, 0 and still has to land at 300.
        State().m_Clip.Push(Event(), rect, 0.0f, 0.0f, Vector2f(0.0f, 0.0f), false);
        EXPECT_TRUE(QueueGUITexture(Rectf(0.0f, 0.0f, rect.width, rect.height), *imageTexture,
                                    Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, Mark(entry), *imageMaterial));
        State().m_Clip.Pop(Event());
    }
    // A label's quad in the root clip, through the other material and texture.
    void Label(int entry, const Rectf& rect)
    {
        // No clip is pushed, so the rectangle is in the same coordinates as the ones given to
        // Image, and the tests can compare the two directly.
        EXPECT_TRUE(QueueGUITexture(rect, *labelTexture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0,
                                    Mark(entry), *labelMaterial));
    }

    // Declared ahead of the held shaders and textures, so it is destroyed after them: members go
    // in reverse order.
    QueueTestDevice device;
    camtest::Held<Shader> imageShader, labelShader, otherShader;
    Zelva::Material* imageMaterial = nullptr;
    Zelva::Material* labelMaterial = nullptr;
    Zelva::Material* otherMaterial = nullptr;
    camtest::Held<Texture2D> imageTexture, labelTexture;
};

TEST_F(GUIDrawQueueTest, AThousandImagesAndLabelsThatDoNotOverlapTakeTwoDeviceDraws)
{
    // The canvas of the peer benchmark's W18: 40 columns of 32 pixels, 25 rows of 28, a 12 x 12
    // image above a 60 x 14 label in each cell (labels overlap the next columns' labels only).
    BeginGUIDrawQueue();
    for (int i = 0; i < 1000; ++i)
    {
        // For i = 41 the column is 1 and the row is 1, so x = 32 + 1 = 33 and y = 28. The image
        // covers y from 30 to 42 and the label from 42 to 56, where the next row begins. Images
        // and labels so touch but never overlap, which lets them be drawn as two separate runs.
        const float x = float((i % 40) * 32 + i % 8), y = float((i / 40) % 25 * 28);
        // The remainder keeps the number within the 8 bits of red. Neighbours still differ, 199
        // being followed by 0, so the device counts 1000 entries and not fewer.
        Image(i % 200, Rectf(x, y + 2.0f, 12.0f, 12.0f));
        Label(i % 200, Rectf(x, y + 14.0f, 60.0f, 14.0f));
    }
    EXPECT_TRUE(device.draws.empty()) << "nothing is drawn before the repaint ends";
    EndGUIDrawQueue();

    // An assertion rather than an expectation, because the lines below index into the list.
    ASSERT_EQ(device.draws.size(), 2u);
    // The images come first because their run was opened first; the label run follows although its
    // entries were queued in between.
    EXPECT_EQ(device.draws[0].fragment, "image");
    EXPECT_EQ(device.draws[1].fragment, "label");
    EXPECT_EQ(device.draws[0].entries.size(), 1000u);
    EXPECT_EQ(device.draws[1].entries.size(), 1000u);
    // Each of the 1000 images and 1000 labels was moved into clip space, which is what lets
    // entries from different clips share a draw.
    EXPECT_EQ(GetGUIDrawQueueCounters().transformed, 2000u);
    // The first image, drawn in its own clip, is kept in clip space where its rectangle lies on
    // the 1280 x 720 window (y up).
    EXPECT_NEAR((device.draws[0].x0 + 1.0f) * 640.0f, 0.0f, 1e-3f);
    EXPECT_NEAR((device.draws[0].x1 + 1.0f) * 640.0f, 12.0f, 1e-3f);
    // Clip space has Y pointing up, so the larger bound, y1, is the top edge. A top at pixel 2 is
    // stored as 1 - 2 / 360, and (1 - y1) * 360 gives the 2 back.
    EXPECT_NEAR((1.0f - device.draws[0].y1) * 360.0f, 2.0f, 1e-3f);
    EXPECT_NEAR((1.0f - device.draws[0].y0) * 360.0f, 14.0f, 1e-3f);
    // Anything still held after the end would be drawn in some later, unrelated state.
    EXPECT_FALSE(AreDrawsHeld());
}

TEST_F(GUIDrawQueueTest, EntriesThatOverlapKeepTheirOrderAcrossStates)
{
    struct Entry
    {
        bool image;
        Rectf rect;
    };
    struct Case
    {
        const char* name;
        std::vector<Entry> entries;
        // Per device draw, the entries it draws in order.
        std::vector<std::vector<int>> draws;
    };
    // In the third case image 2 covers part of label 1, so joining image 0's run would draw it
    // underneath. In the fourth, image 3 joins the newer image run, giving 2, 3. In the last,
    // image 3 overlaps label 0, yet the image run already comes after the label run, so joining it
    // keeps the order.
    const Case cases[] = {
        {"apart, the states alternate but draw once each",
         {{true, Rectf(0, 0, 10, 10)},
          {false, Rectf(20, 0, 10, 10)},
          {true, Rectf(40, 0, 10, 10)},
          {false, Rectf(60, 0, 10, 10)}},
         {{0, 2}, {1, 3}}},
        {"touching edges do not overlap",
         {{true, Rectf(0, 0, 10, 10)}, {false, Rectf(10, 0, 10, 10)}, {true, Rectf(20, 0, 10, 10)}},
         {{0, 2}, {1}}},
        {"a label between two images overlaps the second: three runs",
         {{true, Rectf(0, 0, 10, 10)}, {false, Rectf(5, 5, 10, 10)}, {true, Rectf(8, 8, 10, 10)}},
         {{0}, {1}, {2}}},
        {"an overlapped entry starts a run that the next image of its state joins",
         {{true, Rectf(0, 0, 10, 10)},
          {false, Rectf(0, 20, 10, 10)},
          {true, Rectf(0, 25, 10, 10)},
          {true, Rectf(300, 300, 10, 10)}},
         {{0}, {1}, {2, 3}}},
        {"a label still joins its run past an image it misses, far across the canvas",
         {{false, Rectf(0, 0, 10, 10)},
          {true, Rectf(1000, 600, 10, 10)},
          {false, Rectf(500, 0, 10, 10)},
          {true, Rectf(5, 5, 10, 10)}},
         {{0, 2}, {1, 3}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The recorded list grows over the life of the device, so it is emptied for each case.
        device.draws.clear();
        BeginGUIDrawQueue();
        for (size_t i = 0; i < c.entries.size(); ++i)
        {
            // The position in the table is the number drawn into red, so the expected lists refer
            // to entries by their index.
            if (c.entries[i].image)
                Image(int(i), c.entries[i].rect);
            else
                Label(int(i), c.entries[i].rect);
        }
        EndGUIDrawQueue();
        ASSERT_EQ(device.draws.size(), c.draws.size());
        for (size_t d = 0; d < c.draws.size(); ++d)
            EXPECT_EQ(device.draws[d].entries, c.draws[d]) << "draw " << d;
    }
}

TEST_F(GUIDrawQueueTest, TextsAtOtherPlacementsShareOneDrawEachAtItsPlacementPoint)
{
    InitializeTextRenderingModule(ModuleManager::Get());
    Font* font = texttest::NewTableFont({{u'a', 8.0f}, {u'b', 8.0f}});
    // The colours are part of the meshes: red 5 and red 6 let the device tell the two texts apart,
    // as Mark does for quads.
    CachedTextMesh* first = GetCachedTextMesh(u"ab", font, 0, 0, 0.0f, 16.0f, 1.0f, false, true,
                                              ColorRGBA32(5, 0, 0, 255), 1.0f, 0, 0);
    CachedTextMesh* second = GetCachedTextMesh(u"ba", font, 0, 0, 0.0f, 16.0f, 1.0f, false, true,
                                               ColorRGBA32(6, 0, 0, 255), 1.0f, 0, 0);
    ASSERT_TRUE(first != nullptr && first->GetMesh() != nullptr && second != nullptr &&
                second->GetMesh() != nullptr);
    // The mesh need not start at x = 0, so its own left edge is measured first and the expected
    // position is that edge plus the 100 of the placement.
    float left = 1e9f;
    for (StrideIterator<Vector3f> p = first->GetMesh()->GetVertexBegin();
         p != first->GetMesh()->GetVertexEnd(); ++p)
        left = std::min(left, (*p).x);

    BeginGUIDrawQueue();
    // The two texts differ in placement but share a material. They can be one draw only if the
    // placement is worked into the vertices instead of being set as a matrix per draw.
    EXPECT_TRUE(QueueGUITextMesh(*first->GetMesh(), Vector2f(100.0f, 50.0f), nullptr, *labelMaterial));
    EXPECT_TRUE(QueueGUITextMesh(*second->GetMesh(), Vector2f(300.0f, 80.0f), nullptr, *labelMaterial));
    EndGUIDrawQueue();

    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].entries, (std::vector<int>{5, 6}));
    EXPECT_NEAR((device.draws[0].x0 + 1.0f) * 640.0f, left + 100.0f, 1e-3f) << "moved by its placement point";
    // Taken down in the reverse order of their making: the cached meshes were built from the font,
    // and the font was made after the module was started. Neither mesh pointer may be used past
    // this line.
    FlushTextMeshCache();
    texttest::DestroyFont(font);
    CleanupTextRenderingModule();
}

TEST_F(GUIDrawQueueTest, AnEntryCutByItsClipKeepsItsOwnMatricesAndTheRunGoesOnPastIt)
{
    BeginGUIDrawQueue();
    Image(0, Rectf(0, 0, 10, 10));
    // A 20 x 20 quad in a 10 x 10 clip: the clip texture cuts it, so it is drawn as it stands.
    State().m_Clip.Push(Event(), Rectf(100, 100, 10, 10), 0.0f, 0.0f, Vector2f(0.0f, 0.0f), false);
    // The quad reaches to 20 while its clip ends at 10. Moved into clip space with the others it
    // would lose the clip that cuts it, so it must keep its own matrices and be drawn alone.
    EXPECT_TRUE(QueueGUITexture(Rectf(0, 0, 20, 20), *imageTexture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, Mark(1),
                                *imageMaterial));
    State().m_Clip.Pop(Event());
    // Lies far from entry 1, so it may join the run of entry 0 and be drawn before an entry queued
    // earlier.
    Image(2, Rectf(300, 0, 10, 10));
    EndGUIDrawQueue();

    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].entries, (std::vector<int>{0, 2}));
    EXPECT_EQ(device.draws[1].entries, std::vector<int>{1});
    // An entry moved into clip space would show a value near -1 here; 20 is the quad's own width,
    // unchanged.
    EXPECT_FLOAT_EQ(device.draws[1].x1, 20.0f) << "its own coordinates";
    // Entries 0 and 2 are counted; the cut one is not.
    EXPECT_EQ(GetGUIDrawQueueCounters().transformed, 2u);
}

TEST_F(GUIDrawQueueTest, AnotherDrawInTheRepaintDrawsWhatIsHeldFirst)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; what they
        // need is passed in.
        void (*other)(Zelva::Material& material, Texture2D& texture);
    };
    const Case cases[] = {
        {"a material pass with its own geometry",
         [](Zelva::Material& material, Texture2D&)
         {
             // The positions stay at zero, since this test looks at the order of draws and not at
             // places. Red 99 is a number that no queued entry uses.
             GUITextureVertex quad[4] = {};
             for (GUITextureVertex& v : quad)
                 v.color = ColorRGBA32(99, 0, 0, 255);
             const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
             DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
             DynamicVBOChunkHandle chunk;
             // The chunk is filled between GetChunk and ReleaseChunk and drawn after the release,
             // which is told how much was used: 4 vertices and 6 indices.
             ASSERT_TRUE(vbo.GetChunk(sizeof(GUITextureVertex), 4, 6, kPrimitiveTriangles, chunk));
             std::memcpy(chunk.vbPtr, quad, sizeof(quad));
             std::memcpy(chunk.ibPtr, indices, sizeof(indices));
             vbo.ReleaseChunk(chunk, 4, 6);
             DrawGUIChunkWithEveryPass(material, vbo, chunk);
         }},
        {"a texture drawn through a material of the script's own",
         [](Zelva::Material& material, Texture2D& texture)
         { DrawGUITexture(Rectf(0, 0, 10, 10), &texture, ColorRGBA32(99, 0, 0, 255), &material); }},
    };
    // DrawGUITexture asks for the built-in GUI texture material, which the tests have not.
    logcapture::ScopedCapture capture;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        device.draws.clear();
        BeginGUIDrawQueue();
        Image(0, Rectf(0, 0, 10, 10));
        Label(1, Rectf(20, 0, 10, 10));
        // Entries 0 and 1 are still held here. The foreign draw must push them out first, or it
        // would appear beneath things queued before it.
        c.other(*otherMaterial, *labelTexture);
        // Drawn after the other draw, though it overlaps nothing of the run before.
        Image(2, Rectf(40, 0, 10, 10));
        EndGUIDrawQueue();
        // Entry 2 has the state of entry 0 and overlaps nothing, and would have joined its run.
        // The draw in between closed that run, which makes a fourth draw.
        ASSERT_EQ(device.draws.size(), 4u);
        EXPECT_EQ(device.draws[0].entries, std::vector<int>{0});
        EXPECT_EQ(device.draws[1].entries, std::vector<int>{1});
        EXPECT_EQ(device.draws[2].fragment, "other");
        EXPECT_EQ(device.draws[2].entries, std::vector<int>{99});
        EXPECT_EQ(device.draws[3].entries, std::vector<int>{2});
    }
}

TEST_F(GUIDrawQueueTest, HeldEntriesAreSubmittedInGroupsAndAClosedQueueTakesNothing)
{
    SetGUIDrawQueueEntriesPerSubmit(256);
    BeginGUIDrawQueue();
    // The images lie in 100 columns and 10 rows, spaced by their own size of 12. Their edges touch
    // without overlap and they share one state, so a group comes out as a single draw.
    for (int i = 0; i < 1000; ++i)
        Image(i % 200, Rectf(float(i % 100) * 12.0f, float(i / 100) * 12.0f, 12.0f, 12.0f));
    // Groups leave at 256, 512 and 768 entries. The other 1000 - 768 = 232 are too few for a group
    // and wait for the end, which makes the fourth draw.
    EXPECT_EQ(device.draws.size(), 3u) << "three groups of 256 drawn while the repaint goes on";
    EndGUIDrawQueue();
    EXPECT_EQ(device.draws.size(), 4u);
    // Counts entries taken over the whole repaint, including those already submitted.
    EXPECT_EQ(GetGUIDrawQueueCounters().queued, 1000u);

    // Outside a repaint nothing is kept: the caller draws at once.
    EXPECT_FALSE(QueueGUITexture(Rectf(0, 0, 10, 10), *imageTexture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, Mark(0),
                                 *imageMaterial));
}
} // namespace
