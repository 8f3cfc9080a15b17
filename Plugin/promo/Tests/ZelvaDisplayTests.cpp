/*
 * Checks when nbx::ZelvaDisplay passes texture work on to the game's delegates. Recording
 * functions take slots 5 to 8 and append to the shared g_Calls, and the tests compare the order of
 * slots, the pixels and the native handles. Creations and updates wait until the texture is drawn
 * or the display is flushed, and destructions wait for a flush, so work that has become pointless
 * by then can be dropped.
 */
#include "Plugin/promo/ZelvaDisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Plugin/promo/ZelvaDelegates.h"

namespace
{
// One delegate call as the game would see it. nullPixels tells a null buffer from an empty one,
// since pixels is empty in both cases.
struct Call
{
    int slot;
    void* native = nullptr;
    std::vector<uint8_t> pixels{};
    bool nullPixels = false;
};
// Global because the delegates are plain function pointers with no context argument.
std::vector<Call> g_Calls;
// Only the addresses matter: they serve as distinct non-null native handles. They repeat after
// eight creations, so a test that compares handles must stay within eight.
int g_Tokens[8];
int g_NextToken = 0;

void* Create(int32_t, int32_t, int32_t, void* pixels, int32_t count)
{
    Call call{5};
    call.nullPixels = pixels == nullptr;
    // The pixels are copied because the tests look at them after the call has returned.
    if (pixels)
        call.pixels.assign(static_cast<uint8_t*>(pixels), static_cast<uint8_t*>(pixels) + count);
    call.native = &g_Tokens[g_NextToken++ % 8];
    g_Calls.push_back(call);
    return call.native;
}
void Update(void* native, int32_t, int32_t, int32_t, int32_t, void* pixels, int32_t count)
{
    Call call{6, native};
    // Unlike Create, this expects a non-null buffer.
    call.pixels.assign(static_cast<uint8_t*>(pixels), static_cast<uint8_t*>(pixels) + count);
    g_Calls.push_back(call);
}
void Destroy(void* native)
{
    g_Calls.push_back({7, native});
}
void DrawRect(void* native, nbx::ZelvaMatrix, float, float, float, float, uint32_t)
{
    g_Calls.push_back({8, native});
}

class ZelvaDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Slots that are not filled in below stay null.
        void* slots[nbx::ZelvaDelegates::kSlotCount] = {};
        slots[5] = reinterpret_cast<void*>(&Create);
        slots[6] = reinterpret_cast<void*>(&Update);
        slots[7] = reinterpret_cast<void*>(&Destroy);
        slots[8] = reinterpret_cast<void*>(&DrawRect);
        nbx::ZelvaDelegates::Set(slots);
        // The display member is constructed before SetUp runs and destroyed after the test body,
        // so this also drops anything recorded at those moments.
        g_Calls.clear();
    }
    std::vector<int> Slots() const
    {
        std::vector<int> slots;
        for (const Call& call : g_Calls)
            slots.push_back(call.slot);
        return slots;
    }
    // Draws with an identity matrix; a width or height of 0 makes the rectangle empty.
    void Draw(nbx::TextureHandle texture, float width = 4, float height = 4)
    {
        const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const nbx::RectF rect{0, 0, width, height};
        display.DrawTexturedRect(texture, matrix, &rect, 0xFFFFFFFFu);
    }
    nbx::ZelvaDisplay display;
    const uint8_t first[4] = {1, 2, 3, 4};
    const uint8_t second[4] = {5, 6, 7, 8};
    const uint8_t third[4] = {9, 10, 11, 12};
};
} // namespace

TEST_F(ZelvaDisplayTest, UpdatesBeforeTheFirstDrawCollapseIntoTheCreation)
{
    nbx::TextureHandle texture = display.CreateTexture(1, 1, 0, first, 4);
    EXPECT_TRUE(display.UpdateTexture(texture, nullptr, second, 4));
    EXPECT_TRUE(display.UpdateTexture(texture, nullptr, third, 4));
    Draw(texture);
    // One creation and one draw, with no update in between: the creation carries the third buffer,
    // and the first two never leave the display.
    ASSERT_EQ(Slots(), (std::vector<int>{5, 8}));
    EXPECT_EQ(g_Calls[0].pixels, std::vector<uint8_t>(third, third + 4));
    EXPECT_EQ(g_Calls[1].native, g_Calls[0].native);
}

TEST_F(ZelvaDisplayTest, UpdatesAfterAFlushBecomeOneUploadBeforeTheDraw)
{
    nbx::TextureHandle texture = display.CreateTexture(1, 1, 0, first, 4);
    display.Flush();
    ASSERT_EQ(Slots(), (std::vector<int>{5}));
    display.UpdateTexture(texture, nullptr, second, 4);
    display.UpdateTexture(texture, nullptr, third, 4);
    Draw(texture);
    // The flush has already created the texture, so the new pixels need an update of their own.
    // Two updates still become one, holding the later buffer, and it precedes the draw that needs
    // it.
    ASSERT_EQ(Slots(), (std::vector<int>{5, 6, 8}));
    EXPECT_EQ(g_Calls[1].pixels, std::vector<uint8_t>(third, third + 4));
    EXPECT_EQ(g_Calls[1].native, g_Calls[0].native);
    display.Flush();
    EXPECT_EQ(Slots().size(), 3u); // nothing left to hand over
}

TEST_F(ZelvaDisplayTest, TexturesCreatedAndDestroyedBetweenTwoFlushesNeverReachTheGame)
{
    nbx::TextureHandle texture = display.CreateTexture(1, 1, 0, first, 4);
    display.DestroyTexture(texture);
    display.Flush();
    // Neither the creation nor the destruction is reported, as the game never had a native texture
    // to release.
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_EQ(display.GetLiveTextureCount(), 0u);
}

TEST_F(ZelvaDisplayTest, DestructionReachesTheGameOnceAtTheNextFlush)
{
    nbx::TextureHandle texture = display.CreateTexture(1, 1, 0, nullptr, 0);
    Draw(texture);
    ASSERT_EQ(Slots(), (std::vector<int>{5, 8}));
    EXPECT_TRUE(g_Calls[0].nullPixels);
    EXPECT_TRUE(g_Calls[0].pixels.empty());
    // Until the flush the handle is still passed to the display: a second destroy adds no second
    // call, and an update is refused with false.
    display.DestroyTexture(texture);
    display.DestroyTexture(texture);
    EXPECT_FALSE(display.UpdateTexture(texture, nullptr, first, 4));
    display.Flush();
    ASSERT_EQ(Slots(), (std::vector<int>{5, 8, 7}));
    EXPECT_EQ(g_Calls[2].native, g_Calls[0].native);
}

TEST_F(ZelvaDisplayTest, EmptyRectanglesDrawNothingAndCreateNothing)
{
    nbx::TextureHandle texture = display.CreateTexture(1, 1, 0, first, 4);
    Draw(texture, 0, 4);
    Draw(texture, 4, 0);
    // A null texture is skipped just like an empty rectangle. The pending creation stays pending
    // in all three cases, because a skipped draw does not trigger it.
    Draw(nullptr);
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(ZelvaDisplayTest, ReportsFormatZeroOnlyAndScaleOne)
{
    const uint8_t* capabilities = display.GetCapabilities();
    EXPECT_EQ(capabilities[0], nbx::IDisplay::kCanCreate);
    for (int format = 1; format < nbx::IDisplay::kTextureFormatCount; ++format)
        EXPECT_EQ(capabilities[format], 0) << format;
    EXPECT_EQ(display.GetScale(), 1.0f);
    EXPECT_EQ(display.GetScale(), 1.0f);
}

TEST_F(ZelvaDisplayTest, RecordsAreReusedAndCounted)
{
    std::vector<nbx::TextureHandle> textures;
    for (int i = 0; i < 100; ++i) // more than one pool block
        textures.push_back(display.CreateTexture(1, 1, 0, nullptr, 0));
    // Textures count as live from CreateTexture on, although none of them has been flushed or
    // drawn yet.
    EXPECT_EQ(display.GetLiveTextureCount(), 100u);
    for (nbx::TextureHandle texture : textures)
        display.DestroyTexture(texture);
    display.Flush();
    EXPECT_EQ(display.GetLiveTextureCount(), 0u);
    // The peak keeps its highest value after the live count has fallen back to 0.
    EXPECT_EQ(display.GetPeakTextureCount(), 100u);
    display.CreateTexture(1, 1, 0, nullptr, 0);
    EXPECT_EQ(display.GetLiveTextureCount(), 1u);
}
