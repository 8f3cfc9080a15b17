// Cursors from colour bitmaps: what the cursor keeps of the bitmap, the checks on bitmaps
// and handles, and the program's current cursor.

#include "Platform/Win32/Cursor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

using namespace win32;

namespace
{
// A header that CreateDIBSection accepts as long as the sides are in range; fields not set here
// keep the defaults of BitmapV5Header. A negative height means the rows are stored top first.
BitmapV5Header Header32(std::int32_t width, std::int32_t height)
{
    BitmapV5Header header;
    header.width = width;
    header.height = height;
    header.bitCount = 32;
    header.compression = BI_BITFIELDS;
    return header;
}

// A 2 x 2 cursor whose stored rows hold 1, 2 (first row) and 3, 4.
HCURSOR MakeCursor(std::int32_t height, std::uint32_t x, std::uint32_t y)
{
    // Pass 2 or -2 as the height: the mask is 2 x 2 and four pixels are written below.
    const BitmapV5Header header = Header32(2, height);
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits);
    // The mask is made with height 2 for both row orders, so a colour height of -2 has to match it
    // by its size without the sign.
    HBITMAP mask = CreateBitmap(2, 2, 1, 1, nullptr);
    EXPECT_NE(color, nullptr);
    EXPECT_NE(mask, nullptr);
    if (color == nullptr || mask == nullptr)
        return nullptr;
    // The pixels must be in place before CreateIconIndirect runs. The memory belongs to the colour
    // bitmap, so the pointer is of no use once that is deleted.
    std::uint32_t* pixels = static_cast<std::uint32_t*>(bits);
    for (std::uint32_t i = 0; i < 4; ++i)
        pixels[i] = i + 1;
    IconInfo info;
    info.xHotspot = x;
    info.yHotspot = y;
    info.mask = mask;
    info.color = color;
    HCURSOR cursor = CreateIconIndirect(&info);
    // Both bitmaps go before the cursor is returned, and the tests read its pixels afterwards, so
    // the cursor has to keep a copy of its own.
    EXPECT_TRUE(DeleteObject(mask));
    EXPECT_TRUE(DeleteObject(color));
    return cursor;
}
} // namespace

TEST(Win32Cursor, ACursorKeepsItsPixelsTopRowFirstAndItsHotSpot)
{
    // Counted against this starting value, so cursors that exist already do not disturb the check.
    const int live = GetLiveCursorCount();
    // Bottom-up (positive height): the first stored row is the bottom one.
    HCURSOR bottomUp = MakeCursor(2, 1, 0);
    HCURSOR topDown = MakeCursor(-2, 0, 1);
    ASSERT_NE(bottomUp, nullptr);
    ASSERT_NE(topDown, nullptr);
    EXPECT_EQ(GetLiveCursorCount(), live + 2);
    CursorImage image;
    ASSERT_TRUE(GetCursorImage(bottomUp, &image));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    // The hot spot comes back as given, although the rows of this cursor are turned over.
    EXPECT_EQ(image.xHotspot, 1u);
    EXPECT_EQ(image.yHotspot, 0u);
    EXPECT_FALSE(image.systemArrow);
    // Stored bottom-up, the row 1, 2 is the lower one. With the top row first this reads 3, 4, 1,
    // 2.
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{3, 4, 1, 2}));
    ASSERT_TRUE(GetCursorImage(topDown, &image));
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(image.yHotspot, 1u);
    EXPECT_TRUE(DestroyCursor(bottomUp));
    EXPECT_TRUE(DestroyCursor(topDown));
    EXPECT_EQ(GetLiveCursorCount(), live);
}

TEST(Win32Cursor, BitmapsOutsideWhatACursorUsesAreRefused)
{
    // Each case departs from a valid 4 x 4 header or usage in one point, so a refusal can be put
    // down to that point. INT32_MIN is among the heights because it has no positive counterpart in
    // 32 bits: negating it to get the row count would overflow.
    const struct
    {
        const char* what;
        BitmapV5Header header;
        std::uint32_t usage;
    } cases[] = {
        {"24 bits",
         []
         {
             // The lambda is called on the spot, which lets a single field be changed inside the
             // initializer.
             BitmapV5Header h = Header32(4, 4);
             h.bitCount = 24;
             return h;
         }(),
         DIB_RGB_COLORS},
        {"two planes",
         []
         {
             BitmapV5Header h = Header32(4, 4);
             h.planes = 2;
             return h;
         }(),
         DIB_RGB_COLORS},
        {"compressed",
         []
         {
             BitmapV5Header h = Header32(4, 4);
             h.compression = 1;
             return h;
         }(),
         DIB_RGB_COLORS},
        {"zero width", Header32(0, 4), DIB_RGB_COLORS},
        {"zero height", Header32(4, 0), DIB_RGB_COLORS},
        {"too wide", Header32(kMaxBitmapSide + 1, 4), DIB_RGB_COLORS},
        {"too high top-down", Header32(4, -(kMaxBitmapSide + 1)), DIB_RGB_COLORS},
        {"lowest height", Header32(4, INT32_MIN), DIB_RGB_COLORS},
        {"palette colours", Header32(4, 4), 1},
    };
    for (const auto& c : cases)
    {
        // Starts as a non-null value that is never read through, so the check below proves that a
        // failed call sets the pointer to null.
        void* bits = reinterpret_cast<void*>(1);
        // Cleared each round; otherwise the EINVAL of the previous case could pass for this one's.
        SetLastError(0);
        EXPECT_EQ(CreateDIBSection(nullptr, &c.header, c.usage, &bits), nullptr) << c.what;
        EXPECT_EQ(bits, nullptr) << c.what;
        EXPECT_EQ(GetLastError(), std::uint32_t(EINVAL)) << c.what;
    }
    // CreateBitmap refuses 32 bits per pixel and a negative height, though CreateDIBSection takes
    // both.
    EXPECT_EQ(CreateBitmap(4, 4, 1, 32, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(4, -4, 1, 1, nullptr), nullptr);

    // A mask of another size, a mask as the colour bitmap, a missing bitmap.
    const BitmapV5Header header = Header32(4, 4);
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits);
    HBITMAP small = CreateBitmap(2, 4, 1, 1, nullptr);
    HBITMAP mask = CreateBitmap(4, 4, 1, 1, nullptr);
    IconInfo info;
    info.color = color;
    info.mask = small;
    EXPECT_EQ(CreateIconIndirect(&info), nullptr);
    // A one-bit mask has no colours to give, so it is refused as the colour bitmap even though the
    // sizes agree.
    info.color = mask;
    info.mask = mask;
    EXPECT_EQ(CreateIconIndirect(&info), nullptr);
    info.color = color;
    info.mask = nullptr;
    EXPECT_EQ(CreateIconIndirect(&info), nullptr);
    EXPECT_EQ(CreateIconIndirect(nullptr), nullptr);
    // The refused calls did not take the bitmaps over: each can still be deleted once by its
    // creator, and a second deletion fails.
    EXPECT_TRUE(DeleteObject(color));
    EXPECT_TRUE(DeleteObject(small));
    EXPECT_TRUE(DeleteObject(mask));
    EXPECT_FALSE(DeleteObject(mask));
}

TEST(Win32Cursor, TheCurrentCursorAndStaleHandles)
{
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    // The arrow is shared: loading it again gives the same handle, and no caller may destroy it.
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    EXPECT_EQ(LoadCursorA(nullptr, 32513), nullptr); // offered: the arrow only
    CursorImage image;
    ASSERT_TRUE(GetCursorImage(arrow, &image));
    EXPECT_TRUE(image.systemArrow);
    EXPECT_FALSE(DestroyCursor(arrow)) << "the shared arrow was destroyed";

    HCURSOR own = MakeCursor(2, 0, 0);
    ASSERT_NE(own, nullptr);
    // Sets a known cursor first, because SetCursor returns the one that was set before and the
    // next line compares it.
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(own), arrow);
    EXPECT_EQ(GetCursor(), own);
    // Destroying the cursor that shows leaves no cursor set; its handle is dead for good.
    EXPECT_TRUE(DestroyCursor(own));
    EXPECT_EQ(GetCursor(), nullptr);
    EXPECT_FALSE(DestroyCursor(own));
    EXPECT_FALSE(GetCursorImage(own, &image));
    // Made after the old cursor is gone, which is when a reused handle value would show up.
    HCURSOR newer = MakeCursor(2, 0, 0);
    EXPECT_NE(newer, own) << "a stale handle names a newer cursor";
    // Null from SetCursor may also mean that no cursor was set before. Only the error code,
    // cleared here, tells the refusal from that.
    SetLastError(0);
    EXPECT_EQ(SetCursor(own), nullptr);
    EXPECT_EQ(GetLastError(), std::uint32_t(EINVAL));
    EXPECT_EQ(GetCursor(), nullptr);
    // Null is a valid argument that leaves no cursor set. The result is null as well, since the
    // refused call above changed nothing.
    EXPECT_EQ(SetCursor(nullptr), nullptr);
    EXPECT_TRUE(DestroyCursor(newer));
}
